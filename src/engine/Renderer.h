// Renderers of the headless engine: components that would draw their object with a list of
// shared materials and a property block. Nothing is drawn: enabled flag, shared materials whose
// entries may be missing, the block. Main thread.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Material.h"

namespace engine {

class Renderer : public Component {
 public:
  QEL_TYPE(Renderer, "Engine.Renderer", Component)

  Renderer() = default;
  Renderer(const Renderer& other) = default;

  bool enabled() const { return enabled_; }
  void set_enabled(bool v) { enabled_ = v; }
  // Entries may be null or destroyed (a material that is missing).
  const std::vector<Ref<Material>>& sharedMaterials() const { return sharedMaterials_; }
  void set_sharedMaterials(std::vector<Ref<Material>> materials) { sharedMaterials_ = std::move(materials); }
  // The first entry, or null.
  Ref<Material> sharedMaterial() const;
  void set_sharedMaterial(Ref<Material> material);
  // Whether some entry is null or destroyed.
  bool HasMissingMaterial() const;

  // The renderer's per-draw values. GetPropertyBlock replaces the block's contents with them
  // (an empty block when none was set); SetPropertyBlock copies the block in (null clears).
  void GetPropertyBlock(MaterialPropertyBlock& dest) const { dest.values() = block_; }
  void SetPropertyBlock(const MaterialPropertyBlock* block);
  bool HasPropertyBlock() const { return !block_.empty(); }
  // The block's values as a draw reads them.
  const PropertyValues& propertyValues() const { return block_; }

 private:
  bool enabled_ = true;
  std::vector<Ref<Material>> sharedMaterials_;
  PropertyValues block_;
};

class MeshRenderer : public Renderer {
 public:
  QEL_TYPE(MeshRenderer, "Engine.MeshRenderer", Renderer)
};

class SkinnedMeshRenderer : public Renderer {
 public:
  QEL_TYPE(SkinnedMeshRenderer, "Engine.SkinnedMeshRenderer", Renderer)
};

}  // namespace engine

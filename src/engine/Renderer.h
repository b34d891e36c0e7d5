// Renderers of the headless engine: components that would draw their object with a list of
// shared materials. Nothing is drawn; the least that asset loading and instancing need (enabled
// flag, shared materials whose entries may be missing). Main thread.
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

 private:
  bool enabled_ = true;
  std::vector<Ref<Material>> sharedMaterials_;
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

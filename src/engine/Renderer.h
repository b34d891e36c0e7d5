// Renderers of the headless engine: components that would draw their object with a list of
// shared materials and a property block. Nothing is drawn: enabled flag, shared materials whose
// entries may be missing, the block, the shadow flags. Main thread.
#pragma once

#include <vector>

#include "engine/Component.h"
#include "engine/Material.h"
#include "engine/Transform.h"

namespace engine {

// Whether a renderer casts shadows, and how.
enum class ShadowCastingMode : int { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 };

class Renderer : public Component {
 public:
  QEL_TYPE(Renderer, "Engine.Renderer", Component)

  Renderer() = default;
  // A copy draws the same materials; per-instance copies are its own to make.
  Renderer(const Renderer& other)
      : Component(other),
        enabled_(other.enabled_),
        sharedMaterials_(other.sharedMaterials_),
        block_(other.block_),
        shadowCastingMode_(other.shadowCastingMode_),
        receiveShadows_(other.receiveShadows_),
        lightmapIndex_(other.lightmapIndex_),
        lightmapScaleOffset_(other.lightmapScaleOffset_) {}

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

  // The per-instance materials: on first request every live shared material is copied (named
  // "<source> (Instance)") and the copy replaces it; later requests give the same copies. A slot
  // set again through the shared materials is copied at the next request. Missing entries stay
  // missing. The renderer does not own the copies (their makers destroy them).
  const std::vector<Ref<Material>>& materials();
  Ref<Material> material();  // slot 0, or null

  ShadowCastingMode shadowCastingMode() const { return shadowCastingMode_; }
  void set_shadowCastingMode(ShadowCastingMode m) { shadowCastingMode_ = m; }
  bool receiveShadows() const { return receiveShadows_; }
  void set_receiveShadows(bool v) { receiveShadows_ = v; }

  // The entry of the engine's lightmap table it samples (-1: none; LightmapSettings) and where its
  // UVs fall in that lightmap (scale x, y, offset z, w).
  int lightmapIndex() const { return lightmapIndex_; }
  void set_lightmapIndex(int index) { lightmapIndex_ = index; }
  Vector4 lightmapScaleOffset() const { return lightmapScaleOffset_; }
  void set_lightmapScaleOffset(Vector4 v) { lightmapScaleOffset_ = v; }

  // Static batching (StaticBatching.h): the renderer draws sub-meshes firstSubMesh ..
  // firstSubMesh + subMeshCount - 1 of its filter's combined mesh, placed by `root`; none while
  // subMeshCount is 0.
  struct StaticBatch {
    Ref<Transform> root;
    int firstSubMesh = 0;
    int subMeshCount = 0;
  };
  const StaticBatch& staticBatch() const { return staticBatch_; }
  void set_staticBatch(StaticBatch batch) { staticBatch_ = std::move(batch); }
  bool isPartOfStaticBatch() const { return staticBatch_.subMeshCount > 0; }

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
  std::vector<Ref<Material>> instances_;  // the copies this renderer made, by slot
  PropertyValues block_;
  ShadowCastingMode shadowCastingMode_ = ShadowCastingMode::On;
  bool receiveShadows_ = true;
  int lightmapIndex_ = -1;
  Vector4 lightmapScaleOffset_{1, 1, 0, 0};
  StaticBatch staticBatch_;
};

class MeshRenderer : public Renderer {
 public:
  QEL_TYPE(MeshRenderer, "Engine.MeshRenderer", Renderer)
};

class SkinnedMeshRenderer : public Renderer {
 public:
  QEL_TYPE(SkinnedMeshRenderer, "Engine.SkinnedMeshRenderer", Renderer)

  SkinnedMeshRenderer() = default;
  SkinnedMeshRenderer(const SkinnedMeshRenderer& other) = default;

  // Whether the skin is updated while no camera sees it (false at start).
  bool updateWhenOffscreen() const { return updateWhenOffscreen_; }
  void set_updateWhenOffscreen(bool v) { updateWhenOffscreen_ = v; }
  // The box around the skinned mesh in the renderer's local space.
  const Bounds& localBounds() const { return localBounds_; }
  void set_localBounds(const Bounds& b) { localBounds_ = b; }

 private:
  bool updateWhenOffscreen_ = false;
  Bounds localBounds_;
};

// A trail behind a moving object; the stand-in counts the clears of its points.
class TrailRenderer : public Renderer {
 public:
  QEL_TYPE(TrailRenderer, "Engine.TrailRenderer", Renderer)

  TrailRenderer() = default;
  // A copy starts with no clears.
  TrailRenderer(const TrailRenderer& other) : Renderer(other) {}

  void Clear() { ++clearCount_; }
  int clearCount() const { return clearCount_; }

 private:
  int clearCount_ = 0;
};

}  // namespace engine

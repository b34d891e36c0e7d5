/*
 * Moves baked lighting from static map meshes onto skinned ones. Both components set a lightmap
 * index and scale-offset on a skinned renderer, then a property block made by the same helper. One
 * creates that renderer from a template and takes the values from the static mesh; the other uses
 * values stored in its own fields.
 */
#include "render/MapAnimator.h"

#include "engine/Layers.h"
#include "engine/Lightmaps.h"
#include "engine/Material.h"

namespace QelGame {

namespace {

// A block holding the shadow mask of lightmap entry `index`, when the entry exists and has one.
engine::MaterialPropertyBlock ShadowMaskBlock(int index) {
  // The block stays empty for an index of -1, an index past the table or an entry without a mask.
  engine::MaterialPropertyBlock block;
  const auto& table = engine::LightmapSettings::applied();
  if (index >= 0 && static_cast<std::size_t>(index) < table.size())
    if (const auto& mask = table[static_cast<std::size_t>(index)].shadowMask)
      block.SetTexture(MapAnimator::ShadowMaskID(), mask);
  return block;
}

void SetLayer(const engine::Ref<engine::GameObject>& go, const char* layerName) {
  // An unknown layer name gives a negative number, and the object then keeps its layer.
  if (const int layer = engine::LayerMask::NameToLayer(layerName); go && layer >= 0) go->set_layer(layer);
}

}  // namespace

int MapAnimator::ShadowMaskID() { return engine::LightmapSettings::ShadowMaskPropertyId(); }

void MapAnimator::Start() {
  if (autoApply) Apply();
}

void MapAnimator::Apply() {
  if (applied) return;
  // Set before the checks below, so an attempt that fails is not repeated by a later call.
  applied = true;
  const auto self = gameObject();
  if (!replaceObject || !self) return;
  const auto copy = engine::Instantiate(replaceObject, self->transform());
  if (!copy) return;
  const auto skinned = copy->GetComponentInChildren<engine::SkinnedMeshRenderer>();
  const auto meshRenderer = self->GetComponent<engine::MeshRenderer>();
  if (skinned && meshRenderer) {
    const auto material = meshRenderer->sharedMaterial();
    const int index = meshRenderer->lightmapIndex();
    const engine::Vector4 scaleOffset = meshRenderer->lightmapScaleOffset();
    // Nothing on the static mesh is changed before this test, so the paths that destroy the copy
    // leave the object as it was.
    if (index >= 0) {
      if (castShadow) {
        SetLayer(meshRenderer->gameObject(), "FakeShadow");
        SetLayer(skinned->gameObject(), "NotCastShadow");
      } else {
        meshRenderer->set_enabled(false);
      }
      skinned->set_sharedMaterial(material);
      skinned->set_lightmapIndex(index);
      skinned->set_lightmapScaleOffset(scaleOffset);
      const engine::MaterialPropertyBlock block = ShadowMaskBlock(index);
      skinned->SetPropertyBlock(&block);
      const auto t = copy->transform();
      // The copy is a child of this object, so these values are relative to it: same origin and
      // scale, turned 90 degrees about X.
      t->set_localPosition({0, 0, 0});
      t->set_localEulerAngles({90, 0, 0});
      t->set_localScale({1, 1, 1});
      return;
    }
  }
  engine::DestroyImmediate(copy);
}

void MapAnimatorOptimized::Start() {
  if (!skinnedMeshRenderer) return;
  skinnedMeshRenderer->set_lightmapIndex(lightmapIndex);
  skinnedMeshRenderer->set_lightmapScaleOffset(lightmapScaleOffset);
  const engine::MaterialPropertyBlock block = ShadowMaskBlock(lightmapIndex);
  skinnedMeshRenderer->SetPropertyBlock(&block);
}

}  // namespace QelGame

// Animated copies of lightmapped map meshes. MapAnimator replaces, once, its object's static
// mesh by an instantiated skinned copy that keeps the mesh's material, lightmap entry and
// scale-offset and the entry's shadow mask; MapAnimatorOptimized gives a prepared skinned
// renderer a lightmap entry of the engine's table directly. Main thread; no hotfix slots.
#pragma once

#include "engine/GameObject.h"
#include "engine/Math.h"
#include "engine/MonoBehaviour.h"
#include "engine/Renderer.h"

namespace QelGame {

class MapAnimator : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapAnimator, "QelGame.MapAnimator", engine::MonoBehaviour)

  // The engine's built-in shadow-mask property of a property block.
  static int ShadowMaskID();

  bool autoApply = true;
  engine::Ref<engine::GameObject> replaceObject;  // the template of the skinned version
  bool castShadow = true;
  std::string id;  // for the scripts
  bool applied = false;

  // Once: instantiates replaceObject under this object; when the copy has a skinned renderer,
  // this object has a mesh renderer and its lightmap index is 0 or more, the copy takes over
  // (the static mesh stays for the shadow on "FakeShadow", or is disabled without castShadow);
  // otherwise the copy is destroyed at once.
  void Apply();
  void Start() override;
};

class MapAnimatorOptimized : public engine::MonoBehaviour {
 public:
  QEL_TYPE(MapAnimatorOptimized, "QelGame.MapAnimatorOptimized", engine::MonoBehaviour)

  static int ShadowMaskID() { return MapAnimator::ShadowMaskID(); }

  int lightmapIndex = -1;
  engine::Vector4 lightmapScaleOffset{1, 1, 0, 0};
  engine::Ref<engine::SkinnedMeshRenderer> skinnedMeshRenderer;

  // The renderer's lightmap index and scale-offset, and a block with the entry's shadow mask
  // (when the entry exists and has one). Nothing without a renderer.
  void Start() override;
};

}  // namespace QelGame

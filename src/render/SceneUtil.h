// Scene helpers for the scripts: showing or hiding every root object of a scene, and two
// members that do nothing unless a script gives them a body through their slots.
//
// A static hotfix class. Main thread.
#pragma once

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class SceneUtil {
 public:
  // Every root object of the scene set active or inactive; nothing for an invalid scene.
  static void SetSceneRootsActive(engine::Scene scene, bool active);
  // Nothing (the slot is the body).
  static void ShowDepthTextureEffectInSceneView(engine::Ref<engine::GameObject> root);
  static void TestShadowShaderInEditor(engine::Ref<engine::GameObject> go);

  static inline HotfixSlot<void(engine::Scene, bool)> Hotfix0_SetSceneRootsActive;
  static inline HotfixSlot<void(engine::Ref<engine::GameObject>)> Hotfix0_ShowDepthTextureEffectInSceneView;
  static inline HotfixSlot<void(engine::Ref<engine::GameObject>)> Hotfix0_TestShadowShaderInEditor;
};

}  // namespace QelGame

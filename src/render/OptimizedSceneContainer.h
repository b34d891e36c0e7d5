// The container scene "SceneWithShadowMask": LoadDefault loads it (single mode: it replaces the
// loaded scenes, objects kept across loads survive) and keeps the scene and its root object for
// the scripts, which hang their shadow-mask content there.
//
// A static hotfix class: every operation and accessor carries a slot. Main thread.
#pragma once

#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "foundation/Hotfix.h"

namespace QelGame {

class OptimizedSceneContainer {
 public:
  static constexpr const char* SceneWithShadowMask = "SceneWithShadowMask";
  // The name of the root made for a container scene without root objects.
  static constexpr const char* kFallbackRootName = "NewOptimizedSceneContainer";

  // The loaded container scene (invalid before its first load) and its root object.
  static engine::Scene scene();
  static engine::Ref<engine::GameObject> root();

  // When `force` is set or the root is not a live object: subscribes the listener to the
  // engine's scene-loaded event and loads the container scene by name in single mode.
  static void LoadDefault(bool force);
  // The listener: for the container scene, keeps it and its first root object (a new object
  // "NewOptimizedSceneContainer" when it has none) and unsubscribes; other scenes are ignored.
  static void OnSceneWithShadowMaskLoaded(engine::Scene scene, engine::LoadSceneMode mode);

  static void ResetForTests();

  static inline HotfixSlot<engine::Scene()> Hotfix0_get_scene;
  static inline HotfixSlot<void(engine::Scene)> Hotfix0_set_scene;
  static inline HotfixSlot<engine::Ref<engine::GameObject>()> Hotfix0_get_root;
  static inline HotfixSlot<void(engine::Ref<engine::GameObject>)> Hotfix0_set_root;
  static inline HotfixSlot<void(bool)> Hotfix0_LoadDefault;
  static inline HotfixSlot<void(engine::Scene, engine::LoadSceneMode)> Hotfix0_OnSceneWithShadowMaskLoaded;

 private:
  static void set_scene(engine::Scene value);
  static void set_root(engine::Ref<engine::GameObject> value);
};

}  // namespace QelGame

#include "render/OptimizedSceneContainer.h"

namespace QelGame {

namespace {

struct ContainerState {
  engine::Scene scene;
  engine::Ref<engine::GameObject> root;
};

// Made on first use, so it goes before the engine state its objects refer to.
ContainerState& State() {
  static ContainerState s;
  return s;
}

// One delegate for the listener, so that it is subscribed once and can be removed.
const engine::Event<engine::Scene, engine::LoadSceneMode>::Handler& Listener() {
  static const engine::Event<engine::Scene, engine::LoadSceneMode>::Handler handler(
      [](engine::Scene scene, engine::LoadSceneMode mode) {
        OptimizedSceneContainer::OnSceneWithShadowMaskLoaded(std::move(scene), mode);
      });
  return handler;
}

}  // namespace

engine::Scene OptimizedSceneContainer::scene() {
  QEL_HOTFIX(Hotfix0_get_scene);
  return State().scene;
}

void OptimizedSceneContainer::set_scene(engine::Scene value) {
  QEL_HOTFIX(Hotfix0_set_scene, value);
  State().scene = std::move(value);
}

engine::Ref<engine::GameObject> OptimizedSceneContainer::root() {
  QEL_HOTFIX(Hotfix0_get_root);
  return State().root;
}

void OptimizedSceneContainer::set_root(engine::Ref<engine::GameObject> value) {
  QEL_HOTFIX(Hotfix0_set_root, value);
  State().root = std::move(value);
}

void OptimizedSceneContainer::LoadDefault(bool force) {
  QEL_HOTFIX(Hotfix0_LoadDefault, force);
  if (!force && root()) return;
  // Once: a load that failed (an unregistered scene) leaves the listener waiting.
  if (!engine::SceneManager::sceneLoaded.Contains(Listener())) engine::SceneManager::sceneLoaded.Add(Listener());
  engine::SceneManager::LoadScene(SceneWithShadowMask, engine::LoadSceneMode::Single);
}

void OptimizedSceneContainer::OnSceneWithShadowMaskLoaded(engine::Scene scene, engine::LoadSceneMode mode) {
  QEL_HOTFIX(Hotfix0_OnSceneWithShadowMaskLoaded, scene, mode);
  if (scene.name() != SceneWithShadowMask) return;
  set_scene(scene);
  const auto roots = scene.GetRootGameObjects();
  set_root(roots.empty() ? engine::GameObject::Create(kFallbackRootName) : roots.front());
  engine::SceneManager::sceneLoaded.Remove(Listener());
}

void OptimizedSceneContainer::ResetForTests() {
  State() = {};
  engine::SceneManager::sceneLoaded.Remove(Listener());
}

}  // namespace QelGame

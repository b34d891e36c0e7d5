/*
 * Holds the scene list, the active scene, the kept-objects scene and the builder registry in one
 * static state that SceneOps and SceneManager share. LoadScene looks up a builder, retires the old
 * scenes in single mode, makes the new scene active so that the builder's objects land in it, and
 * then raises the events. Scene values share ownership of their data, so a handle to an unloaded
 * scene stays readable and reports isLoaded as false.
 */
#include "engine/Scene.h"

#include <algorithm>
#include <map>

#include "engine/Debug.h"
#include "engine/SceneOps.h"

namespace engine {
namespace detail {
namespace {

struct SceneState {
  std::shared_ptr<SceneData> active;
  std::vector<std::shared_ptr<SceneData>> loaded;
  // Not listed in loaded, so single-mode loads leave its roots alone, and sceneCount and the
  // lookups by index or name skip it.
  std::shared_ptr<SceneData> kept;
  std::map<std::string, SceneManager::Builder, std::less<>> registry;
  int nextHandle = 1;
};

SceneState& State() {
  static SceneState s = [] {
    SceneState st;
    // Takes handle 1 and the start scene takes 2; 0 is left for invalid Scene values.
    st.kept = std::make_shared<SceneData>(SceneData{"DontDestroyOnLoad", st.nextHandle++, true, {}});
    st.active = std::make_shared<SceneData>(SceneData{SceneManager::kStartSceneName, st.nextHandle++, true, {}});
    st.loaded.push_back(st.active);
    return st;
  }();
  return s;
}

void DestroyRoots(SceneData& scene) { SceneOps::DestroyEach(scene.roots, scene.destroyingRoots); }

}  // namespace

std::shared_ptr<SceneData>& SceneOps::ActiveScene() { return State().active; }
std::vector<std::shared_ptr<SceneData>>& SceneOps::LoadedScenes() { return State().loaded; }
const std::shared_ptr<SceneData>& SceneOps::KeptScene() { return State().kept; }

// Only creates the data: the caller must add it to the loaded list. Handles keep counting up, even
// across ResetScenes.
std::shared_ptr<SceneData> SceneOps::NewScene(std::string name) {
  auto& s = State();
  return std::make_shared<SceneData>(SceneData{std::move(name), s.nextHandle++, true, {}});
}

std::vector<std::shared_ptr<SceneData>> SceneOps::AllScenes() {
  auto all = State().loaded;
  all.push_back(State().kept);
  return all;
}

void SceneOps::DestroyAllObjects() {
  // Walks a copy of the list, so a destroy callback that loads a scene cannot invalidate the loop.
  for (auto& scene : AllScenes()) DestroyRoots(*scene);
}

void SceneOps::ResetScenes() {
  // Runs first, while the registry and event handlers that destroy callbacks may use are still in
  // place.
  DestroyAllObjects();
  auto& s = State();
  for (auto& scene : s.loaded) scene->loaded = false;
  s.loaded.clear();
  s.registry.clear();
  s.kept->roots.clear();
  s.active = NewScene(SceneManager::kStartSceneName);
  s.loaded.push_back(s.active);
  SceneManager::sceneLoaded.Clear();
  SceneManager::sceneUnloaded.Clear();
}

}  // namespace detail

using detail::SceneOps;

const std::string& Scene::name() const {
  static const std::string empty;
  return data_ ? data_->name : empty;
}

std::vector<Ref<GameObject>> Scene::GetRootGameObjects() const {
  std::vector<Ref<GameObject>> out;
  if (!data_) return out;
  for (auto& r : data_->roots)
    if (!r->IsDestroyed()) out.emplace_back(r);
  return out;
}

void SceneManager::RegisterScene(const std::string& name, Builder builder) {
  detail::State().registry[name] = std::move(builder);
}

bool SceneManager::IsSceneRegistered(const std::string& name) { return detail::State().registry.count(name) > 0; }

bool SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
  auto& s = detail::State();
  auto it = s.registry.find(name);
  if (it == s.registry.end()) {
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it is not registered.");
    return false;
  }
  auto builder = it->second;  // the builder may register scenes
  auto scene = SceneOps::NewScene(name);
  auto previous = s.active;
  std::vector<std::shared_ptr<detail::SceneData>> unloaded;
  if (mode == LoadSceneMode::Single) {
    unloaded = s.loaded;
    for (auto& old : unloaded) detail::DestroyRoots(*old);
    // Flags change only after all roots are gone, so destroy callbacks still see their scene as
    // loaded.
    for (auto& old : unloaded) old->loaded = false;
    s.loaded.clear();
    previous.reset();
  }
  s.loaded.push_back(scene);
  // The builder's objects go to the new scene; an additive load keeps the active scene after.
  s.active = scene;
  // Raised with the new scene already active, before its builder runs; the local copy keeps the
  // old data alive for handlers.
  for (auto& old : unloaded) detail::Safely([&] { sceneUnloaded.Invoke(Scene(old)); });
  // A throwing builder is logged, and the load still raises sceneLoaded and returns true.
  if (builder) detail::Safely(builder);
  // If the builder made a single-mode load, previous is no longer loaded and the scene that load
  // activated stays active.
  if (previous && previous->loaded) s.active = previous;
  detail::Safely([&] { sceneLoaded.Invoke(Scene(scene), mode); });
  return true;
}

Scene SceneManager::GetActiveScene() { return Scene(detail::State().active); }

bool SceneManager::SetActiveScene(const Scene& scene) {
  auto& s = detail::State();
  // Refuses invalid handles, unloaded scenes and the kept-objects scene, none of which are in the
  // loaded list.
  if (!scene.data() || std::find(s.loaded.begin(), s.loaded.end(), scene.data()) == s.loaded.end()) return false;
  s.active = scene.data();
  return true;
}

int SceneManager::sceneCount() { return static_cast<int>(detail::State().loaded.size()); }

Scene SceneManager::GetSceneAt(int index) {
  auto& loaded = detail::State().loaded;
  if (index < 0 || index >= static_cast<int>(loaded.size())) return {};
  return Scene(loaded[index]);
}

Scene SceneManager::GetSceneByName(const std::string& name) {
  // Loading one name additively twice gives two scenes; the one loaded first is returned.
  for (auto& scene : detail::State().loaded)
    if (scene->name == name) return Scene(scene);
  return {};
}

Scene SceneManager::GetDontDestroyOnLoadScene() { return Scene(detail::State().kept); }

void DontDestroyOnLoad(const Ref<Object>& obj) {
  if (!obj) return;
  auto go = RefCast<GameObject>(obj);
  if (!go)
    if (auto c = RefCast<Component>(obj)) go = c->gameObject();
  if (!go) return;
  if (go->transform()->parent()) {
    Debug::LogWarning("DontDestroyOnLoad only works for root GameObjects or components on root GameObjects.");
    return;
  }
  // Holds ownership across the move, since Detach drops the entry in the old root list.
  auto keep = go.shared();
  SceneOps::Detach(*keep);
  SceneOps::AttachRoot(keep, SceneOps::KeptScene());
}

}  // namespace engine

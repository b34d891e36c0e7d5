// Internal to the engine library: the scene state and the lifecycle machinery shared by
// GameObject, Transform, MonoBehaviour, SceneManager and the frame loop. Not for other code.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/MonoBehaviour.h"
#include "engine/Routine.h"
#include "engine/Scene.h"

namespace engine::detail {

// True while the object's destruction is running (its callbacks may still see it alive).
bool IsBeingDestroyed(const Object* obj);
// Throws std::length_error when a subtree of `subtreeLevels` under `parent` (null: a root)
// would pass Transform::kMaxDepth.
void RequireDepth(const Transform* parent, int subtreeLevels);
// The end-of-frame pass of deferred destroys.
void RunDeferredDestroys();
void ClearDeferredDestroys();

struct SceneOps {
  // ---- scenes
  static std::shared_ptr<SceneData>& ActiveScene();
  static std::vector<std::shared_ptr<SceneData>>& LoadedScenes();
  static const std::shared_ptr<SceneData>& KeptScene();
  static std::shared_ptr<SceneData> NewScene(std::string name);
  // Every scene whose roots are live objects: the loaded ones and the kept-objects scene.
  static std::vector<std::shared_ptr<SceneData>> AllScenes();
  static void DestroyAllObjects();
  static void ResetScenes();

  // ---- hierarchy
  // An object with its Transform, in no scene and under no parent.
  static std::shared_ptr<GameObject> MakeObject(std::string name);
  // Unlinks from the parent's children or the scene's roots (the caller keeps it alive).
  // `destroyed`: go is being destroyed, so a list that DestroyEach is walking keeps its entry
  // until the walk drops the destroyed entries at once.
  static void Detach(GameObject& go, bool destroyed = false);
  // Destroys every object of `list` (as it was on entry) in its order. `walking` is the list's
  // flag: while it is set, the objects skip their own erase from the list, which then drops its
  // destroyed entries in one pass, so destroying n objects costs O(n), not O(n^2). Objects added
  // to the list meanwhile stay.
  static void DestroyEach(std::vector<std::shared_ptr<GameObject>>& list, bool& walking);
  static void AttachRoot(const std::shared_ptr<GameObject>& go, const std::shared_ptr<SceneData>& scene, int index = -1);
  static void AttachChild(const std::shared_ptr<GameObject>& go, const std::shared_ptr<Transform>& parent, int index = -1);
  static std::shared_ptr<GameObject> ParentObject(const GameObject& go);
  static std::shared_ptr<Component> ComponentAt(const GameObject& go, int index);
  static void SetScene(GameObject& go, const std::shared_ptr<SceneData>& scene);
  // The list holding go (parent's children or scene roots), or null when unlinked.
  static std::vector<std::shared_ptr<GameObject>>* SiblingList(const GameObject& go);
  // Copies the subtree; every original and its copy go into `remap`.
  static std::shared_ptr<GameObject> CloneTree(const GameObject& src, ObjectRemap& remap);
  // Visits the components of the active objects of every scene (loaded ones, then the kept
  // objects) without copying any list, so fn must not change a hierarchy or a component list.
  static void VisitActiveComponents(const std::function<bool(const std::shared_ptr<Component>&)>& fn);

  // ---- lifecycle
  // Delivers Awake / OnEnable / OnDisable as the state of every behaviour of the subtree requires.
  static void SyncSubtree(GameObject& go);
  static void DisableForDestroy(MonoBehaviour& mb);
  static void RegisterBehaviour(const std::shared_ptr<MonoBehaviour>& mb);
  static void QueueStart(MonoBehaviour& mb);
  static void RunStarts();
  static void RunUpdates(bool late);
  static void RunFixedUpdates();
  // Calls fn on awoken behaviours of active objects (application messages).
  static void Broadcast(const std::function<void(MonoBehaviour&)>& fn);
  // Calls the message on the enabled behaviours of one active object (render callbacks), each
  // through Safely; components added meanwhile are called too.
  static void SendToObject(const GameObject& go, void (MonoBehaviour::*message)());
  static void CompactBehaviours();

  // ---- per-object routines
  static void AddRoutine(const std::shared_ptr<RoutineRun>& run, const std::shared_ptr<MonoBehaviour>& owner);
  static void StopRoutinesOf(const MonoBehaviour* owner);
  static void StepRoutines(RoutinePass pass);
  static void ClearRoutines();

  // ---- timed calls
  static int AddInvoke(const std::shared_ptr<MonoBehaviour>& owner, std::function<void()> fn, float delay,
                       float period, bool repeating);
  static void CancelInvokes(const MonoBehaviour* owner, int id);  // id < 0: all of owner
  static bool HasInvoke(const MonoBehaviour* owner, int id);      // id < 0: any of owner
  static void RunInvokes();
  static void ClearInvokes();

  static void ResetAll();
};

// Runs a callback; an exception is written to the engine log and swallowed.
template <class F>
void Safely(F&& f) {
  try {
    f();
  } catch (...) {
    LogCurrentException();
  }
}

}  // namespace engine::detail

// Scenes: named sets of root objects, loaded by name from a registry of builders.
//
// LoadScene runs at once: in single mode it destroys the roots of every loaded scene (objects
// kept with DontDestroyOnLoad survive), makes the new scene active, runs its builder, then
// raises sceneLoaded. New objects go to the active scene. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Delegate.h"
#include "engine/Object.h"

namespace engine {

class GameObject;

enum class LoadSceneMode : int { Single = 0, Additive = 1 };

namespace detail {
struct SceneData {
  std::string name;
  int handle = 0;
  bool loaded = true;
  std::vector<std::shared_ptr<GameObject>> roots;
  bool destroyingRoots = false;  // every root is being destroyed (see SceneOps::DestroyEach)
};
}  // namespace detail

// A value handle of a scene; an invalid one (default) has no name and no objects.
class Scene {
 public:
  Scene() = default;
  explicit Scene(std::shared_ptr<detail::SceneData> data) : data_(std::move(data)) {}

  bool IsValid() const { return data_ != nullptr; }
  bool isLoaded() const { return data_ && data_->loaded; }
  const std::string& name() const;
  int handle() const { return data_ ? data_->handle : 0; }
  int rootCount() const { return data_ ? static_cast<int>(data_->roots.size()) : 0; }
  std::vector<Ref<GameObject>> GetRootGameObjects() const;

  const std::shared_ptr<detail::SceneData>& data() const { return data_; }
  friend bool operator==(const Scene& a, const Scene& b) { return a.data_ == b.data_; }

 private:
  std::shared_ptr<detail::SceneData> data_;
};

class SceneManager {
 public:
  using Builder = std::function<void()>;

  // Registers (or replaces) a loadable scene; the builder creates its objects (may be null).
  static void RegisterScene(const std::string& name, Builder builder);
  static bool IsSceneRegistered(const std::string& name);
  // False (error logged) for an unregistered name.
  static bool LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);

  static Scene GetActiveScene();
  static bool SetActiveScene(const Scene& scene);
  static int sceneCount();
  static Scene GetSceneAt(int index);
  // Invalid when no loaded scene has the name.
  static Scene GetSceneByName(const std::string& name);
  // The scene of objects kept across loads.
  static Scene GetDontDestroyOnLoadScene();

  static inline Event<Scene, LoadSceneMode> sceneLoaded;
  static inline Event<Scene> sceneUnloaded;

  // Name of the scene that exists before any load.
  static constexpr const char* kStartSceneName = "Main";
};

}  // namespace engine

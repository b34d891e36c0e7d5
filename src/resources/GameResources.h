// Typed access to the objects of the persistent game-resources bundle, by asset path in lower
// case. The front door installs the map (OnLoadedGameResources); the objects belong to that
// bundle. Static; main thread; no hotfix slots.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/Object.h"

namespace QelGame {

class GameResources {
 public:
  using Map = std::unordered_map<std::string, engine::Ref<engine::Object>>;

  static void Init(std::shared_ptr<const Map> map) { s_dict = std::move(map); }
  static void Clear() { s_dict.reset(); }
  static bool HasInited() { return s_dict != nullptr; }
  // The object under the lower-cased path; the type does not filter.
  static engine::Ref<engine::Object> Load(const std::string& assetPath, const engine::TypeInfo* type = nullptr);
  template <class T>
  static engine::Ref<T> Load(const std::string& assetPath) {
    return engine::RefCast<T>(Load(assetPath));
  }
  static engine::Ref<engine::Object> LoadPrefab(const std::string& path);
  static engine::Ref<engine::Object> LoadTexture(const std::string& path);
  static engine::Ref<engine::Object> LoadMaterial(const std::string& path);
  static engine::Ref<engine::Object> LoadAudio(const std::string& path);
  static engine::Ref<engine::Object> LoadAudioMixer(const std::string& path);

 private:
  static inline std::shared_ptr<const Map> s_dict;
};

}  // namespace QelGame

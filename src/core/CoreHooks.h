// What the application core calls of pieces that are not built yet, and of the layer above it.
// Each slot is filled by the piece that provides it (or by a test); an empty slot does nothing
// and answers null. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/IManager.h"

namespace luabind {
class Registry;
}

namespace QelGame {

struct CoreHooks {
  // UITextureManager.instance and ResourceManager.instance as managers (null: none).
  static inline std::function<IManager*()> uiTextureManager;
  static inline std::function<IManager*()> resourceManager;
  // The core clear's ShadowManager.instance.Clear() then PostProcessManager.instance.Clear().
  static inline std::function<void()> clearShadowAndPostProcess;
  // The quit step's CameraUtil.ClearVistrail().
  static inline std::function<void()> clearVistrail;
  // Registers every exported member in a new Lua environment (the client's one export entry).
  static inline std::function<void(luabind::Registry&)> registerExports;
  // What the layers above the core add to the start scene (the camera rig, ...), by name: setting
  // a name again replaces its builder, a null builder removes it. The start scene runs them in the
  // order first set, before it makes the application object.
  static inline std::vector<std::pair<std::string, std::function<void()>>> startSceneComposers;
  static void SetStartSceneComposer(const std::string& name, std::function<void()> compose) {
    auto& list = startSceneComposers;
    for (auto it = list.begin(); it != list.end(); ++it)
      if (it->first == name) {
        if (compose)
          it->second = std::move(compose);
        else
          list.erase(it);
        return;
      }
    if (compose) list.emplace_back(name, std::move(compose));
  }
  // Runs the start scene's composers (a copy of the list: one may set another).
  static void ComposeStartScene() {
    const auto list = startSceneComposers;
    for (const auto& [name, compose] : list) compose();
  }

  static IManager* UITextureManager() { return uiTextureManager ? uiTextureManager() : nullptr; }
  static IManager* ResourceManager() { return resourceManager ? resourceManager() : nullptr; }

  static void ResetForTests() {
    uiTextureManager = nullptr;
    resourceManager = nullptr;
    clearShadowAndPostProcess = nullptr;
    clearVistrail = nullptr;
    registerExports = nullptr;
    startSceneComposers.clear();
  }
};

}  // namespace QelGame

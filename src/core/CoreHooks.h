// What the application core calls of pieces that are not built yet, and of the layer above it.
// Each slot is filled by the piece that provides it (or by a test); an empty slot does nothing
// and answers null. Main thread only.
#pragma once

#include <functional>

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

  static IManager* UITextureManager() { return uiTextureManager ? uiTextureManager() : nullptr; }
  static IManager* ResourceManager() { return resourceManager ? resourceManager() : nullptr; }

  static void ResetForTests() {
    uiTextureManager = nullptr;
    resourceManager = nullptr;
    clearShadowAndPostProcess = nullptr;
    clearVistrail = nullptr;
    registerExports = nullptr;
  }
};

}  // namespace QelGame

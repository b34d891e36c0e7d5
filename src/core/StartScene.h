// The start scene of the headless client: what the engine finds when it loads the application's
// first scene. No code creates these components; each scene component registers itself as its
// class's single instance when the engine makes it:
//   "GameManager"       the application object, with its child "MapRoot"
//   "SDKManager"        the platform facade (it makes its platform implementation)
//   "Timer", "ResourceLoader", "DownloadManager", "HttpClient"
//   "ConsoleWindow"     the log console (optional; the headless client has one)
//   what the layers above the core compose into it (CoreHooks::SetStartSceneComposer: the camera
//   rig "CameraManager" of the rendering library, the models library's "GPUSkinningUpdater"),
//   before "GameManager"
// Main thread only.
#pragma once

#include "engine/Scene.h"

namespace QelGame {

class StartScene {
 public:
  static constexpr const char* kName = engine::SceneManager::kStartSceneName;

  // Registers the builder of the start scene (replacing one registered before).
  static void Register(bool withConsole = true);
  // Registers and loads it in single mode; false when the engine refused.
  static bool Load(bool withConsole = true);
};

}  // namespace QelGame

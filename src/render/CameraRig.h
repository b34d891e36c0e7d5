// The camera rig of the start scene, built by the start-scene composition hook that
// InstallRenderHooks fills (CoreHooks::SetStartSceneComposer). Hierarchy and settings:
//
//   CameraManager                   CameraManager
//     SceneCameraGroup              CameraBrain (cameras: scene, depth and blur cameras)
//       SceneCameraMover
//         SceneCameraShaker
//           SceneCameraHolder       VirtualCamera (priority 10, default lens)
//             SceneCamera           depth 0, tag "MainCamera", solid black, all layers but "UI"
//               DepthCamera         off, depth -1, solid colour (background set by the manager)
//             BlurCamera            object inactive, depth 0, as the scene camera
//         ShadowCameraRotationL1
//           ShadowCameraL1          off, orthographic, depth -10, all layers but "UI"
//         ShadowCameraRotationL2
//           ShadowCameraL2a         off, orthographic, depth -12 (before L2b)
//           ShadowCameraL2b         off, orthographic, depth -11
//     SceneCameraGroupUI
//       SceneCameraMoverUI
//         SceneCameraShakerUI
//           SceneCameraHolderUI
//             SceneCameraUI         off, depth 1, solid clear, all layers but "UI"
//               DepthCameraUI       off, depth 0
//     UICamera                      orthographic, depth 10, depth-only clear, layer "UI" only
//     ReflectionCamera              off (rendered by hand), all layers but "UI" and 4
//     ModelCamera                   off camera, depth 2
//     ModelShadowTemplate           inactive template
//     GoRenderTextureTemplate       inactive template with an off camera
// Main thread.
#pragma once

#include "engine/Object.h"
#include "render/CameraManager.h"

namespace QelGame {

struct CameraRig {
  // The composer's name in the start scene.
  static constexpr const char* kComposerName = "CameraRig";
  // Builds the rig in the active scene and returns its manager (awake, the instance).
  static engine::Ref<CameraManager> Build();
};

}  // namespace QelGame

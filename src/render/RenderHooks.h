// The hooks of the lower layers that rendering answers. src/app installs them at start-up (as do
// tests that run those layers with rendering).
#pragma once

namespace QelGame {

// The resource system's navigation meshes (NavMeshFactory) become render/NavMesh, its shader
// registry slots (ShaderRegistryHooks) reach ShaderManager, the camera-rig brain pushes its states
// through the framework's extension (CameraBrainExtension), the start scene gains the camera rig
// (CameraRig), the core's clear drops the shadow maps (ShadowManager) and the post-process settings
// with their pipeline (PostProcessManager), its quit step the rig's script callbacks
// (CameraUtil.ClearVistrail), and the script utilities (PublicUtilHooks) reach the rig's scene
// cameras and the frame buffer's render scale. Idempotent.
void InstallRenderHooks();

}  // namespace QelGame

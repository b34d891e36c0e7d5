// The framework's extension of the camera-rig brain: how a camera state is pushed onto the rig's
// cameras. Installed as rig::CameraBrain::pushState by InstallRenderHooks; the members it uses
// are declared on the brain (engine/rig/CameraBrain.h).
//
// PushState, each time the brain updates its output:
//  1. the pose, as the package does (CameraBrain::ApplyPose);
//  2. the lens, when Compare(cameraLastSettings, lens) is false: the lens is stored in
//     cameraLastSettings; f = its field of view through CaclFOVByScreenRatio when that is set;
//     every live camera of `cameras` gets the orthographic size, field of view f, the lens shift,
//     the orthographic flag (only when the lens overrides the camera's mode), the physical flag
//     and, for a physical lens, sensor size and gate fit. Near and far clip planes are not pushed;
//  3. the brain's camera-updated event;
//  4. when hasInvVPMatrix, the first slot of `cameras` holds a live camera and there is a main
//     camera: the global matrix "_InvVPMatrix" = inverse(G(P) x V) of the main camera, V its
//     world-to-camera matrix, G(P) the GPU form of its projection (render into texture:
//     isRenderIntoTexture). Without a main camera or with an empty list nothing is published.
// Main thread.
#pragma once

#include "engine/rig/CameraBrain.h"

namespace QelGame {

struct CameraBrainExtension {
  static void PushState(rig::CameraBrain& brain, const rig::CameraState& state);
  // Lens equality that skips unchanged lenses: equal orthographic sizes and fields of view (exact),
  // lens shifts and sensor sizes within a squared distance of 1e-10, equal mode overrides,
  // effective orthographic and physical flags and gate fits. Clip planes and roll are not compared.
  static bool Compare(const rig::LensSettings& a, const rig::LensSettings& b);
};

}  // namespace QelGame

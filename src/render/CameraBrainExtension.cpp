/*
 * Applies a camera state to the rig's cameras and publishes a matrix for shaders. The pose is
 * applied on every call, while the lens is written only when Compare finds a change. The event
 * comes after both, so listeners see updated cameras, and before the matrix, which therefore
 * includes what they do to the main camera.
 */
#include "render/CameraBrainExtension.h"

#include "engine/Shader.h"

namespace QelGame {

using rig::CameraBrain;
using rig::LensSettings;

bool CameraBrainExtension::Compare(const LensSettings& a, const LensSettings& b) {
  return a.orthographicSize == b.orthographicSize && a.fieldOfView == b.fieldOfView &&
         (a.lensShift - b.lensShift).sqrMagnitude() < 1e-10f && a.modeOverride == b.modeOverride &&
         a.IsOrthographic() == b.IsOrthographic() && a.IsPhysical() == b.IsPhysical() &&
         (a.sensorSize - b.sensorSize).sqrMagnitude() < 1e-10f && a.gateFit == b.gateFit;
}

void CameraBrainExtension::PushState(CameraBrain& brain, const rig::CameraState& state) {
  brain.ApplyPose(state);
  const LensSettings& lens = state.lens;
  if (!Compare(brain.cameraLastSettings, lens)) {
    // The lens is stored with its unmapped field of view, since Compare later sets it against
    // another unmapped one.
    brain.cameraLastSettings = lens;
    float f = lens.fieldOfView;
    if (const auto map = CameraBrain::CaclFOVByScreenRatio) f = map(f);  // a copy: the map may replace itself
    for (std::size_t i = 0; i < brain.cameras.size(); ++i) {
      const engine::Ref<engine::Camera> cam = brain.cameras[i];
      if (!cam) continue;
      cam->set_orthographicSize(lens.orthographicSize);
      cam->set_fieldOfView(f);
      cam->set_lensShift(lens.lensShift);
      if (lens.modeOverride != LensSettings::OverrideModes::None) cam->set_orthographic(lens.IsOrthographic());
      cam->set_usePhysicalProperties(lens.IsPhysical());
      if (lens.IsPhysical()) {
        cam->set_sensorSize(lens.sensorSize);
        cam->set_gateFit(lens.gateFit);
      }
    }
  }
  brain.cameraUpdatedEvent()->Invoke(engine::RefOf(&brain));
  // Checked after the event because a listener may have destroyed the brain or emptied its list.
  if (!CameraBrain::hasInvVPMatrix || brain.IsDestroyed() || brain.cameras.empty() || !brain.cameras.front()) return;
  const engine::Ref<engine::Camera> main = engine::Camera::main();
  if (!main) return;
  const engine::Matrix4x4 gpu =
      engine::GL::GetGPUProjectionMatrix(main->projectionMatrix(), CameraBrain::isRenderIntoTexture);
  // The inverse of projection x view leads from clip space back to world space.
  engine::Shader::SetGlobalMatrix(CameraBrain::InvVPMatrix(), (gpu * main->worldToCameraMatrix()).inverse());
}

}  // namespace QelGame

// Lua exports of ShadowManager: the singleton, the statics, the support and enabled flags and
// every operation.
#include "luabind/engine/EngineExports.h"
#include "render/RenderExports.h"
#include "render/ShadowManager.h"

namespace QelGame {

// The quoted names are what scripts look up, while the member pointers are checked by the
// compiler. Renaming a C++ member therefore breaks the build here, but changing a string breaks
// scripts only when they run. Each pointer has to name a single member: adding an overload of,
// say, SetCameraSizeL1 makes its address ambiguous, and the entry then needs a cast or a lambda.
void RegisterShadowManagerExports(luabind::Registry& r) {
  using S = ShadowManager;
  // The binding kind has to match the member. The static entries belong to the class, and Tick is
  // the one operation among them, so scripts call it without an instance; the other operations and
  // the two isL…Enabled flags need the object, which scripts can get from "instance".
  r.Class<S>("QelGame.ShadowManager")
      .StaticProperty("instance", &S::instance)
      .StaticField("RT_FORMAT_L1", &S::RT_FORMAT_L1)
      .StaticField("RT_FORMAT_L2", &S::RT_FORMAT_L2)
      .StaticField("DEPTH_BUFFER_SIZE_L1", &S::DEPTH_BUFFER_SIZE_L1)
      .StaticField("DEPTH_BUFFER_SIZE_L2", &S::DEPTH_BUFFER_SIZE_L2)
      .StaticField("CAMERA_OFFSET_RATE", &S::CAMERA_OFFSET_RATE)
      .StaticField("CAMERA_L1_MAX_ANGLE", &S::CAMERA_L1_MAX_ANGLE)
      .StaticField("CUSTOM_CAMERA_L1_ROTATION", &S::CUSTOM_CAMERA_L1_ROTATION)
      .StaticField("CUSTOM_CAMERA_L2_ROTATION", &S::CUSTOM_CAMERA_L2_ROTATION)
      .StaticField("enableRuntime", &S::enableRuntime)
      .StaticProperty("supportL1", &S::supportL1)
      .StaticProperty("supportL2", &S::supportL2)
      .Property("isL1Enabled", &S::isL1Enabled)
      .Property("isL2Enabled", &S::isL2Enabled)
      .Method("EnableCascadeLevel1", &S::EnableCascadeLevel1)
      .Method("EnableCascadeLevel2", &S::EnableCascadeLevel2)
      .Method("SetShadowMapResolution", &S::SetShadowMapResolution)
      .Method("SetShadowMapResolutionL1", &S::SetShadowMapResolutionL1)
      .Method("SetShadowMapResolutionL2", &S::SetShadowMapResolutionL2)
      .Method("SetCloseFitDistance", &S::SetCloseFitDistance)
      .Method("EnableRealtimeL2", &S::EnableRealtimeL2)
      .Method("SetCameraSizeL1", &S::SetCameraSizeL1)
      .Method("SetCameraSizeL2", &S::SetCameraSizeL2)
      .Method("SetCameraOffsetL1", &S::SetCameraOffsetL1)
      .Method("SetCameraOffsetL2", &S::SetCameraOffsetL2)
      .Method("Pause", &S::Pause)
      .Method("Resume", &S::Resume)
      .Method("SetDirty", &S::SetDirty)
      .Method("OnSceneLoaded", &S::OnSceneLoaded)
      .StaticMethod("Tick", &S::Tick)
      .Method("Clear", &S::Clear)
      .Method("CheckInitEx", &S::CheckInitEx)
      .Method("OnPreClear", &S::OnPreClear)
      .Method("OnPostClear", &S::OnPostClear);
}

}  // namespace QelGame

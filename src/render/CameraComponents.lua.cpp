// Lua exports of the camera components (CameraAttachmentNew, SceneCameraMover, FPSController,
// EnvCubemap) with their hotfix slots. FPSController's limiter pass is the routine's step, not
// a script member; its slot is reachable.
#include "luabind/engine/EngineExports.h"
#include "render/CameraComponents.h"
#include "render/RenderExports.h"

namespace QelGame {

// The strings are the names scripts use. A C++ member can be renamed by changing its pointer here,
// but changing a string breaks the scripts that use it. A new hotfix slot in the header needs its
// own line here before scripts can reach it by name.
void RegisterCameraComponentsExports(luabind::Registry& r) {
  using A = CameraAttachmentNew;
  // Slot names are "__Hotfix0_" plus the script name of the member, which is why "__DoUpdate"
  // gives three underscores in a row. Start, Update and OnDestroy appear only as slots, not as
  // methods. Both transforms are properties rather than fields, so an assignment to targetCamera
  // runs the setter and with it InitVars.
  r.Class<A>("QelGame.CameraAttachmentNew")
      .Base<engine::MonoBehaviour>()
      .Field("updateWorldPos", &A::updateWorldPos)
      .Property("cameraHolder", &A::cameraHolder, &A::set_cameraHolder)
      .Property("targetCamera", &A::targetCamera, &A::set_targetCamera)
      .Method("InitVars", &A::InitVars)
      .Method("__DoUpdate", &A::DoUpdate)
      .Method("SetPause", &A::SetPause)
      .Method("ForceUpdate", &A::ForceUpdate)
      .Method("RevertSettings", &A::RevertSettings)
      .Hotfix("_c__Hotfix0_ctor", &A::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_cameraHolder", &A::Hotfix0_get_cameraHolder)
      .Hotfix("__Hotfix0_set_cameraHolder", &A::Hotfix0_set_cameraHolder)
      .Hotfix("__Hotfix0_get_targetCamera", &A::Hotfix0_get_targetCamera)
      .Hotfix("__Hotfix0_set_targetCamera", &A::Hotfix0_set_targetCamera)
      .Hotfix("__Hotfix0_InitVars", &A::Hotfix0_InitVars)
      .Hotfix("__Hotfix0___DoUpdate", &A::Hotfix0_DoUpdate)
      .Hotfix("__Hotfix0_SetPause", &A::Hotfix0_SetPause)
      .Hotfix("__Hotfix0_ForceUpdate", &A::Hotfix0_ForceUpdate)
      .Hotfix("__Hotfix0_RevertSettings", &A::Hotfix0_RevertSettings)
      .Hotfix("__Hotfix0_Start", &A::Hotfix0_Start)
      .Hotfix("__Hotfix0_Update", &A::Hotfix0_Update)
      .Hotfix("__Hotfix0_OnDestroy", &A::Hotfix0_OnDestroy);
  // The component type is exported under the same name as its class; keep the two strings alike.
  luabind::ExportComponentType<A>(r, "QelGame.CameraAttachmentNew");

  using M = SceneCameraMover;
  // The casts pick one overload each, since the bare member name would be ambiguous. Both go under
  // one script name, but their slots stay separate: 0 takes the vector, 1 the three floats.
  r.Class<M>("QelGame.SceneCameraMover")
      .Base<engine::MonoBehaviour>()
      .Field("cachedTransform", &M::cachedTransform)
      .Method("SetPosition", static_cast<void (M::*)(engine::Vector3)>(&M::SetPosition))
      .Method("SetPosition", static_cast<void (M::*)(float, float, float)>(&M::SetPosition))
      .Hotfix("_c__Hotfix0_ctor", &M::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_SetPosition", &M::Hotfix0_SetPosition)
      .Hotfix("__Hotfix1_SetPosition", &M::Hotfix1_SetPosition)
      .Hotfix("__Hotfix0_Awake", &M::Hotfix0_Awake);
  luabind::ExportComponentType<M>(r, "QelGame.SceneCameraMover");

  using F = FPSController;
  // Both mode flags start false, so the limiter does not sleep until one is turned on. avgCostTime
  // has a getter and no setter, and reading it or instance passes through their slots.
  r.Class<F>("QelGame.FPSController")
      .Base<engine::MonoBehaviour>()
      .StaticProperty("instance", &F::instance)
      .Field("isFPS30", &F::isFPS30)
      .Field("isFPS50", &F::isFPS50)
      .Property("avgCostTime", &F::avgCostTime)
      .Method("SetPreferredFramesPerSecond", &F::SetPreferredFramesPerSecond)
      .Hotfix("_c__Hotfix0_ctor", &F::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_get_instance", &F::Hotfix0_get_instance)
      .Hotfix("__Hotfix0_get_avgCostTime", &F::Hotfix0_get_avgCostTime)
      .Hotfix("__Hotfix0_SetPreferredFramesPerSecond", &F::Hotfix0_SetPreferredFramesPerSecond)
      .Hotfix("__Hotfix0_Sleep", &F::Hotfix0_Sleep)
      .Hotfix("__Hotfix0_Awake", &F::Hotfix0_Awake)
      .Hotfix("__Hotfix0_Start", &F::Hotfix0_Start)
      .Hotfix("__Hotfix0_FixedUpdate", &F::Hotfix0_FixedUpdate);
  luabind::ExportComponentType<F>(r, "QelGame.FPSController");

  using E = EnvCubemap;
  // There are no methods to call: the component works through its callbacks alone. The cubemap
  // field is empty until Start has run.
  r.Class<E>("QelGame.EnvCubemap")
      .Base<engine::MonoBehaviour>()
      .Field("cubemap", &E::cubemap)
      .Hotfix("_c__Hotfix0_ctor", &E::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_Start", &E::Hotfix0_Start)
      .Hotfix("__Hotfix0_Update", &E::Hotfix0_Update)
      .Hotfix("__Hotfix0_OnDestroy", &E::Hotfix0_OnDestroy);
  luabind::ExportComponentType<E>(r, "QelGame.EnvCubemap");
}

}  // namespace QelGame

// Lua exports of the animator utilities (every operation and its hotfix slot) and of the face
// customisation (the eye textures and the three setters).
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/AnimatorUtil.h"
#include "models/FaceModify.h"
#include "models/ModelsExports.h"

namespace QelGame {

// Each animator operation is bound twice, once as a callable function and once as its hotfix slot.
// An operation added to the class needs both lines before scripts can call it and also patch it.
void RegisterAnimatorUtilExports(luabind::Registry& r) {
  using A = AnimatorUtil;
  // The slot names gain two leading underscores on the Lua side: Hotfix0_Play is bound as
  // __Hotfix0_Play. The slots are passed by address, so the binding works on the very statics that
  // the C++ operations consult.
  r.Class<A>("QelGame.AnimatorUtil")
      .StaticMethod("IsOptimizable", &A::IsOptimizable)
      .StaticMethod("ResetPlayRate", &A::ResetPlayRate)
      .StaticMethod("GetLength", &A::GetLength)
      .StaticMethod("GetCurStateInfo", &A::GetCurStateInfo)
      .StaticMethod("IsCurChipLoopOrOver", &A::IsCurChipLoopOrOver)
      .StaticMethod("IsCurChipLoopOrOverEx", &A::IsCurChipLoopOrOverEx)
      .StaticMethod("BindingCamera", &A::BindingCamera)
      .StaticMethod("SetSceneCameraNearClip", &A::SetSceneCameraNearClip)
      .StaticMethod("SetSceneCameraFOV", &A::SetSceneCameraFOV)
      .StaticMethod("PlayCameraActionByLua", &A::PlayCameraActionByLua)
      .StaticMethod("Play", &A::Play)
      .StaticMethod("CrossFade", &A::CrossFade)
      .Hotfix("__Hotfix0_IsOptimizable", &A::Hotfix0_IsOptimizable)
      .Hotfix("__Hotfix0_ResetPlayRate", &A::Hotfix0_ResetPlayRate)
      .Hotfix("__Hotfix0_GetLength", &A::Hotfix0_GetLength)
      .Hotfix("__Hotfix0_GetCurStateInfo", &A::Hotfix0_GetCurStateInfo)
      .Hotfix("__Hotfix0_IsCurChipLoopOrOver", &A::Hotfix0_IsCurChipLoopOrOver)
      .Hotfix("__Hotfix0_IsCurChipLoopOrOverEx", &A::Hotfix0_IsCurChipLoopOrOverEx)
      .Hotfix("__Hotfix0_BindingCamera", &A::Hotfix0_BindingCamera)
      .Hotfix("__Hotfix0_SetSceneCameraNearClip", &A::Hotfix0_SetSceneCameraNearClip)
      .Hotfix("__Hotfix0_SetSceneCameraFOV", &A::Hotfix0_SetSceneCameraFOV)
      .Hotfix("__Hotfix0_PlayCameraActionByLua", &A::Hotfix0_PlayCameraActionByLua)
      .Hotfix("__Hotfix0_Play", &A::Hotfix0_Play)
      .Hotfix("__Hotfix0_CrossFade", &A::Hotfix0_CrossFade);

  using F = FaceModify;
  // Unlike the class above, this is a component with instance members, built on MonoBehaviour. No
  // hotfix slots are bound for it here.
  r.Class<F>("QelGame.FaceModify")
      .Base<engine::MonoBehaviour>()
      .Field("eyeTextures", &F::eyeTextures)
      .Method("SetEye", &F::SetEye)
      .Method("SetMask", &F::SetMask)
      .Method("SetMaskColor", &F::SetMaskColor);
  // Repeats the name given to the class registration, so a rename has to change both strings.
  luabind::ExportComponentType<F>(r, "QelGame.FaceModify");
}

}  // namespace QelGame

// Lua exports of the model helpers (ModelUtilEx) and of the skill fast-forward
// (CutSkillComponent): every operation and its hotfix slot.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/engine/PhysicsConvert.lua.h"
#include "models/CutSkillComponent.h"
#include "models/ModelUtilEx.h"
#include "models/ModelsExports.h"

namespace QelGame {

// Makes the model helpers and the skill cut component callable from scripts, and exposes their
// hotfix slots under separate names. The slots are registered by address; those of ModelUtilEx are
// static members, so the pointers stay valid for the whole run.
void RegisterModelUtilExExports(luabind::Registry& r) {
  using U = ModelUtilEx;
  // The class has no instance state, so its operations are bound as static methods. A new helper
  // needs two entries here, the method and its slot.
  r.Class<U>("QelGame.ModelUtilEx")
      .StaticMethod("SetOffScreenUpdate", &U::SetOffScreenUpdate)
      .StaticMethod("CutEffect", &U::CutEffect)
      .StaticMethod("CutEffectOld", &U::CutEffectOld)
      .StaticMethod("ChangeColliderBox", &U::ChangeColliderBox)
      .StaticMethod("GetColliderBox", &U::GetColliderBox)
      .StaticMethod("GetLowBShadowSize", &U::GetLowBShadowSize)
      .StaticMethod("CalcLowBShadowSizeByBound", &U::CalcLowBShadowSizeByBound)
      .StaticMethod("ReplaceTexture", &U::ReplaceTexture)
      .StaticMethod("SetFlowSwitch", &U::SetFlowSwitch)
      .Hotfix("__Hotfix0_SetOffScreenUpdate", &U::Hotfix0_SetOffScreenUpdate)
      .Hotfix("__Hotfix0_CutEffect", &U::Hotfix0_CutEffect)
      .Hotfix("__Hotfix0_CutEffectOld", &U::Hotfix0_CutEffectOld)
      .Hotfix("__Hotfix0_ChangeColliderBox", &U::Hotfix0_ChangeColliderBox)
      .Hotfix("__Hotfix0_GetColliderBox", &U::Hotfix0_GetColliderBox)
      .Hotfix("__Hotfix0_GetLowBShadowSize", &U::Hotfix0_GetLowBShadowSize)
      .Hotfix("__Hotfix0_CalcLowBShadowSizeByBound", &U::Hotfix0_CalcLowBShadowSizeByBound)
      .Hotfix("__Hotfix0_ReplaceTexture", &U::Hotfix0_ReplaceTexture)
      .Hotfix("__Hotfix0_SetFlowSwitch", &U::Hotfix0_SetFlowSwitch);

  using C = CutSkillComponent;
  // The base call names engine::MonoBehaviour explicitly, which bypasses virtual dispatch. A plain
  // c.Update() could land in an override, and a script replacing Update that wants the base
  // behaviour would then come back to the replaced function.
  r.Class<C>("QelGame.CutSkillComponent")
      .Base<engine::MonoBehaviour>()
      .Method("Cut", &C::Cut)
      .BaseCall("Update", [](C& c) { c.engine::MonoBehaviour::Update(); })
      .Hotfix("_c__Hotfix0_ctor", &C::c_Hotfix0_ctor)
      .Hotfix("__Hotfix0_Cut", &C::Hotfix0_Cut)
      .Hotfix("__Hotfix0_Update", &C::Hotfix0_Update);
  // Uses the same name as the class entry above; keep the two equal.
  luabind::ExportComponentType<C>(r, "QelGame.CutSkillComponent");
}

}  // namespace QelGame

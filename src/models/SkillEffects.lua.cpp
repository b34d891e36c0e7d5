// Lua exports of the skill effects: SkillEffectExtension (its fields, the suppression switch and
// the shaker's origin) and SkillRimlightFx (its colours, parameters and target).
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/ModelsExports.h"
#include "models/SkillEffects.h"

namespace QelGame {

void RegisterSkillEffectsExports(luabind::Registry& r) {
  using E = SkillEffectExtension;
  // Most fields are read afresh in each late phase, but sceneColorApply also decides in OnEnable
  // whether the extension joins the darkening list, so scripts set it before enabling. Writes to
  // enableShake2 are counted: after false, false, true the counter goes from 0 to -1, and the
  // property still reads false.
  r.Class<E>("QelGame.SkillEffectExtension")
      .Base<engine::MonoBehaviour>()
      .Field("height", &E::height)
      .Field("forward", &E::forward)
      .Field("radialBlurChange", &E::radialBlurChange)
      .Field("radialBlurShape", &E::radialBlurShape)
      .Field("radialBlurAlpha", &E::radialBlurAlpha)
      .Field("sceneColorApply", &E::sceneColorApply)
      .Field("sceneColor", &E::sceneColor)
      .Field("enableShake", &E::enableShake)
      .StaticProperty("enableShake2", &E::enableShake2, &E::set_enableShake2)
      .StaticMethod("InitShake", &E::InitShake);
  luabind::ExportComponentType<E>(r, "QelGame.SkillEffectExtension");

  using R = SkillRimlightFx;
  // Colours and parameters written by a script reach the materials in the next late phase, without
  // starting the rim again, as long as it is still lit.
  r.Class<R>("QelGame.SkillRimlightFx")
      .Base<engine::MonoBehaviour>()
      .Field("rimColor", &R::rimColor)
      .Field("rimInnerColor", &R::rimInnerColor)
      .Field("rimMainColor", &R::rimMainColor)
      .Field("rimParamX", &R::rimParamX)
      .Field("rimParamY", &R::rimParamY)
      .Field("rimParamZ", &R::rimParamZ)
      .Field("rimParamW", &R::rimParamW)
      .Method("SetTarget", &R::SetTarget);
  luabind::ExportComponentType<R>(r, "QelGame.SkillRimlightFx");
}

}  // namespace QelGame

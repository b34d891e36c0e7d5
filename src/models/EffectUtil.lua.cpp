// Lua exports of the effect helpers (EffectUtil): the level-in-name pair, the sector warning,
// the simulation spaces, the two-point line, pause and resume, and the alpha.
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "models/EffectUtil.h"
#include "models/ModelsExports.h"

namespace QelGame {

void RegisterEffectUtilExports(luabind::Registry& r) {
  using U = EffectUtil;
  r.Class<U>("QelGame.EffectUtil")
      .StaticMethod("SetEffectLevel", &U::SetEffectLevel)
      .StaticMethod("GetEffectLevel", &U::GetEffectLevel)
      .StaticMethod("SetSectorEffect", &U::SetSectorEffect)
      .StaticMethod("SetSimulationSpaceCustom", &U::SetSimulationSpaceCustom)
      .StaticMethod("SetGameObjSimulationSpaceCustom", &U::SetGameObjSimulationSpaceCustom)
      .StaticMethod("SetLineRenderer", &U::SetLineRenderer)
      .StaticMethod("PauseEffect", &U::PauseEffect)
      .StaticMethod("ResumeEffect", &U::ResumeEffect)
      .StaticMethod("SetAlpha", &U::SetAlpha);
}

}  // namespace QelGame

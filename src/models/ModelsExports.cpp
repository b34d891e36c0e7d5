/*
 * Runs the Lua registration functions of the models layer one after another on the registry it is
 * given; a new exported class needs its registration function called here before this entry makes
 * it known to Lua.
 */
#include "models/ModelsExports.h"

#include "luabind/Registry.h"

namespace QelGame {

void RegisterModelsExports(luabind::Registry& r) {
  RegisterGPUSkinningNativeExports(r);
  RegisterModelShaderEffectExports(r);
  RegisterGPUSkinningExports(r);
  RegisterGPUSkinningAnimatorExports(r);
  RegisterGPUSkinningBoneDriverExports(r);
  RegisterGPUSkinningTextureCacheExports(r);
  RegisterAnimatorUtilExports(r);
  RegisterTimelineUtilExports(r);
  RegisterMapGroupRuntimeInfoExports(r);
  RegisterModelEffectInfoExports(r);
  RegisterEffectUtilExports(r);
  RegisterModelEffectLoaderExports(r);
  RegisterModelFxLoaderExports(r);
  RegisterEffectComponentExports(r);
  RegisterSkillEffectsExports(r);
  RegisterModelUtilExExports(r);
}

}  // namespace QelGame

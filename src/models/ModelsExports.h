// What Lua reaches of models and effects: one registration function per exported class (each in
// its <Class>.lua.cpp beside the class) and the entry that runs them all.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Registers every export of src/models. Expects the render exports first.
void RegisterModelsExports(luabind::Registry& r);

void RegisterGPUSkinningNativeExports(luabind::Registry& r);
void RegisterGPUSkinningExports(luabind::Registry& r);  // the model, ClipInfo, the animation info
void RegisterGPUSkinningAnimatorExports(luabind::Registry& r);
void RegisterGPUSkinningBoneDriverExports(luabind::Registry& r);
void RegisterGPUSkinningTextureCacheExports(luabind::Registry& r);  // and the updater
void RegisterModelShaderEffectExports(luabind::Registry& r);
void RegisterAnimatorUtilExports(luabind::Registry& r);  // and FaceModify
void RegisterTimelineUtilExports(luabind::Registry& r);  // the records, runtime info, track and components
void RegisterMapGroupRuntimeInfoExports(luabind::Registry& r);
void RegisterModelEffectInfoExports(luabind::Registry& r);  // the template records, the level controller
void RegisterEffectUtilExports(luabind::Registry& r);
void RegisterModelEffectLoaderExports(luabind::Registry& r);  // and the pooled form, the manager
void RegisterModelFxLoaderExports(luabind::Registry& r);      // and the pooled form
void RegisterEffectComponentExports(luabind::Registry& r);    // the nineteen effect components
void RegisterSkillEffectsExports(luabind::Registry& r);      // the skill extension and the rim light
void RegisterModelUtilExExports(luabind::Registry& r);  // and CutSkillComponent

}  // namespace QelGame

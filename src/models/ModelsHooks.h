// What the models layer installs below itself. src/app calls it at start-up (as do tests that load
// models from bundles or run the start scene with models).
#pragma once

namespace QelGame {

// Bundles learn the data asset "QelGame.GPUSkinningAnimationInfo" and the template component
// "QelGame.GPUSkinning" (docs/formats.md); the start scene gains a GPUSkinningUpdater; child lookups
// (BoneNodes) ask a model's bone driver first; the script utilities (PublicUtilHooks) read a
// ModelShaderEffect's renderers and switch SkillEffectExtension.
// Idempotent.
void InstallModelsHooks();

// Only the bundle classes (what qelpack needs to check bundle descriptions).
void RegisterModelsBundleClasses();

}  // namespace QelGame

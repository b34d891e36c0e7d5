// Lua exports of SceneUtil and its hotfix slots.
#include "luabind/engine/EngineExports.h"
#include "render/RenderExports.h"
#include "render/SceneUtil.h"

namespace QelGame {

// Pairs each function with its slot. A slot's script name is the function name behind
// "__Hotfix0_", so renaming one means changing both strings.
void RegisterSceneUtilExports(luabind::Registry& r) {
  // Slots go in by address, because a script must fill the very object that QEL_HOTFIX reads.
  r.Class<SceneUtil>("QelGame.SceneUtil")
      .StaticMethod("SetSceneRootsActive", &SceneUtil::SetSceneRootsActive)
      .StaticMethod("ShowDepthTextureEffectInSceneView", &SceneUtil::ShowDepthTextureEffectInSceneView)
      .StaticMethod("TestShadowShaderInEditor", &SceneUtil::TestShadowShaderInEditor)
      .Hotfix("__Hotfix0_SetSceneRootsActive", &SceneUtil::Hotfix0_SetSceneRootsActive)
      .Hotfix("__Hotfix0_ShowDepthTextureEffectInSceneView", &SceneUtil::Hotfix0_ShowDepthTextureEffectInSceneView)
      .Hotfix("__Hotfix0_TestShadowShaderInEditor", &SceneUtil::Hotfix0_TestShadowShaderInEditor);
}

}  // namespace QelGame

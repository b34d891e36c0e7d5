#include "render/SceneUtil.h"

namespace QelGame {

void SceneUtil::SetSceneRootsActive(engine::Scene scene, bool active) {
  QEL_HOTFIX(Hotfix0_SetSceneRootsActive, scene, active);
  if (!scene.IsValid()) return;
  // A copy of the roots: the activation callbacks may add, move or destroy roots.
  for (const auto& go : scene.GetRootGameObjects())
    if (go) go->SetActive(active);
}

void SceneUtil::ShowDepthTextureEffectInSceneView(engine::Ref<engine::GameObject> root) {
  QEL_HOTFIX(Hotfix0_ShowDepthTextureEffectInSceneView, root);
}

void SceneUtil::TestShadowShaderInEditor(engine::Ref<engine::GameObject> go) {
  QEL_HOTFIX(Hotfix0_TestShadowShaderInEditor, go);
}

}  // namespace QelGame

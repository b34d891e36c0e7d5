// Lua exports of OptimizedSceneContainer: the scene constant, the loaded scene and root
// (read-only), LoadDefault, the listener and the hotfix slots.
#include "luabind/engine/EngineExports.h"
#include "render/OptimizedSceneContainer.h"
#include "render/RenderExports.h"

namespace QelGame {

void RegisterOptimizedSceneContainerExports(luabind::Registry& r) {
  using C = OptimizedSceneContainer;
  r.Class<C>("QelGame.OptimizedSceneContainer")
      .Constant("SceneWithShadowMask", std::string(C::SceneWithShadowMask))
      .StaticProperty("scene", &C::scene)
      .StaticProperty("root", &C::root)
      .StaticMethod("LoadDefault", &C::LoadDefault)
      .StaticMethod("OnSceneWithShadowMaskLoaded", &C::OnSceneWithShadowMaskLoaded)
      .Hotfix("__Hotfix0_get_scene", &C::Hotfix0_get_scene)
      .Hotfix("__Hotfix0_set_scene", &C::Hotfix0_set_scene)
      .Hotfix("__Hotfix0_get_root", &C::Hotfix0_get_root)
      .Hotfix("__Hotfix0_set_root", &C::Hotfix0_set_root)
      .Hotfix("__Hotfix0_LoadDefault", &C::Hotfix0_LoadDefault)
      .Hotfix("__Hotfix0_OnSceneWithShadowMaskLoaded", &C::Hotfix0_OnSceneWithShadowMaskLoaded);
}

}  // namespace QelGame

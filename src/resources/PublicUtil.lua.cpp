// Lua exports of the script utilities the resource system holds: the renderer hiding.
#include "luabind/Registry.h"
#include "resources/PublicUtil.h"
#include "resources/ResourceExports.h"

namespace QelGame {

void RegisterPublicUtilExports(luabind::Registry& r) {
  using P = PublicUtil;
  r.Class<P>("QelGame.PublicUtil")
      .StaticMethod("HideInvalidMaterialRender", &P::HideInvalidMaterialRender)
      .Hotfix("__Hotfix0_HideInvalidMaterialRender", &P::Hotfix0_HideInvalidMaterialRender);
}

}  // namespace QelGame

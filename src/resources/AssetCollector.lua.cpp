// Lua exports of the asset collector: isCollectingMode, SetLuaInfoProvider, EndCollecting;
// every hotfix slot (filling isCollectingMode's turns collecting on).
#include "luabind/Registry.h"
#include "resources/AssetCollector.h"
#include "resources/ResourceExports.h"

namespace QelGame {

void RegisterAssetCollectorExports(luabind::Registry& r) {
  using A = AssetCollector;
  r.Class<A>("QelGame.AssetCollector")
      .StaticProperty("isCollectingMode", [] { return A::isCollectingMode(); })
      .StaticMethod("SetLuaInfoProvider", &A::SetLuaInfoProvider)
      .StaticMethod("EndCollecting", &A::EndCollecting)
      .Hotfix("__Hotfix0_get_isCollectingMode", &A::Hotfix0_get_isCollectingMode)
      .Hotfix("__Hotfix0_SetLuaInfoProvider", &A::Hotfix0_SetLuaInfoProvider)
      .Hotfix("__Hotfix0_Collecting", &A::Hotfix0_Collecting)
      .Hotfix("__Hotfix0_EndCollecting", &A::Hotfix0_EndCollecting)
      .Hotfix("__Hotfix0_ClearCollection", &A::Hotfix0_ClearCollection);
}

}  // namespace QelGame

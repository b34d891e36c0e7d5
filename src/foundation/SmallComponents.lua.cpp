// Lua exports of LateUpdateHelper (SetLateUpdateFunc). AnyData, AutoClean and NonInstantiatable
// are excluded from the binding by name.
#include "foundation/FoundationConvert.lua.h"
#include "foundation/FoundationExports.h"
#include "foundation/SmallComponents.h"
#include "luabind/engine/EngineExports.h"

namespace QelGame {

void RegisterSmallComponentsExports(luabind::Registry& r) {
  r.Class<LateUpdateHelper>("QelGame.LateUpdateHelper")
      .Base<engine::MonoBehaviour>()
      .Method("SetLateUpdateFunc", &LateUpdateHelper::SetLateUpdateFunc);
  luabind::ExportComponentType<LateUpdateHelper>(r, "QelGame.LateUpdateHelper");
}

}  // namespace QelGame

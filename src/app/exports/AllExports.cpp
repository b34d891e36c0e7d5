#include "app/exports/AllExports.h"

#include "foundation/FoundationExports.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "net/NetExports.h"
#include "platform/PlatformExports.h"

namespace QelGame {

void RegisterAllExports(luabind::Registry& r) {
  luabind::RegisterEngineExports(r);
  luabind::RegisterUIExports(r);
  RegisterFoundationExports(r);
  RegisterPlatformExports(r);
  RegisterNetExports(r);
}

}  // namespace QelGame

#include "app/exports/AllExports.h"

#include "foundation/FoundationExports.h"
#include "luabind/engine/EngineExports.h"
#include "net/NetExports.h"
#include "platform/PlatformExports.h"

namespace QelGame {

void RegisterAllExports(luabind::Registry& r) {
  luabind::RegisterEngineExports(r);
  RegisterFoundationExports(r);
  RegisterPlatformExports(r);
  RegisterNetExports(r);
}

}  // namespace QelGame

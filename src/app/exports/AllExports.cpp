#include "app/exports/AllExports.h"

#include "core/CoreExports.h"
#include "foundation/FoundationExports.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "models/ModelsExports.h"
#include "net/NetExports.h"
#include "net/NetKindsExports.h"
#include "platform/PlatformExports.h"
#include "render/RenderExports.h"
#include "resources/ResourceExports.h"

namespace QelGame {

void RegisterAllExports(luabind::Registry& r) {
  luabind::RegisterEngineExports(r);
  luabind::RegisterUIExports(r);
  RegisterFoundationExports(r);
  RegisterPlatformExports(r);
  RegisterNetExports(r);
  RegisterNetKindsExports(r);
  RegisterResourceExports(r);
  RegisterCoreExports(r);
  RegisterRenderExports(r);
  RegisterModelsExports(r);
}

}  // namespace QelGame

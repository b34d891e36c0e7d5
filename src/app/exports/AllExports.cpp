/*
 * Hands the registry one function that calls the registration function of each subsystem in a
 * fixed sequence; a new subsystem needs both its include and a call there.
 */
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

namespace {
// RegisterShared takes this by address, so it stays a plain function with the registry as its one
// argument.
void RegisterEach(luabind::Registry& r) {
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
}  // namespace

// Made once per process, shared by every environment (see Registry::RegisterShared).
void RegisterAllExports(luabind::Registry& r) { r.RegisterShared(&RegisterEach); }

}  // namespace QelGame

#include "render/RenderExports.h"

#include "luabind/Registry.h"

namespace QelGame {

void RegisterRenderExports(luabind::Registry& r) {
  RegisterNavMeshExports(r);
  RegisterRecastGameDllExports(r);
}

}  // namespace QelGame

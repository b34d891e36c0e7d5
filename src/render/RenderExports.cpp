#include "render/RenderExports.h"

#include "luabind/Registry.h"

namespace QelGame {

void RegisterRenderExports(luabind::Registry& r) { (void)r; }

}  // namespace QelGame

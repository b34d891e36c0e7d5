// Everything Lua reaches of the built subsystems, registered into one environment: the engine
// stand-in's exports first, then each subsystem's entry in the order of the subsystems. A new
// subsystem adds its entry here, and the headless client, the Lua host and the audit of the whole
// surface all see it.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

void RegisterAllExports(luabind::Registry& r);

}  // namespace QelGame

// Lua exports of the scripts' HTTP client, its request task and the request parameters.
#pragma once

namespace luabind {
class Registry;
}

namespace QelGame {

// Expects the net exports first (BaseNetworkTask, the callback conversion).
void RegisterHttpClientExports(luabind::Registry& r);

}  // namespace QelGame

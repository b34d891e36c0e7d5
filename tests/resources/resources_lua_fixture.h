// A Lua environment with the exports up to the resource layer, made on first use, for fixtures
// of the resource tests that run scripts.
#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/FoundationExports.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "net/NetExports.h"
#include "platform/PlatformExports.h"
#include "resources/ResourceExports.h"

namespace restest {

class ResourcesLua {
 public:
  luabind::Env& Lua() {
    if (!env) {
      env = std::make_unique<luabind::Env>();
      luabind::RegisterEngineExports(env->registry());
      luabind::RegisterUIExports(env->registry());
      QelGame::RegisterFoundationExports(env->registry());
      QelGame::RegisterPlatformExports(env->registry());
      QelGame::RegisterNetExports(env->registry());
      QelGame::RegisterResourceExports(env->registry());
    }
    return *env;
  }
  void Run(std::string_view chunk) { Lua().DoString(chunk, "test"); }
  // The error a chunk raises, or "" when it runs to its end.
  std::string RunError(std::string_view chunk) {
    try {
      Run(chunk);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  template <class T>
  void SetGlobal(const char* name, const T& v) {
    luabind::Converter<T>::Push(Lua().L(), v);
    lua_setglobal(Lua().L(), name);
  }

  std::unique_ptr<luabind::Env> env;
};

}  // namespace restest

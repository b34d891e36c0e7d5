#pragma once
// Built-in Lua modules of the native runtime library: the openers the Lua host registers as
// built-in modules, by name and in registration order.

#include <lua.hpp>

#include <span>
#include <string_view>

namespace native {

struct ModuleOpener {
  const char* name;    // the name `require` uses, e.g. "sproto.core"
  lua_CFunction open;  // a `require` opener: pushes and returns the module
};

// "cjson", "lpeg", "sproto.core", "crypt", "lsocket", "bytestream", in this order.
std::span<const ModuleOpener> BuiltinModuleOpeners();

// The opener of a built-in module, or null for a name that is not built in.
lua_CFunction FindModuleOpener(std::string_view name);

}  // namespace native

// Openers of our own modules, under the names a Lua loader of C modules would look for.
// These modules carry no functions yet: each returns a table holding its `_NAME` and `_VERSION`
// so that `require` resolves them and scripts can probe which build they run against.
extern "C" {
int luaopen_sproto_core(lua_State* L);
int luaopen_crypt(lua_State* L);
int luaopen_lsocket(lua_State* L);
int luaopen_bytestream(lua_State* L);
}

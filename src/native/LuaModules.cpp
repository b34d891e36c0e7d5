#include "native/LuaModules.h"

#include <array>

// The Debian headers declare the openers without C linkage and without including Lua.
extern "C" {
#include <lua-cjson.h>
#include <lua-lpeg.h>
}

namespace {

constexpr const char* kStubModuleVersion = "qel 1";

// A module table with its name and version; see the comment on the openers in the header.
int OpenStubModule(lua_State* L, const char* name) {
  lua_createtable(L, 0, 2);
  lua_pushstring(L, name);
  lua_setfield(L, -2, "_NAME");
  lua_pushstring(L, kStubModuleVersion);
  lua_setfield(L, -2, "_VERSION");
  return 1;
}

constexpr std::array kOpeners{
    native::ModuleOpener{"cjson", luaopen_cjson},
    native::ModuleOpener{"lpeg", luaopen_lpeg},
    native::ModuleOpener{"sproto.core", luaopen_sproto_core},
    native::ModuleOpener{"crypt", luaopen_crypt},
    native::ModuleOpener{"lsocket", luaopen_lsocket},
    native::ModuleOpener{"bytestream", luaopen_bytestream},
};

}  // namespace

extern "C" {
int luaopen_sproto_core(lua_State* L) { return OpenStubModule(L, "sproto.core"); }
int luaopen_crypt(lua_State* L) { return OpenStubModule(L, "crypt"); }
int luaopen_lsocket(lua_State* L) { return OpenStubModule(L, "lsocket"); }
int luaopen_bytestream(lua_State* L) { return OpenStubModule(L, "bytestream"); }
}

namespace native {

std::span<const ModuleOpener> BuiltinModuleOpeners() { return kOpeners; }

lua_CFunction FindModuleOpener(std::string_view name) {
  for (const ModuleOpener& opener : kOpeners)
    if (name == opener.name) return opener.open;
  return nullptr;
}

}  // namespace native

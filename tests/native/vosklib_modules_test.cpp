/*
 * Checks the built-in Lua modules and the name-to-address lookup of the exported functions. The
 * openers are first looked up as a list, then put into package.preload of a fresh Lua state and
 * used through require. The lookup test ties both together: a luaopen_ name must give the same
 * function that FindModuleOpener returns for the module.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/LuaModules.h"
#include "native/NativeLibrary.h"
#include "native/vosklib.h"
#include "vosklib_test_lua.h"

namespace {

// Registers every built-in opener the way a host's built-in module table would: package.preload.
void RegisterOpeners(lua_State* L) {
  // After these two calls preload is on top with package under it; each push puts an opener above
  // preload, hence index -2, and lua_setfield pops it again.
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  for (const native::ModuleOpener& opener : native::BuiltinModuleOpeners()) {
    lua_pushcfunction(L, opener.open);
    lua_setfield(L, -2, opener.name);
  }
  lua_pop(L, 2);
}

TEST(VosklibModules, OpenersInRegistrationOrder) {
  std::vector<std::string> names;
  for (const native::ModuleOpener& opener : native::BuiltinModuleOpeners()) {
    names.emplace_back(opener.name);
    EXPECT_EQ(native::FindModuleOpener(opener.name), opener.open) << opener.name;
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"cjson", "lpeg", "sproto.core", "crypt", "lsocket", "bytestream"}));
  EXPECT_EQ(native::FindModuleOpener("socket"), nullptr);
  EXPECT_EQ(native::FindModuleOpener(""), nullptr);
}

TEST(VosklibModules, CjsonAndLpegWorkThroughRequire) {
  native_test::LuaState lua;
  RegisterOpeners(lua.get());
  EXPECT_EQ(lua.Run("local cjson = require('cjson') "
                    "local t = cjson.decode('{\"hp\":[1,2,3]}') "
                    "return cjson.encode(t.hp) .. ' ' .. #t.hp"),
            "[1,2,3] 3");
  // The match yields two captures, 12 and 345, and Run keeps just the first.
  EXPECT_EQ(lua.Run("local lpeg = require('lpeg') "
                    "local digits = lpeg.C(lpeg.R('09')^1) "
                    "return lpeg.match(digits * ',' * digits, '12,345')"),
            "12");
}

TEST(VosklibModules, OwnModulesOpenAsTablesWithNameAndVersion) {
  native_test::LuaState lua;
  RegisterOpeners(lua.get());
  for (const char* name : {"sproto.core", "crypt", "lsocket", "bytestream"}) {
    // For a table, a nil _NAME makes the concatenation raise an error, so Run gives an error text;
    // otherwise the result is that of rawequal, true when the second require returns the same
    // table.
    const std::string code = std::string("local m = require('") + name +
                             "') return type(m) == 'table' and m._NAME .. '/' .. type(m._VERSION) "
                             "and rawequal(m, require('" +
                             name + "'))";
    EXPECT_EQ(lua.Run(code), "true") << name;
    EXPECT_EQ(lua.Run(std::string("return require('") + name + "')._NAME"), name);
  }
}

TEST(VosklibNativeLibrary, EntryPointsByName) {
  EXPECT_EQ(native::FindEntryPoint("vosklib_addLuacZip"), reinterpret_cast<void*>(&vosklib_addLuacZip));
  EXPECT_EQ(native::FindEntryPoint("luaopen_lpeg"),
            reinterpret_cast<void*>(native::FindModuleOpener("lpeg")));
  // The dot in the module name becomes an underscore, as in Lua's own rule for luaopen_ names.
  EXPECT_EQ(native::FindEntryPoint("luaopen_sproto_core"),
            reinterpret_cast<void*>(native::FindModuleOpener("sproto.core")));
  EXPECT_EQ(native::FindEntryPoint("vosklib_missing"), nullptr);
  // One letter short of a real name: a prefix must not match.
  EXPECT_EQ(native::FindEntryPoint("vosklib_addLuacZi"), nullptr);

  for (const char* name :
       {"vosklib_decryptZippedBuffer", "vosklib_freeBuffer", "vosklib_getOrCreateConfiger",
        "vosklib_destroyConfiger", "vosklib_hasConfigData", "vosklib_addConfigData",
        "vosklib_getOrCreateLuaCache", "vosklib_destroyLuaCache", "vosklib_initLuaSearcher",
        "vosklib_setRemoveOnGet", "luaopen_cjson", "luaopen_crypt", "luaopen_lsocket", "luaopen_bytestream"})
    EXPECT_NE(native::FindEntryPoint(name), nullptr) << name;

  // Called through its looked-up address, as a host that loads the library by name does.
  auto hasConfig = reinterpret_cast<bool (*)(vosklib_Configer, const char*)>(
      native::FindEntryPoint("vosklib_hasConfigData"));
  // A null handle needs no cache, so the call can try the looked-up address without any setup.
  EXPECT_FALSE(hasConfig(nullptr, "anything"));
}

}  // namespace

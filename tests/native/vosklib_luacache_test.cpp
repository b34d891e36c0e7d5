/*
 * Tests how signed packs of compiled Lua modules get into the process-wide cache and out again
 * through require. A typical test builds a pack in memory, adds it with vosklib_addLuacZip,
 * installs the searcher in its own Lua state and runs a script whose first result comes back as
 * text. The cache and the pack settings are shared by the process, so the fixture sets them up
 * before each test, then destroys the cache and restores the settings.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native/LuaPack.h"
#include "native/PackSettings.h"
#include "native/Signing.h"
#include "native/vosklib.h"
#include "vosklib_test_lua.h"

namespace {

using Modules = std::vector<std::pair<std::string, std::string>>;  // module name, Lua source

// Each test gets its own signing key pair, whose public half is set as the key packs are checked
// against, and unsigned packs are switched off, so a pack has to be signed with keys.privateKey to
// be taken.
class VosklibLuaCache : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before any change, and before the first assertion that can end SetUp, because
    // GoogleTest runs TearDown, which writes these values back, even when SetUp fails.
    m_savedKey = native::PackSettings::PublicKey();
    m_savedAllowUnsigned = native::PackSettings::AllowUnsignedPacks();
    auto pair = native::GenerateEd25519KeyPair();
    ASSERT_TRUE(pair);
    keys = *pair;
    native::PackSettings::SetPublicKey(keys.publicKey);
    native::PackSettings::SetAllowUnsignedPacks(false);
    vosklib_destroyLuaCache();
    cache = vosklib_getOrCreateLuaCache();
    ASSERT_NE(cache, nullptr);
  }

  void TearDown() override {
    vosklib_destroyLuaCache();
    if (m_savedKey)
      native::PackSettings::SetPublicKey(*m_savedKey);
    else
      native::PackSettings::ClearPublicKey();
    native::PackSettings::SetAllowUnsignedPacks(m_savedAllowUnsigned);
  }

  // Compiles each source and packs the bytecode under its module name; without a signing key the
  // pack is written unsigned. The pack is bound to packName, which must match the name given to
  // vosklib_addLuacZip, or the add fails with kPackWrongName.
  static std::vector<uint8_t> MakePack(const Modules& modules,
                                       const std::optional<native::Ed25519PrivateKey>& signingKey,
                                       std::string_view packName = "s1.txt") {
    native::LuaPackWriter writer;
    for (const auto& [name, source] : modules) {
      std::string bytecode, error;
      // The leading @ is Lua's mark for a chunk name that is a file name. EXPECT is used since
      // ASSERT needs a function returning void.
      EXPECT_TRUE(native::CompileLuaChunk(source, "@" + name + ".lua", bytecode, error)) << error;
      EXPECT_TRUE(writer.AddChunk(name, bytecode)) << name;
    }
    return writer.Write(packName, signingKey);
  }

  std::vector<uint8_t> SignedPack(const Modules& modules, std::string_view packName = "s1.txt") const {
    return MakePack(modules, keys.privateKey, packName);
  }

  // Adds a pack and expects it taken with `expectedCount` chunks.
  void Take(const std::vector<uint8_t>& pack, int32_t expectedCount) {
    int32_t count = -1;
    ASSERT_EQ(vosklib_addLuacZip(cache, "s1.txt", pack.data(), int32_t(pack.size()), "", &count), 0);
    EXPECT_EQ(count, expectedCount);
  }

  void InstallSearcher() { ASSERT_EQ(vosklib_initLuaSearcher(lua.get(), 3), 0); }

  native::Ed25519KeyPair keys;
  vosklib_LuaCache cache = nullptr;
  native_test::LuaState lua;

 private:
  std::optional<native::Ed25519PublicKey> m_savedKey;
  bool m_savedAllowUnsigned = false;
};

TEST_F(VosklibLuaCache, OneCachePerProcess) {
  EXPECT_EQ(vosklib_getOrCreateLuaCache(), cache);
  EXPECT_TRUE(vosklib_destroyLuaCache());
  EXPECT_FALSE(vosklib_destroyLuaCache());
  vosklib_LuaCache fresh = vosklib_getOrCreateLuaCache();
  EXPECT_NE(fresh, nullptr);
  EXPECT_NE(fresh, cache);
}

TEST_F(VosklibLuaCache, AddLuacZipTakesASignedPackAndCountsItsChunks) {
  Take(SignedPack({{"Main", "return 1"}, {"game.hero", "return 2"}}), 2);
  InstallSearcher();
  EXPECT_EQ(lua.Run("return require('Main') + require('game.hero')"), "3");
}

TEST_F(VosklibLuaCache, AddLuacZipOpensAProtectedPackWithItsKey) {
  native::LuaPackWriter writer;
  std::string bytecode, error;
  ASSERT_TRUE(native::CompileLuaChunk("return 'sealed'", "@m.lua", bytecode, error)) << error;
  ASSERT_TRUE(writer.AddChunk("m", bytecode));
  const std::vector<uint8_t> pack = writer.Write("u1.txt", keys.privateKey, "pack-key");
  int32_t count = -1;
  // Without the key the add must fail and still write the count, from -1 to 0; the same bytes then
  // succeed with the key, so the failed try leaves nothing in the way.
  EXPECT_LT(vosklib_addLuacZip(cache, "u1.txt", pack.data(), int32_t(pack.size()), "", &count), 0);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(vosklib_addLuacZip(cache, "u1.txt", pack.data(), int32_t(pack.size()), "pack-key", &count), 0);
  EXPECT_EQ(count, 1);
  InstallSearcher();
  EXPECT_EQ(lua.Run("return require('m')"), "sealed");
}

TEST_F(VosklibLuaCache, AddLuacZipRefusalsTakeNothing) {
  const Modules evil = {{"evil", "return 'ran'"}};
  auto otherKeys = native::GenerateEd25519KeyPair();
  ASSERT_TRUE(otherKeys);
  const std::vector<uint8_t> unsignedPack = MakePack(evil, std::nullopt);
  const std::vector<uint8_t> foreignPack = MakePack(evil, otherKeys->privateKey);
  std::vector<uint8_t> tampered = SignedPack(evil);
  // Flips one bit in the middle of the pack. Which check trips depends on what lies there, so the
  // table below asks just for a negative code other than the one for null data.
  tampered[tampered.size() / 2] ^= 1;
  const std::vector<uint8_t> good = SignedPack(evil, "u8.txt");
  const std::vector<uint8_t> renamed = SignedPack(evil, "s1.txt");  // a signed pack under another name
  const vosklib_LuaCache zero = nullptr;
  struct Case {
    const char* what;
    vosklib_LuaCache handle;
    const uint8_t* data;
    int32_t size;
    int32_t expected;  // 0: any refusal other than -2
  } cases[] = {
      {"null data", cache, nullptr, 10, VOSKLIB_ERROR_DATA_NULL},
      {"empty data", cache, good.data(), 0, VOSKLIB_ERROR_DATA_NULL},
      {"negative size", cache, good.data(), -5, VOSKLIB_ERROR_INVALID_ARGUMENT},
      {"zero handle", zero, good.data(), int32_t(good.size()), VOSKLIB_ERROR_INVALID_HANDLE},
      {"unsigned pack", cache, unsignedPack.data(), int32_t(unsignedPack.size()), native::kPackUnsigned},
      {"foreign signature", cache, foreignPack.data(), int32_t(foreignPack.size()),
       native::kPackBadSignature},
      {"tampered pack", cache, tampered.data(), int32_t(tampered.size()), 0},
      {"pack made for another name", cache, renamed.data(), int32_t(renamed.size()), native::kPackWrongName},
      {"truncated pack", cache, good.data(), int32_t(good.size()) - 1, 0},
  };
  for (const Case& c : cases) {
    // 77 is neither 0 nor a real count here, so the check below proves that a refusal resets it,
    // even with a zero handle.
    int32_t count = 77;
    const int32_t code = vosklib_addLuacZip(c.handle, "u8.txt", c.data, c.size, "", &count);
    if (c.expected != 0) {
      EXPECT_EQ(code, c.expected) << c.what;
    } else {
      EXPECT_LT(code, 0) << c.what;
      EXPECT_NE(code, VOSKLIB_ERROR_DATA_NULL) << c.what;
    }
    EXPECT_EQ(count, 0) << c.what;
  }
  InstallSearcher();
  // The message lists the searchers in order: preload, Lua files with an empty path, the cache
  // under evil and evil.init, then C libraries, also with an empty path. Getting this text rather
  // than 'ran' shows that no refused pack left its chunk behind.
  EXPECT_EQ(lua.Run("return select(2, pcall(require, 'evil'))"),
            "module 'evil' not found:\n\tno field package.preload['evil']\n\tno file ''\n\t"
            "no field vosklib.luacache['evil']\n\tno field vosklib.luacache['evil.init']\n\tno file ''");
}

TEST_F(VosklibLuaCache, StaleHandleIsRefused) {
  const std::vector<uint8_t> pack = SignedPack({{"m", "return 1"}});
  ASSERT_TRUE(vosklib_destroyLuaCache());
  vosklib_getOrCreateLuaCache();
  int32_t count = 5;
  EXPECT_EQ(vosklib_addLuacZip(cache, "s1.txt", pack.data(), int32_t(pack.size()), "", &count),
            VOSKLIB_ERROR_INVALID_HANDLE);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(vosklib_setRemoveOnGet(cache, true), VOSKLIB_ERROR_INVALID_HANDLE);
}

TEST_F(VosklibLuaCache, LaterPackReplacesSameNamedChunks) {
  Take(SignedPack({{"config", "return 'old'"}, {"util", "return 'util'"}}), 2);
  Take(SignedPack({{"config", "return 'new'"}}), 1);
  InstallSearcher();
  EXPECT_EQ(lua.Run("return require('config') .. ',' .. require('util')"), "new,util");
}

TEST_F(VosklibLuaCache, SearcherSitsAtTheGivenPositionAndActsLikeAStockSearcher) {
  Take(SignedPack({{"game.main",
                    "local name, extra = ...\n"
                    "return { name = name, extra = extra, dep = require('game.dep') }"},
                   {"game.dep", "return 'dep'"}}),
       2);
  // A copy taken before the install, to compare with after it: inserting at 3 moves the old
  // entries 3 and 4 to 4 and 5.
  lua.Run("before = { table.unpack(package.searchers) }");
  InstallSearcher();
  EXPECT_EQ(lua.Run("return #package.searchers == #before + 1 and package.searchers[2] == before[2] "
                    "and package.searchers[4] == before[3] and package.searchers[5] == before[4]"),
            "true");
  // require hands the loader the module name and the searcher's extra value, here the name again;
  // dep shows that a packed module can require another.
  EXPECT_EQ(lua.Run("local m = require('game.main') return m.name .. '|' .. m.extra .. '|' .. m.dep"),
            "game.main|game.main|dep");
  // The stock file and C-library searchers are left with nothing to search, and no library is
  // opened by hand.
  EXPECT_EQ(lua.Run("return package.path == '' and package.cpath == '' and package.loadlib == nil"), "true");
}

TEST_F(VosklibLuaCache, APacksInitModuleAnswersForItsFolder) {
  // qelpack names pl/init.lua "pl.init"; `require 'pl'` finds it as the stock ?/init.lua rule does.
  Take(SignedPack({{"pl.init", "return {name = ..., where = select(2, ...)}"}, {"pl.utils", "return 'u'"}}), 2);
  InstallSearcher();
  // Both arguments are the name asked for, pl, not the pl.init under which the chunk is stored.
  EXPECT_EQ(lua.Run("local pl = require('pl') return pl.name .. '|' .. pl.where .. '|' .. require('pl.utils')"),
            "pl|pl|u");
  EXPECT_EQ(lua.Run("return debug.getinfo(require('pl').name and function() end or 0, 'S') ~= nil"), "true");
  EXPECT_EQ(lua.Run("return select(2, pcall(require, 'nothere')):find('nothere.init', 1, true) ~= nil"), "true");
}

TEST_F(VosklibLuaCache, RemoveOnGetDropsAChunkOnceHandedOut) {
  Take(SignedPack({{"kept", "return {}"}, {"dropped", "return {}"}}), 2);
  InstallSearcher();
  // Requires the module, forgets it, and tells whether a second require still finds it.
  auto run = [&](const std::string& module) {
    // Clearing package.loaded matters, since require would otherwise return the loaded module
    // without asking a searcher. The parentheses around pcall cut its results to the success flag.
    return lua.Run("require('" + module + "') package.loaded['" + module +
                   "'] = nil return (pcall(require, '" + module + "'))");
  };
  EXPECT_EQ(run("kept"), "true");
  ASSERT_EQ(vosklib_setRemoveOnGet(cache, true), 0);
  EXPECT_EQ(run("dropped"), "false");
  ASSERT_EQ(vosklib_setRemoveOnGet(cache, false), 0);
  EXPECT_EQ(run("kept"), "true");  // the flag only drops what it hands out while set
}

TEST_F(VosklibLuaCache, SearcherFindsNothingOnceTheCacheIsDestroyed) {
  Take(SignedPack({{"m", "return 1"}}), 1);
  InstallSearcher();
  // The searcher stays in the Lua state after this, so its next lookup must cope with there being
  // no cache.
  vosklib_destroyLuaCache();
  EXPECT_EQ(lua.Run("local ok, err = pcall(require, 'm') return not ok and err:find(\"no field "
                    "vosklib.luacache['m']\", 1, true) ~= nil"),
            "true");
}

TEST_F(VosklibLuaCache, InitLuaSearcherRefusesBadArguments) {
  EXPECT_EQ(vosklib_initLuaSearcher(nullptr, 3), VOSKLIB_ERROR_INVALID_ARGUMENT);
  // Four stock searchers leave 5 as the slot just past the end, so 6 would open a gap, and 0 is
  // below Lua's first index.
  EXPECT_EQ(vosklib_initLuaSearcher(lua.get(), 0), VOSKLIB_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(vosklib_initLuaSearcher(lua.get(), 6), VOSKLIB_ERROR_INVALID_ARGUMENT);
  EXPECT_EQ(lua.Run("return #package.searchers"), "4");
  EXPECT_NE(lua.Run("return package.path"), "");  // untouched by a refused call

  lua_State* bare = luaL_newstate();  // no package library
  // A marker value: a top of 1 afterwards shows that the refused call left the stack balanced.
  lua_pushinteger(bare, 42);
  EXPECT_EQ(vosklib_initLuaSearcher(bare, 3), VOSKLIB_ERROR_NO_PACKAGE_TABLE);
  EXPECT_EQ(lua_gettop(bare), 1);
  lua_close(bare);
}

}  // namespace

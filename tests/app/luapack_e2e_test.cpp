// A folder of Lua modules made into a signed pack by qelpack, taken by the chunk cache and
// required through the cache searcher of a binding environment, as a publish-mode launch does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "app/qelpack/QelpackCommands.h"
#include "engine/Engine.h"
#include "luabind/Env.h"
#include "native/PackSettings.h"
#include "native/Signing.h"
#include "native/vosklib.h"

namespace fs = std::filesystem;

namespace {

// Gives each test a small Lua source tree and fresh global state. The engine, the pack settings
// and the chunk cache belong to the process, so whatever a test leaves in them would reach the
// next one.
class LuaPackEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    native::PackSettings::Reset();
    // The process id keeps test programs running at the same time apart; the folder is cleared
    // first because an earlier run with the same id may have left files.
    dir_ = fs::temp_directory_path() / ("qel_luapack_e2e_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src/ui");
    // Main requires ui.View, so loading it also exercises a nested require and the step from the
    // path ui/View.lua to a dotted module name.
    std::ofstream(dir_ / "src/Main.lua") << "local v = require 'ui.View'\nreturn { title = v.name .. '!' }\n";
    std::ofstream(dir_ / "src/ui/View.lua") << "return { name = 'view' }\n";
  }
  void TearDown() override {
    // The test's Env is a local of the test body, so it is already gone when the cache is
    // destroyed.
    vosklib_destroyLuaCache();
    native::PackSettings::Reset();
    fs::remove_all(dir_);
    engine::Engine::ResetForTests();
  }

  // A failed command is recorded with its error text, but the test carries on.
  int Qelpack(std::vector<std::string> args) {
    std::ostringstream out, err;
    int rc = qelpack::Run(args, out, err);
    EXPECT_EQ(rc, qelpack::kExitOk) << err.str();
    return rc;
  }
  std::vector<uint8_t> Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  int32_t AddPack(const std::vector<uint8_t>& bytes, int32_t& count) {
    return vosklib_addLuacZip(vosklib_getOrCreateLuaCache(), "s1.txt", bytes.data(),
                              static_cast<int32_t>(bytes.size()), "", &count);
  }

  fs::path dir_;
};

TEST_F(LuaPackEndToEnd, SignedPackIsRequiredThroughTheCacheSearcher) {
  const std::string priv = (dir_ / "pack.key").string(), pub = (dir_ / "pack.pub").string();
  Qelpack({"keygen", priv, pub});
  Qelpack({"luapack", "--key-file", priv, (dir_ / "src").string(), (dir_ / "s1.txt").string()});

  std::string error;
  auto key = native::ReadKeyFile(pub, native::KeyHalf::kPublic, error);
  ASSERT_TRUE(key) << error;
  native::PackSettings::SetPublicKey(*key);

  // Starts at -1, a value no count can have, so the 2 below (Main and ui.View) must come from the
  // call.
  int32_t count = -1;
  ASSERT_EQ(AddPack(Read(dir_ / "s1.txt"), count), VOSKLIB_OK);
  EXPECT_EQ(count, 2);

  luabind::Env env;
  vosklib_initLuaSearcher(env.L(), 3);
  env.DoString("main = require 'Main'; path, cpath = package.path, package.cpath");
  // The title is 'view' with '!' added, so both modules ran. With both search paths empty, Lua's
  // standard file searchers have nowhere to look, which leaves the cache as the source.
  env.DoString("assert(main.title == 'view!', main.title); assert(path == '' and cpath == '')");
}

// The pack is signed with key a while the settings hold the public half of key b.
TEST_F(LuaPackEndToEnd, PackSignedWithAnotherKeyIsRefusedAndNothingIsTaken) {
  const std::string priv = (dir_ / "a.key").string(), pub = (dir_ / "a.pub").string();
  Qelpack({"keygen", priv, pub});
  Qelpack({"keygen", (dir_ / "b.key").string(), (dir_ / "b.pub").string()});
  Qelpack({"luapack", "--key-file", priv, (dir_ / "src").string(), (dir_ / "s1.txt").string()});

  std::string error;
  native::PackSettings::SetPublicKey(*native::ReadKeyFile((dir_ / "b.pub").string(), native::KeyHalf::kPublic, error));
  int32_t count = -1;
  const int32_t rc = AddPack(Read(dir_ / "s1.txt"), count);
  EXPECT_NE(rc, VOSKLIB_OK);
  // Read returns no bytes for a file it cannot open; this keeps a null-data error from passing as
  // a refused signature.
  EXPECT_NE(rc, VOSKLIB_ERROR_DATA_NULL);
  EXPECT_EQ(count, 0);

  luabind::Env env;
  vosklib_initLuaSearcher(env.L(), 3);
  // A refused pack must leave no module behind, so even a new environment cannot find Main.
  EXPECT_THROW(env.DoString("require 'Main'"), luabind::LuaException);
}

}  // namespace

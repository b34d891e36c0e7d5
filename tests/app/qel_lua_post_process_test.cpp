// The post-process settings switched by a script under `qel lua` as a game's options screen does
// (tests/app/lua/post_process.lua), each choice checked from Lua in the render journal, on a
// bundle of the chain's shaders made by qelpack.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

TEST(QelLuaPostProcess, AnOptionsScreenSwitchesThePostProcessAndEachFrameShowsIt) {
  const fs::path dir = fs::temp_directory_path() / ("qel_lua_post_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string pack = "cd '" + dir.string() + "' && '" QELPACK_BINARY "' bundle '" QEL_TEST_LUA_DIR
                           "/post_process_shaders.json' shaders.ab > pack.txt 2>&1";
  const int packed = std::system(pack.c_str());
  ASSERT_TRUE(WIFEXITED(packed) && WEXITSTATUS(packed) == 0) << testfiles::ReadFile(dir / "pack.txt");
  const std::string cmd = "cd '" + dir.string() + "' && '" QEL_BINARY "' lua '" QEL_TEST_LUA_DIR
                          "/post_process.lua' shaders.ab > out.txt 2> err.txt";
  const int raw = std::system(cmd.c_str());
  const std::string out = testfiles::ReadFile(dir / "out.txt"), err = testfiles::ReadFile(dir / "err.txt");
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out << err;
  EXPECT_NE(out.find("option: frame buffer\noption: sample count 3\noption: bloom\noption: bloom low quality\n"
                     "option: radial blur\noption: grab pass\noption: frame buffer off\npost-process options done\n"),
            std::string::npos)
      << out << err;
  // The water wave's end, once, in the engine's log.
  const auto first = err.find("水波结束");
  EXPECT_NE(first, std::string::npos) << err;
  EXPECT_EQ(err.find("水波结束", first + 1), std::string::npos) << err;
  fs::remove_all(dir);
}

}  // namespace

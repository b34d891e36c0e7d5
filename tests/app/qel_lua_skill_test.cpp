// A skill played under `qel lua` as a game plays it (tests/app/lua/skill.lua): the demo's hero, an
// effect on its hand, a timeline's GPU-skinning track, the camera push, darkening and radial blur,
// and the fast-forward, each frame checked from Lua.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

TEST(QelLuaSkill, ASkillPlaysFrameByFrameOnAHeroWithItsTimelineAndCamera) {
  const fs::path dir = fs::temp_directory_path() / ("qel_lua_skill_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The demo's hero, baked and bundled as the demo's build does, and the chain's shaders.
  fs::copy_file(QEL_SOURCE_DIR "/demo/model/hero.bundle.json", dir / "hero.bundle.json");
  const std::string pack = "cd '" + dir.string() + "' && '" QEL_DEMO_DIR "/demo_bake_model' . > pack.txt 2>&1 && '" QELPACK_BINARY
                           "' bundle hero.bundle.json hero.ab >> pack.txt 2>&1 && '" QELPACK_BINARY "' bundle '" QEL_TEST_LUA_DIR
                           "/post_process_shaders.json' shaders.ab >> pack.txt 2>&1";
  const int packed = std::system(pack.c_str());
  ASSERT_TRUE(WIFEXITED(packed) && WEXITSTATUS(packed) == 0) << testfiles::ReadFile(dir / "pack.txt");
  const std::string cmd = "cd '" + dir.string() + "' && '" QEL_BINARY "' lua '" QEL_TEST_LUA_DIR "/skill.lua' hero.ab shaders.ab > out.txt 2> err.txt";
  const int raw = std::system(cmd.c_str());
  const std::string out = testfiles::ReadFile(dir / "out.txt"), err = testfiles::ReadFile(dir / "err.txt");
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out << err;
  EXPECT_NE(out.find("skill: the hero waved from frame 8; the camera pushed to (0.000, 3.500, -7.000); the effect cut "
                     "to 1.5 s\n"
                     "skill done\n"),
            std::string::npos)
      << out << err;
  fs::remove_all(dir);
}

}  // namespace

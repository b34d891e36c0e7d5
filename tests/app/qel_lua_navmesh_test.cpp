// A navmesh in a package, loaded and queried by a script under `qel lua` as a program
// (tests/app/lua/navmesh.lua).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestFiles.h"
#include "render/nav_meshes.h"

namespace fs = std::filesystem;

namespace {

// Builds a navmesh in memory, stores it whole and cut short in a package tree under a temporary
// folder, and lets the qel binary run a script on both and on a name that has no file. The verdict
// comes from the exit status and the two redirected streams, so they are read back before the
// folder is removed.
TEST(QelLuaNavmesh, AScriptLoadsANavmeshFromThePackageAndQueriesIt) {
  const fs::path dir = fs::temp_directory_path() / ("qel_lua_nav_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  const fs::path package = dir / "qel-data/Assets/StreamingAssets";
  const navtest::Bytes& mesh = navtest::Build(navtest::WaterRoom());
  const std::string bytes(mesh.begin(), mesh.end());
  testfiles::WriteFile(package / "nav/room.bytes", bytes);
  // Keeps the front half of the data; its length goes into the expected message, so a 1000-byte
  // mesh must be logged as 500 bytes.
  std::string damaged = bytes.substr(0, bytes.size() / 2);
  testfiles::WriteFile(package / "nav/damaged.bytes", damaged);

  const std::string cmd = "cd '" + dir.string() + "' && '" QEL_BINARY "' lua '" QEL_TEST_LUA_DIR
                          "/navmesh.lua' nav/room.bytes nav/damaged.bytes nav/none.bytes > out.txt 2> err.txt";
  const int raw = std::system(cmd.c_str());
  const std::string out = testfiles::ReadFile(dir / "out.txt"), err = testfiles::ReadFile(dir / "err.txt");
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << out << err;
  EXPECT_NE(out.find("navmesh queries done"), std::string::npos) << out << err;
  // The damaged file is refused with its cause.
  EXPECT_NE(err.find("NavMesh: no mesh from " + std::to_string(damaged.size()) + " bytes: tile 0: "), std::string::npos)
      << err;
  fs::remove_all(dir);
}

}  // namespace

// qelpack navmesh: OBJ files in the forms modelling tools write, one tile or a grid, areas, and
// the refusals of bad arguments and bad geometry with their causes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"
#include "app/qelpack/QelpackCommands.h"
#include "native/NavMeshFile.h"
#include "native/RecastGame.h"

namespace fs = std::filesystem;

namespace {

// Tests write OBJ text into a temporary folder of their own, build it with the command, and load
// the result through the native functions.
class QelpackNavmeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("qelpack_navmesh_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // The arguments are taken by value because the command name is put in front of them; callers
  // pass just the options and paths.
  int Run(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    args.insert(args.begin(), "navmesh");
    return qelpack::Run(args, out_, err_);
  }
  std::vector<uint8_t> Read(const std::string& name) const {
    const std::string s = testfiles::ReadFile(dir_ / name);
    return {s.begin(), s.end()};
  }
  fs::path dir_;
  std::ostringstream out_, err_;
};

// A 10 x 10 floor as a tool writes it: comments, texture and normal lines, corners with their
// texture and normal indexes, a quad fanned into triangles, negative indexes; its far half has
// area 5.
constexpr const char* kFloor = R"(# exported
mtllib scene.mtl
o floor
v 0 0 0
v 5 0 0
v 5 0 10
v 0 0 10
vt 0 0
vn 0 1 0
s off
f 1/1/1 4/1/1 3/1/1 2/1/1
usemtl 5
v 10 0 0
v 10 0 10
f -4 -1 -2
f 2 3 6 5
)";

TEST_F(QelpackNavmeshTest, BuildsOneTileOrAGridThatTheClientReads) {
  testfiles::WriteFile(dir_ / "floor.obj", kFloor);
  ASSERT_EQ(Run({Path("floor.obj"), Path("one.nav")}), 0) << err_.str();
  EXPECT_NE(out_.str().find("(1 tile, "), std::string::npos) << out_.str();
  // The tile size counts cells, not metres: 10 cells of 0.25 m make a tile of 2.5 m, so the 10 m
  // floor needs 4 tiles along each side, 16 in all.
  ASSERT_EQ(Run({"--tile-size", "10", "--cell-size", "0.25", Path("floor.obj"), Path("grid.nav")}), 0) << err_.str();
  for (const char* name : {"one.nav", "grid.nav"}) {
    const auto file = Read(name);
    native::NavMeshParams params;
    uint32_t tiles = 0;
    ASSERT_TRUE(native::ReadNavMeshHeader(file, params, tiles, nullptr));
    EXPECT_EQ(tiles, std::string(name) == "one.nav" ? 1u : 16u) << name;  // 10 m in tiles of 2.5 m
    // A handle of 0 means that loading failed, and the cause is then in RecastGameLastError. A
    // valid handle is released at the end of the same pass of the loop.
    const intptr_t h = CreateNavMeshGame(file.data(), static_cast<int32_t>(file.size()));
    ASSERT_NE(h, 0) << RecastGameLastError();
    // The floor is split at x = 5. The near point at x = 2 lies on the face before usemtl and gets
    // area 1, and the far point at x = 8 lies on the faces after it and gets area 5.
    const float near[3] = {2, 0, 5}, far[3] = {8, 0, 5};
    float p[3];
    uint32_t area = 0;
    EXPECT_EQ(GetPolyArea(h, 0xffff, near, p, &area), 1);
    EXPECT_EQ(area, 1u);
    EXPECT_EQ(GetPolyArea(h, 0xffff, far, p, &area), 1);
    EXPECT_EQ(area, 5u);
    FreeNavMeshGame(h);
  }
}

TEST_F(QelpackNavmeshTest, RefusesBadArgumentsAndGeometryWithTheirCause) {
  // The corner order 1 4 3 2 gives a normal along +y, so the floor faces up and can be walked on.
  // Its width of 100 matters to the last two cases: cells of 0.001 make 100000 along a side, and
  // with tiles of one cell that is 10000000000 tiles, far over 65536.
  const std::string floor = "v 0 0 0\nv 100 0 0\nv 100 0 100\nv 0 0 100\nf 1 4 3 2\n";
  struct Case {
    std::vector<std::string> options;
    std::string obj;  // "" for no input file
    int exit;
    std::string cause;
  };
  // Bad options exit with 2 and bad geometry with 1. Among the geometry, 1e39 is a valid number
  // but overflows a float, whose largest value is about 3.4e38. OBJ corners count from 1, so with
  // three vertices 0 and 4 name nothing, and -4 reaches one before the first. The triangle whose x
  // is 0 throughout stands upright, so it parses well but gives nothing to walk on.
  const std::vector<Case> cases = {
      {{"--cell-size", "0"}, floor, 2, "--cell-size must be a finite number > 0, not \"0\""},
      {{"--agent-radius", "x"}, floor, 2, "--agent-radius must be a finite number >= 0"},
      {{"--max-slope", "90"}, floor, 2, "--max-slope must be below 90"},
      {{"--tile-size", "-1"}, floor, 2, "--tile-size must be a number of cells 0..4096"},
      {{"--tile-size", "5000"}, floor, 2, "--tile-size must be"},
      {{"--depth", "1"}, floor, 2, "unknown option --depth"},
      {{}, "", 1, "cannot read"},
      {{}, "v 1 2\n", 1, "in.obj:1: a vertex needs three finite numbers"},
      {{}, "v 1 nan 2\n", 1, "a vertex needs three finite numbers"},
      {{}, "v 1 1e39 2\n", 1, "a vertex needs three finite numbers"},
      {{}, "v 0 0 0\nv 1 0 0\nv 1 0 1\nf 1 2 0\n", 1, "in.obj:4: face corner \"0\" names no vertex"},
      {{}, "v 0 0 0\nv 1 0 0\nv 1 0 1\nf 1 2 4\n", 1, "face corner \"4\" names no vertex"},
      {{}, "v 0 0 0\nv 1 0 0\nv 1 0 1\nf -4 1 2\n", 1, "face corner \"-4\" names no vertex"},
      {{}, "v 0 0 0\nv 1 0 0\nf 1 2\n", 1, "a face needs three corners"},
      {{}, "usemtl Lava\n", 1, "usemtl \"Lava\" is not an area name"},
      {{}, "usemtl 64\n", 1, "is not an area name"},
      {{}, "v 0 0 0\n", 1, "in.obj: no faces"},
      {{}, "v 0 0 0\nv 0 5 0\nv 0 5 5\nf 1 2 3\n", 1, "no walkable surface"},
      {{}, "usemtl None\n" + floor, 1, "no walkable surface"},
      {{"--cell-size", "0.001"}, floor, 1, "cells is too large"},
      {{"--cell-size", "0.001", "--tile-size", "1"}, floor, 1, "tiles, more than 65536"},
  };
  for (const Case& c : cases) {
    // The input of the previous case is removed first; otherwise a case with an empty obj would
    // read that file instead of finding none.
    fs::remove(dir_ / "in.obj");
    if (!c.obj.empty()) testfiles::WriteFile(dir_ / "in.obj", c.obj);
    std::vector<std::string> args = c.options;
    args.push_back(Path("in.obj"));
    args.push_back(Path("out.nav"));
    EXPECT_EQ(Run(args), c.exit) << c.cause;
    EXPECT_NE(err_.str().find(c.cause), std::string::npos) << err_.str();
    // All cases share this output name, so the check belongs inside the loop, where it names the
    // case that left a file.
    EXPECT_FALSE(fs::exists(dir_ / "out.nav")) << c.cause;
  }
  EXPECT_EQ(Run({Path("in.obj")}), 2);
  // An output that is not a regular file is refused before the build.
  testfiles::WriteFile(dir_ / "in.obj", floor);
  fs::create_directories(dir_ / "folder");
  // The input is the good floor again, so the failure can only come from the output path, which
  // must still be a folder afterwards.
  EXPECT_EQ(Run({Path("in.obj"), Path("folder")}), 1);
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
}

}  // namespace

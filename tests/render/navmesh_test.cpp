// NavMesh, the scripts' query object: the result table's keys, the count clamp, the no-mesh and
// failed-lookup answers (over a stand-in library that records its calls), the same on real meshes
// from Lua, collection, a result table that outlives its environment, and the raw entry points
// as scripts reach them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "app/exports/AllExports.h"
#include "foundation/ConsoleWindow.h"
#include "engine/Engine.h"
#include "luabind/Env.h"
#include "nav_meshes.h"
#include "native/NativeLibrary.h"
#include "native/RecastGame.h"
#include "render/NavMesh.h"
#include "render/RecastGameDll.h"

namespace {

using QelGame::NavMesh;
using QelGame::RecastGameDll;

// ---- a stand-in library: what each call was given, and what it answers

struct Fake {
  // FakePath hands this number back as it stands, even above 255 or below zero, so a test can see
  // whether NavMesh clamps it.
  int32_t count = 3;     // the vertex count FindPath reports (it writes at most 255)
  int32_t result = 1;    // what the boolean calls return
  uint32_t area = 17;
  float lastExtents[3] = {};
  float lastPoint[3] = {};
  int creates = 0, frees = 0, costs = 0;
} g_fake;

// The handle is the running number of creations, so the first mesh gets 1 and a mesh made here
// never has handle 0, the value CreateNavMeshGame returns when it refuses its bytes.
intptr_t FakeCreate(const uint8_t*, int32_t) { return ++g_fake.creates; }
void FakeFree(intptr_t) { ++g_fake.frees; }
void FakeCost(intptr_t, int32_t, float) { ++g_fake.costs; }
// Serves as both FindPath and FindStraightPath. Vertex i gets area i + 1 and the coordinates 10i,
// 10i + 1, 10i + 2, so each written key can be traced to its vertex: vertex 2 is area 3 at (20,
// 21, 22).
int32_t FakePath(intptr_t, const float*, const float*, uint16_t, int32_t* n, float* pts, uint32_t* areas) {
  *n = g_fake.count;
  // The bound of 255 keeps the fake within the caller's buffers while the reported count may be
  // larger; a negative count writes nothing.
  for (int i = 0; i < std::min(g_fake.count, 255); ++i) {
    areas[i] = static_cast<uint32_t>(i + 1);
    for (int k = 0; k < 3; ++k) pts[3 * i + k] = static_cast<float>(10 * i + k);
  }
  return g_fake.result;
}
// The area is filled in even when the answer is false, so a caller that ignored the result would
// return 17 instead of 0.
int32_t FakeArea(intptr_t, uint16_t, const float* in, float* out, uint32_t* area) {
  std::memcpy(g_fake.lastPoint, in, sizeof g_fake.lastPoint);
  std::memcpy(out, in, 3 * sizeof(float));
  *area = g_fake.area;
  return g_fake.result;
}
// The hit point is left alone on a false answer, while t is written either way.
int32_t FakeRaycast(intptr_t, const float*, const float* end, uint16_t, float* t, float* hit) {
  *t = 0.5f;
  if (g_fake.result) std::memcpy(hit, end, 3 * sizeof(float));
  return g_fake.result;
}
// Each coordinate comes back one higher than it went in, so (1, 2, 3) gives (2, 3, 4) and an echo
// of the input cannot pass for the library's answer.
int32_t FakeClosest(intptr_t, uint16_t, const float* in, float* out, const float* ext) {
  std::memcpy(g_fake.lastExtents, ext, sizeof g_fake.lastExtents);
  std::memcpy(g_fake.lastPoint, out, sizeof g_fake.lastPoint);  // what NavMesh passes in: zeros
  if (g_fake.result)
    for (int k = 0; k < 3; ++k) out[k] = in[k] + 1;
  return g_fake.result;
}
const char* FakeError() { return "fake"; }

// Maps entry point names to the fakes. The pointers lose their type here, so each fake's signature
// has to agree with what the caller casts it back to. A name not listed, GetClosestPoint among
// them, gives null: NavMesh's own closest-point query goes through GetClosestPointEx.
void* FakeLibrary(std::string_view name) {
  if (name == "CreateNavMeshGame") return reinterpret_cast<void*>(&FakeCreate);
  if (name == "FreeNavMeshGame") return reinterpret_cast<void*>(&FakeFree);
  if (name == "SetAreaCost") return reinterpret_cast<void*>(&FakeCost);
  if (name == "FindPath" || name == "FindStraightPath") return reinterpret_cast<void*>(&FakePath);
  if (name == "GetPolyArea") return reinterpret_cast<void*>(&FakeArea);
  if (name == "Raycast") return reinterpret_cast<void*>(&FakeRaycast);
  if (name == "GetClosestPointEx") return reinterpret_cast<void*>(&FakeClosest);
  if (name == "RecastGameLastError") return reinterpret_cast<void*>(&FakeError);
  return nullptr;
}
void* NoLibrary(std::string_view) { return nullptr; }

// The real library, with its frees counted.
int g_realFrees = 0;
void CountedFree(intptr_t h) {
  ++g_realFrees;
  FreeNavMeshGame(h);
}
// Replaces the free function alone; the other names resolve to the real library, so meshes are
// really built and really released.
void* CountingLibrary(std::string_view name) {
  if (name == "FreeNavMeshGame") return reinterpret_cast<void*>(&CountedFree);
  return native::FindEntryPoint("RecastGame", name);
}

// The framework's log lines since the last call.
std::vector<std::string> TakeLogLines() {
  // The queue is emptied by the call, so a test can call this once and drop the result to start
  // counting from there.
  std::deque<QelGame::ConsoleLogQueue::LogData> queued;
  QelGame::ConsoleWindow::logQueue().TakeAll(queued);
  std::vector<std::string> lines;
  for (auto& d : queued) lines.push_back(d.msg);
  return lines;
}

// The result table, the library resolver, the engine and g_fake are shared by the whole program,
// not owned by a mesh or an environment. The fixture therefore resets them around each test and
// gives each test its own Lua environment.
class NavMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    g_fake = Fake{};
    g_realFrees = 0;
    NewEnv();
  }
  void TearDown() override {
    // The result table belongs to the Lua state, so it is let go before that state is destroyed.
    // The resolver is put back too, since the tests on real meshes set none and would otherwise be
    // answered by a fake.
    NavMesh::SetNoGCTable({});
    RecastGameDll::SetResolver(nullptr);
    if (env) env->SetIgnoreDelegateRef(true);
    env.reset();
    engine::Engine::ResetForTests();
  }
  // Also called in the middle of a test to stand for a relaunch. The exports belong to the
  // environment's registry, so they have to be registered anew each time before a script can name
  // QelGame.
  void NewEnv() {
    env = std::make_unique<luabind::Env>();
    QelGame::RegisterAllExports(env->registry());
  }
  void Run(const std::string& code) { env->DoString(code, "navmesh_test"); }
  // The script's table `t` as the result table.
  void UseTable() { Run("t = {} QelGame.NavMesh.SetNoGCTable(t)"); }
  // Evaluates a Lua expression by way of the global __v. Because of tostring the value is a string
  // even for nil or a boolean, and it is copied out before the pop, after which Lua may free the
  // characters.
  std::string Eval(const std::string& expr) {
    Run("__v = tostring(" + expr + ")");
    lua_getglobal(env->L(), "__v");
    std::string v = lua_tostring(env->L(), -1);
    lua_pop(env->L(), 1);
    return v;
  }
  // The length is passed explicitly because a navmesh file may contain zero bytes, at which a C
  // string would end. Lua keeps its own copy, so the vector need not outlive the call.
  void SetBytes(const char* name, const navtest::Bytes& b) {
    lua_pushlstring(env->L(), reinterpret_cast<const char*>(b.data()), b.size());
    lua_setglobal(env->L(), name);
  }
  std::unique_ptr<luabind::Env> env;
};

// Vertex i, counted from 0, fills keys 4i + 1 to 4i + 4 with its area as an integer and x, y, z as
// floats. Three vertices end at key 12, so the 'old' at key 13 stays: a script must go by the
// returned count, not by the table's length.
TEST_F(NavMeshTest, APathFillsFourKeysPerVertexAndLeavesTheRest) {
  RecastGameDll::SetResolver(&FakeLibrary);
  NavMesh mesh({1, 2, 3});
  UseTable();
  Run("t[13] = 'old'");
  for (bool straight : {false, true}) {
    EXPECT_EQ(straight ? mesh.FindStraightPath(0, 0, 0, 1, 1, 1, 1) : mesh.FindPath(0, 0, 0, 1, 1, 1, 1), 3);
    EXPECT_EQ(Eval("t[1] .. ' ' .. t[2] .. ' ' .. t[3] .. ' ' .. t[4]"), "1 0.0 1.0 2.0");
    EXPECT_EQ(Eval("t[5] .. ' ' .. t[6] .. ' ' .. t[9] .. ' ' .. t[12]"), "2 10.0 3 22.0");
    EXPECT_EQ(Eval("math.type(t[1]) .. ' ' .. math.type(t[2]) .. ' ' .. t[13]"), "integer float old");
  }
  // The native side's boolean is not used: a failed search reports the count it left.
  g_fake.result = 0;
  g_fake.count = 1;
  EXPECT_EQ(mesh.FindPath(0, 0, 0, 1, 1, 1, 1), 1);
}

// The clamp allows 255 vertices, which is 4 x 255 = 1020 keys. The last vertex is number 254: area
// 255 at key 1017 and z = 10 x 254 + 2 = 2542 at key 1020. Filling 1100 keys beforehand shows a
// write past the limit at key 1021. A negative count becomes 0 and touches nothing.
TEST_F(NavMeshTest, CountsBeyondTheBuffersAreClampedBeforeAnyWrite) {
  RecastGameDll::SetResolver(&FakeLibrary);
  NavMesh mesh({1});
  UseTable();
  Run("for i = 1, 1100 do t[i] = 'old' end");
  g_fake.count = 1000;
  EXPECT_EQ(mesh.FindPath(0, 0, 0, 1, 1, 1, 1), 255);
  EXPECT_EQ(Eval("t[1017] .. ' ' .. t[1020] .. ' ' .. t[1021]"), "255 2542.0 old");
  Run("for i = 1, 1100 do t[i] = 'old' end");
  g_fake.count = -5;
  EXPECT_EQ(mesh.FindStraightPath(0, 0, 0, 1, 1, 1, 1), 0);
  EXPECT_EQ(Eval("t[1]"), "old");
}

TEST_F(NavMeshTest, PointQueriesWriteKeysOneToThreeOnlyWhenTheLibrarySaysSo) {
  RecastGameDll::SetResolver(&FakeLibrary);
  NavMesh mesh({1});
  UseTable();
  EXPECT_TRUE(mesh.RayCast(0, 0, 0, 4, 5, 6, 1));
  EXPECT_EQ(Eval("t[1] .. ' ' .. t[2] .. ' ' .. t[3]"), "4.0 5.0 6.0");
  EXPECT_TRUE(mesh.GetClosestPoint(1, 2, 3, 2, 4, 2, 1));
  EXPECT_EQ(Eval("t[1] .. ' ' .. t[2] .. ' ' .. t[3]"), "2.0 3.0 4.0");
  EXPECT_EQ(std::vector<float>(g_fake.lastExtents, g_fake.lastExtents + 3), (std::vector<float>{2, 4, 2}));
  // Has to come before GetArea, because FakeArea records its input in the same lastPoint.
  EXPECT_EQ(std::vector<float>(g_fake.lastPoint, g_fake.lastPoint + 3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(mesh.GetArea(7, 8, 9, 1), 17);
  EXPECT_EQ(std::vector<float>(g_fake.lastPoint, g_fake.lastPoint + 3), (std::vector<float>{7, 8, 9}));
  // From here the library answers false. The old keys stay, and GetArea turns the failure into 0
  // although the fake still supplies 17.
  g_fake.result = 0;
  Run("t[1], t[2], t[3] = 'a', 'b', 'c'");
  EXPECT_FALSE(mesh.RayCast(0, 0, 0, 4, 5, 6, 1));
  EXPECT_FALSE(mesh.GetClosestPoint(1, 2, 3, 2, 4, 2, 1));
  EXPECT_EQ(Eval("t[1] .. t[2] .. t[3]"), "abc");
  EXPECT_EQ(mesh.GetArea(7, 8, 9, 1), 0);
  // Without a table the queries answer and write nowhere.
  g_fake.result = 1;
  NavMesh::SetNoGCTable({});
  EXPECT_EQ(mesh.FindPath(0, 0, 0, 1, 1, 1, 1), 3);
  EXPECT_TRUE(mesh.RayCast(0, 0, 0, 4, 5, 6, 1));
  EXPECT_EQ(Eval("t[1] .. t[2] .. t[3]"), "abc");
}

// A mesh from no bytes never reaches the library, hence one create for two objects, and a second
// Dispose frees nothing more. The counts and the area answer -1, which scripts can tell from the 0
// of a lookup that failed on a live mesh; the boolean queries have just false for both cases.
TEST_F(NavMeshTest, WithoutAMeshEveryQueryAnswersItsNoMeshValue) {
  RecastGameDll::SetResolver(&FakeLibrary);
  NavMesh none({});
  NavMesh disposed({1});
  disposed.Dispose();
  disposed.Dispose();
  EXPECT_EQ(g_fake.creates, 1);
  EXPECT_EQ(g_fake.frees, 1);
  for (NavMesh* m : {&none, &disposed}) {
    EXPECT_FALSE(m->hasMesh());
    EXPECT_EQ(m->FindPath(0, 0, 0, 1, 1, 1, 1), -1);
    EXPECT_EQ(m->FindStraightPath(0, 0, 0, 1, 1, 1, 1), -1);
    EXPECT_FALSE(m->RayCast(0, 0, 0, 1, 1, 1, 1));
    EXPECT_FALSE(m->GetClosestPoint(0, 0, 0, 1, 1, 1, 1));
    EXPECT_EQ(m->GetArea(0, 0, 0, 1), -1);
    m->SetAreaCost(1, 2);
  }
  EXPECT_EQ(g_fake.costs, 0);
  EXPECT_EQ(g_fake.frees, 1);
}

// The mesh is created while the fake library is still in place, so it holds a handle when the
// library disappears. Its queries then get past the no-mesh check and fail at the entry point,
// which gives 0 and not -1.
TEST_F(NavMeshTest, AMissingLibraryAnswersFalseAndSaysSoOncePerEntryPoint) {
  RecastGameDll::SetResolver(&FakeLibrary);
  NavMesh mesh({1});
  // Drops whatever set-up logged, so that the exact line count below holds.
  TakeLogLines();
  RecastGameDll::SetResolver(&NoLibrary);
  UseTable();
  Run("t[1] = 'old'");
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(mesh.FindPath(0, 0, 0, 1, 1, 1, 1), 0);
    EXPECT_EQ(mesh.GetArea(0, 0, 0, 1), 0);
    EXPECT_FALSE(mesh.RayCast(0, 0, 0, 1, 1, 1, 1));
    EXPECT_FALSE(NavMesh({1, 2}).hasMesh());
  }
  EXPECT_EQ(Eval("t[1]"), "old");
  // One line for each of the five entry points missed, and one for each mesh refused.
  const std::vector<std::string> lines = TakeLogLines();
  // The five names are FindPath, GetPolyArea, Raycast, CreateNavMeshGame and RecastGameLastError.
  // The second round repeats none of them and adds just its own refusal line, so 5 + 2 = 7.
  EXPECT_EQ(lines.size(), 7u);
  const auto logged = [&](const std::string& text) {
    return std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_EQ(logged("navigation library RecastGame: no entry point "), 5);
  EXPECT_EQ(logged("no entry point FindPath"), 1);
  EXPECT_EQ(logged("no entry point RecastGameLastError"), 1);
  EXPECT_EQ(logged("NavMesh: no mesh from 2 bytes: refused"), 2);
}

TEST_F(NavMeshTest, ScriptsQueryARealMeshAndTheirTableReceivesTheLibrarysPath) {
  // Build keeps its files in a static std::map, whose elements do not move when other scenes are
  // added, so holding a reference is enough.
  const navtest::Bytes& file = navtest::Build(navtest::WaterRoom());
  SetBytes("bytes", file);
  // With n vertices the last one has x at key 4n - 2 and z at 4n. Water at cost 50 makes the 4 m
  // crossing weigh 200, against about 33 m of walking round the pillar's place, so the second path
  // avoids it. Without Swim the ray stops near x = 8, where the water starts. The closest-point
  // query starts 3 m above the floor: a vertical extent of 4 reaches it, 1 does not.
  Run(R"(
    local F, A = QelGame.ENavFlag, QelGame.ENavArea
    assert(F.Door1 == 4 and F.Door12 == 8192 and F.DoorEnd == 16384 and F.Jump == 32768)
    assert(A.Door12 == 14 and A.WalkQuick == 18 and A.WalkEnd == 64 and A.JumpIdEnd == 127)
    mesh = QelGame.NavMesh(bytes)
    t = setmetatable({}, {__newindex = function() error("raw writes only") end})
    QelGame.NavMesh.SetNoGCTable(t)
    local n = mesh:FindPath(2, 0, 2, 18, 0, 2, F.Walk | F.Swim)
    local water = false
    for i = 0, n - 1 do water = water or t[4 * i + 1] == A.Water end
    assert(water, "the short way crosses the water")
    assert(math.abs(t[4 * n - 2] - 18) < 0.01 and math.abs(t[4 * n] - 2) < 0.01)
    assert(mesh:FindStraightPath(2, 0, 2, 18, 0, 2, F.Walk | F.Swim) == 2, "straight across")
    mesh:SetAreaCost(A.Water, 50)
    local m = mesh:FindPath(2, 0, 2, 18, 0, 2, F.Walk | F.Swim)
    for i = 0, m - 1 do assert(t[4 * i + 1] == A.Walk) end
    assert(mesh:GetArea(10, 0, 5, F.Swim) == A.Water)
    assert(mesh:GetArea(50, 0, 50, F.Walk) == 0)
    assert(mesh:RayCast(2, 0, 5, 18, 0, 5, F.Walk) and t[1] > 7 and t[1] < 8.3)
    t[1] = "kept"
    assert(not mesh:RayCast(2, 0, 5, 18, 0, 5, F.Walk | F.Swim) and t[1] == "kept")
    assert(mesh:GetClosestPoint(3, 3, 10, 2, 4, 2, F.Walk) and math.abs(t[1] - 3) < 0.01)
    assert(not mesh:GetClosestPoint(3, 3, 10, 2, 1, 2, F.Walk))
    -- Misuse: wrong types and out-of-range flags are errors; nil bytes make no mesh.
    for _, bad in ipairs({
        function() mesh:FindPath("a", 0, 0, 1, 1, 1, 1) end,
        function() mesh:FindPath(0, 0, 0, 1, 1, 1, 65536) end,
        function() mesh:GetArea(0, 0, 0, -1) end,
        function() QelGame.NavMesh.SetNoGCTable(5) end,
        function() QelGame.NavMesh({}) end,
        function() QelGame.NavMesh.FindPath(nil, 0, 0, 0, 1, 1, 1, 1) end}) do
      assert(not pcall(bad))
    end
    assert(QelGame.NavMesh(nil):FindPath(0, 0, 0, 1, 1, 1, 1) == -1)
    assert(QelGame.NavMesh():GetArea(0, 0, 0, 1) == -1)
    assert(mesh:FindPath(0 / 0, 0, 0, 1, 1, 1, F.Walk) == 0)
    mesh:Dispose()
    mesh:Dispose()
    assert(mesh:FindPath(2, 0, 2, 18, 0, 2, F.Walk) == -1 and not mesh:RayCast(2, 0, 5, 18, 0, 5, F.Walk))
  )");
}

// Each of the 20 unreferenced meshes must be freed by collection, while the one in the global
// `kept` survives. Two collections are run because Lua finalizes an object in one cycle and
// releases its memory in a later one. Disposing `kept` and then collecting it must add one free,
// not two.
TEST_F(NavMeshTest, CollectingTheLastReferenceFreesTheNativeMesh) {
  RecastGameDll::SetResolver(&CountingLibrary);
  SetBytes("bytes", navtest::Build(navtest::PillarRoom()));
  Run("for i = 1, 20 do QelGame.NavMesh(bytes) end kept = QelGame.NavMesh(bytes) collectgarbage() collectgarbage()");
  EXPECT_EQ(g_realFrees, 20);
  Run("kept:Dispose() kept = nil collectgarbage() collectgarbage()");
  EXPECT_EQ(g_realFrees, 21);
}

TEST_F(NavMeshTest, AResultTableOfADisposedEnvironmentReceivesNothing) {
  NavMesh mesh(navtest::Build(navtest::PillarRoom()));
  ASSERT_TRUE(mesh.hasMesh());
  UseTable();
  env->Dispose();  // a relaunch: the old state is gone, the table with it
  // The mesh is a C++ object and outlives the Lua state, so its queries still answer. The count is
  // at least 3 because a path round the pillar needs a corner between its start and its end.
  EXPECT_GE(mesh.FindStraightPath(2, 0, 2, 18, 0, 2, 1), 3);
  EXPECT_TRUE(mesh.GetClosestPoint(5, 0, 5, 2, 4, 2, 1));
  NewEnv();
  UseTable();
  const int n = mesh.FindStraightPath(2, 0, 2, 18, 0, 2, 1);
  // The new table starts empty, so its length is exactly four keys per vertex.
  EXPECT_EQ(Eval("#t"), std::to_string(4 * n));
}

// Here points and areas go to separate tables, three numbers and one number per vertex, and output
// values such as the count or t come back as extra results. The ray at z = 5 meets the pillar; the
// one at z = 17 passes beyond its end at z 15 and returns t = 1. Input tables are read raw, so one
// that only pretends to have elements through __index is refused. Freed or invented handles must
// answer false, and freeing them again must do nothing.
TEST_F(NavMeshTest, ScriptsReachTheRawEntryPointsOnlyWithCheckedTablesAndLiveHandles) {
  SetBytes("bytes", navtest::Build(navtest::PillarRoom()));
  Run(R"(
    local R, W = QelGame.RecastGameDll, QelGame.ENavFlag.Walk
    assert(R.CreateNavMeshGame(bytes, #bytes + 1) == 0, "never past the bytes given")
    assert(R.CreateNavMeshGame("junk", 4) == 0 and R.CreateNavMeshGame(bytes, -1) == 0)
    local h = R.CreateNavMeshGame(bytes, #bytes)
    assert(h ~= 0)
    local pts, areas = {}, {}
    local ok, n = R.FindPath(h, {2, 0, 2}, {18, 0, 2}, W, 0, pts, areas)
    assert(ok and n >= 3 and #pts == 3 * n and #areas == n and areas[1] == 1)
    ok, n = R.FindStraightPath(h, {2, 0, 2}, {18, 0, 2}, W, 0, nil, areas)
    assert(not ok and n == 0, "a missing array is a null pointer")
    local hit = {}
    local wall, t = R.Raycast(h, {2, 0, 5}, {18, 0, 5}, W, 0, hit)
    assert(wall and t > 0 and t < 1 and #hit == 3)
    wall, t = R.Raycast(h, {2, 0, 17}, {18, 0, 17}, W, 0, hit)
    assert(not wall and t == 1 and math.abs(hit[1] - 18) < 0.01)
    local out, area = {}, nil
    ok, area = R.GetPolyArea(h, W, {3, 0, 3}, out, 0)
    assert(ok and area == 1 and #out == 3)
    assert(R.GetClosestPoint(h, W, {3, 3, 3}, out) and not R.GetClosestPointEx(h, W, {3, 3, 3}, out, {2, 1, 2}))
    assert(R.RaycastMesh(h, {5, 10, 5}, {5, -10, 5}, out) and out[2] < 0.5)
    R.SetAreaCost(h, 99, 5)
    for _, bad in ipairs({
        function() R.FindPath(h, {2, 0}, {18, 0, 2}, W, 0, pts, areas) end,
        function() R.FindPath(h, {2, 0, "x"}, {18, 0, 2}, W, 0, pts, areas) end,
        function() R.FindPath(h, "start", {18, 0, 2}, W, 0, pts, areas) end,
        function() R.Raycast(h, {2, 0, 5}, {18, 0, 5}, W, 0, 7) end,
        function() R.GetClosestPointEx(h, W, {0, 0, 0}, out, setmetatable({}, {__index = function() return 1 end})) end}) do
      assert(not pcall(bad))
    end
    R.FreeNavMeshGame(h)
    R.FreeNavMeshGame(h)
    ok, n = R.FindPath(h, {2, 0, 2}, {18, 0, 2}, W, 0, pts, areas)
    assert(not ok and n == 0)
    for _, any in ipairs({0, -1, 123456789, math.maxinteger}) do
      assert(not R.GetClosestPoint(any, W, {3, 0, 3}, out))
      R.FreeNavMeshGame(any)
    end
  )");
}

}  // namespace

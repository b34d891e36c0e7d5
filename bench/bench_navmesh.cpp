// Path queries on a navmesh built by qelpack navmesh (a 96 x 96 m floor with 64 pillars, in tiles),
// 10,000 of them per run, the same start and end points for every line:
// - from Lua through the framework's interface (NavMesh:FindStraightPath, results read from the
//   one registered table);
// - the same queries made directly on Detour in C++ (nearest polygons, path, straight path), the
//   reference;
// - from Lua through a wrapper that builds a new table per result (a table of vertex tables), what
//   the registered table saves.
// Each Lua line also reports the Lua heap growth per query (bytes, measured once with the collector
// stopped after a warm-up run). Read the ratios of the lines.
#include <benchmark/benchmark.h>
#include <lua.hpp>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/exports/AllExports.h"
#include "app/qelpack/QelpackCommands.h"
#include "luabind/Env.h"
#include "native/NavMeshFile.h"
#include "render/NavMesh.h"

namespace {

constexpr int kQueries = 10000;
constexpr float kSize = 96;

// The floor in 2 m strips around the pillars (4 x 4 m holes every 12 m).
std::string FloorObj() {
  std::ostringstream obj;
  auto quad = [&](float x0, float z0, float x1, float z1) {
    obj << "v " << x0 << " 0 " << z0 << "\nv " << x0 << " 0 " << z1 << "\nv " << x1 << " 0 " << z1 << "\nv " << x1
        << " 0 " << z0 << "\nf -4 -3 -2 -1\n";
  };
  for (int i = 0; i < 8; ++i) {
    const float a = 12.0f * i;
    quad(a, 0, a + 4, kSize);  // a full strip left of the pillars
    for (int j = 0; j < 8; ++j) {
      const float b = 12.0f * j;
      quad(a + 4, b, a + 12, b + 4);      // between pillars
      quad(a + 8, b + 4, a + 12, b + 12);  // beside a pillar
    }
  }
  return obj.str();
}

struct Queries {
  std::vector<float> sx, sz, ex, ez;
};

struct Fixture {
  std::vector<std::uint8_t> file;
  Queries q;
  Fixture() {
    const auto dir = std::filesystem::temp_directory_path() / ("bench_navmesh_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "floor.obj") << FloorObj();
    std::ostringstream out, err;
    if (qelpack::Run({"navmesh", "--tile-size", "64", (dir / "floor.obj").string(), (dir / "floor.nav").string()}, out,
                     err) != 0)
      std::fprintf(stderr, "%s", err.str().c_str());
    std::ifstream in(dir / "floor.nav", std::ios::binary);
    file.assign(std::istreambuf_iterator<char>(in), {});
    std::filesystem::remove_all(dir);
    // Points on the strips left of the pillars (always on the mesh): ways across the floor.
    std::mt19937 rng(25);
    std::uniform_int_distribution<int> strip(0, 7);
    std::uniform_real_distribution<float> along(1, kSize - 1);
    for (int i = 0; i < kQueries; ++i) {
      q.sx.push_back(12.0f * strip(rng) + 2);
      q.sz.push_back(along(rng));
      q.ex.push_back(12.0f * strip(rng) + 2);
      q.ez.push_back(along(rng));
    }
  }
};
const Fixture& Mesh() {
  static const Fixture f;
  return f;
}

// ---- the framework's interface from Lua, and the table-per-result wrapper

const char kLuaQueries[] = R"(
local mesh, t, W = ...
local sx, sz, ex, ez = SX, SZ, EX, EZ
local function wrapped(m, ax, ay, az, bx, by, bz, flags)
  local n = m:FindStraightPath(ax, ay, az, bx, by, bz, flags)
  local path = {}
  for i = 0, n - 1 do
    path[i + 1] = {area = t[4 * i + 1], x = t[4 * i + 2], y = t[4 * i + 3], z = t[4 * i + 4]}
  end
  return path
end
return function(N)  -- registered table
  local sum = 0
  for i = 1, N do
    local n = mesh:FindStraightPath(sx[i], 0, sz[i], ex[i], 0, ez[i], W)
    sum = sum + n + (n > 0 and t[4 * n - 2] or 0)
  end
  return sum
end, function(N)  -- a table per result
  local sum = 0
  for i = 1, N do
    local path = wrapped(mesh, sx[i], 0, sz[i], ex[i], 0, ez[i], W)
    sum = sum + #path + (path[1] and path[#path].x or 0)
  end
  return sum
end
)";

class LuaBench {
 public:
  LuaBench() {
    QelGame::RegisterAllExports(env.registry());
    lua_State* L = env.L();
    const Queries& q = Mesh().q;
    const std::pair<const char*, const std::vector<float>*> arrays[] = {{"SX", &q.sx}, {"SZ", &q.sz}, {"EX", &q.ex}, {"EZ", &q.ez}};
    for (const auto& [name, values] : arrays) {
      lua_createtable(L, kQueries, 0);
      for (int i = 0; i < kQueries; ++i) {
        lua_pushnumber(L, (*values)[i]);
        lua_rawseti(L, -2, i + 1);
      }
      lua_setglobal(L, name);
    }
    const auto& file = Mesh().file;
    lua_pushlstring(L, reinterpret_cast<const char*>(file.data()), file.size());
    lua_setglobal(L, "BYTES");
    env.DoString("MESH = QelGame.NavMesh(BYTES) T = {} QelGame.NavMesh.SetNoGCTable(T)");
    luaL_loadstring(L, kLuaQueries);
    lua_getglobal(L, "MESH");
    lua_getglobal(L, "T");
    lua_pushinteger(L, static_cast<lua_Integer>(QelGame::ENavFlag::Walk));
    if (lua_pcall(L, 3, 2, 0) != LUA_OK) std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    tableOfPerResult = luaL_ref(L, LUA_REGISTRYINDEX);
    registered = luaL_ref(L, LUA_REGISTRYINDEX);
  }

  double Run(int which, int queries = kQueries) {
    lua_State* L = env.L();
    lua_rawgeti(L, LUA_REGISTRYINDEX, which == 0 ? registered : tableOfPerResult);
    lua_pushinteger(L, queries);
    if (lua_pcall(L, 1, 1, 0) != LUA_OK) {
      std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
      lua_pop(L, 1);
      return 0;
    }
    const double sum = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return sum;
  }

  // Bytes the Lua heap grows by per query in a run with the collector stopped.
  double HeapGrowthPerQuery(int which) {
    Run(which);  // warm-up: the registered table reaches its size
    lua_State* L = env.L();
    lua_gc(L, LUA_GCCOLLECT);
    lua_gc(L, LUA_GCSTOP);
    Run(which, 10);  // the stack the collection shrank grows back
    const double before = lua_gc(L, LUA_GCCOUNT) * 1024.0 + lua_gc(L, LUA_GCCOUNTB);
    Run(which);
    const double after = lua_gc(L, LUA_GCCOUNT) * 1024.0 + lua_gc(L, LUA_GCCOUNTB);
    lua_gc(L, LUA_GCRESTART);
    return (after - before) / kQueries;
  }

 private:
  luabind::Env env;
  int registered = LUA_NOREF, tableOfPerResult = LUA_NOREF;
};

void RunLua(benchmark::State& state, int which) {
  LuaBench bench;
  const double growth = bench.HeapGrowthPerQuery(which);
  for (auto _ : state) benchmark::DoNotOptimize(bench.Run(which));
  state.SetItemsProcessed(state.iterations() * kQueries);
  state.counters["heap_B/query"] = growth;
}

void BM_LuaNavMeshRegisteredTable(benchmark::State& s) { RunLua(s, 0); }
void BM_LuaWrapperTablePerResult(benchmark::State& s) { RunLua(s, 1); }

// ---- the reference: the same queries on Detour directly

void BM_DetourDirect(benchmark::State& state) {
  const Fixture& f = Mesh();
  native::NavMeshPtr nav = native::ReadNavMeshFile(f.file, nullptr);
  dtNavMeshQuery* query = dtAllocNavMeshQuery();
  query->init(nav.get(), 2048);
  dtQueryFilter filter;
  filter.setIncludeFlags(static_cast<unsigned short>(QelGame::ENavFlag::Walk));
  const float ext[3] = {2, 4, 2};
  std::vector<dtPolyRef> corridor(1024);
  std::vector<float> straight(255 * 3);
  for (auto _ : state) {
    double sum = 0;
    for (int i = 0; i < kQueries; ++i) {
      const float s[3] = {f.q.sx[i], 0, f.q.sz[i]}, e[3] = {f.q.ex[i], 0, f.q.ez[i]};
      dtPolyRef a = 0, b = 0;
      float pa[3], pb[3];
      query->findNearestPoly(s, ext, &filter, &a, pa);
      query->findNearestPoly(e, ext, &filter, &b, pb);
      int n = 0, ns = 0;
      query->findPath(a, b, pa, pb, &filter, corridor.data(), &n, 1024);
      query->findStraightPath(pa, pb, corridor.data(), n, straight.data(), nullptr, nullptr, &ns, 255);
      sum += ns + (ns ? straight[3 * (ns - 1)] : 0);
    }
    benchmark::DoNotOptimize(sum);
  }
  dtFreeNavMeshQuery(query);
  state.SetItemsProcessed(state.iterations() * kQueries);
}

BENCHMARK(BM_LuaNavMeshRegisteredTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetourDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LuaWrapperTablePerResult)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

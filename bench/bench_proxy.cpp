// The engine proxy's cost from Lua, beside the two references in the same program: 10,000 calls
// per run of
// - QelGame.EnnixProxy.SetTransformLocalPosition(t, x, y, z), the proxy;
// - t.localPosition = Engine.Vector3(x, y, z), the value-object path the proxy exists to avoid
//   (one Vector3 userdata made per call, and the property's setter);
// - a bare lua_CFunction taking the same four arguments that sets the same transform's position.
// Each line reports the time per call, the Lua heap grown per call (collector stopped during the
// run) and the C++ heap allocations per call.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

#include "AllocationCounter.h"
#include "LuaLoops.h"
#include "app/exports/AllExports.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"

namespace {

constexpr int kCallsPerRun = 10000;

engine::Transform* g_bareTarget = nullptr;

// The bare reference: the transform is found through an upvalue-free global pointer, the three
// numbers are checked as the binding checks them.
int BareSetLocalPosition(lua_State* L) {
  luaL_checkany(L, 1);
  const float x = static_cast<float>(luaL_checknumber(L, 2));
  const float y = static_cast<float>(luaL_checknumber(L, 3));
  const float z = static_cast<float>(luaL_checknumber(L, 4));
  g_bareTarget->set_localPosition({x, y, z});
  return 0;
}

class ProxyBench {
 public:
  ProxyBench() {
    QelGame::RegisterAllExports(env.registry());
    go = engine::GameObject::Create("Moved");
    g_bareTarget = go->transform().get();
    lua_State* L = env.L();
    luabind::Converter<engine::Ref<engine::Transform>>::Push(L, go->transform());
    lua_setglobal(L, "t");
    lua_pushcfunction(L, &BareSetLocalPosition);
    lua_setglobal(L, "bareSetLocalPosition");
    loops[0] = Loop("local f, t = QelGame.EnnixProxy.SetTransformLocalPosition, t for i = 1, N do f(t, i, 2, 3) end");
    loops[1] = Loop("local V, t = Engine.Vector3, t for i = 1, N do t.localPosition = V(i, 2, 3) end");
    loops[2] = Loop("local f, t = bareSetLocalPosition, t for i = 1, N do f(t, i, 2, 3) end");
  }
  ~ProxyBench() {
    for (int r : loops) luaL_unref(env.L(), LUA_REGISTRYINDEX, r);
    g_bareTarget = nullptr;
  }

  // One run with the collector stopped; returns the Lua heap's growth in bytes.
  std::int64_t Run(int which) {
    return qelbench::RunLuaLoopStopped(env.L(), loops[which]);
  }
  float x() const { return go->transform()->localPosition().x; }

 private:
  int Loop(const std::string& body) { return qelbench::LuaLoop(env.L(), kCallsPerRun, body); }

  luabind::Env env;
  engine::Ref<engine::GameObject> go;
  int loops[3] = {};
};

void RunCalls(benchmark::State& state, int which) {
  ProxyBench bench;
  std::int64_t luaBytes = 0;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = qelbench::Allocations();
    luaBytes += bench.Run(which);
    allocations += qelbench::Allocations() - before;
  }
  if (bench.x() != static_cast<float>(kCallsPerRun)) state.SkipWithError("the loop did not set the position");
  const double calls = static_cast<double>(state.iterations()) * kCallsPerRun;
  state.counters["per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["lua_bytes/call"] = static_cast<double>(luaBytes) / calls;
  state.counters["allocs/call"] = static_cast<double>(allocations) / calls;
}

void BM_ProxySetTransformLocalPosition(benchmark::State& s) { RunCalls(s, 0); }
void BM_ValueObjectLocalPosition(benchmark::State& s) { RunCalls(s, 1); }
void BM_BareCFunction(benchmark::State& s) { RunCalls(s, 2); }
BENCHMARK(BM_ProxySetTransformLocalPosition);
BENCHMARK(BM_ValueObjectLocalPosition);
BENCHMARK(BM_BareCFunction);

}  // namespace

BENCHMARK_MAIN();

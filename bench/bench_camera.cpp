// Raycasts from the screen, beside their reference in the same program: 10,000 casts per run
// through the scene camera's ray against 200 box colliders (20 of them on the ray, behind one
// another, so every cast fills its 20 slots), either
// - from Lua, QelGame.CameraUtil.RayCast(x, y, mask) with every export registered, or
// - in C++, the camera's screen ray and the engine's Physics::RaycastNonAlloc into 20 slots (the
//   reference: what RayCast itself does, without the binding and the object slots).
// Each line reports the time per call, the Lua heap grown per call (collector stopped during the
// run) and the C++ heap allocations per call.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "AllocationCounter.h"
#include "LuaLoops.h"
#include "app/exports/AllExports.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Physics.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "render/CameraManager.h"
#include "render/CameraRig.h"

namespace {

constexpr int kCallsPerRun = 10000;
constexpr float kX = 540, kY = 1170;  // the screen centre: the scene camera's z axis

class RayCastBench {
 public:
  RayCastBench() {
    engine::Engine::ResetForTests();
    engine::Screen::SetSize(1080, 2340);
    QelGame::RegisterAllExports(env.registry());
    QelGame::CameraRig::Build();
    // 20 boxes on the ray, 180 beside it on a grid.
    for (int i = 0; i < 200; ++i) {
      auto go = engine::GameObject::Create("Box" + std::to_string(i));
      const float x = i < 20 ? 0.0f : static_cast<float>((i % 15) - 7) * 3.0f + 1.5f;
      const float y = i < 20 ? 0.0f : static_cast<float>((i / 15) % 10) * 3.0f + 2.0f;
      go->transform()->set_position({x, y, 10.0f + static_cast<float>(i % 20) * 2.0f});
      go->AddComponent<engine::BoxCollider>();
    }
    loop = Loop("local f = QelGame.CameraUtil.RayCast for i = 1, N do n = f(540, 1170, -1) end");
  }
  ~RayCastBench() {
    luaL_unref(env.L(), LUA_REGISTRYINDEX, loop);
    engine::Engine::ResetForTests();
  }

  // One run from Lua with the collector stopped; returns the Lua heap's growth in bytes.
  std::int64_t RunLua() {
    return qelbench::RunLuaLoopStopped(env.L(), loop);
  }
  int LastLuaCount() {
    lua_getglobal(env.L(), "n");
    const int n = static_cast<int>(lua_tointeger(env.L(), -1));
    lua_pop(env.L(), 1);
    return n;
  }
  // One run in C++.
  int RunCxx() {
    const auto camera = QelGame::CameraManager::instance()->sceneCamera();
    int n = 0;
    for (int i = 0; i < kCallsPerRun; ++i) {
      const engine::Ray ray = camera->ScreenPointToRay({kX, kY, 0});
      n = engine::Physics::RaycastNonAlloc(ray, hits, 100000, -1);
    }
    return n;
  }

 private:
  int Loop(const std::string& body) { return qelbench::LuaLoop(env.L(), kCallsPerRun, body); }

  luabind::Env env;
  int loop = 0;
  std::array<engine::RaycastHit, 20> hits;
};

void Report(benchmark::State& state, std::int64_t luaBytes, std::uint64_t allocations) {
  const double calls = static_cast<double>(state.iterations()) * kCallsPerRun;
  state.counters["per_call"] = benchmark::Counter(calls, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["lua_bytes/call"] = static_cast<double>(luaBytes) / calls;
  state.counters["allocs/call"] = static_cast<double>(allocations) / calls;
}

void BM_CameraUtilRayCastFromLua(benchmark::State& state) {
  RayCastBench bench;
  std::int64_t luaBytes = 0;
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    const std::uint64_t before = qelbench::Allocations();
    luaBytes += bench.RunLua();
    allocations += qelbench::Allocations() - before;
  }
  if (bench.LastLuaCount() != 20) state.SkipWithError("RayCast did not report 20 hits");
  Report(state, luaBytes, allocations);
}

void BM_PhysicsRaycastNonAllocInCxx(benchmark::State& state) {
  RayCastBench bench;
  std::uint64_t allocations = 0;
  int n = 0;
  for (auto _ : state) {
    const std::uint64_t before = qelbench::Allocations();
    n = bench.RunCxx();
    allocations += qelbench::Allocations() - before;
  }
  if (n != 20) state.SkipWithError("the raycast did not report 20 hits");
  Report(state, 0, allocations);
}

BENCHMARK(BM_CameraUtilRayCastFromLua);
BENCHMARK(BM_PhysicsRaycastNonAllocInCxx);

}  // namespace

BENCHMARK_MAIN();

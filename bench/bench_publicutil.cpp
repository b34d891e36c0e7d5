// UI markers placed over 500 scene objects per frame with PublicUtil.SetUIPosByTransformEx,
// beside the same projection and move written in C++ directly, in the same program:
// - BM_SetUIPosByTransformEx/still and /moving: the member called from C++ with the two arrays
//   kept (still: nothing moves, so no marker is moved or re-sorted; moving: every transform
//   moves every frame, so every marker moves and re-sorts);
// - BM_DirectProjection/still and /moving: a loop projecting each transform's position with the
//   scene camera, flipping and scaling it as the member does, and moving and re-sorting the
//   marker past 0.01;
// - BM_SetUIPosByTransformExFromLua/still and /moving: the member called from a script with two
//   tables of 500 (the binding turns them into arrays at each call).
// Each line reports the time per frame and the C++ heap allocations per frame.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "app/exports/AllExports.h"
#include "engine/Camera.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "resources/PublicUtil.h"
#include "ui/GObject.h"

namespace {

using QelGame::PublicUtil;
using QelGame::PublicUtilHooks;

constexpr int kMarkers = 500;

class MarkerScene {
 public:
  MarkerScene() {
    engine::Engine::ResetForTests();
    engine::Screen::SetSize(1280, 720);
    camera = engine::GameObject::Create("SceneCamera")->AddComponent<engine::Camera>();
    PublicUtilHooks::sceneCamera = [cam = camera] { return cam; };
    for (int i = 0; i < kMarkers; ++i) {
      auto go = engine::GameObject::Create("Unit");
      go->transform()->set_position({static_cast<float>(i % 25) - 12.0f, static_cast<float>(i / 25) * 0.2f, 30.0f});
      transforms.push_back(go->transform());
      markers.push_back(ui::GObject::Make<ui::GObject>());
    }
  }
  ~MarkerScene() {
    PublicUtilHooks::ResetForTests();
    engine::Engine::ResetForTests();
  }

  // Moving frames shift every transform by 0.05 world units (several pixels) on x, back and
  // forth.
  void Advance(bool moving) {
    if (!moving) return;
    const float dx = (frame++ & 1) ? -0.05f : 0.05f;
    for (const auto& t : transforms) {
      auto p = t->position();
      p.x += dx;
      t->set_position(p);
    }
  }

  // The reference: what SetUIPosByTransformEx does for the scene camera, written out.
  void DirectFrame() {
    const float h = static_cast<float>(engine::Screen::height());
    for (std::size_t i = 0; i < markers.size(); ++i) {
      const engine::Vector3 s = camera->WorldToScreenPoint(transforms[i]->position());
      const float x = s.x * PublicUtil::screenWidthRatio, y = (h - s.y) * PublicUtil::screenHeightRatio;
      ui::GObject& m = *markers[i];
      if (std::abs(static_cast<double>(x) - m.x()) > 0.01 || std::abs(static_cast<double>(y) - m.y()) > 0.01) {
        m.SetXY(x, y);
        m.set_sortingOrder(static_cast<int>(std::floor(m.y() * 100.0f)));
      }
    }
  }

  engine::Ref<engine::Camera> camera;
  std::vector<engine::Ref<engine::Transform>> transforms;
  std::vector<std::shared_ptr<ui::GObject>> markers;
  unsigned frame = 0;
};

template <class Frame>
void RunFrames(benchmark::State& state, MarkerScene& scene, Frame&& frame) {
  const bool moving = state.range(0) != 0;
  scene.Advance(moving);
  frame();  // place every marker once before measuring
  std::uint64_t allocations = 0;
  for (auto _ : state) {
    scene.Advance(moving);
    const std::uint64_t before = qelbench::Allocations();
    frame();
    allocations += qelbench::Allocations() - before;
  }
  state.counters["per_frame"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
  state.SetLabel(moving ? "moving" : "still");
}

void BM_SetUIPosByTransformEx(benchmark::State& state) {
  MarkerScene scene;
  RunFrames(state, scene, [&] { PublicUtil::SetUIPosByTransformEx(scene.markers, scene.transforms); });
}

void BM_DirectProjection(benchmark::State& state) {
  MarkerScene scene;
  RunFrames(state, scene, [&] { scene.DirectFrame(); });
}

void BM_SetUIPosByTransformExFromLua(benchmark::State& state) {
  MarkerScene scene;
  luabind::Env env;
  QelGame::RegisterAllExports(env.registry());
  lua_State* L = env.L();
  luabind::Converter<std::vector<std::shared_ptr<ui::GObject>>>::Push(L, scene.markers);
  lua_setglobal(L, "markers");
  luabind::Converter<std::vector<engine::Ref<engine::Transform>>>::Push(L, scene.transforms);
  lua_setglobal(L, "transforms");
  luaL_loadstring(L,
                  "local f, m, t = QelGame.PublicUtil.SetUIPosByTransformEx, markers, transforms "
                  "return function() f(m, t) end");
  lua_call(L, 0, 1);
  const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
  RunFrames(state, scene, [&] {
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    if (lua_pcall(L, 0, 0, 0) != LUA_OK) {
      std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
      lua_pop(L, 1);
    }
  });
  luaL_unref(L, LUA_REGISTRYINDEX, fn);
}

BENCHMARK(BM_SetUIPosByTransformEx)->Arg(0)->Arg(1);
BENCHMARK(BM_DirectProjection)->Arg(0)->Arg(1);
BENCHMARK(BM_SetUIPosByTransformExFromLua)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();

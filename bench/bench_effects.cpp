// Effect pooling: one cycle of a pooled effect, hung on a model's bones through
// ModelEffectLoaderTemp and unhung back to a Lua callback that keeps it in a pool table, beside
// instantiating and destroying the same template (what a script does without the pool). The
// template is an effect of 8 nodes, each with a renderer and a particle system, listed on the
// bones of a plain model of 8 bones. Read as a ratio; heap allocations per cycle are counted
// (AllocationCounter.h).
//
// Also the per-frame effect components: an engine frame with 200 effects (a clip plane over one
// renderer, a locker and a managed delay each, transforms at rest) beside a frame with 200 plain
// behaviours, with heap allocations per frame (goal: none).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "app/exports/AllExports.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/ParticleSystem.h"
#include "engine/Renderer.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "models/EffectControls.h"
#include "models/EffectDelays.h"
#include "models/EffectRendering.h"
#include "models/ModelEffectInfo.h"
#include "models/ModelEffectLoader.h"

namespace {

using namespace QelGame;
using engine::GameObject;
using engine::Ref;

constexpr int kNodes = 8;

struct Scene {
  std::unique_ptr<luabind::Env> env;
  Ref<GameObject> hero;
  Ref<ModelEffectLoaderTemp> loader;
  Ref<GameObject> effectTemplate;
  Ref<GameObject> pooled;  // a copy of the template, hung and handed back in turn
  ModelEffectLoaderTemp::UnhangCallback back;
};

Scene& Build() {
  static Scene s;
  if (s.env) return s;
  engine::Engine::ResetForTests();
  s.env = std::make_unique<luabind::Env>();
  RegisterAllExports(s.env->registry());
  s.hero = GameObject::Create("hero");
  auto parent = s.hero->transform();
  std::string path;
  std::vector<std::string> bones;
  for (int b = 0; b < kNodes; ++b) {
    auto bone = GameObject::Create("b" + std::to_string(b));
    bone->transform()->SetParent(parent, false);
    parent = bone->transform();
    path += (b ? "/" : "") + bone->name();
    bones.push_back(path);
  }
  s.loader = s.hero->AddComponent<ModelEffectLoaderTemp>();

  s.effectTemplate = GameObject::Create("fx");
  auto info = s.effectTemplate->AddComponent<ModelEffectInfo>();
  auto controller = s.effectTemplate->AddComponent<EffectLevelController>();
  controller->maxLevel = 3;
  for (int n = 0; n < kNodes; ++n) {
    auto node = GameObject::Create("n" + std::to_string(n));
    node->transform()->SetParent(s.effectTemplate->transform(), false);
    node->AddComponent<engine::MeshRenderer>();
    node->AddComponent<engine::ParticleSystem>();
    auto entry = std::make_shared<ModelEffectMetadata>();
    entry->effectGO = node;
    entry->bonePath = bones[static_cast<std::size_t>(n)];
    entry->level = n % 3;
    info->metadataList.push_back(entry);
    auto level = std::make_shared<EffectLevelController::EffectLevelInfo>();
    level->node = node;
    level->level = n % 3;
    level->actived = true;
    controller->nodeList.push_back(level);
  }
  s.effectTemplate->SetActive(false);
  s.pooled = engine::Instantiate(s.effectTemplate);
  s.pooled->SetActive(true);

  // The scripts' pool: the callback files the instance under its key.
  s.env->DoString("pool = {} function back(fx, key) pool[key] = fx end", "bench_effects");
  lua_State* L = s.env->L();
  lua_getglobal(L, "back");
  luabind::Converter<ModelEffectLoaderTemp::UnhangCallback>::Get(L, -1, s.back);
  lua_pop(L, 1);
  return s;
}

void BM_PooledHangUnhangWithLuaCallback(benchmark::State& state) {
  Scene& s = Build();
  std::uint64_t cycles = 0;
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) {
    s.loader->onEffectUnhang = s.back;
    s.loader->loaderKey = "slash";
    benchmark::DoNotOptimize(s.loader->Hang(s.pooled));
    s.loader->Unhang();
    ++cycles;
  }
  state.counters["allocs/cycle"] = static_cast<double>(qelbench::Allocations() - before) / static_cast<double>(cycles);
  if (!s.pooled || s.loader->isHanged()) state.SkipWithError("the pooled effect did not come back");
}

void BM_InstantiateAndDestroyTheTemplate(benchmark::State& state) {
  Scene& s = Build();
  std::uint64_t cycles = 0;
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) {
    auto copy = engine::Instantiate(s.effectTemplate, s.hero->transform(), false);
    copy->SetActive(true);
    benchmark::DoNotOptimize(copy.get());
    engine::DestroyImmediate(copy);
    ++cycles;
  }
  state.counters["allocs/cycle"] = static_cast<double>(qelbench::Allocations() - before) / static_cast<double>(cycles);
}

BENCHMARK(BM_PooledHangUnhangWithLuaCallback);
BENCHMARK(BM_InstantiateAndDestroyTheTemplate);

// ---- per-frame effect components

struct Behaviour : engine::MonoBehaviour {
  QEL_TYPE(Behaviour, "Bench.Behaviour", engine::MonoBehaviour)
  int frames = 0;
  void Update() override { ++frames; }
};

constexpr int kEffects = 200;

// 200 effects, each with a clip plane over one renderer, a locker and a managed delay that does
// not end; or, for the reference, 200 objects with one plain behaviour each.
void BuildFrame(bool effects) {
  engine::Engine::ResetForTests();
  EffectDelayManager::ResetForTests();
  for (int i = 0; i < kEffects; ++i) {
    auto go = GameObject::Create("fx" + std::to_string(i));
    if (!effects) {
      go->AddComponent<Behaviour>();
      continue;
    }
    go->transform()->set_position({static_cast<float>(i), 0, 0});
    auto plane = go->AddComponent<EffectClipPlane>();
    plane->renderers = {go->AddComponent<engine::MeshRenderer>()};
    go->AddComponent<EffectLocker>();
    auto part = GameObject::Create("part");
    part->transform()->SetParent(go->transform(), false);
    part->AddComponent<EffectDelayCut>()->delayTime = 1e9f;
  }
  for (int f = 0; f < 3; ++f) engine::Engine::Step(1.0f / 30);  // starts, first writes
}

void RunFrames(benchmark::State& state) {
  std::uint64_t frames = 0;
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) {
    engine::Engine::Step(1.0f / 30);
    ++frames;
  }
  state.counters["allocs/frame"] = static_cast<double>(qelbench::Allocations() - before) / static_cast<double>(frames);
}

void BM_FrameWith200EffectsComponents(benchmark::State& state) {
  BuildFrame(true);
  RunFrames(state);
  if (EffectDelayManager::GetInstance()->registeredCount() != kEffects) state.SkipWithError("the delays are not registered");
}

void BM_FrameWith200PlainBehaviours(benchmark::State& state) {
  BuildFrame(false);
  RunFrames(state);
}

BENCHMARK(BM_FrameWith200EffectsComponents);
BENCHMARK(BM_FrameWith200PlainBehaviours);

}  // namespace

BENCHMARK_MAIN();

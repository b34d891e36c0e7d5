// A steady frame with both shadow levels on (the L1 map rendered each frame; the scene map either
// re-rendered each frame in real time with its backup and two blur passes, or kept while the view
// does not move), beside the same frame with shadows off, on the recording device with the start scene's camera rig and a few renderers.
// allocs/frame counts heap allocations (AllocationCounter.h) over the measured frames, after a
// warm-up: the goal is none.
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "core/CoreHooks.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Mesh.h"
#include "engine/RecordingDevice.h"
#include "engine/Renderer.h"
#include "engine/Screen.h"
#include "render/MapRootInfo.h"
#include "render/RenderHooks.h"
#include "render/ShaderManager.h"
#include "render/ShadowManager.h"

namespace {

using engine::Ref;
using QelGame::ShadowManager;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 30;

struct Scene {
  std::vector<Ref<engine::Shader>> shaders;
  Ref<engine::Mesh> mesh;
  Ref<engine::Material> material;

  Scene(bool shadows, bool realtimeL2) {
    engine::Debug::SetEchoToStderr(false);
    engine::Engine::ResetForTests();
    QelGame::ShaderManager::ResetForTests();
    ShadowManager::ResetForTests();
    for (const char* n : {"Hidden/Qel/ShadowBlur", "Hidden/Qel/ShadowBackup", "Hidden/Qel/ShadowDepthL1",
                          "Hidden/Qel/ShadowDepthL2BOrigin", "Hidden/Qel/ShadowDepthL2AOrigin", "Qel/Scene"})
      shaders.push_back(engine::New<engine::Shader>(n, std::vector<std::string>{"_MainTex"}));
    QelGame::ShaderManager::AddAll(shaders);
    engine::Screen::SetSize(1080, 2340);
    QelGame::InstallRenderHooks();
    QelGame::CoreHooks::ComposeStartScene();
    mesh = engine::New<engine::Mesh>();
    mesh->set_vertices({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}});
    mesh->SetTriangles({0, 1, 2}, 0, false);
    material = engine::New<engine::Material>(shaders.back());
    for (int i = 0; i < 8; ++i) {
      auto go = engine::GameObject::Create("Prop");
      go->transform()->set_position({static_cast<float>(i), 0, 0});
      go->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
      go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
    }
    if (shadows) {
      auto map = engine::GameObject::Create("MapRoot")->AddComponent<QelGame::MapRootInfo>();
      auto sm = ShadowManager::instance();
      sm->OnSceneLoaded(map, false);
      sm->EnableCascadeLevel1(true);
      sm->EnableCascadeLevel2(true);
      sm->EnableRealtimeL2(realtimeL2);
    }
  }
  ~Scene() {
    ShadowManager::instance()->Clear();
    QelGame::CoreHooks::ResetForTests();
    QelGame::ShaderManager::ResetForTests();
    engine::Engine::ResetForTests();
  }
};

void Run(benchmark::State& state, bool shadows, bool realtimeL2) {
  Scene scene(shadows, realtimeL2);
  for (int i = 0; i < kWarmUpFrames; ++i) engine::Engine::Step(kFrame);
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) engine::Engine::Step(kFrame);
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(qelbench::Allocations() - before),
                                                      benchmark::Counter::kAvgIterations);
  const auto* rec = engine::RecordingDevice::Current();
  if (!rec || rec->errorCount() != 0)
    state.SkipWithError(rec && !rec->errors().empty() ? rec->errors().front().c_str() : "no recording device");
}

void BM_Reference_FrameWithoutShadows(benchmark::State& state) { Run(state, false, false); }
// The scene map re-rendered every frame (real time): both levels render each frame.
void BM_FrameWithBothShadowLevels(benchmark::State& state) { Run(state, true, true); }
// The view does not move: the scene map keeps its content, only L1 renders.
void BM_FrameWithBothShadowLevelsSceneMapKept(benchmark::State& state) { Run(state, true, false); }

BENCHMARK(BM_Reference_FrameWithoutShadows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithBothShadowLevels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameWithBothShadowLevelsSceneMapKept)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

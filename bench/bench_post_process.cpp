// The scene camera's frame through the pipeline on the recording device: a steady frame with the
// frame buffer, the depth texture and bloom on (the chain replayed, not recorded), beside the same
// engine frame with a plain scene camera and no pipeline; and the rebuild cost, one change
// (ToggleBloom, marking the chain changed) then one frame. allocs/frame counts heap allocations
// (AllocationCounter.h) over the measured frames after a warm-up: the goal in steady frames is
// none.
#include <benchmark/benchmark.h>

#include <string_view>

#include "AllocationCounter.h"
#include "engine/Camera.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "engine/RecordingDevice.h"
#include "engine/Screen.h"
#include "render/CameraManager.h"
#include "render/RenderPostProcess.h"
#include "render/ShaderManager.h"

namespace {

using engine::Ref;
using QelGame::RenderPostProcess;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 30;

// The rig of a scene, a UI and a depth camera, and the registry's post-process shaders.
struct Rig {
  Ref<engine::Camera> scene, ui, depth;
  Ref<RenderPostProcess> pipeline;

  explicit Rig(bool withPipeline) {
    engine::Debug::SetEchoToStderr(false);
    engine::Engine::ResetForTests();
    QelGame::ShaderManager::ResetForTests();
    QelGame::CameraManager::ResetForTests();
    engine::Screen::SetSize(1280, 720);
    std::vector<Ref<engine::Shader>> shaders;
    for (const char* n : {"Hidden/Qel/BlitCopy", "Hidden/Qel/PostProcess/Bloom", "Hidden/Qel/ScreenDepth",
                          "Qel/EffectDistortionScreen"})
      shaders.push_back(engine::New<engine::Shader>(n, std::vector<std::string>{"_MainTex"}));
    shaders[1]->set_passes({"Down0", "Down", "Up"});
    // Under the UI camera the uber pass reads the chain's image and the bloom.
    shaders.push_back(engine::New<engine::Shader>("Hidden/Qel/PostProcess/Uber",
                                                  std::vector<std::string>{"_UIUberTex", "_BloomTex"}));
    QelGame::ShaderManager::AddAll(shaders);
    scene = Camera("SceneCamera", 0);
    ui = Camera("UICamera", 10);
    depth = Camera("DepthCamera", -10);
    depth->set_enabled(false);
    auto rigObject = engine::GameObject::Create("CameraManager");
    rigObject->SetActive(false);
    QelGame::CameraManager::SceneFields fields;
    fields.sceneCamera = scene;
    fields.uiCamera = ui;
    fields.depthCamera = depth;
    rigObject->AddComponent<QelGame::CameraManager>()->SetSceneFields(fields);
    rigObject->SetActive(true);
    if (!withPipeline) return;
    pipeline = RenderPostProcess::GetOrCreate(scene->gameObject());
    pipeline->ToggleBloom(true, false);
    pipeline->ToggleDepthTexture(true, 16);
    pipeline->ToggleFBO(true, 1, engine::RenderTextureFormat::ARGBHalf, 24);
  }
  ~Rig() {
    QelGame::ShaderManager::ResetForTests();
    QelGame::CameraManager::ResetForTests();
    engine::Engine::ResetForTests();
  }
  static Ref<engine::Camera> Camera(const char* name, float d) {
    auto cam = engine::GameObject::Create(name)->AddComponent<engine::Camera>();
    const int ui = 1 << engine::LayerMask::NameToLayer("UI");
    cam->set_cullingMask(std::string_view(name) == "UICamera" ? ui : ~ui);
    cam->set_depth(d);
    cam->set_clearFlags(engine::CameraClearFlags::SolidColor);
    return cam;
  }
};

bool Failed(benchmark::State& state) {
  const auto* rec = engine::RecordingDevice::Current();
  if (rec && rec->errorCount() == 0) return false;
  state.SkipWithError(rec && !rec->errors().empty() ? rec->errors().front().c_str() : "no recording device");
  return true;
}

void Steady(benchmark::State& state, bool withPipeline) {
  Rig rig(withPipeline);
  for (int i = 0; i < kWarmUpFrames; ++i) engine::Engine::Step(kFrame);
  const int builds = rig.pipeline ? rig.pipeline->buildCount() : 0;
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) engine::Engine::Step(kFrame);
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(qelbench::Allocations() - before),
                                                      benchmark::Counter::kAvgIterations);
  if (rig.pipeline && rig.pipeline->buildCount() != builds) state.SkipWithError("the chain was rebuilt");
  Failed(state);
}

void BM_Reference_PlainSceneCameraFrame(benchmark::State& state) { Steady(state, false); }
void BM_PipelineSteadyFrame(benchmark::State& state) { Steady(state, true); }

void BM_PipelineRebuildFrame(benchmark::State& state) {
  Rig rig(true);
  for (int i = 0; i < kWarmUpFrames; ++i) engine::Engine::Step(kFrame);
  bool low = false;
  const int builds = rig.pipeline->buildCount();
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) {
    low = !low;
    rig.pipeline->ToggleBloom(true, low);
    engine::Engine::Step(kFrame);
  }
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(qelbench::Allocations() - before),
                                                      benchmark::Counter::kAvgIterations);
  if (rig.pipeline->buildCount() - builds != static_cast<int>(state.iterations()))
    state.SkipWithError("not one rebuild per frame");
  Failed(state);
}

BENCHMARK(BM_Reference_PlainSceneCameraFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipelineSteadyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PipelineRebuildFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// A steady frame of a map's late phase: 500 grass drawers (a quarter near the mover and reported
// visible, so their buffers hang on the scene camera) under the grass system, and 200 line-of-sight
// obstacles under their manager (the ray of every 9th frame; the obstacles on it faded), beside an
// empty engine frame with as many plain behaviours, on the recording device with the camera rig
// (its camera draws no renderers, so the frame is the late phase and the grass buffers it hangs).
// allocs/frame counts heap allocations (AllocationCounter.h) over the measured frames, after a
// warm-up: the goal is none.
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "engine/Camera.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Mesh.h"
#include "engine/Physics.h"
#include "engine/RecordingDevice.h"
#include "engine/Renderer.h"
#include "render/CameraManager.h"
#include "render/GrassSystem.h"
#include "render/MapObstacleAutoHide.h"
#include "render/ShaderManager.h"

namespace {

using engine::GameObject;
using engine::Ref;

constexpr float kFrame = 1.0f / 60.0f;
constexpr int kWarmUpFrames = 60;
constexpr int kDrawers = 500;
constexpr int kObstacles = 200;

// A behaviour with empty per-frame callbacks: what the reference frame runs.
class Plain : public engine::MonoBehaviour {
 public:
  QEL_TYPE(Plain, "Bench.Plain", engine::MonoBehaviour)
  void Update() override {}
  void LateUpdate() override {}
};

struct Scene {
  std::vector<Ref<engine::Shader>> shaders;
  Ref<engine::Camera> camera;
  std::vector<Ref<QelGame::MapObstacleAutoHide>> obstacles;

  explicit Scene(bool map) {
    engine::Debug::SetEchoToStderr(false);
    engine::Engine::ResetForTests();
    QelGame::ShaderManager::ResetForTests();
    QelGame::GrassSystem::ResetForTests();
    QelGame::MapObstacleAutoHideManager::ResetForTests();
    QelGame::CameraManager::ResetForTests();
    for (const char* n : {"Qel/DepthOnly", "Qel/Scene", "Qel/Grass"})
      shaders.push_back(engine::New<engine::Shader>(n, std::vector<std::string>{"_MainTex"}));
    QelGame::ShaderManager::AddAll(shaders);
    auto mover = GameObject::Create("Mover");
    camera = GameObject::Create("SceneCamera")->AddComponent<engine::Camera>();
    camera->set_clearFlags(engine::CameraClearFlags::Nothing);
    camera->set_cullingMask(0);  // the late phase and the grass buffers, not the obstacles' own draws
    camera->transform()->SetParent(mover->transform(), false);
    auto rig = GameObject::Create("CameraManager");
    rig->SetActive(false);
    QelGame::CameraManager::SceneFields fields;
    fields.sceneCamera = camera;
    fields.sceneCameraMover = mover->transform();
    rig->AddComponent<QelGame::CameraManager>()->SetSceneFields(fields);
    rig->SetActive(true);
    if (!map) {
      for (int i = 0; i < kDrawers + kObstacles; ++i) GameObject::Create("Plain")->AddComponent<Plain>();
      return;
    }
    auto mesh = engine::New<engine::Mesh>();
    mesh->set_vertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    mesh->set_triangles({0, 1, 2});
    auto grass = engine::New<engine::Material>(shaders[2]);
    GameObject::Create("GrassSystem")->AddComponent<QelGame::GrassSystem>();
    std::vector<Ref<QelGame::GrassDrawer>> drawers;
    for (int i = 0; i < kDrawers; ++i) {
      auto d = GameObject::Create("Grass")->AddComponent<QelGame::GrassDrawer>();
      d->mesh = mesh;
      d->material = grass;
      d->radius = 4;
      d->position = {static_cast<float>(i % 50) * 4, 0, static_cast<float>(i / 50) * 4};
      d->group = std::make_shared<QelGame::GrassGroup>();
      d->group->colors.assign(64, {0, 1, 0, 1});
      d->group->worldMatrices.assign(64, engine::Matrix4x4::identity());
      drawers.push_back(d);
    }
    GameObject::Create("Obstacles")->AddComponent<QelGame::MapObstacleAutoHideManager>();
    auto stone = engine::New<engine::Material>(shaders[1]);
    for (int i = 0; i < kObstacles; ++i) {
      auto go = GameObject::Create("Obstacle");
      go->transform()->set_position({static_cast<float>(i % 20) * 3 - 30, 0, static_cast<float>(i / 20) * 3 + 1});
      go->AddComponent<engine::MeshFilter>()->set_sharedMesh(mesh);
      go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(stone);
      go->AddComponent<engine::BoxCollider>();
      obstacles.push_back(go->AddComponent<QelGame::MapObstacleAutoHide>());
    }
    engine::Engine::Step(kFrame);  // drawers start
    for (int i = 0; i < kDrawers; i += 4) drawers[static_cast<std::size_t>(i)]->cullingGroup()->ReportVisibility(0, true);
  }
  ~Scene() {
    QelGame::CameraManager::ResetForTests();
    QelGame::ShaderManager::ResetForTests();
    engine::Engine::ResetForTests();
  }
};

void Run(benchmark::State& state, bool map) {
  Scene scene(map);
  for (int i = 0; i < kWarmUpFrames; ++i) engine::Engine::Step(kFrame);
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) engine::Engine::Step(kFrame);
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(qelbench::Allocations() - before),
                                                      benchmark::Counter::kAvgIterations);
  // What the map frame does: the grass buffers hung on the camera and the obstacles faded.
  int faded = 0;
  for (const auto& o : scene.obstacles) faded += o->faded();
  state.counters["buffers"] = scene.camera->commandBufferCount();
  state.counters["faded"] = faded;
  const auto* rec = engine::RecordingDevice::Current();
  if (!rec || rec->errorCount() != 0)
    state.SkipWithError(rec && !rec->errors().empty() ? rec->errors().front().c_str() : "no recording device");
}

void BM_Reference_EmptyFrameWith700PlainBehaviours(benchmark::State& state) { Run(state, false); }
void BM_MapFrameWith500GrassDrawersAnd200Obstacles(benchmark::State& state) { Run(state, true); }

BENCHMARK(BM_Reference_EmptyFrameWith700PlainBehaviours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MapFrameWith500GrassDrawersAnd200Obstacles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// The model path per frame: 100 GPU-skinned models of 60 bones, each cross-fading between looping
// clips, advanced by the updater (clip player, frame addressing, per-frame shader parameters
// through each renderer's property block, the bone driver's hand-over), beside the same frames'
// bone work called directly on the native routines (sampling state, blend, inverse bind and
// decomposition for all 60 bones of each model): the CPU cost a frame of these models would have
// if every bone were posed. Read as a ratio, and as a share of a 16.6 ms frame.
//
// Both run in the same iteration so they see the same machine load. Heap allocations per frame
// of the model path are counted (AllocationCounter.h); the goal is none.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "AllocationCounter.h"
#include "models/BakedModelWriter.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Mesh.h"
#include "engine/Time.h"
#include "models/GPUSkinning.h"
#include "models/GPUSkinningNative.h"
#include "models/GPUSkinningUpdater.h"
#include "render/ShaderManager.h"

namespace {

using namespace QelGame;
using engine::Ref;

constexpr int kModels = 100;
constexpr int kBones = 60;
constexpr int kFramesPerClip = 31;  // 1 s at 30 fps

struct Scene {
  std::vector<Ref<GPUSkinning>> models;
  Ref<GPUSkinningUpdater> updater;
  std::vector<std::uint8_t> raw;
  std::vector<float> binds;
  std::vector<std::int32_t> frameOffsets;  // per clip, in pixels
};

// Two clips of 31 frames; every bone rotates a little per frame, so blends and binds do work.
Scene& Build() {
  static Scene s;
  if (!s.models.empty()) return s;
  engine::Engine::ResetForTests();
  ShaderManager::AddAll(std::vector<Ref<engine::Shader>>{
      engine::New<engine::Shader>("Qel/ModelBase", std::vector<std::string>{"_MainTex"})});
  bakedmodel::AnimationTextureWriter writer(kBones);
  auto info = engine::New<GPUSkinningAnimationInfo>("info");
  for (int clip = 0; clip < 2; ++clip) {
    auto c = std::make_shared<GPUSkinningClipInfo>();
    c->name = clip == 0 ? "stand" : "run";
    c->fps = 30;
    c->duration = 1;
    c->frameOffset = clip * kFramesPerClip;
    c->loop = true;
    info->clipInfos.push_back(c);
    for (int f = 0; f < kFramesPerClip; ++f) {
      std::vector<bakedmodel::Mat34> bones;
      for (int b = 0; b < kBones; ++b)
        bones.push_back(bakedmodel::QuarterTurnsZ((f + b + clip) % 4, 0.01f * f, 0.1f * b, 0));
      const auto offset = writer.AddFrame(bones);
      if (f == 0) s.frameOffsets.push_back(offset);
    }
  }
  for (int b = 0; b < kBones; ++b) info->boneNames.push_back("b" + std::to_string(b));
  info->textureWidth = 3 * kBones;
  info->textureHeight = 2 * kFramesPerClip;
  s.raw = writer.Bytes();
  std::vector<bakedmodel::BindRecord> records(kBones);
  for (int b = 0; b < kBones; ++b) records[b].matrix = bakedmodel::Translation(0, -0.1f * b, 0);
  s.binds = bakedmodel::BindPoseFloats(records);
  const auto bindBytes = bakedmodel::BytesOf(s.binds);
  info->inverseBindPoseRawData = engine::New<engine::TextAsset>("binds", std::string(bindBytes.begin(), bindBytes.end()));
  auto raw = engine::New<engine::TextAsset>("raw", std::string(s.raw.begin(), s.raw.end()));
  auto mesh = engine::New<engine::Mesh>();
  auto material = engine::New<engine::Material>(ShaderManager::Get("Qel/ModelBase"));
  s.updater = engine::GameObject::Create("GPUSkinningUpdater")->AddComponent<GPUSkinningUpdater>();
  for (int i = 0; i < kModels; ++i) {
    auto model = engine::GameObject::Create("m" + std::to_string(i))->AddComponent<GPUSkinning>();
    model->mesh = mesh;
    model->materials = {material};
    model->textureRawData = raw;
    model->animationInfo = info;
    model->Init(false);
    model->Play(i % 2 ? "run" : "stand", 0.01f * i);
    s.models.push_back(model);
  }
  return s;
}

// The native routines on the same frames: per model, the two sampled frames blended, each bone
// posed (GPUNStart, GPUNAnim, GPUNCalcBone x 60).
float BoneWork(const Scene& s, int frame) {
  const auto halves = GPUSkinningNative::HalfView(s.raw);
  float sink = 0;
  const auto io = GPUSkinningNative::ioBuffer();
  for (int i = 0; i < kModels; ++i) {
    const int f = (frame + i) % (kFramesPerClip - 1);
    const std::int32_t o1 = s.frameOffsets[i % 2] + f * 3 * kBones;
    GPUSkinningNative::GPUNStart(s.binds, halves, halves);
    GPUSkinningNative::GPUNAnim(o1, o1 + 3 * kBones, 0.6f, 0.4f);
    for (int b = 0; b < kBones; ++b) {
      GPUSkinningNative::GPUNCalcBone(b, io);
      sink += io[0];
    }
  }
  return sink;
}

void BM_ModelFrame(benchmark::State& state) {
  Scene& s = Build();
  int frame = 0;
  double modelNs = 0, boneNs = 0;
  std::uint64_t allocs = 0;
  for (int i = 0; i < 20; ++i) s.updater->Advance(1.0f / 60);  // warm-up (capacities settle)
  for (auto _ : state) {
    // Cross-fades keep both play states busy: every model switches clip every 24 frames.
    if (frame % 24 == 0)
      for (int i = 0; i < kModels; ++i) s.models[i]->CrossFade(((frame / 24 + i) % 2) ? "run" : "stand", 0.2f);
    const std::uint64_t before = qelbench::Allocations();
    const auto t0 = std::chrono::steady_clock::now();
    s.updater->Advance(1.0f / 60);
    const auto t1 = std::chrono::steady_clock::now();
    allocs += qelbench::Allocations() - before;
    benchmark::DoNotOptimize(BoneWork(s, frame));
    const auto t2 = std::chrono::steady_clock::now();
    modelNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
    boneNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    ++frame;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["model_us/frame"] = modelNs / n / 1e3;
  state.counters["bones_us/frame"] = boneNs / n / 1e3;
  state.counters["model/bones"] = modelNs / boneNs;
  state.counters["model_%16.6ms"] = modelNs / n / 16.6e6 * 100;
  state.counters["bones_%16.6ms"] = boneNs / n / 16.6e6 * 100;
  state.counters["allocs/frame"] = static_cast<double>(allocs) / n;
}
BENCHMARK(BM_ModelFrame)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

// A whole engine frame with the 100 models, for the engine's own per-frame cost around them.
void BM_EngineFrameWithModels(benchmark::State& state) {
  Scene& s = Build();
  for (auto _ : state) engine::Engine::Step(1.0f / 60);
  benchmark::DoNotOptimize(s.models.size());
}
BENCHMARK(BM_EngineFrameWithModels)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();

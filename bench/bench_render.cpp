// Render work per frame on the recording device: a post-process-like command buffer of 40 typed
// commands (temporaries, full-screen passes recorded with CommandBufferEx, global values, a copy,
// samples) replayed through the engine's render context and the device each frame, and recorded
// anew each frame too; beside a bare loop appending the same 40 typed commands to a vector (the
// least a recording can cost) and beside the engine's empty frame. Every frame includes the
// engine's Step, which opens the device's journal of that frame. allocs/frame counts heap
// allocations (AllocationCounter.h) over the measured frames, after a warm-up: the goal in replay
// is none.
#include <benchmark/benchmark.h>

#include <vector>

#include "AllocationCounter.h"
#include "engine/CommandBuffer.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Graphics.h"
#include "engine/RecordingDevice.h"
#include "render/CommandBufferEx.h"
#include "render/PropertySheet.h"
#include "render/ShaderManager.h"

namespace {

using engine::CommandBuffer;
using engine::Ref;
using RTI = engine::RenderTargetIdentifier;
using Load = engine::RenderBufferLoadAction;
using QelGame::CommandBufferEx;

constexpr float kFrame = 1.0f / 60.0f;
// These frames run before the allocation count is first read, so storage that is made once or
// grown early stays out of allocs/frame.
constexpr int kWarmUpFrames = 30;

int Id(const char* name) { return engine::Shader::PropertyToID(name); }

// Shaders in the registry, a sheet and the frame buffer, as a post-process chain has them.
struct Chain {
  std::vector<Ref<engine::Shader>> shaders;
  QelGame::PropertySheetFactory sheets;
  std::shared_ptr<QelGame::PropertySheet> bloom;
  Ref<engine::RenderTexture> frame;
  Ref<engine::RenderTexture> screenCopy;
  // Member initializers run before the constructor's body, so these ids are taken before
  // Engine::ResetForTests is called. The chain relies on them staying valid across that reset.
  int t[4] = {Id("_BenchTmp0"), Id("_BenchTmp1"), Id("_BenchTmp2"), Id("_BenchTmp3")};

  Chain() {
    engine::Debug::SetEchoToStderr(false);
    engine::Engine::ResetForTests();
    QelGame::ShaderManager::ResetForTests();
    for (const char* n : {"Hidden/Qel/BlitCopy", "Hidden/Qel/PostProcess/Bloom"})
      shaders.push_back(engine::New<engine::Shader>(n, std::vector<std::string>{"_MainTex"}));
    // Index 1 is the bloom shader because of the order of the names above. The pass numbers 0, 1
    // and 2 in Record select Down0, Down and Up, so keep both orders in step.
    shaders[1]->set_passes({"Down0", "Down", "Up"});
    QelGame::ShaderManager::AddAll(shaders);
    bloom = sheets.Get("Hidden/Qel/PostProcess/Bloom");
    bloom->properties->SetVector(Id("_Threshold"), {1, 0.5f, 0, 0});
    frame = engine::RenderTexture::Create(256, 128, 24, engine::RenderTextureFormat::ARGBHalf);
    frame->set_name("Frame");
    frame->Fill(engine::Color::black());
    screenCopy = engine::RenderTexture::Create(256, 128, 0, engine::RenderTextureFormat::ARGBHalf);
  }
  ~Chain() {
    // The sheets go before the shader registry and the engine are reset. The members themselves,
    // including the bloom sheet and the textures, are destroyed only after this body has finished.
    sheets.Release();
    QelGame::ShaderManager::ResetForTests();
    engine::Engine::ResetForTests();
  }

  // 40 commands.
  void Record(CommandBuffer& cb) {
    // The caller must clear a reused buffer first, since commands are appended. A change in the
    // number of commands must also be made in Report and in the check in
    // BM_Reference_AppendTypedCommands, which both use the literal 40. The names passed to Id here
    // are looked up again on each recording, so that lookup is part of the measured recording
    // cost.
    auto& sheet = *bloom;
    cb.BeginSample("Chain");
    // Each level halves the one before: 128x64, 64x32, 32x16 and 16x8, starting at half the
    // 256x128 frame.
    for (int i = 0; i < 4; ++i)
      cb.GetTemporaryRT(t[i], 128 >> i, 64 >> i, 0, engine::FilterMode::Bilinear, engine::RenderTextureFormat::ARGBHalf);
    CommandBufferEx::BlitFullscreenTriangle(cb, frame, RTI(t[0]), sheet, 0, Load::Clear);   // 4
    CommandBufferEx::BlitFullscreenTriangle(cb, RTI(t[0]), RTI(t[1]), sheet, 1, false);    // 3 each
    CommandBufferEx::BlitFullscreenTriangle(cb, RTI(t[1]), RTI(t[2]), sheet, 1, false);
    CommandBufferEx::BlitFullscreenTriangle(cb, RTI(t[2]), RTI(t[3]), sheet, 1, false);
    // The way up writes into targets that the way down already filled. Load::Load keeps their
    // contents, so the pass can combine with them instead of starting from an undefined or cleared
    // image.
    CommandBufferEx::BlitFullscreenTriangle(cb, RTI(t[3]), RTI(t[2]), sheet, 2, Load::Load);
    CommandBufferEx::BlitFullscreenTriangle(cb, RTI(t[2]), RTI(t[1]), sheet, 2, Load::Load);
    cb.SetGlobalVector(Id("_BloomIterations"), {0.25f, 0.25f, 0.25f, 0.25f});
    cb.SetGlobalFloat(Id("_BenchStrength"), 0.8f);
    cb.SetGlobalMatrix(Id("_LastViewMatrix"), engine::Matrix4x4::identity());
    CommandBufferEx::CopyTexture(cb, frame, screenCopy);
    // Bound after the upward passes, when t[1] holds their final result, and before the
    // temporaries are released.
    cb.SetGlobalTexture(Id("_BloomTex"), RTI(t[1]));
    CommandBufferEx::BlitFullscreenTriangle(cb, RTI(t[1]), RTI(t[0]), sheet, 2, Load::Load);
    CommandBufferEx::BlitFullscreenTriangle(cb, frame, screenCopy, sheet, 0, false);
    for (int i = 3; i >= 0; --i) cb.ReleaseTemporaryRT(t[i]);
    cb.EndSample("Chain");
  }
};

bool Failed(benchmark::State& state) {
  // Called after the measured loop, so one replay error in any frame, warm-up included, marks the
  // whole run as failed instead of letting its time be reported as valid.
  const auto* rec = engine::RecordingDevice::Current();
  if (rec && rec->errorCount() == 0) return false;
  state.SkipWithError(rec && !rec->errors().empty() ? rec->errors().front().c_str() : "no recording device");
  return true;
}

void Report(benchmark::State& state, std::uint64_t allocations) {
  // The caller passes the difference as an argument, so it is computed before this counter entry
  // is created and does not include it. kAvgIterations divides the total by the iterations: 80
  // allocations over 40 frames show as 2.
  state.counters["allocs/frame"] =
      benchmark::Counter(static_cast<double>(allocations), benchmark::Counter::kAvgIterations);
  // Makes the items rate commands per second, at 40 commands an iteration.
  state.SetItemsProcessed(state.iterations() * 40);
}

void BM_Reference_EmptyFrame(benchmark::State& state) {
  Chain chain;
  for (int i = 0; i < kWarmUpFrames; ++i) engine::Engine::Step(kFrame);
  const std::uint64_t before = qelbench::Allocations();
  // Step alone is also part of each replay frame, so this time can be subtracted from theirs to
  // leave the cost of the command buffer.
  for (auto _ : state) engine::Engine::Step(kFrame);
  state.counters["allocs/frame"] = benchmark::Counter(static_cast<double>(qelbench::Allocations() - before),
                                                      benchmark::Counter::kAvgIterations);
}

void BM_Reference_AppendTypedCommands(benchmark::State& state) {
  Chain chain;
  CommandBuffer recorded("Bench");
  chain.Record(recorded);
  if (recorded.commandCount() != 40) {
    state.SkipWithError("the chain is not 40 commands");
    return;
  }
  std::vector<engine::Command> commands;
  // 64 is more than the 40 commands and clear keeps the capacity, so the vector never grows in the
  // loop. Allocations counted here come from copying the commands themselves.
  commands.reserve(64);
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) {
    commands.clear();
    for (const auto& c : recorded.commands()) commands.push_back(c);
    benchmark::DoNotOptimize(commands.data());
    // Together with DoNotOptimize this makes the compiler treat the stored commands as read, so it
    // can't drop the copies.
    benchmark::ClobberMemory();
  }
  Report(state, qelbench::Allocations() - before);
}

void BM_ReplayPerFrame(benchmark::State& state) {
  Chain chain;
  CommandBuffer cb("Bench");
  // Recorded once, outside the loop. The same buffer is then executed in each frame, so the loop
  // measures replay without recording.
  chain.Record(cb);
  for (int i = 0; i < kWarmUpFrames; ++i) {
    engine::Engine::Step(kFrame);
    engine::Graphics::ExecuteCommandBuffer(cb);
  }
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) {
    engine::Engine::Step(kFrame);
    engine::Graphics::ExecuteCommandBuffer(cb);
  }
  Report(state, qelbench::Allocations() - before);
  Failed(state);
}

void BM_RecordAndReplayPerFrame(benchmark::State& state) {
  Chain chain;
  CommandBuffer cb("Bench");
  for (int i = 0; i < kWarmUpFrames; ++i) {
    engine::Engine::Step(kFrame);
    // Without Clear the buffer would hold 40, then 80, then 120 commands, and each frame would
    // replay all the earlier ones again. Reusing one buffer through the warm-up lets it keep
    // whatever storage survives Clear.
    cb.Clear();
    chain.Record(cb);
    engine::Graphics::ExecuteCommandBuffer(cb);
  }
  const std::uint64_t before = qelbench::Allocations();
  for (auto _ : state) {
    engine::Engine::Step(kFrame);
    cb.Clear();
    chain.Record(cb);
    engine::Graphics::ExecuteCommandBuffer(cb);
  }
  Report(state, qelbench::Allocations() - before);
  Failed(state);
}

BENCHMARK(BM_Reference_EmptyFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Reference_AppendTypedCommands)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReplayPerFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RecordAndReplayPerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

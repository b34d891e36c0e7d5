// The post-process settings on a rig of a scene, a UI and a depth camera: the switches pushed into
// the pipeline with the device's format fallbacks, the sample counts and render scales it can
// use, the pipeline made only by the operations that may make it, the radial blur's and the grab
// pass's gates, and Clear (also through the core's clear) with the pool balanced.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "core/CoreHooks.h"
#include "engine/Device.h"
#include "pipeline_fixture.h"
#include "render/PostProcessManager.h"

namespace rendertest {
namespace {

using Manager = PostProcessManager;

// Starts from a rig whose scene camera has no pipeline, so one found in a test was made through
// the manager.
class PostProcessManagerTest : public PipelineTest {
 protected:
  void SetUp() override {
    PipelineTest::SetUp();
    // Comes after the base SetUp, which resets the camera manager and would drop the rig.
    MakeRig(true, false);
  }
  void TearDown() override {
    // An ASSERT that fails inside a loop leaves the test before the loop restores the device, so
    // the formats and sample counts are restored here as well.
    engine::ResetDeviceForTests();
    PipelineTest::TearDown();
  }
  // The scene camera's pipeline, without making one.
  Ref<RenderPostProcess> Pipeline() const { return scene->gameObject()->GetComponent<RenderPostProcess>(); }
  // Clear, and the frame that destroys the pipeline.
  static void ClearAll() {
    // Clear also ends the manager, so a pointer taken earlier must not be used for the next case;
    // the tests fetch instance() again.
    Manager::instance()->Clear();
    Frame();
  }
};

// Each row sets the switches, applies them and compares what arrived in the pipeline, including
// effects the device or another switch rules out.
TEST_F(PostProcessManagerTest, TheSwitchesReachThePipelineWithTheDeviceFormatFallbacks) {
  struct Case {
    const char* name;
    std::function<void(Manager&)> set;
    // Formats taken from the device before ApplyChange, which is where the fallback is chosen.
    std::vector<Format> unsupported;
    Format color;
    int depthBits;
    bool bloom, lowQuality, motionBlur, motionBlur2;
    // What the manager's own bloom switch reads after ApplyChange, which may have turned it off.
    bool bloomSwitchAfter;
    // Targets taken from the pool: one for the frame buffer, one each for the bloom's result, the
    // depth texture and the spare target that the blurs share.
    int held;
  };
  // The rows below capture this lambda by reference, so it has to be declared before them and live
  // as long as they do.
  const auto fbo = [](Manager& m) { m.set_isFBOEnabled(true); };
  // Without bloom the colour format is RGB565, then Default. Bloom takes ARGBHalf, and low quality
  // takes RGB111110Float with ARGBHalf behind it. Without half floats bloom is off even in low
  // quality, though RGB111110Float is still there. For the depth, depth16 wins over the stencil's
  // 24 bits, and 32 is used when neither is set.
  const std::vector<Case> cases = {
      {"plain", fbo, {}, Format::RGB565, 32, false, false, false, false, false, 1},
      {"no 5-6-5 either", fbo, {Format::RGB565}, Format::Default, 32, false, false, false, false, false, 1},
      {"bloom", [&](Manager& m) { fbo(m), m.set_isBloomEnabled(true); }, {}, Format::ARGBHalf, 32, true, false,
       false, false, true, 2},
      {"low bloom", [&](Manager& m) { fbo(m), m.set_isBloomEnabled(true), m.set_isBloomLowQuality(true); }, {},
       Format::RGB111110Float, 32, true, true, false, false, true, 2},
      {"low bloom without 11-11-10",
       [&](Manager& m) { fbo(m), m.set_isBloomEnabled(true), m.set_isBloomLowQuality(true); },
       {Format::RGB111110Float}, Format::ARGBHalf, 32, true, true, false, false, true, 2},
      {"bloom without half floats", [&](Manager& m) { fbo(m), m.set_isBloomEnabled(true); }, {Format::ARGBHalf},
       Format::RGB565, 32, false, false, false, false, false, 1},
      {"low bloom without half floats",
       [&](Manager& m) { fbo(m), m.set_isBloomEnabled(true), m.set_isBloomLowQuality(true); }, {Format::ARGBHalf},
       Format::RGB565, 32, false, true, false, false, false, 1},
      {"second motion blur over low bloom",
       [&](Manager& m) {
         // The second motion blur needs ARGBHalf, so it overrides the smaller format of low bloom.
         // Three targets are held: the frame buffer, the bloom's result and the spare one.
         fbo(m), m.set_isBloomEnabled(true), m.set_isBloomLowQuality(true), m.set_isMotionBlur2Enabled(true);
       },
       {}, Format::ARGBHalf, 32, true, true, false, true, true, 3},
      {"second motion blur without half floats", [&](Manager& m) { fbo(m), m.set_isMotionBlur2Enabled(true); },
       {Format::ARGBHalf}, Format::RGB565, 32, false, false, false, false, false, 1},
      {"motion blur without the depth texture", [&](Manager& m) { fbo(m), m.set_isMotionBlurEnabled(true); }, {},
       Format::RGB565, 32, false, false, false, false, false, 1},
      {"motion blur with the depth texture",
       [&](Manager& m) { fbo(m), m.set_isMotionBlurEnabled(true), m.set_isDepthTextureEnabled(true); }, {},
       Format::RGB565, 32, false, false, true, false, false, 3},
      {"16-bit depth", [&](Manager& m) { fbo(m), m.set_depth16(true), m.set_stencil(true); }, {}, Format::RGB565,
       16, false, false, false, false, false, 1},
      {"stencil", [&](Manager& m) { fbo(m), m.set_stencil(true); }, {}, Format::RGB565, 24, false, false, false,
       false, false, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (Format f : c.unsupported) engine::SystemInfo::SetRenderTextureFormatSupported(f, false);
    auto m = Manager::instance();
    // An eighth of 1920 is the width of 240 checked below.
    m->customRTRatio = 0.125f;
    c.set(*m);
    m->ApplyChange();
    Frame();
    auto p = Pipeline();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->colorRT());
    EXPECT_EQ(p->colorRT()->format(), c.color);
    EXPECT_EQ(p->colorRT()->depth(), c.depthBits);
    // The name carries the sample count and the depth bits, and the journal lines in the other
    // tests identify the target by it. The untouched sample count of 0 counts as x1.
    EXPECT_EQ(p->colorRT()->name(), "Custom FBO Color MSAAx1 depth" + std::to_string(c.depthBits));
    EXPECT_EQ(p->colorRT()->width(), 240);
    EXPECT_FLOAT_EQ(p->customRTRatio, 0.125f);
    EXPECT_EQ(p->bloom().enable(), c.bloom);
    // Low quality is passed on even where bloom itself was refused, as in the row without half
    // floats.
    EXPECT_EQ(p->bloom().isLowQuality(), c.lowQuality);
    EXPECT_EQ(p->motionBlur().enable, c.motionBlur);
    EXPECT_EQ(p->motionBlur2().enable, c.motionBlur2);
    // A refused bloom is written back into the settings, so the switch tells what really runs.
    EXPECT_EQ(m->isBloomEnabled(), c.bloomSwitchAfter);
    EXPECT_EQ(Held(), c.held);
    EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
    ClearAll();
    EXPECT_EQ(Held(), 0);
    // Restored only after the pipeline is gone, so the next row starts with the full set of
    // formats.
    engine::ResetDeviceForTests();
  }
  // The depth texture: 32 bits only when 32 is passed.
  auto m = Manager::instance();
  // The last row's clear ended its manager, so this one starts with its switches off and the depth
  // texture is the only target.
  m->set_isDepthTextureEnabled(true);
  m->ApplyChange();
  EXPECT_FALSE(Pipeline()->isFBOEnabled());
  EXPECT_EQ(Pipeline()->preDepthRT()->depth(), 32);
  m->set_stencil(true);
  m->ApplyChange();
  // The stencil makes the requested depth 24 bits, which is not 32, so the depth texture gets 16.
  EXPECT_EQ(Pipeline()->preDepthRT()->depth(), 16);
  // The second ApplyChange gave back the 32-bit texture before it took this one; two here would be
  // a leak.
  EXPECT_EQ(Held(), 1);
}

// The usable counts are 1, 2, 4 and 8. Another number becomes 1 without a word, while a usable one
// the device lacks drops to the next lower count it has, with a warning.
TEST_F(PostProcessManagerTest, SampleCountsOutsideTheSetOrAboveTheDeviceFallBack) {
  struct Case {
    int requested;
    std::vector<int> device;  // empty: the default counts 2, 4 and 8
    int used;
    bool logged;
  };
  // With 2 and 4 on the device, 8 becomes 4. With only 4, a request for 2 becomes 1, because the
  // search goes down and not up; the same holds for 8 on a device with only 16.
  const std::vector<Case> cases = {
      {3, {}, 1, false}, {16, {}, 1, false}, {0, {}, 1, false}, {-2, {}, 1, false}, {1, {}, 1, false},
      {2, {}, 2, false}, {4, {}, 4, false},  {8, {}, 8, false}, {8, {2, 4}, 4, true}, {4, {2}, 2, true},
      {2, {4}, 1, true}, {8, {16}, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.requested);
    if (!c.device.empty()) engine::SystemInfo::SetRenderTextureSampleCounts(c.device);
    // One capture for each row, so the warning count below belongs to this request alone.
    engine::Debug::Capture capture;
    auto m = Manager::instance();
    m->set_isFBOEnabled(true);
    m->customRTRatio = 0.125f;
    m->set_msaa(c.requested);
    m->ApplyChange();
    // The count in use is written back into the settings as well as handed to the pipeline.
    EXPECT_EQ(m->msaa(), c.used);
    EXPECT_EQ(Pipeline()->msaa(), c.used);
    EXPECT_EQ(Pipeline()->colorRT()->name(), "Custom FBO Color MSAAx" + std::to_string(c.used) + " depth32");
    EXPECT_EQ(Pipeline()->colorRT()->descriptor().msaaSamples, c.used);
    EXPECT_EQ(capture.Count(engine::LogType::Warning), c.logged ? 1u : 0u);
    if (c.logged) {
      EXPECT_TRUE(capture.Contains(engine::LogType::Warning,
                                   "PostProcessManager: the device has no " + std::to_string(c.requested) +
                                       " samples; " + std::to_string(c.used) + " is used"));
    }
    ClearAll();
    engine::ResetDeviceForTests();
  }
  EXPECT_EQ(Held(), 0);
}

// One manager and one pipeline serve all the rows. The refused scales rely on the first row having
// put 0.5 in use, so the order of the rows matters.
TEST_F(PostProcessManagerTest, RenderScalesAtOrBelowZeroAreRefusedAndTooLargeOnesLowered) {
  struct Case {
    float ratio;
    float used;
    // The frame buffer's size, then the depth texture's, which is half of it on each side, rounded
    // down: 5461 gives 2730.
    int width, height, depthWidth, depthHeight;
    const char* log;  // empty: none
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The limit follows from the pixel count: 1920 x 1080 is 1440 squared, so a scale of 4096 / 1440
  // reaches 4096 squared. That gives 1920 x 2.844445 = 5461 and 1080 x 2.844445 = 3072. A scale of
  // 2 stays below the limit and passes unchanged.
  const std::vector<Case> cases = {
      {0.5f, 0.5f, 960, 540, 480, 270, ""},
      {0, 0.5f, 960, 540, 480, 270, "PostProcessManager: a render scale of 0 is refused; 0.5 stays"},
      {-2, 0.5f, 960, 540, 480, 270, "PostProcessManager: a render scale of -2 is refused; 0.5 stays"},
      {nan, 0.5f, 960, 540, 480, 270, "PostProcessManager: a render scale of NaN is refused; 0.5 stays"},
      {2, 2, 3840, 2160, 1920, 1080, ""},
      // 4096 x 4096 pixels of four floats is the largest store: 4096 / 1440 of a 1920 x 1080 screen.
      {100, 4096.0f / 1440, 5461, 3072, 2730, 1536,
       "PostProcessManager: a render scale of 100 would pass the largest target on a 1920x1080 screen; 2.844445 is "
       "used"},
      {std::numeric_limits<float>::infinity(), 4096.0f / 1440, 5461, 3072, 2730, 1536, "would pass the largest"},
  };
  auto m = Manager::instance();
  m->set_isFBOEnabled(true);
  m->set_isDepthTextureEnabled(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    engine::Debug::Capture capture;
    m->customRTRatio = c.ratio;
    m->ApplyChange();
    // The manager's field must hold the corrected value too. NaN equals nothing, so a NaN left in
    // place would fail here.
    EXPECT_FLOAT_EQ(m->customRTRatio, c.used);
    EXPECT_FLOAT_EQ(Pipeline()->customRTRatio, c.used);
    ASSERT_TRUE(Pipeline()->colorRT());
    EXPECT_EQ(Pipeline()->colorRT()->width(), c.width);
    EXPECT_EQ(Pipeline()->colorRT()->height(), c.height);
    EXPECT_EQ(Pipeline()->preDepthRT()->width(), c.depthWidth);
    EXPECT_EQ(Pipeline()->preDepthRT()->height(), c.depthHeight);
    // Reads the first character of the expected text: an empty string means that no warning may
    // come.
    EXPECT_EQ(capture.Count(engine::LogType::Warning), *c.log ? 1u : 0u);
    if (*c.log) {
      EXPECT_TRUE(capture.Contains(engine::LogType::Warning, c.log));
    }
    EXPECT_EQ(capture.Count(engine::LogType::Error), 0u);
  }
  // Renders once at the lowered maximum scale, to show that the recorder accepts targets of that
  // size.
  Frame();
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  ClearAll();
  EXPECT_EQ(Held(), 0);
}

// The calls fall in two groups: those that create the pipeline when it is absent, and those that
// quietly do nothing then.
TEST_F(PostProcessManagerTest, OnlyThePipelineMakingOperationsMakeThePipeline) {
  auto m = Manager::instance();
  // existing() only looks, so it can tell whether a manager is there without creating one as
  // instance() would.
  EXPECT_EQ(Manager::existing(), m);
  // Those that only use an existing pipeline.
  m->set_isFBOEnabled(true);
  m->set_isGrabPassEnabled(true);
  m->SetDirty();
  m->ApplyRadialBlur(1, 2, 0.5f);
  m->ApplyGrabPassThisFrame();
  Frame();
  EXPECT_FALSE(Pipeline());
  // The first need makes it, later ones find it.
  const auto p = m->renderPostProcess();
  ASSERT_TRUE(p);
  EXPECT_EQ(Pipeline(), p);
  EXPECT_EQ(m->renderPostProcess(), p);
  // Destroyed: made again on the next need.
  engine::Destroy(p);
  // The destruction takes effect with the frame, so the pipeline is looked for only after it.
  Frame();
  EXPECT_FALSE(Pipeline());
  auto step = std::make_shared<PostProcessExtendableStep>();
  step->enable = true;
  int updates = 0;
  step->onUpdate = [&] { ++updates; };
  m->RegisterStep(step);
  // Registering a step belongs to the creating group, since the step needs a pipeline to be kept
  // in.
  ASSERT_TRUE(Pipeline());
  EXPECT_NE(Pipeline(), p);
  m->customRTRatio = 0.125f;
  m->ApplyChange();
  Frames(2);
  // One update for each of the two frames: the ApplyChange in between neither dropped the step nor
  // added it twice.
  EXPECT_EQ(updates, 2);
  // The radial blur's parameters, the grab pass and SetDirty reach an existing pipeline.
  EXPECT_FALSE(Pipeline()->grabPassThisFrame());
  m->ApplyGrabPassThisFrame();
  EXPECT_TRUE(Pipeline()->grabPassThisFrame());
  ClearAll();
  EXPECT_FALSE(Manager::existing());

  // Without a living scene camera: nothing is made; the switches of the water wave and the
  // distortion are still stored, the sample count still normalised.
  engine::Destroy(scene->gameObject());
  // The frame completes the destruction, so the new manager below meets a rig whose scene camera
  // is gone.
  Frame();
  m = Manager::instance();
  EXPECT_FALSE(m->renderPostProcess());
  m->set_msaa(3);
  m->ApplyChange();
  EXPECT_EQ(m->msaa(), 1);
  m->ApplyWaterWave(true, 2, [] {});
  m->ApplyDistort(true, 1, 2, 3);
  EXPECT_TRUE(m->isWaterWaveEnabled());
  EXPECT_TRUE(m->isDistortEnabled());
  m->RegisterStep(step);
  // Goes one step further than the dead camera: now there is no camera manager to ask either, and
  // both calls must still return quietly.
  CameraManager::ResetForTests();
  EXPECT_FALSE(m->renderPostProcess());
  m->ApplyChange();
  EXPECT_EQ(Held(), 0);
}

// The blur's gate is the frame buffer and an alpha above 0.001; the grab pass's gate is its switch
// and the moment of the request.
TEST_F(PostProcessManagerTest, TheRadialBlurAndTheGrabPassPassTheirGates) {
  auto radialShader = MakeShader("Hidden/Qel/PostProcess/RadialBlur");
  ShaderManager::AddOne(radialShader);
  // The material the blur draws with, so the parameters that got through can be read from it.
  const auto material = ShaderManager::GetMaterialInstance("Hidden/Qel/PostProcess/RadialBlur");
  auto m = Manager::instance();
  m->customRTRatio = 0.125f;
  m->set_isRadialBlurEnabled(true);
  m->ApplyChange();  // the frame buffer is off: the blur's parameters do not pass
  m->ApplyRadialBlur(0.25f, 2, 0.5f);
  EXPECT_EQ(material->GetFloat("_Alpha"), 0);
  m->set_isFBOEnabled(true);
  m->ApplyChange();
  EXPECT_EQ(Held(), 2);  // the frame buffer and the blur's spare target
  // Each call renders a whole frame, and that frame may record the chain again, so a step below
  // calls it once and reads the build count afterwards.
  const auto drawn = [&] {
    const auto lines = FrameLines();
    return std::find(lines.begin(), lines.end(), "begin sample 'Radial Blur'") != lines.end();
  };
  EXPECT_FALSE(drawn());  // alpha 0
  const int builds = Pipeline()->buildCount();
  struct Step {
    float alpha;
    bool drawn;
    int builds;  // re-recordings since the first
  };
  // The limit is exclusive: 0.001 is not drawn, 0.0011 is. Only crossing it records the chain
  // again, so going from 0.5 to 0.7 keeps the count at 1, while 0.0005 raises it to 2.
  const std::vector<Step> steps = {{0.5f, true, 1}, {0.7f, true, 1}, {0.0005f, false, 2}, {0.5f, true, 3},
                                   {0.001f, false, 4}, {0.0011f, true, 5}, {0, false, 6}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.alpha);
    m->ApplyRadialBlur(0.25f, 2, s.alpha);
    // The parameters reach the material even when the blur is too weak to be drawn.
    EXPECT_FLOAT_EQ(material->GetFloat("_Range"), 0.25f);
    EXPECT_FLOAT_EQ(material->GetFloat("_Shape"), 2);
    EXPECT_FLOAT_EQ(material->GetFloat("_Alpha"), s.alpha);
    EXPECT_EQ(drawn(), s.drawn);
    EXPECT_EQ(Pipeline()->buildCount() - builds, s.builds);
  }
  // Drawn: the blur reads the frame buffer, writes the spare target, and the uber pass reads that.
  m->ApplyRadialBlur(0.25f, 2, 1);
  const auto lines = FrameLines();
  EXPECT_THAT(lines, testing::IsSupersetOf(std::vector<std::string>{
                         "begin sample 'Radial Blur'", "global texture _MainTex = 'Custom FBO Color MSAAx1 depth32'",
                         "target 'Custom FBO Color Temp depth0 ' DontCare/Store",
                         "draw 'Fullscreen Triangle' with 'Hidden/Qel/PostProcess/RadialBlur' pass 0 into "
                         "'Custom FBO Color Temp depth0 '",
                         "end sample 'Radial Blur'", "global texture _UIUberTex = 'Custom FBO Color Temp depth0 '"}));
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());

  // The grab pass: only with its switch, only for a frame whose request came before the scene
  // camera rendered.
  auto screen = ShaderManager::Get("Qel/EffectDistortionScreen");
  // The switch is still off, so the request is dropped and the shader stays at the level of 300.
  m->ApplyGrabPassThisFrame();
  Frame();
  EXPECT_EQ(screen->maximumLOD(), 300);
  m->set_isGrabPassEnabled(true);
  // Works without an ApplyChange, because the switch is read when the request is made.
  m->ApplyGrabPassThisFrame();
  Frame();
  EXPECT_EQ(screen->maximumLOD(), 500);
  // No new request came, so the level falls back: one request serves one frame.
  Frame();
  EXPECT_EQ(screen->maximumLOD(), 300);
  ClearAll();
  EXPECT_EQ(Held(), 0);
}

// The switches follow different remainders of the round number, so they meet in changing
// combinations, and most rounds go straight from one set to the next without a clear.
TEST_F(PostProcessManagerTest, ClearAndTheCoresClearLeaveTheDefaultsAndThePoolBalanced) {
  auto rr = MakeShader("Hidden/Qel/PostProcess/RadialBlur");
  ShaderManager::AddOne(rr);
  for (int round = 0; round < 16; ++round) {
    SCOPED_TRACE(round);
    auto m = Manager::instance();
    m->customRTRatio = 0.125f + 0.0625f * (round % 3);
    m->set_isFBOEnabled(round % 5 != 4);
    m->set_isDepthTextureEnabled(round % 2 == 0);
    m->set_isBloomEnabled(round % 3 != 0);
    m->set_isBloomLowQuality(round % 4 == 1);
    m->set_isRadialBlurEnabled(round % 4 == 2);
    m->set_isMotionBlurEnabled(round % 3 == 1);
    m->set_isMotionBlur2Enabled(round % 7 == 3);
    // Asks for 1, 2, 4, 8 and 16 in turn; the 16 falls in the rounds with the frame buffer off.
    m->set_msaa(1 << (round % 5));
    m->ApplyChange();
    m->ApplyRadialBlur(0.1f, 1, round % 2 ? 0.5f : 0);
    Frames(2);
    // Kept so that the buffer can be examined after the second ApplyChange has replaced it.
    const auto chain = Pipeline()->commandAfterEverything();
    const int builds = Pipeline()->buildCount();
    m->ApplyChange();  // again on the same settings: everything released and taken again
    Frame();
    const bool fbo = m->isFBOEnabled();
    // With the frame buffer off there is no chain to record, so the count stays.
    EXPECT_EQ(Pipeline()->buildCount(), builds + (fbo ? 1 : 0));  // recorded again before the frame
    if (fbo) {
      EXPECT_TRUE(chain->released());
      EXPECT_NE(Pipeline()->commandAfterEverything(), chain);
    }
    const bool bloomResult = fbo && m->isBloomEnabled();
    // The motion blurs are read from the pipeline and not from the switches: in round 1 the switch
    // is on, but without the depth texture the blur stays off and takes no spare target.
    const bool spare = fbo && (m->isRadialBlurEnabled() || Pipeline()->motionBlur().enable ||
                               Pipeline()->motionBlur2().enable);
    // Round 10 has all four: the frame buffer, the depth texture, the bloom's result and one spare
    // target, although several blurs want it.
    EXPECT_EQ(Held(), (fbo ? 1 : 0) + (m->isDepthTextureEnabled() ? 1 : 0) + (bloomResult ? 1 : 0) + (spare ? 1 : 0));
    EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
    if (round % 4 == 3) {  // a relaunch's clear now and then
      // The core reaches the renderer only through its hooks, so they are installed before the
      // clear is called.
      InstallRenderHooks();
      CoreHooks::clearShadowAndPostProcess();
      Frame();
      EXPECT_EQ(Held(), 0);
      EXPECT_FALSE(Pipeline());
    }
  }
  // A fresh manager after the clear, every switch back.
  CoreHooks::clearShadowAndPostProcess();
  Frame();
  EXPECT_EQ(Held(), 0);
  EXPECT_FALSE(Manager::existing());
  auto m = Manager::instance();
  EXPECT_FLOAT_EQ(m->customRTRatio, 1);
  // The raw default is 0; it turns into 1 only when ApplyChange normalises it.
  EXPECT_EQ(m->msaa(), 0);
  const std::vector<bool> switches = {
      m->isColorTextureEnabled(), m->isDepthTextureEnabled(), m->isFBOEnabled(),        m->is1080PLimit(),
      m->depth16(),               m->stencil(),               m->isBloomEnabled(),      m->isBloomLowQuality(),
      m->isWaterWaveEnabled(),    m->isDistortEnabled(),      m->isRadialBlurEnabled(), m->isGrabPassEnabled(),
      m->isDOFEnabled(),          m->isMotionBlurEnabled(),   m->isMotionBlur2Enabled()};
  EXPECT_EQ(switches, std::vector<bool>(15, false));
  EXPECT_FALSE(Pipeline());
  // The scene camera must not keep pointing at a frame buffer that went back to the pool.
  EXPECT_EQ(scene->targetTexture(), Ref<RenderTexture>());
}

}  // namespace
}  // namespace rendertest

// The chain's steps other than bloom, frame by frame on the pipeline of a rig: the two motion
// blurs following the camera, the radial blur switched on at run time, the distortion's values,
// the water wave's timing, end and log line, and the scripts' steps (keywords, a failing update).
#include <algorithm>
#include <stdexcept>

#include "engine/Device.h"
#include "engine/Transform.h"
#include "pipeline_fixture.h"
#include "render/PostProcessManager.h"

namespace rendertest {
namespace {

using Manager = PostProcessManager;
using engine::Matrix4x4;

// Each test starts from the rig of MakeRig(true, false) and checks what a frame did through the
// recorded lines, the global shader values and the pipeline's build count. No pixels are compared,
// so a renamed target, sample or shader changes the expected strings.
class PostProcessStepsTest : public PipelineTest {
 protected:
  void SetUp() override {
    // The base is set up first and torn down last, so the shaders and the rig are added to a state
    // that is ready and the device is reset while the base's state still stands.
    PipelineTest::SetUp();
    Register({"Hidden/Qel/PostProcess/MotionBlur", "Hidden/Qel/PostProcess/MotionBlur2",
              "Hidden/Qel/PostProcess/RadialBlur"});
    MakeRig(true, false);
  }
  void TearDown() override {
    // The graphics device type is global and the blur test switches it; the reset here keeps it
    // out of the next test even when a test body ends early.
    engine::ResetDeviceForTests();
    PipelineTest::TearDown();
  }
  // Looked up at every call, since this fixture keeps no reference to the component of a rig made
  // without one.
  Ref<RenderPostProcess> Pipeline() const { return scene->gameObject()->GetComponent<RenderPostProcess>(); }
  // The scene camera's view-projection for the screen, as the device takes it.
  Matrix4x4 ViewProjection() const {
    // The second argument, false, asks for the projection of a screen target. The blur test also
    // computes the one for a texture, to show that the two differ on its device.
    return engine::GL::GetGPUProjectionMatrix(scene->projectionMatrix(), false) * scene->worldToCameraMatrix();
  }
  static Matrix4x4 Global(int id) { return engine::Shader::GetGlobalMatrix(id); }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  // The lines between "begin sample 'name'" and its end, both included.
  static std::vector<std::string> Sample(const std::vector<std::string>& lines, const std::string& name) {
    // If the begin line is missing, the second search runs over an empty range and yields the end
    // too, so both iterators can be tested afterwards. Only the first sample of that name is
    // returned, and an empty result means that its begin or its end was not found.
    auto begin = std::find(lines.begin(), lines.end(), "begin sample '" + name + "'");
    auto end = std::find(begin, lines.end(), "end sample '" + name + "'");
    if (begin == lines.end() || end == lines.end()) return {};
    return {begin, end + 1};
  }
};

TEST_F(PostProcessStepsTest, AMotionBlurIsDrawnAfterTheSkyboxOnlyInFramesWhoseViewMoved) {
  struct Blur {
    const char* shader;
    bool second;
  };
  // Both blurs go through the same frames and must give the same matrices and the same commands
  // but for the shader. Each round expects the build count to start at 1 again, so it relies on
  // the clean-up at the end of the round before.
  for (const Blur b :
       {Blur{"Hidden/Qel/PostProcess/MotionBlur", false}, Blur{"Hidden/Qel/PostProcess/MotionBlur2", true}}) {
    SCOPED_TRACE(b.shader);
    // A device whose projection differs for the screen and for a texture.
    engine::SystemInfo::SetGraphicsDeviceType(engine::GraphicsDeviceType::Vulkan);
    // The first round leaves the camera at x = 3; the second has to start from the same place, or
    // its c1 would be another matrix.
    scene->transform()->set_position({0, 0, 0});
    auto m = Manager::instance();
    m->customRTRatio = 0.125f;
    m->set_isFBOEnabled(true);
    m->set_isDepthTextureEnabled(true);
    if (b.second)
      m->set_isMotionBlur2Enabled(true);
    else
      m->set_isMotionBlurEnabled(true);
    m->ApplyChange();
    const auto p = Pipeline();
    const auto& ids = ShaderIDs::Get();
    // The first frame: both previous view-projections are this one; nothing is drawn.
    auto lines = FrameLines();
    const Matrix4x4 c1 = ViewProjection();
    // A guard for the test itself: were the two projections equal, the checks below could not tell
    // which of them the blur had used.
    EXPECT_NE(c1, engine::GL::GetGPUProjectionMatrix(scene->projectionMatrix(), true) * scene->worldToCameraMatrix());
    EXPECT_EQ(Global(ids.PreFrameProjView1), c1);
    EXPECT_EQ(Global(ids.PreFrameProjView2), c1);
    EXPECT_EQ(Global(ids.CurInvFrameProjView), c1.inverse());
    EXPECT_TRUE(Sample(lines, "Motion Blur").empty());
    EXPECT_EQ(p->buildCount(), 1);
    // Still: no re-recording.
    Frame();
    EXPECT_EQ(p->buildCount(), 1);
    // Moving: re-recorded with the blur, inside the scene camera's rendering.
    scene->transform()->set_position({1, 0, 0});
    lines = FrameLines();
    // Reading the matrix after the frame is sound because the camera is moved only between frames,
    // so this is the view that frame was drawn with.
    const Matrix4x4 c2 = ViewProjection();
    EXPECT_EQ(p->buildCount(), 2);
    // The views so far were c1, c1, c2. The two frames before this one share c1, and only the
    // inverse of the current view is new.
    EXPECT_EQ(Global(ids.PreFrameProjView2), c1);
    EXPECT_EQ(Global(ids.PreFrameProjView1), c1);
    EXPECT_EQ(Global(ids.CurInvFrameProjView), c2.inverse());
    // The space before the closing quote belongs to the spare target's name; without it none of
    // the lines would match.
    const std::string fbo = "'Custom FBO Color MSAAx1 depth32'", temp = "'Custom FBO Color Temp depth0 '";
    // A shader cannot reliably read the target it is drawing into, so the frame is first copied to
    // the spare target and then drawn back through the blur. The copy covers the whole target,
    // which is why its old content may be dropped with DontCare.
    EXPECT_THAT(Sample(lines, "Motion Blur"),
                ElementsAre("begin sample 'Motion Blur'", "global texture _MainTex = " + fbo,
                            "target " + temp + " DontCare/Store",
                            "draw 'Fullscreen Triangle' with 'Hidden/Qel/BlitCopy' pass 0 into " + temp,
                            "global texture _MainTex = " + temp, "target " + fbo + " Load/Store",
                            "draw 'Fullscreen Triangle' with '" + std::string(b.shader) + "' pass 0 into " + fbo,
                            "end sample 'Motion Blur'"));
    // Iterators into one vector compare by position, so the next two checks place the blur after
    // the start of the camera's rendering and before its end.
    const auto blur = std::find(lines.begin(), lines.end(), "begin sample 'Motion Blur'");
    EXPECT_LT(std::find(lines.begin(), lines.end(), "render 'SceneCamera' into " + fbo), blur);
    EXPECT_GT(std::find(lines.begin(), lines.end(), "end render 'SceneCamera'"), blur);
    // Moving on: the two frames before, no re-recording.
    scene->transform()->set_position({2, 0, 0});
    lines = FrameLines();
    const Matrix4x4 c3 = ViewProjection();
    EXPECT_EQ(Global(ids.PreFrameProjView2), c1);
    EXPECT_EQ(Global(ids.PreFrameProjView1), c2);
    EXPECT_EQ(Global(ids.CurInvFrameProjView), c3.inverse());
    // The commands already contain the blur and read the matrices as globals, so a new view needs
    // new values but no new recording.
    EXPECT_EQ(p->buildCount(), 2);
    EXPECT_FALSE(Sample(lines, "Motion Blur").empty());
    // Stopped: re-recorded without it before that frame renders.
    lines = FrameLines();
    EXPECT_EQ(p->buildCount(), 3);
    // The still frame moves the history on by one, from c1 and c2 to c2 and c3. The current view
    // is c3 as well, so it equals the last one and there is no motion left to blur.
    EXPECT_EQ(Global(ids.PreFrameProjView2), c2);
    EXPECT_EQ(Global(ids.PreFrameProjView1), c3);
    EXPECT_TRUE(Sample(lines, "Motion Blur").empty());
    EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
    // Off: the matrices stay as they are.
    m->set_isMotionBlurEnabled(false);
    m->set_isMotionBlur2Enabled(false);
    m->ApplyChange();
    scene->transform()->set_position({3, 0, 0});
    Frame();
    EXPECT_EQ(Global(ids.PreFrameProjView1), c3);
    m->Clear();
    Frame();
    // After Clear and one more frame no render target may be left, or the next round would start
    // with targets of this one.
    EXPECT_EQ(Held(), 0);
    engine::ResetDeviceForTests();
  }
}

TEST_F(PostProcessStepsTest, WithoutItsShaderOrASpareTargetABlurRecordsNothing) {
  // This drops the shaders the fixture has registered. Only the copy and the depth shader come
  // back, so both blurs are switched on without a shader to draw with.
  ShaderManager::Clear();
  Register({"Hidden/Qel/BlitCopy", "Hidden/Qel/ScreenDepth"});
  auto m = Manager::instance();
  m->customRTRatio = 0.125f;
  m->set_isFBOEnabled(true);
  m->set_isDepthTextureEnabled(true);
  m->set_isMotionBlurEnabled(true);
  m->set_isRadialBlurEnabled(true);
  m->ApplyChange();
  Frame();
  m->ApplyRadialBlur(1, 1, 1);  // no shader: nothing set, nothing to draw
  EXPECT_FALSE(Pipeline()->radialBlur().needRebuildCommand);
  // The view has to move here: with a still camera the motion blur would be missing anyway and the
  // check would prove nothing.
  scene->transform()->set_position({1, 0, 0});
  const auto lines = FrameLines();
  EXPECT_TRUE(Sample(lines, "Motion Blur").empty());
  EXPECT_TRUE(Sample(lines, "Radial Blur").empty());
  // The blur did notice the movement, so it is the shader that keeps it from drawing and not a
  // still view.
  EXPECT_TRUE(Pipeline()->motionBlur().active);
  // A context of a script without a spare target.
  PostProcessRenderContext ctx;
  ctx.commandAfterEverything = std::make_shared<engine::CommandBuffer>("Mine");
  // Both points of the chain share one buffer, so a single count catches a command recorded at
  // either.
  ctx.commandAfterForwardOpaque = ctx.commandAfterEverything;
  ctx.camera = scene;
  ctx.source = engine::RenderTargetIdentifier(Target("Frame"));
  // With the shaders registered again, the missing spare target is the only reason left for
  // recording nothing.
  Register({"Hidden/Qel/PostProcess/MotionBlur", "Hidden/Qel/PostProcess/RadialBlur"});
  PostProcessRadialBlur radial;
  radial.enable = true;
  radial.Apply(1, 1, 1);
  radial.Render(ctx);
  EXPECT_EQ(ctx.commandAfterEverything->commandCount(), 0);
  // A step that draws nothing must leave the source in place, because the steps after it read
  // their picture from there.
  EXPECT_FALSE(ctx.source.isNone());
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

TEST_F(PostProcessStepsTest, TheRadialBlurSwitchedOnAtRunTimeGetsItsTarget) {
  // This rig is driven through its own pipeline and its Toggle calls, not through the manager as
  // in the other tests.
  MakeRig(true, true);
  pipeline->customRTRatio = 0.125f;
  pipeline->ToggleFBO(true, 1, Format::ARGB32, 24);
  Frame();
  // As long as no step needs a second target, none is created.
  EXPECT_FALSE(pipeline->colorRTTemp());
  pipeline->ToggleRadialBlur(true);
  // The target is there right after the switch, with no frame in between. The assertion stops the
  // test before the lines below would use a null reference.
  ASSERT_TRUE(pipeline->colorRTTemp());
  EXPECT_EQ(pipeline->colorRTTemp()->name(), "Custom FBO Color Temp depth0 ");
  // At a ratio of 0.125 this stands for a full width of 240 / 0.125 = 1920, and the height for 135
  // / 0.125 = 1080.
  EXPECT_EQ(pipeline->colorRTTemp()->width(), 240);
  EXPECT_EQ(pipeline->colorRTTemp()->height(), 135);
  EXPECT_EQ(pipeline->colorRTTemp()->format(), Format::ARGB32);
  // The spare target takes the frame buffer's colour format but not its 24 bits of depth.
  EXPECT_EQ(pipeline->colorRTTemp()->depth(), 0);
  pipeline->ApplyRadialBlur(0.5f, 1, 0.5f);
  const auto lines = FrameLines();
  EXPECT_TRUE(Has(lines, "draw 'Fullscreen Triangle' with 'Hidden/Qel/PostProcess/RadialBlur' pass 0 into "
                         "'Custom FBO Color Temp depth0 '"));
  // The result is not copied back: the spare target itself is handed on as the picture for the
  // final draw.
  EXPECT_TRUE(Has(lines, "global texture _UIUberTex = 'Custom FBO Color Temp depth0 '"));
  // The frame buffer and the spare target.
  EXPECT_EQ(Held(), 2);
  // Off and on again keeps the one target; the frame buffer off gives it back.
  pipeline->ToggleRadialBlur(false);
  pipeline->ToggleRadialBlur(true);
  EXPECT_EQ(Held(), 2);
  pipeline->ToggleFBO(false, 1, Format::Default, 16);
  EXPECT_EQ(Held(), 0);
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

TEST_F(PostProcessStepsTest, TheDistortionsValuesReachTheUberMaterialWhenTheChainIsRecorded) {
  auto m = Manager::instance();
  m->customRTRatio = 0.125f;
  m->set_isFBOEnabled(true);
  m->ApplyChange();
  m->ApplyDistort(true, 1, 2, 3);  // before the first render: only the switch
  EXPECT_TRUE(m->isDistortEnabled());
  Frame();
  // The material is taken after a frame, since the render context that holds it is made by the
  // first render.
  const auto uber = Pipeline()->context()->uberMaterial;
  EXPECT_FALSE(uber->IsKeywordEnabled("DISTORT"));
  EXPECT_EQ(uber->GetFloat("_DistortStrength"), 0);
  // With the context in place the keyword reaches the material at once, while the three values
  // wait for the next recording.
  m->ApplyDistort(true, 1, 2, 3);
  EXPECT_TRUE(uber->IsKeywordEnabled("DISTORT"));
  EXPECT_EQ(uber->GetFloat("_DistortStrength"), 0);  // at the next recording
  Frame();
  // The arguments 1, 2, 3 arrive as time factor, strength and blur size, in this order.
  EXPECT_FLOAT_EQ(uber->GetFloat("_DistortTimeFactor"), 1);
  EXPECT_FLOAT_EQ(uber->GetFloat("_DistortStrength"), 2);
  EXPECT_FLOAT_EQ(uber->GetFloat("_DistortBlurSize"), 3);
  const int builds = Pipeline()->buildCount();
  m->ApplyDistort(false, 7, 8, 9);
  Frame();
  EXPECT_FALSE(m->isDistortEnabled());
  EXPECT_FALSE(uber->IsKeywordEnabled("DISTORT"));
  // Switching off costs one new recording. As the step is off by then, 7, 8 and 9 are not written
  // and the strength keeps its 2.
  EXPECT_EQ(Pipeline()->buildCount(), builds + 1);
  EXPECT_FLOAT_EQ(uber->GetFloat("_DistortStrength"), 2);
  // The start values when switched on with them.
  PostProcessDistort own;
  PostProcessRenderContext ctx;
  ctx.uberMaterial = ShaderManager::CreateMaterial("Hidden/Qel/PostProcess/Uber");
  // Rendered while off, the step must not touch the material; only the second call, with the step
  // on, writes its start values.
  own.Render(ctx);
  EXPECT_EQ(ctx.uberMaterial->GetFloat("_DistortStrength"), 0);
  own.enable = true;
  own.Render(ctx);
  EXPECT_FLOAT_EQ(ctx.uberMaterial->GetFloat("_DistortTimeFactor"), 0.2f);
  EXPECT_FLOAT_EQ(ctx.uberMaterial->GetFloat("_DistortStrength"), 0.01f);
  EXPECT_FLOAT_EQ(ctx.uberMaterial->GetFloat("_DistortBlurSize"), 0.92f);
  // This material was made by the test and belongs to no pipeline, so the test has to destroy it.
  engine::Destroy(ctx.uberMaterial);
}

TEST_F(PostProcessStepsTest, AWaterWaveRunsItsDurationThenItsCallbackEndsIt) {
  auto m = Manager::instance();
  m->customRTRatio = 0.125f;
  m->set_isFBOEnabled(true);
  m->ApplyChange();
  // Starting the wave at game time 0.5 shows that its time counts from the call: measured from 0,
  // the first distance below would be 0.75 and not 0.375.
  Frame(0.5f);  // the render context; game time 0.5
  const auto uber = Pipeline()->context()->uberMaterial;
  const auto& ids = ShaderIDs::Get();
  engine::Debug::Capture capture;
  int calls = 0;
  m->ApplyWaterWave(true, 2, [&] { ++calls; });
  EXPECT_TRUE(m->isWaterWaveEnabled());
  EXPECT_TRUE(uber->IsKeywordEnabled("WATERWAVE"));
  struct At {
    float dt;
    float distance;  // _CurWaveDis after the frame
    int calls;
    bool on;
  };
  // The distance follows 1.5 * elapsed / duration: after 0.5 s of 2 it is 0.375, after 1.75 s it
  // is 1.3125. The fourth frame reaches 2 s, which ends the wave without writing a new distance,
  // and the fifth shows that the callback is not called again.
  const std::vector<At> frames = {{0.5f, 0.375f, 0, true}, {0.5f, 0.75f, 0, true}, {0.75f, 1.3125f, 0, true},
                                  {0.25f, 1.3125f, 1, false}, {0.5f, 1.3125f, 1, false}};
  for (const auto& f : frames) {
    Frame(f.dt);
    EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat(ids.CurWaveDis), f.distance);
    EXPECT_EQ(calls, f.calls);
    // The manager's switch, the step's own and the material's keyword have to change in the same
    // frame.
    EXPECT_EQ(m->isWaterWaveEnabled(), f.on);
    EXPECT_EQ(Pipeline()->waterWave().enable, f.on);
    EXPECT_EQ(uber->IsKeywordEnabled("WATERWAVE"), f.on);
  }
  // These four come from the step's own fields, which the test has not set so far; further down
  // distanceFactor is changed to 10 to show that the field is read.
  EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat(ids.WaveDistanceFactor), 60);
  EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat(ids.WaveTimeFactor), -30);
  EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat(ids.WaveTotalFactor), 1);
  EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat(ids.WaveWidth), 0.5f);
  EXPECT_EQ(capture.Count(engine::LogType::Log), 1u);
  // The text means "water wave over".
  EXPECT_TRUE(capture.Contains(engine::LogType::Log, "水波结束"));

  // Without a callback the wave stays on with its keyword once its time is up.
  Pipeline()->waterWave().distanceFactor = 10;
  m->ApplyWaterWave(true, 1, nullptr);
  Frame(0.5f);
  // Half of the 1 s duration gives 1.5 * 0.5 = 0.75; the last value before the end is 1.5 * 0.75 =
  // 1.125.
  EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat(ids.CurWaveDis), 0.75f);
  EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat(ids.WaveDistanceFactor), 10);
  Frame(0.25f);
  Frame(0.25f);  // 1 s: the time is up
  Frame(0.5f);
  EXPECT_FLOAT_EQ(engine::Shader::GetGlobalFloat(ids.CurWaveDis), 1.125f);  // the last frame before it
  EXPECT_TRUE(m->isWaterWaveEnabled());
  EXPECT_TRUE(uber->IsKeywordEnabled("WATERWAVE"));
  // Duration 0 ends at the first update; a callback that raises is logged and the wave still ends.
  m->ApplyWaterWave(true, 0, [] { throw std::runtime_error("the script's callback failed"); });
  Frame();
  EXPECT_FALSE(m->isWaterWaveEnabled());
  EXPECT_FALSE(uber->IsKeywordEnabled("WATERWAVE"));
  EXPECT_TRUE(capture.Contains(engine::LogType::Error,
                               "PostProcessWaterWave: the end callback failed: the script's callback failed"));
  // Three waves have run by now, yet only two log lines were written.
  EXPECT_EQ(capture.Count(engine::LogType::Log), 2u);
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

TEST_F(PostProcessStepsTest, ScriptStepsKeepTheirKeywordsAndAFailingUpdateLeavesTheOthersRunning) {
  auto m = Manager::instance();
  m->customRTRatio = 0.125f;
  m->set_isFBOEnabled(true);
  auto plain = std::make_shared<PostProcessExtendableStep>();
  plain->enable = true;
  auto off = std::make_shared<PostProcessExtendableStep>();
  off->keyword = "OFF_STEP";
  auto failing = std::make_shared<PostProcessExtendableStep>();
  failing->enable = true;
  failing->onUpdate = [] { throw std::runtime_error("boom"); };
  auto counting = std::make_shared<PostProcessExtendableStep>();
  counting->enable = true;
  int updates = 0;
  counting->onUpdate = [&] { ++updates; };
  // The counting step is registered after the failing one, so an exception that ended the whole
  // round of updates would leave its counter at 0.
  for (const auto& s : {plain, off, failing, counting}) m->RegisterStep(s);
  m->ApplyChange();
  engine::Debug::Capture capture;
  auto lines = FrameLines();
  const auto uber = Pipeline()->context()->uberMaterial;
  const auto keywords = uber->shaderKeywords();
  // Three of the four steps name no keyword, so nothing may be switched on in the material on
  // their behalf.
  EXPECT_EQ(std::count(keywords.begin(), keywords.end(), ""), 0);
  EXPECT_FALSE(uber->IsKeywordEnabled("OFF_STEP"));
  // The frame is still rendered to its end although an update has thrown.
  EXPECT_TRUE(Has(lines, "end render 'SceneCamera'"));
  EXPECT_EQ(updates, 1);
  // A keyword of a step that is off is switched off again at every recording.
  uber->EnableKeyword("OFF_STEP");
  // Another step asks for the recording, so the keyword is cleared although the step it belongs to
  // has not changed.
  plain->commandChanged = true;
  lines = FrameLines();
  EXPECT_FALSE(uber->IsKeywordEnabled("OFF_STEP"));
  EXPECT_EQ(Pipeline()->buildCount(), 2);
  EXPECT_EQ(updates, 2);
  EXPECT_TRUE(Has(lines, "execute 'MainCameraCommand(AfterEverything)'"));
  EXPECT_EQ(capture.Count(engine::LogType::Error), 2u);  // one a frame
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "RenderPostProcess: the step's onUpdate failed: boom"));
  // The step on: its keyword follows.
  off->enable = true;
  off->commandChanged = true;
  Frame();
  EXPECT_TRUE(uber->IsKeywordEnabled("OFF_STEP"));
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

TEST_F(PostProcessStepsTest, TheWholeChainRunsInItsOrderInsideOneFrame) {
  auto m = Manager::instance();
  m->customRTRatio = 0.125f;
  m->set_isFBOEnabled(true);
  m->set_isDepthTextureEnabled(true);
  m->set_isMotionBlurEnabled(true);
  m->set_isRadialBlurEnabled(true);
  m->set_isBloomEnabled(true);
  auto step = std::make_shared<PostProcessExtendableStep>();
  step->enable = true;
  // The callback records a global float under the given name. It shows up as a line of its own and
  // so marks the place in the chain where the callback ran.
  const auto mark = [](const char* name) {
    return [name](PostProcessRenderContext* c) { c->command()->SetGlobalFloat(Id(name), 1); };
  };
  step->onRenderBeforeRadialBlur = mark("_StepBeforeRadialBlur");
  step->onRenderBeforeBloom = mark("_StepBeforeBloom");
  step->onRenderAfterBloom = mark("_StepAfterBloom");
  m->RegisterStep(step);
  m->ApplyChange();
  // This frame creates the context that ApplyDistort needs and gives the motion blur a previous
  // view to compare with; the move further down then makes it draw.
  Frame();
  m->ApplyRadialBlur(0.5f, 1, 0.5f);
  m->ApplyDistort(true, 1, 2, 3);
  scene->transform()->set_position({1, 0, 0});
  const auto lines = FrameLines();
  const std::string fbo = "'Custom FBO Color MSAAx1 depth32'", temp = "'Custom FBO Color Temp depth0 '";
  const std::vector<std::string> order = {
      "render 'SceneCamera' into " + fbo,
      "execute 'MainCameraCommand(AfterSkybox)' at AfterSkybox",
      "begin sample 'Motion Blur'",
      "end sample 'Motion Blur'",
      "end 'MainCameraCommand(AfterSkybox)'",
      "execute 'MainCameraCommand(AfterEverything)'",
      "global float _StepBeforeRadialBlur = 1",
      "begin sample 'Radial Blur'",
      "end sample 'Radial Blur'",
      "global float _StepBeforeBloom = 1",
      "begin sample 'BloomPyramid'",
      "end sample 'BloomPyramid'",
      "global float _StepAfterBloom = 1",
      "global texture _UIUberTex = " + temp,  // the radial blur's result
      "end 'MainCameraCommand(AfterEverything)'",
      "end render 'SceneCamera'",  // the chain runs when the scene camera has rendered, inside its frame
      "render 'UICamera' into screen",
      "draw 'Fullscreen Triangle' with 'Hidden/Qel/PostProcess/Uber' pass -1 into screen",
  };
  auto at = lines.begin();
  // Each search goes on from the last hit, so other lines may lie between but the order must hold.
  // The search does not step past the hit, so two equal entries in a row would match one line; the
  // entries here all differ.
  for (const auto& line : order) {
    SCOPED_TRACE(line);
    at = std::find(at, lines.end(), line);
    ASSERT_NE(at, lines.end()) << testing::PrintToString(lines);
  }
  const auto uber = Pipeline()->context()->uberMaterial;
  EXPECT_TRUE(uber->IsKeywordEnabled("DISTORT"));
  EXPECT_FLOAT_EQ(uber->GetFloat("_DistortStrength"), 2);
  EXPECT_EQ(Held(), 4);  // frame buffer, spare target, depth texture, bloom result
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

}  // namespace
}  // namespace rendertest

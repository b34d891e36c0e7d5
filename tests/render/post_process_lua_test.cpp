// Scripts using and misusing the pipeline's, bloom's, the other steps' and the post-process
// settings' exports: the statics, a bloom a script constructs and records into its own context, a
// script step registered on the scene camera's pipeline (also one that raises an error), the
// write-only capture, the settings switched and applied on the rig, a step recording passes, and
// contexts and buffers kept past their call.
#include <algorithm>

#include "app/exports/AllExports.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "render/CameraRig.h"
#include "render/PostProcessManager.h"
#include "render/RenderPostProcess.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

// Gives each test a fresh Lua environment with all the exports registered, next to the render
// fixture's engine. Globals a chunk sets stay in the environment, so a later Run in the same test
// reads the counters and kept objects of an earlier one, with frames stepped from C++ in between.
class PostProcessLuaTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // The sizes the tests expect derive from this screen: a render scale of 0.5 gives a context of
    // 320x180, one of 0.25 gives 160x90.
    engine::Screen::SetSize(640, 360);
    // The index 1 picks the bloom shader from the list, so the three pass names go to it;
    // reordering the names would hand the passes to another shader.
    Register({"Hidden/Qel/BlitCopy", "Hidden/Qel/PostProcess/Bloom", "Hidden/Qel/PostProcess/Uber",
              "Qel/EffectDistortionScreen"})[1]
        ->set_passes({"Down0", "Down", "Up"});
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
  }
  void TearDown() override {
    // The order matters: shaders and engine objects go while the environment still lives, because
    // the steps on a pipeline hold Lua functions that belong to it.
    ShaderManager::ResetForTests();
    engine::Engine::ResetForTests();  // components holding Lua functions go before the environment
    // Has to come before the reset, which destroys the environment and leaves the pointer null.
    env->SetIgnoreDelegateRef(true);
    env.reset();
    HotfixSlotBase::ClearAll();
    RenderTest::TearDown();
  }
  // The second argument names the chunk. Locals of a chunk end with it, so whatever a later chunk
  // needs is assigned without "local".
  void Run(const std::string& code) { env->DoString(code, "post_process_test"); }
  std::unique_ptr<luabind::Env> env;
};

// Nothing here steps a frame: the script fills a context by hand and calls the bloom directly, so
// the command count is that of this one Render on a 64x64 source.
TEST_F(PostProcessLuaTest, AScriptRecordsItsOwnBloomAndReadsTheStatics) {
  // IsNear compares strictly: 1 and 1.5 are 0.5 apart, near for 0.6 but not for 0.5, and NaN is
  // near nothing. The last two lines expect a nil context and a constructor argument of the wrong
  // type to raise Lua errors.
  Run(R"lua(
    local P = QelGame.RenderPostProcess
    assert(P.useHalfDepthTexture == true and P.pauseDepthTexture == false)
    assert(math.abs(P.positionPrecisionDirtyViewMatrix - 0.0025) < 1e-7)
    assert(math.abs(P.rotationPrecisionDirtyViewMatrix - 0.0015) < 1e-7)
    P.pauseDepthTexture = true
    assert(P.IsNear(1, 1.5, 0.6) and not P.IsNear(1, 1.5, 0.5) and not P.IsNear(0/0, 0/0, 1))
    local B = QelGame.PostProcessBloom
    assert(B.s_maxPyramidSize == 16)
    local bloom = B(false)
    assert(bloom.enable == false and bloom.isLowQuality == false)
    bloom.enable = true
    local ctx = QelGame.PostProcessRenderContext()
    ctx.command = Engine.CommandBuffer("Mine")
    ctx.propertySheets = QelGame.PropertySheetFactory()
    ctx.uberMaterial = QelGame.ShaderManager.CreateMaterial("Hidden/Qel/PostProcess/Uber")
    local frame = Engine.RenderTexture(64, 64, 0)
    ctx.source = Engine.RenderTargetIdentifier(frame)
    ctx.width, ctx.height = 64, 64
    local target = Engine.RenderTexture(32, 32, 0)
    bloom:Render(ctx, Engine.Shader.PropertyToID("_MyBloom"), target)
    assert(ctx.uberMaterial:IsKeywordEnabled("BLOOM"))
    assert(ctx.command.commandCount == 31, ctx.command.commandCount)
    assert(ctx.delayReleaseNameIDList.Count == 0)
    assert(not pcall(bloom.Render, bloom, nil, 0, nil))
    assert(not pcall(B, "no"))
  )lua");
  // The script's assignment wrote the C++ static itself, not a copy on the Lua side. The static
  // outlives the test, so it is put back for those that follow.
  EXPECT_TRUE(RenderPostProcess::pauseDepthTexture);
  RenderPostProcess::pauseDepthTexture = false;
}

// A callback that raises makes the pipeline record the chain again without it. The good callback
// therefore runs twice for each build, which is what the counters in the script measure.
TEST_F(PostProcessLuaTest, AScriptStepRunsOnThePipelineAndItsErrorIsLeftOutOfTheChain) {
  auto camera = engine::GameObject::Create("SceneCamera")->AddComponent<engine::Camera>();
  // Opened before the script runs, so that it also holds the lines logged while the frames below
  // record.
  engine::Debug::Capture capture;
  // Half of 640x360 is the 320x180 the callback asserts. The callback stores its context in a
  // global, so that the next chunk can try to use it after the call.
  Run(R"lua(
    local go = Engine.GameObject.Find("SceneCamera")
    pipeline = QelGame.RenderPostProcess.GetOrCreate(go)
    assert(pipeline == QelGame.RenderPostProcess.GetOrCreate(go) and not QelGame.RenderPostProcess.GetOrCreate(nil))
    pipeline.customRTRatio = 0.5
    local step = QelGame.PostProcessExtendableStep()
    step.enable, step.name, step.keyword = true, "mine", "MY_STEP"
    updates, recorded = 0, 0
    step.onUpdate = function() updates = updates + 1 end
    step.onRenderBeforeBloom = function(ctx)
      recorded = recorded + 1
      kept = ctx
      assert(ctx.width == 320 and ctx.height == 180)
      ctx.command:SetGlobalFloat(Engine.Shader.PropertyToID("_MyStep"), 1)
    end
    step.onRenderAfterBloom = function(ctx) error("after bloom fails") end
    pipeline:RegisterStep(step)
    pipeline:ToggleFBO(true, 1, Engine.RenderTextureFormat.ARGB32, 24)
    myStep = step
    assert(pipeline.needFlip == false)
    pipeline.frameCapture = Engine.RenderTexture(8, 8, 0)
    assert(pipeline.frameCapture == nil)  -- write-only
    pipeline.frameCapture = nil
  )lua");
  // The first frame records twice, once up to the error and once without the failing callback. The
  // second only updates the step, which gives two recordings and two updates.
  engine::Engine::Step(0.1f);
  engine::Engine::Step(0.1f);
  Run(R"lua(
    assert(recorded == 2 and updates == 2, recorded .. " " .. updates)  -- recorded again without the failing call
    assert(not pcall(function() return kept.width end))  -- lent for the call only
    myStep.commandChanged = true
  )lua");
  // The changed flag makes this frame build again. The failing callback gets a new try, raises
  // again, and the count of recordings goes from 2 to 4.
  engine::Engine::Step(0.1f);
  Run("assert(recorded == 4)");
  int failures = 0;
  // Adds one for each line that holds the script's message: one from the first build and one from
  // the rebuild.
  for (const auto& l : capture.lines()) failures += l.message.find("after bloom fails") != std::string::npos;
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(capture.Count(engine::LogType::Error), 2u);
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  // The one target still held is the frame buffer the script switched on.
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 1);
  auto pipeline = camera->gameObject()->GetComponent<RenderPostProcess>();
  ASSERT_TRUE(pipeline);
  // Two builds against four recordings: the repeat after an error belongs to the same build.
  EXPECT_EQ(pipeline->buildCount(), 2);
}

TEST_F(PostProcessLuaTest, AScriptSwitchesTheSettingsAndItsStepRecordsPassesOnTheRig) {
  // The fixture's SetUp does not register this shader, and the script switches the radial blur on
  // further down.
  ShaderManager::AddOne(MakeShader("Hidden/Qel/PostProcess/RadialBlur"));
  CameraRig::Build();
  // A sample count of 3 is not a usable one, so ApplyChange turns it into 1 and the property reads
  // 1 afterwards. Registering nil is accepted and adds nothing that disturbs the frame.
  Run(R"lua(
    local M = QelGame.PostProcessManager
    local m = M.instance
    assert(m == M.instance)
    for _, k in ipairs{"isColorTextureEnabled", "isDepthTextureEnabled", "isFBOEnabled", "is1080PLimit", "depth16",
                       "stencil", "isBloomEnabled", "isBloomLowQuality", "isWaterWaveEnabled", "isDistortEnabled",
                       "isRadialBlurEnabled", "isGrabPassEnabled", "isDOFEnabled", "isMotionBlurEnabled",
                       "isMotionBlur2Enabled"} do
      assert(m[k] == false, k)
      m[k] = true
      assert(m[k] == true, k)
      m[k] = false
    end
    assert(m.msaa == 0 and m.customRTRatio == 1)
    local F = Engine.RenderTextureFormat
    assert(M.supportHDRFormat == F.ARGBHalf and M.supportHDRFormatLit == F.RGB111110Float and
           M.supportLDRFormat == F.RGB565)
    assert(not pcall(function() M.supportLDRFormat = F.ARGB32 end))
    assert(not pcall(function() m.msaa = "four" end))
    assert(not pcall(m.ApplyWaterWave, m, "yes", 1, nil))
    -- What the pipeline does not make.
    m:SetDirty()
    m:ApplyRadialBlur(1, 1, 1)
    m:ApplyGrabPassThisFrame()
    assert(Engine.GameObject.Find("SceneCamera"):GetComponent(QelGame.RenderPostProcess) == nil)
    -- An options screen's choice.
    m.isFBOEnabled, m.customRTRatio, m.msaa, m.isBloomEnabled = true, 0.25, 3, true
    step = QelGame.PostProcessExtendableStep()
    step.enable, step.name, step.keyword = true, "half", "MY_HALF"
    step.onRenderAfterBloom = function(ctx)
      kept, keptCommand = ctx, ctx.command
      local half = Engine.Shader.PropertyToID("_MyHalf")
      ctx.command:GetTemporaryRT(half, ctx.width // 2, ctx.height // 2, 0)
      QelGame.CommandBufferEx.BlitFullscreenTriangle(ctx.command, ctx.source, Engine.RenderTargetIdentifier(half), false)
      ctx.delayReleaseNameIDList:Add(half)
    end
    m:RegisterStep(step)
    m:RegisterStep(nil)
    m:ApplyChange()
    assert(m.msaa == 1 and m.isBloomEnabled)
    pipeline = m.renderPostProcess
    assert(pipeline and pipeline.customRTRatio == 0.25)
  )lua");
  // Steps one frame and takes its journal in the same expression, so the list can be const.
  const auto lines = [] {
    engine::Engine::Step(0.1f);
    return Rec().Lines();
  }();
  const auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  EXPECT_TRUE(has("render 'SceneCamera' into 'Custom FBO Color MSAAx1 depth32'"));
  // A scale of 0.25 makes the context 160x90, and the step's integer halves give 80x45.
  EXPECT_TRUE(has("temporary _MyHalf 80x45 ARGB32 depth0 x1 Point"));
  EXPECT_TRUE(has("draw 'Fullscreen Triangle' with 'Hidden/Qel/BlitCopy' pass 0 into _MyHalf"));
  // The step does not release its temporary itself: it adds the name to the context's list, and
  // the release shows up in the frame's journal.
  EXPECT_TRUE(has("release _MyHalf"));
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  // The wave is started with a duration of 0 and before the Clear, so its end callback depends on
  // the cleared pipeline getting one more update.
  Run(R"lua(
    -- Lent for the call only: the context and its buffer are refused afterwards.
    assert(not pcall(function() return kept.width end))
    assert(not pcall(function() return keptCommand.commandCount end))
    assert(not pcall(function() keptCommand:Clear() end))
    local m = QelGame.PostProcessManager.instance
    assert(pipeline.customRTRatio == 0.25)
    -- The radial blur and the water wave through the settings.
    m.isRadialBlurEnabled = true
    m:ApplyChange()
    m:ApplyRadialBlur(0.5, 2, 0.8)
    waves = 0
    m:ApplyWaterWave(true, 0, function() waves = waves + 1 end)
    -- Cleared: the next instance starts over; the old one's pipeline is gone at the frame's end.
    m:Clear()
    assert(QelGame.PostProcessManager.instance ~= m and QelGame.PostProcessManager.instance.customRTRatio == 1)
  )lua");
  // The first frame ends the wave and destroys the pipeline; the second would show a callback that
  // came twice.
  engine::Engine::Step(0.1f);
  engine::Engine::Step(0.1f);
  Run(R"lua(
    assert(waves == 1, waves)  -- ended at its first update, in the frame the cleared pipeline still lived
    assert(Engine.GameObject.Find("SceneCamera"):GetComponent(QelGame.RenderPostProcess) == nil)
  )lua");
  // Clearing has to return the frame buffer and the targets of the steps to the pool.
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 0);
}

// The steps run without a pipeline: the script plays its part by filling the context, then calling
// Update and Render itself.
TEST_F(PostProcessLuaTest, ScriptsConstructTheStepsAndDriveThemWithTheirOwnContexts) {
  // Only these two shaders are added, since the second motion blur is asked for its name but not
  // constructed.
  ShaderManager::AddOne(MakeShader("Hidden/Qel/PostProcess/RadialBlur"));
  ShaderManager::AddOne(MakeShader("Hidden/Qel/PostProcess/MotionBlur"));
  auto camera = engine::GameObject::Create("Mine")->AddComponent<engine::Camera>();
  // The motion blur's first Update with a camera only takes the starting view, so it stays
  // inactive; moving the camera by 1 makes the next one active and asks for a rebuild, which
  // Render answers. Both command fields hold one buffer, so the 8 commands are the blur's total.
  // The radial blur leaves the old source as the destination, ready for the next step.
  Run(R"lua(
    assert(QelGame.PostProcessMotionBlur.SHADER_NAME == "Hidden/Qel/PostProcess/MotionBlur")
    assert(QelGame.PostProcessMotionBlur2.SHADER_NAME == "Hidden/Qel/PostProcess/MotionBlur2")
    assert(QelGame.PostProcessRadialBlur.SHADER_NAME == "Hidden/Qel/PostProcess/RadialBlur")
    local ctx = QelGame.PostProcessRenderContext()
    ctx.command = Engine.CommandBuffer("Mine")
    ctx.commandAfterForwardOpaque = ctx.command
    ctx.uberMaterial = QelGame.ShaderManager.CreateMaterial("Hidden/Qel/PostProcess/Uber")
    local frame, spare = Engine.RenderTexture(64, 64, 0), Engine.RenderTexture(64, 64, 0)
    ctx.source, ctx.destination = Engine.RenderTargetIdentifier(frame), Engine.RenderTargetIdentifier(spare)

    local blur = QelGame.PostProcessMotionBlur()
    assert(blur.enable == false and blur.active == false and blur.needRebuildCommand == false)
    assert(not pcall(function() blur.active = true end))
    blur.enable = true
    blur:Update(ctx)  -- no camera in the context: nothing
    ctx.camera = Engine.GameObject.Find("Mine"):GetComponent(Engine.Camera)
    blur:Update(ctx)
    assert(blur.active == false)
    ctx.camera.transform.position = Engine.Vector3(0, 1, 0)
    blur:Update(ctx)
    assert(blur.active and blur.needRebuildCommand)
    blur:Render(ctx)
    assert(not blur.needRebuildCommand and ctx.command.commandCount == 8, ctx.command.commandCount)
    assert(not pcall(blur.Update, blur, nil) and not pcall(blur.Render, blur, "ctx"))

    local radial = QelGame.PostProcessRadialBlur()
    radial.enable = true
    radial:Apply(0.5, 2, 0.5)
    assert(radial.needRebuildCommand)
    local before = ctx.source
    radial:Render(ctx)
    assert(not radial.needRebuildCommand and ctx.destination == before)

    local distort = QelGame.PostProcessDistort()
    distort:EnabelEffect(true, 1, 2, 3)
    assert(distort.enable)
    distort:Render(ctx)
    assert(ctx.uberMaterial:GetFloat("_DistortStrength") == 2)

    local wave = QelGame.PostProcessWaterWave()
    assert(wave.distanceFactor == 60 and wave.timeFactor == -30 and wave.totalFactor == 1 and wave.waveWidth == 0.5)
    assert(wave.enable == false)
    wave.waveWidth = 0.25
    wave:EnabelEffect(true, 10, nil)
    assert(wave.enable)
    wave:Update()
    assert(Engine.Shader.GetGlobalFloat("_WaveWidth") == 0.25)
    wave:EnabelEffect(false, 0, nil)

    local dof = QelGame.PostProcessDOF()
    dof.enable = true
    local count = ctx.command.commandCount
    dof:Render(ctx)
    assert(ctx.command.commandCount == count and dof.enable)
  )lua");
  // The recorder must have no complaint either, which the asserts inside the script could not
  // show.
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

}  // namespace
}  // namespace rendertest

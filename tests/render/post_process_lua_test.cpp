// Scripts using and misusing the pipeline's and bloom's exports: the statics, a bloom a script
// constructs and records into its own context, a script step registered on the scene camera's
// pipeline (also one that raises an error), the write-only capture.
#include "app/exports/AllExports.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "render/RenderPostProcess.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

class PostProcessLuaTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    engine::Screen::SetSize(640, 360);
    Register({"Hidden/Qel/BlitCopy", "Hidden/Qel/PostProcess/Bloom", "Hidden/Qel/PostProcess/Uber",
              "Qel/EffectDistortionScreen"})[1]
        ->set_passes({"Down0", "Down", "Up"});
    env = std::make_unique<luabind::Env>();
    RegisterAllExports(env->registry());
  }
  void TearDown() override {
    ShaderManager::ResetForTests();
    engine::Engine::ResetForTests();  // components holding Lua functions go before the environment
    env->SetIgnoreDelegateRef(true);
    env.reset();
    HotfixSlotBase::ClearAll();
    RenderTest::TearDown();
  }
  void Run(const std::string& code) { env->DoString(code, "post_process_test"); }
  std::unique_ptr<luabind::Env> env;
};

TEST_F(PostProcessLuaTest, AScriptRecordsItsOwnBloomAndReadsTheStatics) {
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
  EXPECT_TRUE(RenderPostProcess::pauseDepthTexture);
  RenderPostProcess::pauseDepthTexture = false;
}

TEST_F(PostProcessLuaTest, AScriptStepRunsOnThePipelineAndItsErrorIsLeftOutOfTheChain) {
  auto camera = engine::GameObject::Create("SceneCamera")->AddComponent<engine::Camera>();
  engine::Debug::Capture capture;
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
  engine::Engine::Step(0.1f);
  engine::Engine::Step(0.1f);
  Run(R"lua(
    assert(recorded == 2 and updates == 2, recorded .. " " .. updates)  -- recorded again without the failing call
    assert(not pcall(function() return kept.width end))  -- lent for the call only
    myStep.commandChanged = true
  )lua");
  engine::Engine::Step(0.1f);
  Run("assert(recorded == 4)");
  int failures = 0;
  for (const auto& l : capture.lines()) failures += l.message.find("after bloom fails") != std::string::npos;
  EXPECT_EQ(failures, 2);
  EXPECT_EQ(capture.Count(engine::LogType::Error), 2u);
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 1);
  auto pipeline = camera->gameObject()->GetComponent<RenderPostProcess>();
  ASSERT_TRUE(pipeline);
  EXPECT_EQ(pipeline->buildCount(), 2);
}

}  // namespace
}  // namespace rendertest

// The scene camera's frame pipeline on a rig of a scene, a UI and a depth camera: the targets it
// takes, the chain it records once per change and replays after the scene camera, the uber pass's
// three outputs, the depth camera's re-render test, the grab-pass level of detail, teardown, and
// the pool balanced through all of it.
#include <cmath>
#include <limits>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"
#include "engine/Screen.h"
#include "engine/Transform.h"
#include "foundation/EditorEnvironment.h"
#include "render/CameraManager.h"
#include "render/CameraTargetStoreAction.h"
#include "render/RenderPostProcess.h"
#include "pipeline_fixture.h"

namespace rendertest {
namespace {

// Drives the pipeline through its toggles and whole engine frames, then checks cameras and
// targets, the lines the device recorded, and two counters: buildCount for how often the chain was
// recorded and Held for the pooled targets still taken. MakeRig builds the cameras on a 1920x1080
// screen. Scale and effects are set before ToggleFBO where a test wants them in the new targets,
// because sizes and the spare colour target are settled there. Frame then records a changed chain
// or replays the old one. Held returning to 0 after the switches go off shows that nothing leaked.
TEST_F(PipelineTest, TheFrameBufferAndDepthTextureTakeTheirNamesSizesAndFilters) {
  MakeRig();
  // Scales the 1920x1080 screen to 1440x810; the depth texture is half of that again, 720x405, not
  // half of the screen.
  pipeline->customRTRatio = 0.75f;
  pipeline->ToggleMotionBlur(true);  // a blur on at set-up: the spare colour target too
  pipeline->ToggleDepthTexture(true, 24);
  pipeline->ToggleFBO(true, 4, Format::ARGBHalf, 24);
  const auto& fbo = pipeline->colorRT();
  ASSERT_TRUE(fbo);
  EXPECT_EQ(fbo->name(), "Custom FBO Color MSAAx4 depth24");
  EXPECT_EQ(fbo->width(), 1440);
  EXPECT_EQ(fbo->height(), 810);
  EXPECT_EQ(fbo->format(), Format::ARGBHalf);
  EXPECT_EQ(fbo->depth(), 24);
  EXPECT_EQ(fbo->descriptor().msaaSamples, 4);
  EXPECT_FALSE(fbo->descriptor().bindMS);
  EXPECT_FALSE(fbo->descriptor().useMipMap);
  EXPECT_EQ(fbo->filterMode(), engine::FilterMode::Bilinear);
  const auto& temp = pipeline->colorRTTemp();
  ASSERT_TRUE(temp);
  EXPECT_EQ(temp->name(), "Custom FBO Color Temp depth0 ");
  EXPECT_EQ(temp->width(), 1440);
  EXPECT_EQ(temp->depth(), 0);
  EXPECT_EQ(temp->descriptor().msaaSamples, 1);
  const auto& pre = pipeline->preDepthRT();
  ASSERT_TRUE(pre);
  EXPECT_EQ(pre->name(), "Custom Pre Depth Texture");
  EXPECT_EQ(pre->width(), 720);
  EXPECT_EQ(pre->height(), 405);
  EXPECT_EQ(pre->format(), Format::ARGB32);
  EXPECT_EQ(pre->depth(), 16);  // 32 only when 32 is passed
  EXPECT_EQ(pre->filterMode(), engine::FilterMode::Bilinear);
  // The frame buffer, the spare colour target and the depth texture.
  EXPECT_EQ(Held(), 3);
  // The cameras: the scene camera targets the frame buffer (a texture, there is a UI camera), the
  // depth camera the depth texture with its replacement shader, the UI camera clears to a colour.
  EXPECT_EQ(scene->targetTexture(), fbo);
  EXPECT_EQ(scene->pixelWidth(), 1440);
  EXPECT_TRUE(depth->enabled());
  EXPECT_EQ(depth->targetTexture(), pre);
  EXPECT_EQ(depth->replacementShader(), ShaderManager::Get("Hidden/Qel/ScreenDepth"));
  EXPECT_EQ(depth->replacementTag(), "RenderType");
  auto store = depth->gameObject()->GetComponent<CameraTargetStoreAction>();
  ASSERT_TRUE(store);
  EXPECT_TRUE(store->discardDepth);
  EXPECT_EQ(store->targetTexture(), pre);
  EXPECT_EQ(ui->clearFlags(), engine::CameraClearFlags::SolidColor);
  EXPECT_TRUE(pipeline->uiFullScreenDraw()->activeSelf());
  EXPECT_EQ(engine::QualitySettings::antiAliasing(), 4);
  EXPECT_EQ(pipeline->commandAfterEverything()->name(), "MainCameraCommand(AfterEverything)");
  // This buffer comes with the spare colour target; a frame buffer set up without a blur has none.
  ASSERT_TRUE(pipeline->commandAfterForwardSkybox());
  EXPECT_EQ(pipeline->commandAfterForwardSkybox()->name(), "MainCameraCommand(AfterSkybox)");
  EXPECT_EQ(scene->GetCommandBuffers(engine::CameraEvent::AfterSkybox).size(), 1u);
  EXPECT_TRUE(engine::Shader::IsKeywordEnabled("_QEL_LAST_DEPTH_TEXTURE"));
  EXPECT_TRUE(engine::Shader::IsKeywordEnabled("_QEL_DEPTH_TEXTURE"));
  EXPECT_EQ(engine::Shader::GetGlobalTexture(ShaderIDs::Get().CameraDepthTexture), pre);

  // Full-size depth texture: point filtering; 32 bits when asked.
  pipeline->ToggleDepthTexture(false, 16);
  // The flag is static and is read while the texture is taken, so it is changed around this one
  // call and put back at once for the other tests. The full size is still the scaled 1440, not the
  // screen's 1920.
  RenderPostProcess::useHalfDepthTexture = false;
  pipeline->ToggleDepthTexture(true, 32);
  RenderPostProcess::useHalfDepthTexture = true;
  EXPECT_EQ(pipeline->preDepthRT()->width(), 1440);
  EXPECT_EQ(pipeline->preDepthRT()->depth(), 32);
  EXPECT_EQ(pipeline->preDepthRT()->filterMode(), engine::FilterMode::Point);

  // Off: everything goes back, the cameras as before.
  pipeline->ToggleDepthTexture(false, 16);
  pipeline->ToggleFBO(false, 4, Format::Default, 16);
  EXPECT_EQ(Held(), 0);
  EXPECT_FALSE(scene->targetTexture());
  EXPECT_EQ(scene->pixelWidth(), 1920);
  EXPECT_FALSE(depth->enabled());
  EXPECT_FALSE(depth->targetTexture());
  // The component stays on the depth camera after the switch, so it has to let go of a texture
  // that is back in the pool and may be handed out again.
  EXPECT_FALSE(store->targetTexture());
  EXPECT_EQ(ui->clearFlags(), engine::CameraClearFlags::Depth);
  EXPECT_FALSE(pipeline->uiFullScreenDraw()->activeSelf());
  EXPECT_FALSE(pipeline->commandAfterEverything());
  EXPECT_FALSE(pipeline->commandAfterForwardSkybox());
  EXPECT_TRUE(scene->GetCommandBuffers(engine::CameraEvent::AfterSkybox).empty());
  EXPECT_FALSE(engine::Shader::IsKeywordEnabled("_QEL_LAST_DEPTH_TEXTURE"));
  EXPECT_FALSE(engine::Shader::IsKeywordEnabled("_QEL_DEPTH_TEXTURE"));
  EXPECT_FALSE(engine::Shader::GetGlobalTexture(ShaderIDs::Get().CameraDepthTexture));
}


// A replay costs no new recording, so the build count must stay at 1 while the journal keeps
// showing the same work. The bloom result outlives the chain that wrote it because the UI camera
// reads it later in the frame, through a global texture.
TEST_F(PipelineTest, TheChainIsRecordedOnceAndReplayedAfterTheSceneCameraEachFrame) {
  MakeRig();
  pipeline->ToggleBloom(true, false);
  pipeline->customRTRatio = 0.125f;  // 240x135
  pipeline->ToggleFBO(true, 1, Format::ARGBHalf, 24);
  const std::string fbo = "'Custom FBO Color MSAAx1 depth24'";
  const auto first = FrameLines();
  EXPECT_EQ(pipeline->buildCount(), 1);
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  // The scene camera into the frame buffer, the chain at its end (bloom, the uber source), then the
  // UI camera drawing the uber triangle on the screen.
  std::vector<std::string> renders;
  // Keeps the lines that show who renders, what is executed and where the uber source is bound;
  // the bloom passes' targets and samples are dropped.
  for (const auto& l : first)
    if (l.rfind("render ", 0) == 0 || l.rfind("execute ", 0) == 0 || l.rfind("draw ", 0) == 0 ||
        l.rfind("global texture _UIUberTex", 0) == 0 || l.rfind("keyword", 0) == 0 || l.rfind("end render", 0) == 0)
      renders.push_back(l);
  // The superset match proves that these lines are present, not their order. Pass -1 marks the
  // draw made by the UI object's renderer; a triangle drawn by the chain itself names pass 0.
  EXPECT_THAT(renders, testing::IsSupersetOf(std::vector<std::string>{"render 'SceneCamera' into " + fbo,
                                              "execute 'MainCameraCommand(AfterEverything)'",
                                              "global texture _UIUberTex = " + fbo, "end render 'SceneCamera'",
                                              "render 'UICamera' into screen",
                                              "draw 'Fullscreen Triangle' with 'Hidden/Qel/PostProcess/Uber' pass -1 into screen"}));
  EXPECT_TRUE(UberKeyword("BLOOM"));
  EXPECT_TRUE(UberKeyword("IS_UI_UBER"));
  EXPECT_FALSE(UberKeyword("IS_UI_UBER_SWAP_Y"));
  EXPECT_FALSE(engine::Shader::IsKeywordEnabled("QEL_SWAP_Y"));
  EXPECT_EQ(pipeline->context()->uberMaterial->renderQueue(), 10);
  // Steady frames replay the same buffer: no rebuild, the same lines, the pool balanced.
  const auto second = FrameLines();
  EXPECT_EQ(pipeline->buildCount(), 1);
  // Compares the second frame with a third one, which is stepped inside this expression. The first
  // frame is not used, since it also recorded the chain.
  EXPECT_EQ(second, FrameLines());
  EXPECT_EQ(Held(), 2);  // the frame buffer and the bloom result the UI camera reads
  EXPECT_EQ(pipeline->bloomResultRT()->name(), "Custom Bloom Result");
  EXPECT_EQ(pipeline->bloomResultRT()->width(), 114);  // level 0 of a 240x135 frame buffer
  EXPECT_EQ(pipeline->bloomResultRT()->height(), 64);
  EXPECT_EQ(engine::Shader::GetGlobalTexture(ShaderIDs::Get().BloomTex), pipeline->bloomResultRT());
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}


// The camera is compared with the view of its last render, not with the previous frame. A small
// move therefore leaves the remembered view alone, while a move that does render becomes the new
// reference, and going back from it counts as a move too.
TEST_F(PipelineTest, TheDepthCameraRendersOnlyWhenItsViewMovedBeyondTheThresholds) {
  MakeRig();
  pipeline->ToggleDepthTexture(true, 16);
  engine::Matrix4x4 view = engine::Matrix4x4::identity();
  view(2, 2) = -1;  // camera space looks down -z: never near the identity that forces a render
  const auto still = view;
  depth->set_worldToCameraMatrix(view);
  // Steps a frame on each call and counts the depth camera's render lines in it, so asking twice
  // means two frames.
  auto rendered = [&] {
    int n = 0;
    for (const auto& l : FrameLines()) n += l.rfind("render 'DepthCamera'", 0) == 0;
    return n;
  };
  EXPECT_EQ(rendered(), 1);  // the first check after switching on
  EXPECT_EQ(engine::Shader::GetGlobalMatrix(ShaderIDs::Get().LastViewMatrix), still);
  EXPECT_EQ(rendered(), 0);
  EXPECT_FALSE(depth->enabled());  // switched off at pre-cull, on again in the next late phase
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Step {
    const char* what;
    int row, col;
    float delta;  // added to the still view's element (0: the still view itself)
    int renders;
  };
  // The steps bracket both limits: a rotation element may change by 0.001 but not by 0.0015, a
  // translation element in column 3 by 0.002 but not by 0.0025. NaN must render although
  // comparisons with it are false, and the step after it renders as well because the remembered
  // view then holds the NaN.
  const std::vector<Step> steps = {
      {"rotation by 0.001", 0, 1, 0.001f, 0},  {"translation by 0.002", 1, 3, 0.002f, 0},
      {"rotation by 0.0015", 0, 1, 0.0015f, 1}, {"back", 0, 0, 0, 1},
      {"translation by 0.0025", 1, 3, 0.0025f, 1}, {"back again", 0, 0, 0, 1},
      {"still", 0, 0, 0, 0},                     {"NaN", 2, 3, nan, 1},
      {"after a NaN", 0, 0, 0, 1},               {"still once more", 0, 0, 0, 0},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(st.what);
    // Starts from the still view again, so the deltas do not add up from step to step.
    view = still;
    if (st.delta != 0 || std::isnan(st.delta)) view(st.row, st.col) += st.delta;
    depth->set_worldToCameraMatrix(view);
    EXPECT_EQ(rendered(), st.renders);
  }
  // The view has not moved here, so this render comes from the dirty mark alone, and the mark is
  // used up by it.
  pipeline->SetDirty();
  EXPECT_EQ(rendered(), 1);
  EXPECT_EQ(rendered(), 0);
  // The pause wins over both reasons to render, a dirty mark and a translation of 5. The request
  // is not lost: the first frame after the pause renders.
  RenderPostProcess::pauseDepthTexture = true;
  pipeline->SetDirty();
  view(0, 3) = 5;
  depth->set_worldToCameraMatrix(view);
  EXPECT_EQ(rendered(), 0);
  RenderPostProcess::pauseDepthTexture = false;
  EXPECT_EQ(rendered(), 1);
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

// The request lasts for one frame. The pipeline raises the shader's maximum to 500, drops the flag
// during that frame, and the next frame without a request goes back to 300.
TEST_F(PipelineTest, TheGrabPassLevelOfDetailHoldsOnlyForAFrameThatAskedForIt) {
  MakeRig();
  engine::Debug::Capture capture;
  auto screen = ShaderManager::Get("Qel/EffectDistortionScreen");
  Frame();
  EXPECT_EQ(screen->maximumLOD(), 300);  // the state starts on: the first frame writes 300
  pipeline->set_grabPassThisFrame(true);
  Frame();
  EXPECT_EQ(screen->maximumLOD(), 500);
  EXPECT_FALSE(pipeline->grabPassThisFrame());
  Frame();
  EXPECT_EQ(screen->maximumLOD(), 300);
  EXPECT_FALSE(capture.Contains(engine::LogType::Error, "EffectDistortionScreen2"));  // not registered: not asked for
  auto screen2 = MakeShader("Qel/EffectDistortionScreen2");
  // A shader registered after the pipeline started must be picked up by the next request, with no
  // new set-up.
  ShaderManager::AddOne(screen2);
  pipeline->set_grabPassThisFrame(true);
  Frame();
  EXPECT_EQ(screen2->maximumLOD(), 500);
  Frame();
  EXPECT_EQ(screen2->maximumLOD(), 300);
}


// Two inputs decide the flip: a post-processed UI or more than one sample. With a UI camera the
// chain ends by publishing the frame buffer as _UIUberTex and leaves the draw to the UI object;
// without one it draws the uber pass to the screen itself; with showing switched off it adds
// nothing and the uber keywords stay off.
TEST_F(PipelineTest, TheUberPassGoesToTheUIDrawObjectFlippedOrNotOrToTheScreenOrNowhere) {
  // The first four values after the name are the set-up, the rest is what the frame must leave
  // behind.
  struct Case {
    const char* what;
    bool withUI;
    bool postProcessUI;
    int msaa;
    bool renderToScreen;
    bool uiUber, uiUberSwapY, swapY;
    int antiAliasing;
    std::vector<std::string> output;  // the chain's lines after bloom
  };
  const std::string fbo2 = "'Custom FBO Color MSAAx2 depth24'";
  const std::string fbo1 = "'Custom FBO Color MSAAx1 depth24'";
  const std::vector<Case> cases = {
      {"UI camera", true, false, 1, true, true, false, false, 1, {"global texture _UIUberTex = " + fbo1}},
      {"UI post-processed", true, true, 1, true, false, true, true, 1, {"global texture _UIUberTex = " + fbo1}},
      {"multisampled", true, false, 2, true, false, true, true, 2, {"global texture _UIUberTex = " + fbo2}},
      {"no UI camera", false, false, 1, true, false, false, false, 1,
       {"begin sample 'Uber'", "global texture _MainTex = " + fbo1, "target screen DontCare/Store",
        "draw 'Fullscreen Triangle' with 'Hidden/Qel/PostProcess/Uber' pass 0 into screen", "end sample 'Uber'"}},
      {"not shown", true, false, 1, false, false, false, false, 1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Resets the engine by hand between cases, so keywords, quality settings and pooled targets of
    // one case cannot satisfy the next.
    TearDown();
    SetUp();
    MakeRig(c.withUI);
    pipeline->postProcessUI = c.postProcessUI;
    pipeline->set_enableRenderToScreen(c.renderToScreen);
    pipeline->customRTRatio = 0.125f;
    pipeline->ToggleFBO(true, c.msaa, Format::ARGB32, 24);
    Frame();
    EXPECT_EQ(UberKeyword("IS_UI_UBER"), c.uiUber);
    EXPECT_EQ(UberKeyword("IS_UI_UBER_SWAP_Y"), c.uiUberSwapY);
    EXPECT_EQ(engine::Shader::IsKeywordEnabled("QEL_SWAP_Y"), c.swapY);
    EXPECT_EQ(engine::QualitySettings::antiAliasing(), c.antiAliasing);
    EXPECT_EQ(pipeline->needFlip(), c.postProcessUI || c.msaa > 1);
    // The chain as recorded, after its first target change.
    Rec().ClearJournal();
    engine::Graphics::ExecuteCommandBuffer(*pipeline->commandAfterEverything());
    auto lines = Lines();
    // Guards the range below, which skips two lines in front and one at the end. With exactly
    // three lines that range is empty, as "not shown" expects; with fewer, its iterators would
    // cross.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[1], "target " + (c.msaa == 2 ? fbo2 : fbo1) + " DontCare/Store depth DontCare/DontCare");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end() - 1), c.output);
    EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
    if (c.withUI) {
      auto renderer = pipeline->uiFullScreenDraw()->GetComponent<engine::MeshRenderer>();
      EXPECT_EQ(renderer->enabled(), c.renderToScreen);
      // The material is handed to the renderer only when the result is shown, so both checks
      // follow the same input.
      EXPECT_EQ(renderer->sharedMaterial() == pipeline->context()->uberMaterial, c.renderToScreen);
      EXPECT_EQ(scene->targetTexture(), pipeline->colorRT());
    } else {
      // Without a UI camera the scene camera takes the frame buffer's buffers.
      EXPECT_FALSE(scene->targetTexture());
      EXPECT_EQ(scene->targetColorBuffer().texture, pipeline->colorRT());
      EXPECT_EQ(scene->pixelWidth(), 240);
    }
  }
}

// The renderer's state depends on two switches, the component's and enableRenderToScreen. It is on
// only while both are, which is why enabling the component again at the end leaves it off.
TEST_F(PipelineTest, TheUIDrawObjectHangsUnderTheUICameraAndFollowsTheComponent) {
  MakeRig();
  const auto& draw = pipeline->uiFullScreenDraw();
  ASSERT_TRUE(draw);
  EXPECT_EQ(draw->name(), "PostProcessDrawOnUICamera");
  EXPECT_EQ(draw->transform()->parent(), ui->transform());
  EXPECT_EQ(draw->transform()->localPosition(), (engine::Vector3{0, 0, 10}));
  EXPECT_EQ(draw->layer(), engine::LayerMask::NameToLayer("UI"));
  // The object exists from set-up but stays inactive until a frame buffer is there to be drawn.
  EXPECT_FALSE(draw->activeSelf());
  EXPECT_EQ(draw->GetComponent<engine::MeshFilter>()->sharedMesh(), CommandBufferEx::fullscreenTriangle());
  auto renderer = draw->GetComponent<engine::MeshRenderer>();
  EXPECT_FALSE(renderer->sharedMaterial());
  EXPECT_TRUE(renderer->enabled());
  pipeline->set_enabled(false);
  EXPECT_FALSE(renderer->enabled());
  pipeline->set_enabled(true);
  EXPECT_TRUE(renderer->enabled());
  pipeline->set_enableRenderToScreen(false);
  pipeline->set_enabled(false);
  pipeline->set_enabled(true);
  EXPECT_FALSE(renderer->enabled());
}

// The build counts follow the changes of the capture: 1 for the first frame, 2 when it is set, 3
// when its texture is destroyed, 4 for the second texture and 5 when that is cleared. Frames
// between these changes add none.
TEST_F(PipelineTest, AFrameCaptureGetsEveryFrameUntilClearedOrDestroyed) {
  MakeRig();
  pipeline->customRTRatio = 0.125f;
  pipeline->ToggleFBO(true, 1, Format::ARGB32, 24);
  Frame();
  auto capture = Target("Capture", 240, 135);
  pipeline->set_frameCapture(capture);
  const auto lines = FrameLines();
  EXPECT_EQ(pipeline->buildCount(), 2);
  EXPECT_THAT(lines, testing::IsSupersetOf(std::vector<std::string>{"begin sample 'Capture'",
                                            "draw 'Fullscreen Triangle' with 'Hidden/Qel/PostProcess/Uber' pass 0 into 'Capture'",
                                            "end sample 'Capture'"}));
  // One sample and an unprocessed UI need no flip by themselves, so both keywords being on here
  // comes from the capture.
  EXPECT_TRUE(engine::Shader::IsKeywordEnabled("QEL_SWAP_Y"));
  EXPECT_TRUE(UberKeyword("IS_UI_UBER_SWAP_Y"));
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  FrameLines();
  EXPECT_EQ(pipeline->buildCount(), 2);
  // A script destroys it while set: dropped, the chain re-recorded without it.
  engine::DestroyImmediate(capture);
  const auto after = FrameLines();
  EXPECT_EQ(pipeline->buildCount(), 3);
  EXPECT_THAT(after, testing::Not(testing::Contains("begin sample 'Capture'")));
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  // Cleared: re-recorded once.
  pipeline->set_frameCapture(Target("Other", 8, 8));
  Frame();
  pipeline->set_frameCapture(nullptr);
  EXPECT_THAT(FrameLines(), testing::Not(testing::Contains("begin sample 'Capture'")));
  EXPECT_EQ(pipeline->buildCount(), 5);
}


TEST_F(PipelineTest, SwitchesThatWouldLeakOrMakeEmptyTargetsDoNeither) {
  MakeRig();
  // On again with another sample count: the first frame buffer goes back first.
  pipeline->ToggleMotionBlur(true);
  pipeline->ToggleFBO(true, 1, Format::ARGB32, 24);
  EXPECT_EQ(Held(), 2);
  pipeline->ToggleFBO(true, 2, Format::ARGB32, 24);
  EXPECT_EQ(Held(), 2);
  EXPECT_EQ(pipeline->colorRT()->name(), "Custom FBO Color MSAAx2 depth24");
  EXPECT_EQ(pipeline->colorRT()->width(), 1920);  // measured on the screen, not on the old target
  // A second set-up must not attach its sky buffer beside the first one, or the camera would
  // execute both.
  EXPECT_EQ(scene->GetCommandBuffers(engine::CameraEvent::AfterSkybox).size(), 1u);
  Frame();
  pipeline->ToggleFBO(false, 2, Format::Default, 16);
  pipeline->ToggleMotionBlur(false);
  EXPECT_EQ(Held(), 0);
  // Render scales whose targets would be empty or too large.
  struct Case {
    float ratio;
    int width, height, depthWidth, depthHeight;
  };
  // Sizes are cut down to whole pixels and kept at 1 or more. A scale of 0.0015 gives 1920 *
  // 0.0015 = 2.88, so 2, and 1080 * 0.0015 = 1.62, so 1; half of that is 1 by 0, raised to 1x1.
  // Zero, negative and NaN scales end at 1x1 as well.
  const std::vector<Case> cases = {
      {0, 1, 1, 1, 1},
      {-2, 1, 1, 1, 1},
      {std::numeric_limits<float>::quiet_NaN(), 1, 1, 1, 1},
      {0.001f, 1, 1, 1, 1},
      {0.0015f, 2, 1, 1, 1},
      {2, 3840, 2160, 1920, 1080},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ratio);
    pipeline->customRTRatio = c.ratio;
    // The depth texture is switched on before the frame buffer exists, so its size has to come
    // from the screen and the scale, not from the frame buffer.
    pipeline->ToggleDepthTexture(true, 16);
    pipeline->ToggleFBO(true, 1, Format::ARGB32, 24);
    ASSERT_TRUE(pipeline->colorRT());
    EXPECT_EQ(pipeline->colorRT()->width(), c.width);
    EXPECT_EQ(pipeline->colorRT()->height(), c.height);
    EXPECT_EQ(pipeline->preDepthRT()->width(), c.depthWidth);
    EXPECT_EQ(pipeline->preDepthRT()->height(), c.depthHeight);
    pipeline->ToggleDepthTexture(false, 16);
    pipeline->ToggleFBO(false, 1, Format::Default, 16);
  }
  EXPECT_EQ(Held(), 0);
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  // A scale the engine cannot make targets for: no frame buffer, the camera stays on the screen.
  engine::Debug::Capture capture;
  const int builds = pipeline->buildCount();
  // Asks for 192000x108000, far above the limit of 16384 that the error names. With no frame
  // buffer there is no chain to record, so the build count taken just before must not move in the
  // next frame.
  pipeline->customRTRatio = 100;
  pipeline->ToggleFBO(true, 1, Format::ARGB32, 24);
  EXPECT_FALSE(pipeline->colorRT());
  EXPECT_FALSE(scene->targetTexture());
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "16384x16384"));
  Frame();
  EXPECT_EQ(pipeline->buildCount(), builds);
  EXPECT_EQ(Held(), 0);
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

// Switching the blur on marks the chain as changed and it is recorded again, but targets are taken
// in ToggleFBO alone. Until then the context's destination is none, so the chain has to manage
// without a second target, and the frame buffer stays the one target held.
TEST_F(PipelineTest, ABlurSwitchedOnWhileTheFrameBufferIsOnGetsNoSpareTargetUntilTheNextSetUp) {
  MakeRig();
  pipeline->ToggleFBO(true, 1, Format::ARGB32, 24);
  Frame();
  pipeline->ToggleMotionBlur(true);
  EXPECT_TRUE(pipeline->commandChanged());
  Frame();
  EXPECT_EQ(pipeline->buildCount(), 2);
  EXPECT_FALSE(pipeline->colorRTTemp());
  EXPECT_FALSE(pipeline->commandAfterForwardSkybox());
  EXPECT_TRUE(pipeline->context()->destination.isNone());
  EXPECT_EQ(Held(), 1);
}

// The three steps cover a failing, a working and a disabled one. The failing step must leave no
// trace in the chain, and the step registered after it must still be recorded.
TEST_F(PipelineTest, AStepThatFailsWhileTheChainRecordsIsLeftOutAndTheChainStaysWhole) {
  MakeRig();
  engine::Debug::Capture capture;
  pipeline->customRTRatio = 0.125f;
  auto good = std::make_shared<PostProcessExtendableStep>();
  good->enable = true;
  good->keyword = "GOOD_STEP";
  good->onRenderAfterBloom = [](PostProcessRenderContext* c) { c->command()->SetGlobalFloat(Id("_Good"), 1); };
  auto bad = std::make_shared<PostProcessExtendableStep>();
  bad->enable = true;
  // Leaves as much behind as it can before it throws: a temporary in the buffer, its id in the
  // list for delayed release, and a swapped source and destination. Keeping even one of these
  // would spoil the rest of the chain.
  bad->onRenderBeforeBloom = [](PostProcessRenderContext* c) {
    c->command()->GetTemporaryRT(Id("_Half"), 8, 8);
    c->delayReleaseNameIDList->Add(Id("_Half"));
    std::swap(c->source, c->destination);
    throw std::runtime_error("the script's step failed");
  };
  auto off = std::make_shared<PostProcessExtendableStep>();
  // Is registered but not enabled, so neither its keyword nor its callback may be used.
  off->keyword = "OFF_STEP";
  int offCalls = 0;
  off->onRenderAfterBloom = [&](PostProcessRenderContext*) { ++offCalls; };
  pipeline->RegisterStep(bad);
  pipeline->RegisterStep(good);
  pipeline->RegisterStep(off);
  pipeline->ToggleFBO(true, 1, Format::ARGB32, 24);
  const auto lines = FrameLines();
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  // No line may name _Half, neither the temporary nor its release, so the commands and the release
  // list are both taken back. The uber source below is still the frame buffer, which shows that
  // the swap was undone too.
  EXPECT_THAT(lines, testing::Not(testing::Contains(HasSubstr("_Half"))));
  EXPECT_THAT(lines, testing::IsSupersetOf(std::vector<std::string>{"global float _Good = 1",
                                            "global texture _UIUberTex = 'Custom FBO Color MSAAx1 depth24'"}));
  EXPECT_TRUE(UberKeyword("GOOD_STEP"));
  EXPECT_FALSE(UberKeyword("OFF_STEP"));
  EXPECT_EQ(offCalls, 0);
  EXPECT_EQ(capture.Count(engine::LogType::Error), 1u);
  EXPECT_TRUE(capture.Contains(engine::LogType::Error,
                               "RenderPostProcess: the step onRenderBeforeBloom failed and is left out of the chain: "
                               "the script's step failed"));
  EXPECT_EQ(Held(), 1);
  // A step's commandChanged re-records exactly once.
  good->commandChanged = true;
  Frame();
  Frame();
  EXPECT_EQ(pipeline->buildCount(), 2);
  EXPECT_FALSE(good->commandChanged);
}

// The rig has no UI camera, so the chain itself would have to draw the uber triangle to the
// screen. With no material that draw must be left out, while the frame buffer stays taken and
// later frames still run without device errors.
TEST_F(PipelineTest, WithoutTheUberShaderTheChainRecordsNoPassWithoutAMaterial) {
  // Replaces the registered shaders with a set that lacks the uber shader, before the rig is made.
  ShaderManager::Clear();
  Register({"Hidden/Qel/BlitCopy", "Hidden/Qel/ScreenDepth"});
  MakeRig(false);
  engine::Debug::Capture capture;
  pipeline->customRTRatio = 0.125f;
  pipeline->ToggleFBO(true, 1, Format::ARGB32, 24);
  const auto lines = FrameLines();
  EXPECT_FALSE(pipeline->context()->uberMaterial);
  EXPECT_THAT(lines, testing::Not(testing::Contains(HasSubstr("draw 'Fullscreen Triangle'"))));
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "Can not find the shader (Hidden/Qel/PostProcess/Uber)"));
  pipeline->ApplyDistort(true, 1, 2, 3);  // keywords for a missing material are skipped
  pipeline->ApplyWaterWave(true, 2, nullptr);
  Frame();
  EXPECT_EQ(Held(), 1);
}

// Turns on enough features to have something of every kind to give back: pooled targets, two
// command buffers, a material, an object, a static camera callback and a registered step.
TEST_F(PipelineTest, DestroyingThePipelineGivesEverythingBackInOrder) {
  MakeRig();
  pipeline->ToggleMotionBlur(true);
  pipeline->ToggleBloom(true, true);
  pipeline->ToggleDepthTexture(true, 16);
  pipeline->ToggleFBO(true, 2, Format::ARGBHalf, 24);
  auto step = std::make_shared<PostProcessExtendableStep>();
  step->onUpdate = [] {};
  step->onRenderAfterBloom = [](PostProcessRenderContext*) {};
  pipeline->RegisterStep(step);
  Frames(3);
  EXPECT_EQ(Camera::onPreCull.size(), 1u);
  // These are copies on purpose: the accessors belong to the pipeline, which is about to go, and
  // the copies show afterwards whether the buffers were released and the material and object
  // destroyed.
  const auto chain = pipeline->commandAfterEverything();
  const auto sky = pipeline->commandAfterForwardSkybox();
  const auto uber = pipeline->context()->uberMaterial;
  const auto draw = pipeline->uiFullScreenDraw();
  EXPECT_EQ(Held(), 4);  // frame buffer, spare colour target, depth texture, bloom result
  engine::Destroy(pipeline);
  // The checks wait for a frame after Destroy, so that the destruction has been carried out.
  Frame();
  EXPECT_EQ(Held(), 0);
  EXPECT_TRUE(chain->released());
  EXPECT_TRUE(sky->released());
  EXPECT_TRUE(scene->GetCommandBuffers(engine::CameraEvent::AfterSkybox).empty());
  EXPECT_FALSE(uber);
  EXPECT_FALSE(draw);
  // The test still owns the step, but its callbacks are emptied, so functions stored in it do not
  // stay alive through the step.
  EXPECT_FALSE(step->onUpdate);
  EXPECT_FALSE(step->onRenderAfterBloom);
  EXPECT_EQ(Camera::onPreCull.size(), 0u);
  EXPECT_FALSE(depth->enabled());
  EXPECT_FALSE(scene->targetTexture());
  Frame();
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
}

// The remainders by 2, 3, 4 and 5 mix the switches differently from round to round. Both targets
// go off first and the effects change while they are off, so the next ToggleFBO sees the new blur
// setting and takes the spare target or not.
TEST_F(PipelineTest, ThePoolBalancesThroughManyRebuildsAndSetUps) {
  MakeRig();
  pipeline->customRTRatio = 0.25f;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    pipeline->ToggleDepthTexture(false, 16);
    pipeline->ToggleFBO(false, 1, Format::Default, 0);
    pipeline->ToggleBloom(round % 3 != 0, round % 2 == 0);
    pipeline->ToggleRadialBlur(round % 4 == 1);
    pipeline->ToggleDepthTexture(true, 16);
    // The shift gives 1, 2, 4 and 8 samples in turn.
    pipeline->ToggleFBO(true, 1 << (round % 4), Format::ARGBHalf, round % 2 ? 16 : 24);
    Frames(2);
    pipeline->set_frameCapture(round % 5 == 0 ? Target("Capture", 8, 8) : nullptr);
    Frame();
    // Two are the frame buffer and the depth texture; a radial blur adds the spare colour target
    // and bloom adds its result. Round 0 holds 2, round 1 holds 4 and round 9, with the blur but
    // no bloom, holds 3. The capture texture is made by the test and is not counted.
    EXPECT_EQ(Held(), 2 + (round % 4 == 1 ? 1 : 0) + (round % 3 != 0 ? 1 : 0));
  }
  EXPECT_EQ(Rec().errorCount(), 0) << testing::PrintToString(Rec().errors());
  engine::Destroy(pipeline);
  Frame();
  EXPECT_EQ(Held(), 0);
}

}  // namespace
}  // namespace rendertest

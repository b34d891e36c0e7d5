// Shadow maps frame by frame on the recording device: set-up, the maps, globals and keywords per
// tick, texel snapping and the re-render rule, pause and resume, resolution changes, refusals,
// and the pool after a clear.
#include "app/exports/AllExports.h"
#include "core/CoreHooks.h"
#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Screen.h"
#include "luabind/Env.h"
#include "render/CameraManager.h"
#include "render/MapRootInfo.h"
#include "render/ShadowManager.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::Camera;
using engine::RenderTexture;
using engine::Shader;
using engine::Vector3;
using engine::Vector4;

class ShadowTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ShadowManager::ResetForTests();
    engine::Screen::SetSize(1080, 2340);
    Register({"Hidden/Qel/ShadowBlur", "Hidden/Qel/ShadowBackup", "Hidden/Qel/ShadowDepthL1",
              "Hidden/Qel/ShadowDepthL2AOptimized", "Hidden/Qel/ShadowDepthL2AOrigin", "Hidden/Qel/ShadowDepthL2B",
              "Hidden/Qel/ShadowDepthL2BOrigin"});
    CoreHooks::ComposeStartScene();
    rig = CameraManager::instance();
    ASSERT_TRUE(rig);
    sm = ShadowManager::instance();
  }
  void TearDown() override {
    sm = nullptr;
    ShadowManager::ResetForTests();
    ShadowManager::enableRuntime = false;
    ShadowManager::CUSTOM_CAMERA_L1_ROTATION = false;
    CoreHooks::ResetForTests();
    RenderTest::TearDown();
  }
  static Ref<MapRootInfo> Map(bool shadowEnable = true, float angle = 90, float direction = 0) {
    auto m = engine::GameObject::Create("MapRoot")->AddComponent<MapRootInfo>();
    m->shadowEnable = shadowEnable;
    m->shadowAngle = angle;
    m->shadowDirection = direction;
    return m;
  }
  // The names of the cameras rendered in the next frame.
  static std::vector<std::string> RenderedNextFrame() {
    Frame();
    std::vector<std::string> names;
    for (const auto& l : Lines({"render '"})) names.push_back(l.substr(8, l.find('\'', 8) - 8));
    return names;
  }
  static bool On(const std::string& keyword) { return Shader::IsKeywordEnabled(keyword); }
  Ref<CameraManager> rig;
  std::shared_ptr<ShadowManager> sm;
};

TEST_F(ShadowTest, BothLevelsSetUpTakeTheirMapsAndRenderEachFrame) {
  sm->OnSceneLoaded(Map(true, 150, 30), true);
  sm->EnableCascadeLevel1(true);
  sm->EnableCascadeLevel2(true);
  ASSERT_TRUE(sm->inited());
  EXPECT_TRUE(sm->isL2Enabled());
  // The tick component on the L1 camera's parent; store actions; replacement shaders; buffers.
  const auto l1 = rig->shadowCameraL1(), l2a = rig->shadowCameraL2a(), l2b = rig->shadowCameraL2b();
  EXPECT_TRUE(rig->shadowCameraRotationL1()->gameObject()->GetComponent<LateUpdateHelper>());
  EXPECT_TRUE(l1->gameObject()->GetComponent<CameraTargetStoreAction>()->discardDepth);
  EXPECT_TRUE(l2b->gameObject()->GetComponent<CameraTargetStoreAction>()->custom());
  EXPECT_EQ(l1->replacementShader()->name(), "Hidden/Qel/ShadowDepthL1");
  EXPECT_EQ(l1->replacementTag(), "RenderType");
  EXPECT_EQ(l2a->replacementShader()->name(), "Hidden/Qel/ShadowDepthL2AOptimized");
  EXPECT_EQ(l2b->replacementShader()->name(), "Hidden/Qel/ShadowDepthL2B");
  EXPECT_EQ(l1->orthographicSize(), 9);
  EXPECT_EQ(l2a->orthographicSize(), 16);
  EXPECT_EQ(l2b->GetCommandBuffers(engine::CameraEvent::BeforeForwardOpaque),
            std::vector<std::shared_ptr<engine::CommandBuffer>>{sm->bufferL2BackupA()});

  Frame();
  EXPECT_THAT(Lines({"render '", "execute", "keyword", "global texture _Light", "global vector offsets"}),
              ElementsAre("global texture _LightDepthTextureL1 = 'RenderTexture_ShadowMapL1'",
                          "global texture _LightDepthTextureL2a = 'RenderTexture_ShadowMapBlur'",
                          "global texture _LightDepthTextureL2b = 'RenderTexture_ShadowMapL2'",
                          "keyword off ____QEL_SHADOW_OFF", "keyword on _QEL_SHADOW_SCENE",
                          "keyword on _QEL_MODEL_SELF_SHADOW",
                          "render 'ShadowCameraL2a' into 'RenderTexture_ShadowMapL2' replacing with "
                          "'Hidden/Qel/ShadowDepthL2AOptimized' tag 'RenderType'",
                          "render 'ShadowCameraL2b' into 'RenderTexture_ShadowMapL2' replacing with "
                          "'Hidden/Qel/ShadowDepthL2B' tag 'RenderType'",
                          "execute 'ShadowBackupA' at BeforeForwardOpaque", "execute 'ShadowBlurB'",
                          "global vector offsets = (0.00390625, 0, 0, 0)", "global vector offsets = (0, 0.00390625, 0, 0)",
                          "render 'ShadowCameraL1' into 'RenderTexture_ShadowMapL1' replacing with "
                          "'Hidden/Qel/ShadowDepthL1' tag 'RenderType'",
                          "render 'SceneCamera' into screen", "render 'UICamera' into screen"));
  EXPECT_EQ(Rec().errorCount(), 0);
  // The maps: sizes, formats, depth, filtering; three temporaries held.
  const auto m1 = sm->shadowMapL1(), m2 = sm->shadowMapL2(), blur = sm->blurTemp();
  ASSERT_TRUE(m1 && m2 && blur);
  EXPECT_EQ(m1->width(), 512);
  EXPECT_EQ(m1->format(), engine::RenderTextureFormat::RHalf);
  EXPECT_EQ(m1->depth(), 16);
  EXPECT_EQ(m1->filterMode(), engine::FilterMode::Point);
  EXPECT_EQ(m2->format(), engine::RenderTextureFormat::ARGBHalf);
  EXPECT_EQ(m2->depth(), 16);
  EXPECT_EQ(m2->filterMode(), engine::FilterMode::Bilinear);
  EXPECT_EQ(blur->depth(), 0);
  EXPECT_EQ(blur->height(), 512);
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 3);
  EXPECT_EQ(l1->targetTexture(), m1);
  EXPECT_EQ(l2a->targetTexture(), m2);
  EXPECT_EQ(l1->gameObject()->GetComponent<CameraTargetStoreAction>()->targetTexture(), m1);
  // The map's light: the L1 pitch limited to 125, the L2 root's 150.
  EXPECT_NEAR(engine::Quaternion::Angle(rig->shadowCameraRotationL1()->localRotation(),
                                        engine::Quaternion::Euler(125, 30, 45)), 0, 0.05);
  EXPECT_NEAR(engine::Quaternion::Angle(rig->shadowCameraRotationL2()->localRotation(),
                                        engine::Quaternion::Euler(150, 30, 45)), 0, 0.05);
  // Globals of the levels; k = 1 - 0.3 / 16.
  EXPECT_EQ(Shader::GetGlobalVector(Id("_LightFarReciprocal")), (Vector4{1000, 0.001f, 0, 0}));
  EXPECT_EQ(Shader::GetGlobalMatrix(Id("_LightViewProjectionL1")),
            engine::GL::GetGPUProjectionMatrix(l1->projectionMatrix(), false) * l1->worldToCameraMatrix());
  const Vector4 center = Shader::GetGlobalVector(Id("_LightCenterInfoL2"));
  EXPECT_FLOAT_EQ(center.z, 0.98125f);
  EXPECT_FLOAT_EQ(center.w, 1 / 0.98125f);

  // A second frame without a move: L2 stays off and keeps its map, L1 renders.
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("ShadowCameraL1", "SceneCamera", "UICamera"));
  EXPECT_FALSE(l2a->enabled());
  EXPECT_EQ(sm->shadowMapL2(), m2);
  // A non-optimised map re-chooses the L2 shaders.
  sm->OnSceneLoaded(nullptr, false);
  EXPECT_EQ(l2a->replacementShader()->name(), "Hidden/Qel/ShadowDepthL2AOrigin");
  EXPECT_EQ(l2b->replacementShader()->name(), "Hidden/Qel/ShadowDepthL2BOrigin");
}

TEST_F(ShadowTest, TexelSnappingAndTheReRenderDistance) {
  // With resolution 512 and size 16 a texel is 0.0625: the light-space translation
  // (1.03, -0.02, 5.5) puts the camera at (0.03, 0.0425, 0).
  auto root = engine::GameObject::Create("Root");
  root->transform()->set_position({-1.03f, 0.02f, -5.5f});
  auto go = engine::GameObject::Create("Light");
  go->transform()->SetParent(root->transform(), false);
  auto cam = go->AddComponent<Camera>();
  cam->set_orthographic(true);
  cam->set_orthographicSize(16);
  sm->ForceFitScene(*cam, 512, 0.3f, false);
  EXPECT_TRUE(cam->enabled());
  const Vector3 p = cam->transform()->localPosition();
  EXPECT_NEAR(p.x, 0.03f, 1e-5);
  EXPECT_NEAR(p.y, 0.0425f, 1e-5);
  EXPECT_NEAR(p.z, 0, 1e-5);
  EXPECT_NEAR(sm->lastCameraL2WolrdPos().x, 1.03f, 1e-5);
  // Moved by less than the distance: off at the origin; by at least it: on; forced: on.
  struct Case {
    const char* name;
    Vector3 move;
    bool realtime;
    bool on;
  } cases[] = {
      {"below the distance", {0.2f, 0, 0}, false, false},
      {"beyond the distance", {0.31f, 0, 0}, false, true},
      {"forced", {0, 0, 0}, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Vector3 last = sm->lastCameraL2WolrdPos();
    root->transform()->set_position(-last - c.move);
    sm->ForceFitScene(*cam, 512, 0.3f, c.realtime);
    EXPECT_EQ(cam->enabled(), c.on);
    if (!c.on) EXPECT_EQ(cam->transform()->localPosition(), Vector3::zero());
    for (int i = 0; i < 3; ++i) {
      const float v = cam->transform()->localPosition()[i];
      EXPECT_TRUE(v >= 0 && v < 0.0625f) << v;
    }
  }
  ShadowManager::enableRuntime = true;
  sm->ForceFitScene(*cam, 512, 0.3f, false);
  EXPECT_TRUE(cam->enabled());
}

TEST_F(ShadowTest, TheSceneLevelReRendersWhenTheViewMovesFarEnoughAndPublishesItsCentreEveryTick) {
  sm->OnSceneLoaded(Map(), false);
  sm->EnableCascadeLevel2(true);  // L2 alone
  EXPECT_FALSE(sm->isL2Enabled());
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("ShadowCameraL2a", "ShadowCameraL2b", "SceneCamera", "UICamera"));
  EXPECT_TRUE(On("____QEL_SHADOW_OFF"));
  EXPECT_FALSE(sm->shadowMapL1());
  const auto mover = rig->sceneCameraMover();
  mover->set_localPosition({0.2f, 0, 0});
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("SceneCamera", "UICamera"));
  const Vector4 moved = Shader::GetGlobalVector(Id("_LightCenterInfoL2"));
  EXPECT_NE(moved.x, 0);  // from the stored matrix, though L2 did not render
  mover->set_localPosition({0.5f, 0, 0});
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("ShadowCameraL2a", "ShadowCameraL2b", "SceneCamera", "UICamera"));
  EXPECT_EQ(rig->shadowCameraL2a()->transform()->localPosition(), rig->shadowCameraL2b()->transform()->localPosition());
  // Real time: every tick.
  sm->EnableRealtimeL2(true);
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("ShadowCameraL2a", "ShadowCameraL2b", "SceneCamera", "UICamera"));
  // A new L2 resolution recreates the map and its blur target and rewrites the blur step.
  const auto old = sm->shadowMapL2();
  sm->SetShadowMapResolutionL2(256);
  Frame();
  EXPECT_NE(sm->shadowMapL2(), old);
  EXPECT_EQ(sm->shadowMapL2()->width(), 256);
  EXPECT_EQ(sm->blurTemp()->width(), 256);
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 2);
  EXPECT_EQ(Lines({"global vector offsets"}).back(), "global vector offsets = (0, 0.0078125, 0, 0)");
}

TEST_F(ShadowTest, PauseResumeAndTheClearGiveEveryMapBack) {
  sm->OnSceneLoaded(Map(), false);
  sm->EnableCascadeLevel1(true);
  sm->EnableCascadeLevel2(true);
  Frame();
  sm->Pause();
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("SceneCamera", "UICamera"));
  EXPECT_TRUE(sm->dirty());  // the mark stays while paused
  sm->Resume();
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("ShadowCameraL2a", "ShadowCameraL2b", "ShadowCameraL1", "SceneCamera",
                                               "UICamera"));
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 3);
  // The core's clear while paused: every map back in the pool, keywords off, no tick component,
  // no buffer on the L2b camera, a fresh manager next.
  sm->Pause();
  Frame();
  InstallRenderHooks();
  ASSERT_TRUE(CoreHooks::clearShadowAndPostProcess);
  CoreHooks::clearShadowAndPostProcess();
  Frame();  // the tick component goes at the end of the frame
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 0);
  EXPECT_TRUE(On("____QEL_SHADOW_OFF"));
  EXPECT_FALSE(On("_QEL_SHADOW_SCENE"));
  EXPECT_FALSE(On("_QEL_MODEL_SELF_SHADOW"));
  EXPECT_FALSE(rig->shadowCameraRotationL1()->gameObject()->GetComponent<LateUpdateHelper>());
  EXPECT_EQ(rig->shadowCameraL2b()->commandBufferCount(), 0);
  EXPECT_FALSE(rig->shadowCameraL2b()->gameObject()->GetComponent<CameraTargetStoreAction>()->custom());
  EXPECT_NE(ShadowManager::instance(), sm);
  EXPECT_FALSE(ShadowManager::instance()->inited());
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("SceneCamera", "UICamera"));
  EXPECT_EQ(Rec().errorCount(), 0);
  // A manager never switched on only drops itself.
  const auto fresh = ShadowManager::instance();
  fresh->Clear();
  EXPECT_NE(ShadowManager::instance(), fresh);
}

TEST_F(ShadowTest, RefusedRequestsLeaveShadowsAsTheyWere) {
  // Resolutions outside 1..16384 are refused.
  for (int bad : {0, -5, 16385}) {
    sm->SetShadowMapResolution(bad);
    sm->SetShadowMapResolutionL2(bad);
  }
  EXPECT_EQ(sm->shadowMapResolutionL1(), 512);
  EXPECT_EQ(sm->shadowMapResolutionL2(), 512);
  EXPECT_FALSE(sm->dirty());
  EXPECT_EQ(TakeLoggerLines().size(), 6u);
  // A device without the level's format ignores the request.
  engine::SystemInfo::SetRenderTextureFormatSupported(engine::RenderTextureFormat::RHalf, false);
  sm->EnableCascadeLevel1(true);
  EXPECT_FALSE(sm->isL1Enabled());
  EXPECT_FALSE(sm->inited());
  engine::SystemInfo::SetRenderTextureFormatSupported(engine::RenderTextureFormat::RHalf, true);
  // L2 before any map allowed it: stored, nothing else, not dirty; a map that allows it does not
  // start it either until a level is next switched on.
  sm->EnableCascadeLevel2(true);
  EXPECT_FALSE(sm->inited());
  EXPECT_FALSE(sm->dirty());
  sm->OnSceneLoaded(Map(), false);
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("SceneCamera", "UICamera"));
  sm->EnableCascadeLevel1(true);
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("ShadowCameraL2a", "ShadowCameraL2b", "ShadowCameraL1", "SceneCamera",
                                               "UICamera"));
  // A map that forbids scene shadows switches L2 off at the next tick; model self-shadowing
  // follows the map's combine flag.
  auto forbid = Map(false);
  sm->OnSceneLoaded(forbid, false);
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("ShadowCameraL1", "SceneCamera", "UICamera"));
  EXPECT_FALSE(On("_QEL_SHADOW_SCENE"));
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 1);
}

TEST_F(ShadowTest, ARigWhoseL1CameraHasNoParentLogsAndLeavesShadowsOff) {
  rig->shadowCameraL1()->transform()->SetParent(nullptr, false);
  TakeLoggerLines();
  sm->EnableCascadeLevel1(true);
  EXPECT_FALSE(sm->inited());
  EXPECT_THAT(TakeLoggerLines(), ElementsAre(HasSubstr("the L1 camera has no parent; shadows stay off")));
  EXPECT_THAT(RenderedNextFrame(), ElementsAre("SceneCamera", "UICamera"));
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 0);
}

TEST_F(ShadowTest, ScriptsDriveTheLevels) {
  auto env = std::make_unique<luabind::Env>();
  RegisterAllExports(env->registry());
  Map();
  env->DoString(R"lua(
    local S = QelGame.ShadowManager
    local sm = S.instance
    assert(S.supportL1 and S.supportL2 and S.DEPTH_BUFFER_SIZE_L1 == 16 and S.CAMERA_L1_MAX_ANGLE == 35)
    assert(S.RT_FORMAT_L2 == Engine.RenderTextureFormat.ARGBHalf and not S.enableRuntime)
    sm:OnSceneLoaded(Engine.GameObject.Find("MapRoot"):GetComponent(QelGame.MapRootInfo), false)
    sm:OnSceneLoaded(nil, true)
    sm:EnableCascadeLevel1(true)
    sm:EnableCascadeLevel2(true)
    assert(sm.isL1Enabled and sm.isL2Enabled)
    sm:SetCameraSizeL2(8)
    assert(QelGame.CameraManager.instance.shadowCameraL2a.orthographicSize == 8)
    sm:SetShadowMapResolution(128)
    assert(not pcall(sm.SetShadowMapResolution, sm, "big"))
    S.CUSTOM_CAMERA_L1_ROTATION = true
    kept = sm
  )lua", "shadow_test");
  Frame();
  EXPECT_EQ(sm->shadowMapL1()->width(), 128);
  env->DoString("kept:Clear(); kept:Pause(); kept:Resume(); kept:SetDirty(); QelGame.ShadowManager.Tick()", "shadow_test");
  Frame();
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 0);
  EXPECT_EQ(Rec().errorCount(), 0);
  env->SetIgnoreDelegateRef(true);
  env.reset();
  HotfixSlotBase::ClearAll();
}

}  // namespace
}  // namespace rendertest

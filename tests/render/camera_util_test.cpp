// Camera utilities and components frame by frame: the field of view by screen shape, world points
// on the UI against hand-computed values, the screen ratios, raycasts from the screen against
// colliders on layers, the rig hooks and the lens helpers, the holder following and pausing, the
// mover, the frame limiter's sleeps under a scripted clock and the cube map rendered every frame.
#include <cmath>
#include <memory>

#include "core/CoreHooks.h"
#include "engine/Cubemap.h"
#include "engine/Physics.h"
#include "engine/Screen.h"
#include "engine/Shader.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/rig/CameraBrain.h"
#include "engine/rig/VirtualCamera.h"
#include "render/CameraComponents.h"
#include "render/CameraManager.h"
#include "render/CameraRig.h"
#include "render/CameraUtil.h"
#include "render/PostProcessManager.h"
#include "render_fixture.h"
#include "resources/PublicUtil.h"
#include "ui/GComponent.h"
#include "ui/GRoot.h"

namespace rendertest {
namespace {

using engine::GameObject;
using engine::Vector3;

class CameraUtilTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    CameraUtil::ResetForTests();
    PublicUtil::screenWidthRatio = PublicUtil::screenHeightRatio = 1;
  }
  void TearDown() override {
    CameraUtil::ResetForTests();
    PostProcessManager::ResetForTests();
    PublicUtil::screenWidthRatio = PublicUtil::screenHeightRatio = 1;
    RenderTest::TearDown();
  }
  // A camera at the origin looking along +z: 90 degrees, near 1, far 100, on a 200 x 100 screen.
  static Ref<engine::Camera> WideCamera() {
    engine::Screen::SetSize(200, 100);
    auto cam = GameObject::Create("Cam")->AddComponent<engine::Camera>();
    cam->set_fieldOfView(90);
    cam->set_nearClipPlane(1);
    cam->set_farClipPlane(100);
    return cam;
  }
  static Ref<engine::BoxCollider> Box(const std::string& name, Vector3 position, int layer = 0) {
    auto go = GameObject::Create(name);
    go->set_layer(layer);
    go->transform()->set_position(position);
    return go->AddComponent<engine::BoxCollider>();
  }
};

TEST_F(CameraUtilTest, TheFieldOfViewWidensWithTheScreenShapeAndStaysBelow180Degrees) {
  struct Case {
    int width, height;
    float fov, factor, expected;
  };
  const Case cases[] = {
      {1080, 2340, 40, 1.1f, 40},                                     // r 0.4615: unchanged
      {1080, 1920, 40, 1.1f, 40},                                     // r 0.5625 exactly
      {1536, 2048, 40, 1.1f, 40 + (0.75f - 0.5625f) / 1.2153f * 44},  // 3:4, about 46.79
      {1920, 1080, 40, 1.1f, 84},                                     // r 1.7778: the full widening
      {2340, 1080, 40, 1.1f, 84},                                     // r 2.1667
      {2340, 1080, 40, 0.5f, 60},
      {2340, 1080, 85, 1.1f, 178.5f},
      {2340, 1080, 86, 1.1f, 179},  // 180.6 kept below 180
      {2340, 1080, 170, 1.1f, 179},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " fov " << c.fov);
    engine::Screen::SetSize(c.width, c.height);
    CameraUtil::s_FovFactor = c.factor;
    EXPECT_NEAR(CameraUtil::CaclFOVByScreenRatio(c.fov), c.expected, 1e-3f);
  }
  engine::Screen::SetSize(1536, 2048);
  CameraUtil::s_FovFactor = CameraUtil::s_DefaultFovFactor;
  EXPECT_NEAR(CameraUtil::CaclFOVByScreenRatio(40), 46.79f, 0.01f);
}

TEST_F(CameraUtilTest, WorldPointsLandOnTheCachedUIRectangle) {
  auto cam = WideCamera();
  PublicUtil::screenWidthRatio = 0.5f;
  PublicUtil::screenHeightRatio = 2;
  CameraUtil::CacheFullScreen(cam);
  EXPECT_FLOAT_EQ(CameraUtil::uiWidth, 100);  // 200 px x 0.5
  EXPECT_FLOAT_EQ(CameraUtil::uiHeight, 200);  // 100 px x 2
  EXPECT_FLOAT_EQ(CameraUtil::uiOffsetX, 0);
  EXPECT_EQ(CameraUtil::matrixWorldViewProj, cam->projectionMatrix() * cam->worldToCameraMatrix());
  // With the off-screen frame buffer at half size, twice the camera's pixel size; a ratio not
  // above 0 counts as none.
  auto post = PostProcessManager::instance();
  post->set_isFBOEnabled(true);
  post->customRTRatio = 0.5f;
  CameraUtil::CacheFullScreen(cam);
  EXPECT_FLOAT_EQ(CameraUtil::uiWidth, 200);
  EXPECT_FLOAT_EQ(CameraUtil::uiHeight, 400);
  post->customRTRatio = 0;
  CameraUtil::CacheFullScreen(cam);
  EXPECT_FLOAT_EQ(CameraUtil::uiWidth, 100);
  post->customRTRatio = 0.5f;
  post->set_isFBOEnabled(false);
  CameraUtil::CacheFullScreen(cam);
  EXPECT_FLOAT_EQ(CameraUtil::uiWidth, 100);
  CameraUtil::CacheRect(10, 20, 400, 300);
  struct Case {
    Vector3 world;
    float x, y;
  };
  const Case cases[] = {
      {{0, 0, 10}, 210, 170},            // the view centre: offset + size / 2
      {{10, 5, 10}, 310, 95},            // ndc (0.5, 0.5): UI y grows downwards
      {{-20, -10, 10}, 10, 320},         // the lower-left corner
      {{0, 0, 100}, 210, 170},           // on the far plane
      {{0, 0, 101}, 9999999, 9999999},   // beyond it
      {{0, 0, -5}, 9999999, 9999999},    // behind the camera
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.world.ToString());
    float x = 0, y = 0;
    CameraUtil::WorldToUIPoint(c.world.x, c.world.y, c.world.z, x, y);
    EXPECT_NEAR(x, c.x, 1e-3f);
    EXPECT_NEAR(y, c.y, 1e-3f);
  }
  // The cache stays until the next Cache call, whatever the camera does.
  cam->transform()->set_position({0, 0, 50});
  float x = 0, y = 0;
  CameraUtil::WorldToUIPoint(10, 5, 10, x, y);
  EXPECT_NEAR(x, 310, 1e-3f);
  // A UI object is placed at the point; a null one is ignored.
  auto marker = ui::GObject::Make<ui::GComponent>();
  CameraUtil::CacheMatrix(cam);  // now the point is behind the camera
  CameraUtil::SetUIPosition3D(marker, 10, 5, 10);
  EXPECT_FLOAT_EQ(marker->x(), 9999999);
  CameraUtil::SetUIPosition3D(nullptr, 10, 5, 10);
  // A missing camera leaves the cache.
  const auto cached = CameraUtil::matrixWorldViewProj;
  CameraUtil::CacheMatrix(nullptr);
  CameraUtil::CacheFullScreen(nullptr);
  EXPECT_EQ(CameraUtil::matrixWorldViewProj, cached);
  EXPECT_FLOAT_EQ(CameraUtil::uiWidth, 400);
}

TEST_F(CameraUtilTest, TheScreenRatiosFollowTheUIRootAndKeepTheirValueForAnEmptySide) {
  auto root = ui::GRoot::inst();
  root->SetSize(720, 1280);
  struct Case {
    int width, height;
    float wr, hr;
  };
  const Case cases[] = {
      {1080, 1920, 720.0f / 1080, 1280.0f / 1920},
      {0, 640, 720.0f / 1080, 2},  // the width ratio stays
      {360, 0, 2, 2},              // the height ratio stays
      {0, 0, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    engine::Screen::SetSize(c.width, c.height);
    PublicUtil::UpdateScreenRatio();
    EXPECT_FLOAT_EQ(PublicUtil::screenWidthRatio, c.wr);
    EXPECT_FLOAT_EQ(PublicUtil::screenHeightRatio, c.hr);
  }
}

TEST_F(CameraUtilTest, RayCastFromTheScreenFillsTheTwentySlotsWithTheObjectsHitOnTheMask) {
  engine::Screen::SetSize(200, 100);
  EXPECT_EQ(CameraUtil::RayCast(100, 50, -1), 0);  // no rig
  auto rig = CameraRig::Build();
  const auto cam = rig->sceneCamera();
  // The scene camera at the origin looks along +z; the screen centre's ray is the z axis.
  for (int i = 0; i < 30; ++i) Box("B" + std::to_string(i), {0, 0, 5.0f + static_cast<float>(i)}, i % 2 ? 9 : 8);
  Box("Aside", {5, 0, 5});
  ASSERT_EQ(CameraUtil::RayCast(100, 50, -1), 20);
  auto objects = CameraUtil::hitGameObjects();
  auto hits = CameraUtil::hitInfos();
  ASSERT_EQ(objects.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(objects[static_cast<std::size_t>(i)]->name(), "B" + std::to_string(i));
    EXPECT_EQ(hits[static_cast<std::size_t>(i)].gameObject(), objects[static_cast<std::size_t>(i)]);
  }
  // Layer 9 only: 15 hits; the five entries after them keep the earlier objects.
  ASSERT_EQ(CameraUtil::RayCast(100, 50, 1 << 9), 15);
  objects = CameraUtil::hitGameObjects();
  EXPECT_EQ(objects[0]->name(), "B1");
  EXPECT_EQ(objects[14]->name(), "B29");
  EXPECT_EQ(objects[15]->name(), "B15");
  EXPECT_EQ(objects[19]->name(), "B19");
  // Nothing hit: 0, and no entry changes.
  EXPECT_EQ(CameraUtil::RayCast(0, 0, -1), 0);
  EXPECT_EQ(CameraUtil::hitGameObjects()[0]->name(), "B1");
  // Beyond 100000 units nothing is hit.
  for (int i = 0; i < 30; ++i) GameObject::Find("B" + std::to_string(i))->SetActive(false);
  Box("Far", {0, 0, 100001});
  Box("Near", {0, 0, 99990});
  ASSERT_EQ(CameraUtil::RayCast(100, 50, -1), 1);
  EXPECT_EQ(CameraUtil::hitGameObjects()[0]->name(), "Near");
  // Without a live scene camera.
  engine::DestroyImmediate(cam);
  EXPECT_EQ(CameraUtil::RayCast(100, 50, -1), 0);
}

TEST_F(CameraUtilTest, TheRigHooksReuseTheirListenersAndNeverCallACallbackThatIsGone) {
  auto rig = CameraRig::Build();
  auto brain = rig->transform()->Find("SceneCameraGroup")->gameObject()->GetComponent<rig::CameraBrain>();
  auto vcam = rig->sceneCameraHolder()->gameObject()->GetComponent<rig::VirtualCamera>();
  ASSERT_TRUE(brain && vcam);
  int updates = 0, cuts = 0, strays = 0;
  brain->cameraUpdatedEvent()->AddListener([&](Ref<rig::CameraBrain>) { ++strays; });
  CameraUtil::InitVistrail([&] { ++updates; }, [&] { ++cuts; });
  EXPECT_TRUE(rig::CameraBrain::CaclFOVByScreenRatio);
  EXPECT_TRUE(brain->defaultBlend.isCut());
  EXPECT_EQ(vcam->priority, 0);
  EXPECT_EQ(brain->cameraUpdatedEvent()->listenerCount(), 1);
  EXPECT_EQ(brain->cameraCutEvent()->listenerCount(), 1);
  Frame();  // the first state: a cut, then the update
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(cuts, 1);
  EXPECT_EQ(strays, 0);
  // Again: the same listeners, the new callbacks.
  int updates2 = 0;
  CameraUtil::InitVistrail([&] { ++updates2; }, [&] { ++cuts; });
  EXPECT_EQ(brain->cameraUpdatedEvent()->listenerCount(), 1);
  vcam->lens.fieldOfView = 30;
  Frame();
  EXPECT_EQ(updates, 1);
  EXPECT_EQ(updates2, 1);
  // No update callback: the listener stays and calls nothing.
  CameraUtil::InitVistrail(nullptr, [&] { ++cuts; });
  EXPECT_EQ(brain->cameraUpdatedEvent()->listenerCount(), 1);
  Frame();
  EXPECT_EQ(updates2, 1);
  // The brain's mapping is the screen-shape one.
  engine::Screen::SetSize(2340, 1080);
  EXPECT_FLOAT_EQ(rig::CameraBrain::CaclFOVByScreenRatio(40), 84);
  // The quit step clears both events; the mapping stays.
  ASSERT_TRUE(CoreHooks::clearVistrail);
  CoreHooks::clearVistrail();
  EXPECT_EQ(brain->cameraUpdatedEvent()->listenerCount(), 0);
  EXPECT_EQ(brain->cameraCutEvent()->listenerCount(), 0);
  EXPECT_TRUE(rig::CameraBrain::CaclFOVByScreenRatio);
  // The brain's flags.
  CameraUtil::set_isRenderIntoTexture(true);
  CameraUtil::set_hasInvVPMatrix(false);
  EXPECT_TRUE(rig::CameraBrain::isRenderIntoTexture);
  EXPECT_FALSE(CameraUtil::hasInvVPMatrix());
}

TEST_F(CameraUtilTest, TheLensHelpersWorkOnTheHolderVirtualCameraOnly) {
  EXPECT_FLOAT_EQ(CameraUtil::virtualCameraFov(), 60);  // no rig
  CameraUtil::set_virtualCameraFov(20);
  CameraUtil::SetVirtualCameraParams(10, 1, 2, true, {1, 1}, {1, 1});
  auto rig = CameraRig::Build();
  auto vcam = rig->sceneCameraHolder()->gameObject()->GetComponent<rig::VirtualCamera>();
  vcam->lens.orthographicSize = 7;
  CameraUtil::SetVirtualCameraParams(35, 0.5f, 800, true, {24, 18}, {0.1f, -0.2f});
  EXPECT_FLOAT_EQ(vcam->lens.fieldOfView, 35);
  EXPECT_FLOAT_EQ(vcam->lens.nearClipPlane, 0.5f);
  EXPECT_FLOAT_EQ(vcam->lens.farClipPlane, 800);
  EXPECT_TRUE(vcam->lens.isPhysicalCamera);
  EXPECT_FLOAT_EQ(vcam->lens.sensorSize.x, 24);
  EXPECT_FLOAT_EQ(vcam->lens.lensShift.y, -0.2f);
  EXPECT_FLOAT_EQ(vcam->lens.orthographicSize, 7);  // kept
  CameraUtil::set_virtualCameraFov(50);
  EXPECT_FLOAT_EQ(CameraUtil::virtualCameraFov(), 50);
  engine::DestroyImmediate(vcam);
  EXPECT_FLOAT_EQ(CameraUtil::virtualCameraFov(), 60);
}

TEST_F(CameraUtilTest, TheAttachmentMovesTheHolderWithItsTargetUntilPausedAndRevertsIt) {
  auto rig = CameraRig::Build();
  const auto holder = rig->sceneCameraHolder();
  holder->set_localPosition({1, 2, 3});
  holder->set_localEulerAngles({0, 10, 0});
  auto target = GameObject::Create("Target")->transform();
  target->set_position({5, 6, 7});
  target->set_eulerAngles({0, 90, 0});
  auto att = GameObject::Create("Att")->AddComponent<CameraAttachmentNew>();
  att->SetPause(true);
  att->set_targetCamera(target);  // no holder yet: InitVars
  EXPECT_EQ(att->cameraHolder(), holder);
  Frame();  // Start clears the pause, then the first step
  auto near = [](Vector3 a, Vector3 b) { return (a - b).magnitude() < 1e-3f; };
  EXPECT_TRUE(near(holder->localPosition(), {5, 6, 7}));
  EXPECT_TRUE(near(holder->localEulerAngles(), {0, 90, 0}));
  att->SetPause(true);
  target->set_position({8, 8, 8});
  Frame();
  EXPECT_TRUE(near(holder->localPosition(), {5, 6, 7}));
  att->ForceUpdate();  // paused: its checks hold
  EXPECT_TRUE(near(holder->localPosition(), {5, 6, 7}));
  att->DoUpdate();
  EXPECT_TRUE(near(holder->localPosition(), {8, 8, 8}));
  att->RevertSettings();
  EXPECT_TRUE(near(holder->localPosition(), {1, 2, 3}));
  EXPECT_TRUE(near(holder->localEulerAngles(), {0, 10, 0}));
  // World placement under a moved parent.
  att->SetPause(false);
  att->updateWorldPos = true;
  holder->parent()->set_position({100, 0, 0});
  Frame();
  EXPECT_TRUE(near(holder->position(), {8, 8, 8}));
  EXPECT_TRUE(near(holder->eulerAngles(), {0, 90, 0}));
  // A target set to none forgets the holder; set again it re-reads the holder's pose.
  att->set_targetCamera(nullptr);
  EXPECT_EQ(att->cameraHolder(), nullptr);
  holder->set_localPosition({4, 4, 4});
  att->set_targetCamera(target);
  att->updateWorldPos = false;
  target->set_position({9, 9, 9});
  Frame();
  att->RevertSettings();
  EXPECT_TRUE(near(holder->localPosition(), {4, 4, 4}));
  // Destroyed: it forgets both without restoring.
  Frame();
  engine::DestroyImmediate(att);
  EXPECT_TRUE(near(holder->localPosition(), {9, 9, 9}));
  // Without a rig InitVars leaves the holder unset and nothing moves.
  engine::DestroyImmediate(rig->gameObject());
  auto lone = GameObject::Create("Lone")->AddComponent<CameraAttachmentNew>();
  lone->set_targetCamera(target);
  EXPECT_EQ(lone->cameraHolder(), nullptr);
  Frame();
}

TEST_F(CameraUtilTest, TheMoverSetsItsObjectsWorldPosition) {
  auto parent = GameObject::Create("P");
  parent->transform()->set_position({10, 0, 0});
  auto child = GameObject::Create("C");
  child->transform()->SetParent(parent->transform(), false);
  auto mover = child->AddComponent<SceneCameraMover>();
  EXPECT_EQ(mover->cachedTransform, child->transform());
  mover->SetPosition(Vector3{1, 2, 3});
  EXPECT_TRUE((child->transform()->position() - Vector3{1, 2, 3}).magnitude() < 1e-4f);
  mover->SetPosition(4, 5, 6);
  EXPECT_TRUE((child->transform()->localPosition() - Vector3{-6, 5, 6}).magnitude() < 1e-4f);
}

// Advances the scripted steady clock by `cost` ms in its Update: the frame's work.
class FrameCost : public engine::MonoBehaviour {
 public:
  QEL_TYPE(FrameCost, "Test.FrameCost", engine::MonoBehaviour)
  static inline std::int64_t clock = 0;
  int cost = 10;
  void Update() override { clock += cost; }
};

class FrameLimiterTest : public CameraUtilTest {
 protected:
  void SetUp() override {
    CameraUtilTest::SetUp();
    FrameCost::clock = 1000;
    engine::Time::SetSteadyClock([] { return FrameCost::clock; });
    engine::Time::SetSleeper([](int) {});
  }
  Ref<FPSController> Limiter(bool fps30, bool fps50, int cost) {
    auto go = GameObject::Create("Limiter");
    go->AddComponent<FrameCost>()->cost = cost;
    auto fps = go->AddComponent<FPSController>();
    fps->isFPS30 = fps30;
    fps->isFPS50 = fps50;
    return fps;
  }
};

TEST_F(FrameLimiterTest, The30ModeSleepsTheRestOfEachFrameWithASelfCorrectingReckoning) {
  auto fps = Limiter(true, false, 10);
  EXPECT_EQ(FPSController::instance(), fps);
  // Frames of 34 ms costing 10 ms. Frame 1 measures from start-up (no fixed step yet): no sleep.
  engine::Engine::Step(0.034f);
  EXPECT_TRUE(engine::Time::sleepLog().empty());
  EXPECT_NEAR(fps->timeReckonForTests(), 1.049f, 1e-5f);  // two passes, each 0.0005 down
  engine::Engine::Step(0.034f);
  engine::Engine::Step(0.034f);
  // t = 33.334 - 10 x 1.0485 = 22.849, then 33.334 - 10 x 1.048 = 22.854: 23 ms each.
  EXPECT_THAT(engine::Time::sleepLog(), ElementsAre(23, 23));
  EXPECT_NEAR(fps->timeReckonForTests(), 1.048f, 1e-5f);
  // The reckoning falls to 1 and stays: t = 23.334, 24 ms.
  engine::Engine::StepFrames(200, 0.034f);
  EXPECT_FLOAT_EQ(fps->timeReckonForTests(), 1);
  EXPECT_EQ(engine::Time::sleepLog().back(), 24);
}

TEST_F(FrameLimiterTest, The30ModeNeverSleepsAfterSlowFramesAndItsReckoningGrows) {
  auto fps = Limiter(true, false, 40);
  engine::Engine::StepFrames(10, 0.04f);
  EXPECT_TRUE(engine::Time::sleepLog().empty());
  EXPECT_NEAR(fps->timeReckonForTests(), 1.05f + 11 * 0.0011f, 1e-5f);  // 11 passes over 35.334 ms
}

TEST_F(FrameLimiterTest, The50ModeSleepsOnlyOnEveryFifthPassAndWinsOverThe30Mode) {
  auto fps = Limiter(true, true, 10);
  engine::Engine::StepFrames(4, 0.034f);  // passes 1 to 5: the fifth sleeps
  EXPECT_THAT(engine::Time::sleepLog(), ElementsAre(23));
  EXPECT_NEAR(fps->timeReckonForTests(), 1.0495f, 1e-5f);
  engine::Engine::StepFrames(4, 0.034f);
  EXPECT_THAT(engine::Time::sleepLog(), ElementsAre(23));
  engine::Engine::Step(0.034f);
  EXPECT_THAT(engine::Time::sleepLog(), ElementsAre(23, 23));
  EXPECT_NEAR(fps->timeReckonForTests(), 1.049f, 1e-5f);
  // Neither mode: no pass sleeps or corrects.
  fps->isFPS30 = fps->isFPS50 = false;
  engine::Engine::StepFrames(10, 0.034f);
  EXPECT_EQ(engine::Time::sleepLog().size(), 2u);
  EXPECT_NEAR(fps->timeReckonForTests(), 1.049f, 1e-5f);
  // A disabled limiter does nothing; SetPreferredFramesPerSecond does nothing without its slot.
  fps->isFPS30 = true;
  fps->set_enabled(false);
  fps->SetPreferredFramesPerSecond(60);
  engine::Engine::StepFrames(3, 0.034f);
  EXPECT_EQ(engine::Time::sleepLog().size(), 2u);
}

TEST_F(FrameLimiterTest, TheCostAverageMovesOncePer21FramesWhileTheSceneCameraIsActive) {
  auto rig = CameraRig::Build();
  auto fps = Limiter(false, false, 40);
  // 20 passes: Start and the end of frame 1, then frames 2 to 19.
  engine::Engine::StepFrames(19, 0.04f);
  EXPECT_FLOAT_EQ(fps->avgCostTime(), 0.01f);
  engine::Engine::Step(0.04f);
  // Passes cost 0.04 (Start), 0.05 (the first frame's end, measured from start-up and capped),
  // then 0.04: mean 0.85 / 21, and the average moves 5% towards it.
  EXPECT_NEAR(fps->avgCostTime(), 0.01f + (0.85f / 21 - 0.01f) * 0.05f, 1e-6f);
  const float avg = fps->avgCostTime();
  rig->sceneCamera()->gameObject()->SetActive(false);
  engine::Engine::StepFrames(42, 0.04f);
  EXPECT_FLOAT_EQ(fps->avgCostTime(), avg);
  // A clock that runs backwards is no elapsed time: the sleep stays within the frame.
  fps->isFPS30 = true;
  engine::Engine::Step(0.04f);
  FrameCost::clock -= 100000;
  fps->Sleep();
  EXPECT_EQ(engine::Time::sleepLog().back(), 34);
}

TEST_F(CameraUtilTest, TheEnvironmentCubeIsRenderedEveryFrameAndUnboundOnlyWhileItIsOurs) {
  const int envCube = ShaderIDs::Get().EnvCube;
  auto go = GameObject::Create("Env");
  auto env = go->AddComponent<EnvCubemap>();
  Frame();
  const auto cube = env->cubemap;
  ASSERT_TRUE(cube);
  EXPECT_EQ(cube->width(), 128);
  EXPECT_EQ(cube->format(), engine::TextureFormat::RGBA32);
  EXPECT_EQ(cube->mipmapCount(), 1);
  EXPECT_EQ(engine::Shader::GetGlobalTexture(envCube).get(), cube.get());
  auto cam = go->GetComponent<engine::Camera>();
  ASSERT_TRUE(cam);
  EXPECT_FALSE(cam->enabled());
  EXPECT_EQ(cam->cullingMask(), 0);
  Rec().ClearJournal();
  Frame();
  int faces = 0;
  for (const auto& l : Rec().Lines())
    if (l.rfind("render 'Env' into", 0) == 0) ++faces;
  EXPECT_EQ(faces, 6);
  for (int f = 0; f < engine::Cubemap::kFaceCount; ++f)
    EXPECT_EQ(cube->renderCount(static_cast<engine::CubemapFace>(f)), 2);
  // Destroyed while bound: unbound, the cube destroyed at once.
  engine::DestroyImmediate(env);
  EXPECT_TRUE(cube->IsDestroyed());
  EXPECT_EQ(engine::Shader::GetGlobalTexture(envCube), nullptr);
  // Another binding made later stays; the component keeps rendering its own cube; a camera
  // already on the object is the one it takes.
  auto other = engine::Cubemap::Create(16, engine::TextureFormat::RGBA32, false);
  auto go2 = GameObject::Create("Env2");
  auto own = go2->AddComponent<engine::Camera>();
  auto env2 = go2->AddComponent<EnvCubemap>();
  Frame();
  engine::Shader::SetGlobalTexture(envCube, other);
  Frame();
  EXPECT_EQ(go2->GetComponents<engine::Camera>().size(), 1u);
  EXPECT_FALSE(own->enabled());
  EXPECT_EQ(env2->cubemap->renderCount(engine::CubemapFace::NegativeY), 2);
  EXPECT_EQ(other->renderCount(engine::CubemapFace::NegativeY), 0);
  engine::DestroyImmediate(go2);
  EXPECT_EQ(engine::Shader::GetGlobalTexture(envCube).get(), other.get());
}

}  // namespace
}  // namespace rendertest

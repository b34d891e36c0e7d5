// The camera rig frame by frame: CameraManager's fields and operations, the brain's push rule,
// events and "_InvVPMatrix", and planar reflection's target, matrices and render, as the
// recording device's journal shows them.
#include "core/CoreHooks.h"
#include "engine/Camera.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"
#include "engine/Screen.h"
#include "engine/rig/CameraBrain.h"
#include "render/CameraBrainExtension.h"
#include "render/CameraManager.h"
#include "render/CameraRig.h"
#include "render/CameraTargetStoreAction.h"
#include "render/PlanarReflection.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::Camera;
using engine::Matrix4x4;
using engine::Vector3;
using engine::Vector4;
using rig::CameraBrain;
using rig::LensSettings;
using rig::VirtualCamera;

class CameraRigTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    engine::Screen::SetSize(1080, 2340);
    CoreHooks::ComposeStartScene();  // the rig, as the start scene builds it
    rig = CameraManager::instance();
    ASSERT_TRUE(rig);
    brain = rig->gameObject()->transform()->Find("SceneCameraGroup")->gameObject()->GetComponent<CameraBrain>();
    ASSERT_TRUE(brain);
    view = rig->sceneCameraHolder()->gameObject()->GetComponent<VirtualCamera>();
    ASSERT_TRUE(view);
  }
  void TearDown() override {
    CoreHooks::ResetForTests();
    RenderTest::TearDown();
  }
  // The lines of one frame.
  static std::vector<std::string> FrameLines(std::initializer_list<const char*> prefixes = {}) {
    Frame();
    return Lines(prefixes);
  }
  static Ref<engine::Mesh> Quad() {
    auto m = engine::New<engine::Mesh>();
    m->set_name("Quad");
    m->set_vertices({{-1, 0, -1}, {-1, 0, 1}, {1, 0, 1}, {1, 0, -1}});
    EXPECT_TRUE(m->SetTriangles({0, 1, 2, 2, 3, 0}, 0, false));
    return m;
  }
  // A water surface at the origin with a material that reads "_ReflectionTex".
  static Ref<engine::GameObject> Water(bool withReflection = true) {
    auto shader = engine::New<engine::Shader>("Qel/Water", std::vector<std::string>{"_ReflectionTex"});
    auto material = engine::New<engine::Material>(shader);
    material->set_name("WaterMat");
    auto go = engine::GameObject::Create("Water");
    go->AddComponent<engine::MeshFilter>()->set_sharedMesh(Quad());
    go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(material);
    if (withReflection) go->AddComponent<PlanarReflection>();
    return go;
  }
  Ref<CameraManager> rig;
  Ref<CameraBrain> brain;
  Ref<VirtualCamera> view;
};

TEST_F(CameraRigTest, TheRigHoldsEveryCameraAndTransformWhereTheSceneSetsThem) {
  const auto name = [](const auto& c) { return c ? c->gameObject()->name() : std::string("-"); };
  EXPECT_EQ(name(rig->sceneCamera()), "SceneCamera");
  EXPECT_EQ(name(rig->depthCamera()), "DepthCamera");
  EXPECT_EQ(name(rig->blurCamera()), "BlurCamera");
  EXPECT_EQ(name(rig->uiCamera()), "UICamera");
  EXPECT_EQ(name(rig->reflectionCamera()), "ReflectionCamera");
  EXPECT_EQ(name(rig->shadowCameraL1()), "ShadowCameraL1");
  EXPECT_EQ(name(rig->shadowCameraL2a()), "ShadowCameraL2a");
  EXPECT_EQ(name(rig->shadowCameraL2b()), "ShadowCameraL2b");
  EXPECT_EQ(name(rig->sceneCameraUI()), "SceneCameraUI");
  EXPECT_EQ(name(rig->depthCameraUI()), "DepthCameraUI");
  EXPECT_EQ(name(rig->sceneCameraMover()), "SceneCameraMover");
  EXPECT_EQ(name(rig->sceneCameraShaker()), "SceneCameraShaker");
  EXPECT_EQ(name(rig->sceneCameraHolder()), "SceneCameraHolder");
  EXPECT_EQ(name(rig->sceneCameraMoverUI()), "SceneCameraMoverUI");
  EXPECT_EQ(name(rig->sceneCameraShakerUI()), "SceneCameraShakerUI");
  EXPECT_EQ(name(rig->sceneCameraHolderUI()), "SceneCameraHolderUI");
  EXPECT_EQ(name(rig->shadowCameraRotationL1()), "ShadowCameraRotationL1");
  EXPECT_EQ(name(rig->shadowCameraRotationL2()), "ShadowCameraRotationL2");
  EXPECT_EQ(rig->modelCamera()->name(), "ModelCamera");
  EXPECT_FALSE(rig->modelShadowTemplate()->activeSelf());
  EXPECT_FALSE(rig->goRenderTextureTemplate()->activeSelf());
  // The chain mover > shaker > holder > scene camera under the brain's group; the shadow roots on
  // the mover; the L1 camera has a parent for its tick component.
  EXPECT_EQ(rig->sceneCamera()->transform()->parent(), rig->sceneCameraHolder());
  EXPECT_EQ(rig->sceneCameraHolder()->parent(), rig->sceneCameraShaker());
  EXPECT_EQ(rig->sceneCameraShaker()->parent(), rig->sceneCameraMover());
  EXPECT_EQ(rig->sceneCameraMover()->parent(), brain->transform());
  EXPECT_EQ(brain->transform()->parent(), rig->transform());
  EXPECT_EQ(rig->shadowCameraRotationL1()->parent(), rig->sceneCameraMover());
  EXPECT_EQ(rig->shadowCameraL1()->transform()->parent(), rig->shadowCameraRotationL1());
  EXPECT_EQ(brain->cameras, (std::vector<Ref<Camera>>{rig->sceneCamera(), rig->depthCamera(), rig->blurCamera()}));
  EXPECT_EQ(Camera::main(), rig->sceneCamera());
  // The depth camera's background by device type, set when the manager wakes.
  EXPECT_EQ(rig->depthCamera()->backgroundColor(), (engine::Color{1, 0, 0, 1}));
  engine::SystemInfo::SetGraphicsDeviceType(engine::GraphicsDeviceType::Metal);
  engine::DestroyImmediate(rig->gameObject());
  CoreHooks::ComposeStartScene();
  ASSERT_TRUE(CameraManager::instance());
  EXPECT_NE(CameraManager::instance(), rig);
  EXPECT_EQ(CameraManager::instance()->depthCamera()->backgroundColor(), (engine::Color{0, 0, 0, 1}));
}

TEST_F(CameraRigTest, HangingSwitchingMasksAndBuffersOnTheSceneCamera) {
  auto scene = rig->sceneCamera();
  auto blur = rig->blurCamera();
  auto mount = engine::GameObject::Create("Mount");
  mount->transform()->set_position({3, 4, 5});
  scene->transform()->set_localPosition({1, 2, 3});
  scene->transform()->set_localScale({2, 2, 2});
  rig->HangCameras(mount->transform());
  for (const auto& cam : {scene, blur}) {
    EXPECT_EQ(cam->transform()->parent(), mount->transform());
    EXPECT_EQ(cam->transform()->position(), (Vector3{3, 4, 5}));
  }
  rig->UnhangCameras();
  for (const auto& cam : {scene, blur}) {
    const auto t = cam->transform();
    EXPECT_EQ(t->parent(), rig->sceneCameraHolder());
    EXPECT_EQ(t->localPosition(), Vector3::zero());
    EXPECT_EQ(t->localScale(), Vector3::one());
    EXPECT_EQ(t->localRotation(), engine::Quaternion::identity());
  }
  auto dead = engine::GameObject::Create("Dead")->AddComponent<Camera>();
  engine::DestroyImmediate(dead);
  rig->HangeCameraTo(dead, mount->transform());  // nothing
  rig->ZeroTransform(nullptr);
  EXPECT_EQ(mount->transform()->childCount(), 0);

  EXPECT_TRUE(rig->IsSceneCameraActiveInHierarchy());
  rig->SwitchToBlurCamera(true);
  EXPECT_FALSE(scene->gameObject()->activeSelf());
  EXPECT_TRUE(blur->gameObject()->activeSelf());
  EXPECT_FALSE(rig->IsSceneCameraActiveInHierarchy());
  EXPECT_THAT(FrameLines({"render"}), ElementsAre("render 'BlurCamera' into screen", "render 'UICamera' into screen"));
  rig->SwitchToBlurCamera(false);
  EXPECT_TRUE(scene->gameObject()->activeSelf());
  EXPECT_FALSE(blur->gameObject()->activeSelf());
  EXPECT_TRUE(rig->IsSceneCameraActiveInHierarchy());

  // Culling-mask bits by layer name.
  const int all = scene->cullingMask();
  rig->SetCameraCullMask(scene, "UI", true);
  EXPECT_EQ(scene->cullingMask(), -1);
  rig->SetCameraCullMask(scene, "UI", false);
  rig->SetCameraCullMask(scene, "Hero", false);
  EXPECT_EQ(scene->cullingMask(), all & ~(1 << 8));
  rig->SetCameraCullMask(scene, "NoSuchLayer", true);
  rig->SetCameraCullMask(dead, "Hero", true);
  EXPECT_EQ(scene->cullingMask(), all & ~(1 << 8));

  // Command buffers at an event of the scene camera; nothing without a live scene camera.
  auto grass = std::make_shared<engine::CommandBuffer>("GrassDrawer");
  rig->AddCommandBufferOnMain(engine::CameraEvent::AfterForwardOpaque, grass);
  EXPECT_THAT(FrameLines({"execute"}), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque"));
  rig->RemoveCommandBufferOnMain(engine::CameraEvent::AfterForwardOpaque, grass);
  EXPECT_EQ(scene->commandBufferCount(), 0);
  engine::DestroyImmediate(scene);
  rig->AddCommandBufferOnMain(engine::CameraEvent::AfterForwardOpaque, grass);
  EXPECT_FALSE(rig->IsSceneCameraActiveInHierarchy());
  EXPECT_TRUE(FrameLines({"execute"}).empty());
}

TEST_F(CameraRigTest, TheStartFramesRenderTheRigInDepthOrderAndPublishTheInverseViewProjection) {
  EXPECT_THAT(FrameLines({"render", "global matrix", "end render"}),
              ElementsAre("global matrix _InvVPMatrix", "render 'SceneCamera' into screen", "end render 'SceneCamera'",
                          "render 'UICamera' into screen", "end render 'UICamera'"));
  EXPECT_EQ(Rec().errorCount(), 0);
  // Hand values: the view's camera at (0, 2, -10) looking along +z, GL device.
  view->transform()->set_position({0, 2, -10});
  Frame();
  const auto cam = rig->sceneCamera();
  EXPECT_EQ(cam->transform()->position(), (Vector3{0, 2, -10}));
  Matrix4x4 v = Matrix4x4::identity();
  v(1, 3) = -2;
  v(2, 3) = -10;  // z flipped: camera space looks down -z
  v(2, 2) = -1;
  const Matrix4x4 p = Matrix4x4::Perspective(60, 1080.0f / 2340.0f, 0.3f, 1000);
  EXPECT_EQ(cam->worldToCameraMatrix(), v);
  EXPECT_EQ(engine::Shader::GetGlobalMatrix(CameraBrain::InvVPMatrix()), (p * v).inverse());
  // Into a texture on a device that is not GL, the GPU form flips y.
  engine::SystemInfo::SetGraphicsDeviceType(engine::GraphicsDeviceType::Vulkan);
  CameraBrain::isRenderIntoTexture = true;
  Frame();
  EXPECT_EQ(engine::Shader::GetGlobalMatrix(CameraBrain::InvVPMatrix()),
            (engine::GL::GetGPUProjectionMatrix(p, true) * v).inverse());
  EXPECT_NE(engine::GL::GetGPUProjectionMatrix(p, true), p);

  // Not published: without a main camera, with an empty list or a dead first slot, or switched off.
  struct Case {
    const char* name;
    std::function<void()> set, undo;
  };
  const auto tag = cam->gameObject()->tag();
  const auto list = brain->cameras;
  const std::vector<Case> cases = {
      {"no main camera", [&] { cam->gameObject()->set_tag("Untagged"); }, [&] { cam->gameObject()->set_tag(tag); }},
      {"empty list", [&] { brain->cameras.clear(); }, [&] { brain->cameras = list; }},
      {"dead first slot", [&] { brain->cameras = {Ref<Camera>(), rig->depthCamera()}; }, [&] { brain->cameras = list; }},
      {"switched off", [&] { CameraBrain::hasInvVPMatrix = false; }, [&] { CameraBrain::hasInvVPMatrix = true; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.set();
    EXPECT_TRUE(FrameLines({"global matrix _InvVPMatrix"}).empty());
    c.undo();
    EXPECT_EQ(FrameLines({"global matrix _InvVPMatrix"}).size(), 1u);
  }
}

TEST_F(CameraRigTest, TheBrainPushesTheLensOnlyWhenItChangesAndNeverTheClipPlanes) {
  const auto scene = rig->sceneCamera();
  const auto depth = rig->depthCamera();
  CameraBrain::CaclFOVByScreenRatio = [](float fov) { return fov * 2; };
  std::vector<std::string> events;
  brain->cameraUpdatedEvent()->AddListener([&](Ref<CameraBrain> b) {
    events.push_back("updated fov " + std::to_string(static_cast<int>(scene->fieldOfView())) + " published " +
                     std::to_string(Lines({"global matrix _InvVPMatrix"}).size()));
  });
  brain->cameraCutEvent()->AddListener([&](Ref<CameraBrain>) { events.push_back("cut"); });
  view->lens.fieldOfView = 30;
  Frame();
  EXPECT_EQ(scene->fieldOfView(), 60);  // the mapped lens field of view
  EXPECT_EQ(depth->fieldOfView(), 60);
  EXPECT_EQ(brain->cameraLastSettings.fieldOfView, 30);
  EXPECT_THAT(events, ElementsAre("cut", "updated fov 60 published 0"));

  // The same lens again, or one that differs only in its clip planes or roll: nothing pushed.
  scene->set_fieldOfView(11);
  scene->set_nearClipPlane(0.5f);
  scene->set_farClipPlane(300);
  Frame();
  view->lens.farClipPlane = 42;
  view->lens.nearClipPlane = 7;
  view->lens.dutch = 15;
  Frame();
  EXPECT_EQ(scene->fieldOfView(), 11);
  EXPECT_EQ(scene->nearClipPlane(), 0.5f);
  EXPECT_EQ(scene->farClipPlane(), 300);
  EXPECT_EQ(events.size(), 4u);  // the event fires every update

  // A changed lens pushes orthographic size, field of view and shift, but near and far never; the
  // orthographic flag only under a mode override; the physical flag always; sensor and gate fit
  // only for a physical lens.
  view->lens.fieldOfView = 20;
  view->lens.orthographicSize = 7;
  view->lens.lensShift = {0.25f, 0};
  view->lens.orthographic = true;
  view->lens.sensorSize = {10, 10};
  Frame();
  EXPECT_EQ(scene->fieldOfView(), 40);
  EXPECT_EQ(scene->orthographicSize(), 7);
  EXPECT_EQ(scene->lensShift(), (engine::Vector2{0.25f, 0}));
  EXPECT_FALSE(scene->orthographic());
  EXPECT_FALSE(scene->usePhysicalProperties());
  EXPECT_EQ(scene->sensorSize(), (engine::Vector2{36, 24}));
  EXPECT_EQ(scene->nearClipPlane(), 0.5f);
  view->lens.modeOverride = LensSettings::OverrideModes::Orthographic;
  Frame();
  EXPECT_TRUE(scene->orthographic());
  view->lens.modeOverride = LensSettings::OverrideModes::Physical;
  view->lens.gateFit = Camera::GateFitMode::Fill;
  Frame();
  EXPECT_FALSE(scene->orthographic());
  EXPECT_TRUE(scene->usePhysicalProperties());
  EXPECT_EQ(scene->sensorSize(), (engine::Vector2{10, 10}));
  EXPECT_EQ(scene->gateFit(), Camera::GateFitMode::Fill);
  // Dead cameras in the list are skipped.
  engine::DestroyImmediate(depth);
  view->lens.fieldOfView = 25;
  Frame();
  EXPECT_EQ(scene->fieldOfView(), 50);
}

TEST_F(CameraRigTest, CompareIsTheLensEqualityOfThePushRule) {
  const LensSettings base;
  struct Case {
    const char* name;
    std::function<void(LensSettings&)> change;
    bool equal;
  };
  const std::vector<Case> cases = {
      {"same", [](LensSettings&) {}, true},
      {"field of view", [](LensSettings& l) { l.fieldOfView += 1e-4f; }, false},
      {"orthographic size", [](LensSettings& l) { l.orthographicSize = 3; }, false},
      {"shift below the epsilon", [](LensSettings& l) { l.lensShift = {5e-6f, 0}; }, true},
      {"shift above it", [](LensSettings& l) { l.lensShift = {2e-5f, 0}; }, false},
      {"mode override", [](LensSettings& l) { l.modeOverride = LensSettings::OverrideModes::Perspective; }, false},
      {"orthographic flag", [](LensSettings& l) { l.orthographic = true; }, false},
      {"physical flag", [](LensSettings& l) { l.isPhysicalCamera = true; }, false},
      {"sensor size", [](LensSettings& l) { l.sensorSize = {36, 25}; }, false},
      {"gate fit", [](LensSettings& l) { l.gateFit = Camera::GateFitMode::None; }, false},
      {"clip planes and roll", [](LensSettings& l) {
         l.nearClipPlane = 9;
         l.farClipPlane = 9;
         l.dutch = 9;
       }, true},
  };
  for (const auto& c : cases) {
    LensSettings other = base;
    c.change(other);
    EXPECT_EQ(CameraBrainExtension::Compare(base, other), c.equal) << c.name;
  }
  EXPECT_FALSE(CameraBrainExtension::Compare(CameraBrain::InitialLastSettings(), base));
}

TEST_F(CameraRigTest, TheBrainCutsOrBlendsBetweenVirtualCamerasByPriority) {
  std::vector<std::string> events;
  brain->cameraCutEvent()->AddListener([&](Ref<CameraBrain>) { events.push_back("cut"); });
  Frame();
  EXPECT_EQ(brain->activeVirtualCamera(), view);
  // A timeline camera of a higher priority, outside the rig: the default blend eases over 2 s.
  auto shot = engine::GameObject::Create("Shot");
  shot->transform()->set_position({10, 0, 0});
  auto vcam = shot->AddComponent<VirtualCamera>();
  vcam->priority = 20;
  vcam->lens.fieldOfView = 90;
  const Vector3 start = brain->transform()->position();
  Frame(1.0f);  // half way: the ease-in-out weight is 0.5
  EXPECT_EQ(brain->activeVirtualCamera(), vcam);
  EXPECT_TRUE(brain->isBlending());
  EXPECT_EQ(brain->transform()->position(), start + (Vector3{10, 0, 0} - start) * 0.5f);
  EXPECT_FLOAT_EQ(brain->currentState().lens.fieldOfView, 75);
  Frame(1.0f);
  EXPECT_FALSE(brain->isBlending());
  EXPECT_EQ(brain->transform()->position(), (Vector3{10, 0, 0}));
  EXPECT_THAT(events, ElementsAre("cut"));
  // Back to the view's camera with a cut (as CameraUtil.InitVistrail sets): the group stays where
  // it is, since the view's camera rides on it.
  brain->defaultBlend = {rig::BlendDefinition::Style::Cut, 0};
  vcam->set_enabled(false);
  Frame();
  EXPECT_EQ(brain->activeVirtualCamera(), view);
  EXPECT_THAT(events, ElementsAre("cut", "cut"));
  EXPECT_EQ(brain->transform()->position(), (Vector3{10, 0, 0}));
  // Equal priorities: the one made live last.
  auto again = engine::GameObject::Create("Again")->AddComponent<VirtualCamera>();
  again->priority = view->priority;
  Frame();
  EXPECT_EQ(brain->activeVirtualCamera(), again);
  // No live virtual camera: no update, no event.
  view->set_enabled(false);
  again->set_enabled(false);
  int updates = 0;
  brain->cameraUpdatedEvent()->AddListener([&](Ref<CameraBrain>) { ++updates; });
  Frame();
  EXPECT_EQ(updates, 0);
}

TEST_F(CameraRigTest, ReflectionMatricesAgainstHandValues) {
  // The mirror about y = 0.07: a camera at (0, 5, 0) is mirrored to (0, -4.86, 0).
  const Matrix4x4 r = PlanarReflection::CalculateReflectionMatrix({0, 1, 0, -0.07f});
  EXPECT_EQ(r.MultiplyPoint({0, 5, 0}), (Vector3{0, -4.86f, 0}));
  EXPECT_EQ(r.MultiplyPoint({3, 0.07f, -2}), (Vector3{3, 0.07f, -2}));
  Matrix4x4 expected = Matrix4x4::identity();
  expected(1, 1) = -1;
  expected(1, 3) = 0.14f;
  EXPECT_EQ(r, expected);

  // A projection with focal length 1, near 1 and far 3 maps (x, y, z, w) to
  // (x, y, -2z - 3w, -z); for the plane y = -1 (clip (0, 1, 0, 1)) s = (0, 1, -1, 1/3),
  // clip . s = 4/3, k = (0, 1.5, 0, 1.5), and the third row becomes (0, 1.5, 1, 1.5): points on
  // the plane land on the near plane.
  const Matrix4x4 p = Matrix4x4::Perspective(90, 1, 1, 3);
  const Matrix4x4 oblique = PlanarReflection::CalculateObliqueMatrix(p, {0, 1, 0, 1});
  Matrix4x4 hand = p;
  hand.SetRow(2, {0, 1.5f, 1, 1.5f});
  EXPECT_EQ(oblique, hand);
  const Vector4 onPlane = oblique * Vector4{0.3f, -1, -2, 1};
  EXPECT_NEAR(onPlane.z / onPlane.w, -1, 1e-5);
  // A plane through the eye for which clip . s is 0, and a degenerate plane: the plain projection.
  EXPECT_EQ(PlanarReflection::CalculateObliqueMatrix(p, {1, 0, 1, 0}), p);
  EXPECT_EQ(PlanarReflection::CalculateObliqueMatrix(p, {0, 0, 0, 0}), p);
  EXPECT_EQ(PlanarReflection::CalculateObliqueMatrix(Matrix4x4::zero(), {0, 1, 0, 1}), Matrix4x4::zero());
  EXPECT_EQ(PlanarReflection::Sgn(-0.5f), -1);
  EXPECT_EQ(PlanarReflection::Sgn(0), 0);
  EXPECT_EQ(PlanarReflection::Sgn(2), 1);
}

TEST_F(CameraRigTest, TheSceneCameraRendersTheReflectionOnceWithInvertedCullingAndTheWaterReadsIt) {
  auto water = Water();
  water->set_layer(9);
  auto reflection = water->GetComponent<PlanarReflection>();
  view->transform()->set_position({0, 5, 0});
  view->transform()->set_rotation(engine::Quaternion::Euler(30, 0, 0));
  rig->uiCamera()->set_cullingMask(-1);  // another camera that sees the water does nothing
  EXPECT_THAT(FrameLines(), ElementsAre("global matrix _InvVPMatrix", "setting invertCulling = on",
                                        "render 'ReflectionCamera' into 'WaterReflection' manual inverted",
                                        "clear color (0, 0, 0, 1) depth 1", "active 'WaterReflection'",
                                        "discard 'WaterReflection' depth", "active screen",
                                        "end render 'ReflectionCamera'", "setting invertCulling = off",
                                        "render 'SceneCamera' into screen", "clear color (0, 0, 0, 1) depth 1",
                                        "draw 'Quad' with 'WaterMat' pass -1 into screen", "end render 'SceneCamera'",
                                        "render 'UICamera' into screen", "clear depth 1",
                                        "draw 'Quad' with 'WaterMat' pass -1 into screen", "end render 'UICamera'"));
  EXPECT_EQ(Rec().errorCount(), 0);
  EXPECT_EQ(water->layer(), 4);
  // The target: half the scene camera's size, RGB565, 16-bit depth, never saved nor swept.
  const auto rt = reflection->renderTexture();
  ASSERT_TRUE(rt);
  EXPECT_EQ(rt->width(), 540);
  EXPECT_EQ(rt->height(), 1170);
  EXPECT_EQ(rt->format(), engine::RenderTextureFormat::RGB565);
  EXPECT_EQ(rt->depth(), 16);
  EXPECT_EQ(rt->hideFlags(), engine::HideFlags::DontSave);
  const auto mirror = rig->reflectionCamera();
  EXPECT_EQ(mirror->targetTexture(), rt);
  EXPECT_EQ(reflection->shareMaterial->GetTexture("_ReflectionTex"), Ref<engine::Texture>(rt));
  auto action = mirror->gameObject()->GetComponent<CameraTargetStoreAction>();
  ASSERT_TRUE(action);
  EXPECT_TRUE(action->discardDepth);
  EXPECT_FALSE(action->discardColor);
  // The mirrored pose and view: the scene camera's view times the reflection matrix.
  const auto scene = rig->sceneCamera();
  EXPECT_EQ(mirror->transform()->position(), (Vector3{0, -4.86f, 0}));
  EXPECT_NEAR(mirror->transform()->eulerAngles().x, 330, 1e-3);
  const Matrix4x4 r = PlanarReflection::CalculateReflectionMatrix({0, 1, 0, -0.07f});
  EXPECT_EQ(mirror->worldToCameraMatrix(), scene->worldToCameraMatrix() * r);
  EXPECT_EQ(mirror->projectionMatrix(),
            PlanarReflection::CalculateObliqueMatrix(
                scene->projectionMatrix(), reflection->CameraSpacePlane(*mirror, Vector3::zero(), Vector3::up(), 1)));
  EXPECT_FALSE(engine::GL::invertCulling());

  // The target is kept while the size holds; rotating the device replaces it.
  Frame();
  EXPECT_EQ(reflection->renderTexture(), rt);
  engine::Screen::SetSize(2340, 1080);
  Frame();
  const auto turned = reflection->renderTexture();
  EXPECT_EQ(turned->width(), 1170);
  EXPECT_EQ(turned->height(), 540);
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 1);
  EXPECT_EQ(mirror->targetTexture(), turned);

  // Destroyed, the component takes its target off the camera, its store action and the material,
  // then gives it back: the reflection camera and the water render cleanly afterwards.
  const auto material = reflection->shareMaterial;
  engine::DestroyImmediate(reflection);
  EXPECT_EQ(engine::RenderTexture::heldTemporaryCount(), 0);
  EXPECT_FALSE(mirror->targetTexture());
  EXPECT_FALSE(action->targetTexture());
  EXPECT_FALSE(material->GetTexture("_ReflectionTex"));
  Rec().ClearErrors();
  EXPECT_TRUE(mirror->Render());
  Frame();
  EXPECT_EQ(Rec().errorCount(), 0);
}

TEST_F(CameraRigTest, ReflectionEdgeCasesTinyCamerasNoMaterialAndOtherFormats) {
  // A scene camera under 2 pixels still gets a 1 x 1 target; without RGB565 the default format.
  engine::SystemInfo::SetRenderTextureFormatSupported(engine::RenderTextureFormat::RGB565, false);
  auto tiny = engine::RenderTexture::Create(1, 1, 24);
  rig->sceneCamera()->set_targetTexture(tiny);
  auto water = Water();
  auto reflection = water->GetComponent<PlanarReflection>();
  Frame();
  ASSERT_TRUE(reflection->renderTexture());
  EXPECT_EQ(reflection->renderTexture()->width(), 1);
  EXPECT_EQ(reflection->renderTexture()->height(), 1);
  EXPECT_EQ(reflection->renderTexture()->format(), engine::RenderTextureFormat::Default);
  EXPECT_EQ(Rec().errorCount(), 0);

  // Without a material (none set, no renderer material): the target is set, nothing renders, no
  // texture is set.
  auto bare = engine::GameObject::Create("Bare");
  bare->AddComponent<engine::MeshFilter>()->set_sharedMesh(Quad());
  bare->AddComponent<engine::MeshRenderer>();
  auto lone = bare->AddComponent<PlanarReflection>();
  engine::DestroyImmediate(reflection);
  Frame();
  EXPECT_TRUE(Lines({"render 'ReflectionCamera'"}).empty());
  EXPECT_TRUE(lone->renderTexture());
  EXPECT_EQ(rig->reflectionCamera()->targetTexture(), lone->renderTexture());
  EXPECT_EQ(bare->layer(), 4);
  // Without a reflection camera: only the layer.
  engine::DestroyImmediate(rig->reflectionCamera());
  auto late = Water()->GetComponent<PlanarReflection>();
  Frame();
  EXPECT_FALSE(late->renderTexture());
  EXPECT_EQ(late->gameObject()->layer(), 4);
  EXPECT_EQ(Rec().errorCount(), 0);
}

}  // namespace
}  // namespace rendertest

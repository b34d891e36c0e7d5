// Cameras: the frame's render sequence in depth order with its callbacks, command buffers at
// their events, pre-cull cancelling, renderers by mask and queue with replacement shaders, manual
// renders nested in another camera's callbacks, pixel size and matrices, the main camera and the
// render settings, all as the recording device's journal shows them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "EngineFixture.h"
#include "engine/Camera.h"
#include "engine/CommandBuffer.h"
#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Mesh.h"
#include "engine/RecordingDevice.h"
#include "engine/Renderer.h"
#include "engine/Screen.h"

namespace {

using engine::Camera;
using engine::CameraEvent;
using engine::CommandBuffer;
using engine::GameObject;
using engine::Matrix4x4;
using engine::Ref;
using engine::RenderTexture;
using engine::Shader;
using testing::ElementsAre;
using testing::HasSubstr;

// Writes each render callback into the device's journal as a global float "_<object>.<callback>",
// so the journal shows where the callbacks run; optional actions run after the note.
class RenderNotes : public engine::MonoBehaviour {
 public:
  QEL_TYPE(RenderNotes, "Test.RenderNotes", engine::MonoBehaviour)
  std::function<void()> preCull, willRender, preRender, postRender;

  void OnPreCull() override { Note("OnPreCull", preCull); }
  void OnWillRenderObject() override { Note("OnWillRenderObject", willRender); }
  void OnPreRender() override { Note("OnPreRender", preRender); }
  void OnPostRender() override { Note("OnPostRender", postRender); }

 private:
  // Tags the note with the camera that is current at the call, or "none". A renderer's callback
  // can thus be told apart per camera: Water seen by Main writes "_Water.OnWillRenderObject@Main".
  // The name carries the information; the value 1 is filler. The note is written before the
  // action, so whatever the action causes, such as a nested render, follows it in the journal.
  void Note(const char* what, const std::function<void()>& then) {
    const auto cur = Camera::current();
    Shader::SetGlobalFloat(Shader::PropertyToID("_" + gameObject()->name() + "." + what + "@" +
                                                (cur ? cur->name() : std::string("none"))),
                           1);
    if (then) then();
  }
};

class CameraTest : public enginetest::EngineTest {
 protected:
  // Dereferences the current device directly, so the helpers built on it need a recording device
  // to be installed.
  static engine::RecordingDevice& Rec() { return *engine::RecordingDevice::Current(); }
  static std::vector<std::string> Lines() { return Rec().Lines(); }
  // A frame with a fresh journal: the lines it wrote.
  static std::vector<std::string> FrameLines() {
    Frame();
    return Lines();
  }
  // The default clear mode writes no clear line, so a clear shows up in an expected journal just
  // where a test asked for one.
  static Ref<Camera> MakeCamera(const std::string& name, float depth,
                                engine::CameraClearFlags clear = engine::CameraClearFlags::Nothing) {
    auto cam = GameObject::Create(name)->AddComponent<Camera>();
    cam->set_depth(depth);
    cam->set_clearFlags(clear);
    return cam;
  }
  // The mesh name is what the "draw 'Tri'" lines show. The check is EXPECT because a fatal gtest
  // assertion cannot be used in a function that returns a value.
  static Ref<engine::Mesh> Triangle() {
    auto m = engine::New<engine::Mesh>();
    m->set_name("Tri");
    m->set_vertices({{-1, -1, 0}, {-1, 3, 0}, {3, -1, 0}});
    EXPECT_TRUE(m->SetTriangles({0, 1, 2}, 0, false));
    return m;
  }
  // A renderer object drawing the triangle with a material of its own shader.
  static Ref<GameObject> Drawn(const std::string& name, int queue, int layer = 0, const char* renderType = nullptr) {
    // Shader, material and object all derive from one name, so a draw line naming the material
    // also identifies the object. Without a renderType the shader gets no RenderType tag at all,
    // which is what keeps it out of a replacement by that tag.
    auto shader = engine::New<Shader>("Shader/" + name, std::vector<std::string>{}, queue);
    if (renderType) shader->SetTag("RenderType", renderType);
    auto mat = engine::New<engine::Material>(shader);
    mat->set_name(name);
    auto go = GameObject::Create(name);
    go->set_layer(layer);
    go->AddComponent<engine::MeshFilter>()->set_sharedMesh(Triangle());
    go->AddComponent<engine::MeshRenderer>()->set_sharedMaterial(mat);
    return go;
  }
  // Holds a single command, so one run of the buffer gives three lines: execute, the global float,
  // end.
  static std::shared_ptr<CommandBuffer> Named(const std::string& name) {
    auto cb = std::make_shared<CommandBuffer>(name);
    cb->SetGlobalFloat(Shader::PropertyToID("_" + name), 1);
    return cb;
  }
};

TEST_F(CameraTest, TheFrameRendersEnabledCamerasInDepthOrderWithCallbacksAndBuffersAtTheirEvents) {
  auto offscreen = RenderTexture::Create(64, 32, 24);
  offscreen->set_name("Offscreen");
  // Cameras are made in an order unlike their depths, Late at 5 first and Early at -1 last, so the
  // expected order cannot come from creation alone. TieA and TieB share depth 0 and fall back to
  // creation order.
  auto late = MakeCamera("Late", 5);
  auto first = MakeCamera("TieA", 0);
  auto second = MakeCamera("TieB", 0);
  auto early = MakeCamera("Early", -1, engine::CameraClearFlags::SolidColor);
  early->set_backgroundColor({0.25f, 0.5f, 0.75f, 1});
  early->set_targetTexture(offscreen);
  // This camera and the next have the lowest depths and would render first if they were not
  // skipped: one through its disabled component, the other through its inactive object.
  MakeCamera("Off", -5)->set_enabled(false);
  auto hidden = MakeCamera("Inactive", -6);
  hidden->gameObject()->SetActive(false);
  early->gameObject()->AddComponent<RenderNotes>();
  // Attached out of event order; two at one event run in the order attached.
  early->AddCommandBuffer(CameraEvent::AfterEverything, Named("End"));
  early->AddCommandBuffer(CameraEvent::AfterSkybox, Named("Sky1"));
  early->AddCommandBuffer(CameraEvent::BeforeForwardOpaque, Named("Opaque"));
  early->AddCommandBuffer(CameraEvent::AfterSkybox, Named("Sky2"));
  early->AddCommandBuffer(CameraEvent::BeforeGBuffer, Named("Deferred"));  // never runs in forward
  int preCulls = 0;
  Camera::onPreCull.Add([&](Ref<Camera>) { ++preCulls; });

  // The pre-cull and pre-render notes come before the "render" line, while the post-render note
  // comes after the AfterEverything buffer but still before "end render". The three screen cameras
  // have no notes, buffers or clear, so they leave just their two lines.
  EXPECT_THAT(FrameLines(),
              ElementsAre("global float _Early.OnPreCull@Early = 1", "global float _Early.OnPreRender@Early = 1",
                          "render 'Early' into 'Offscreen'", "clear color (0.25, 0.5, 0.75, 1) depth 1",
                          "execute 'Opaque' at BeforeForwardOpaque", "global float _Opaque = 1", "end 'Opaque'",
                          "execute 'Sky1' at AfterSkybox", "global float _Sky1 = 1", "end 'Sky1'",
                          "execute 'Sky2' at AfterSkybox", "global float _Sky2 = 1", "end 'Sky2'",
                          "execute 'End' at AfterEverything", "global float _End = 1", "end 'End'",
                          "global float _Early.OnPostRender@Early = 1", "end render 'Early'",
                          "render 'TieA' into screen", "end render 'TieA'", "render 'TieB' into screen",
                          "end render 'TieB'", "render 'Late' into screen", "end render 'Late'"));
  // Early, TieA, TieB and Late; a camera that is off or inactive does not reach pre-cull.
  EXPECT_EQ(preCulls, 4);
  EXPECT_EQ(Rec().errorCount(), 0);
  // No renderer exists here, so the solid color clear alone marks the texture as written.
  EXPECT_EQ(offscreen->colorContents(), engine::ContentState::Written);
  EXPECT_FALSE(Camera::current());
  // Off and Inactive are left out of the list. Early was made after the other three listed cameras
  // yet stands in front, so the list follows depth.
  EXPECT_EQ(Camera::allCamerasCount(), 4);
  EXPECT_EQ(Camera::allCameras().front(), early);

  // Depth changes reorder the next frame; a removed buffer no longer runs; a camera enabled again
  // renders again.
  late->set_depth(-10);
  // Index 0 at this event is Sky1, attached first, so Sky2 has to remain.
  early->RemoveCommandBuffer(CameraEvent::AfterSkybox, early->GetCommandBuffers(CameraEvent::AfterSkybox).at(0));
  early->RemoveCommandBuffers(CameraEvent::AfterEverything);
  // Five were attached; without Sky1 and End there remain Opaque, Sky2 and Deferred. The count
  // includes Deferred although it does not run in forward.
  EXPECT_EQ(early->commandBufferCount(), 3);
  auto lines = FrameLines();
  std::vector<std::string> renders;
  // rfind with position 0 is a prefix test, so lines that begin with "end render" are dropped.
  for (const auto& l : lines)
    if (l.rfind("render ", 0) == 0 || l.rfind("execute ", 0) == 0) renders.push_back(l);
  EXPECT_THAT(renders, ElementsAre("render 'Late' into screen", "render 'Early' into 'Offscreen'",
                                   "execute 'Opaque' at BeforeForwardOpaque", "execute 'Sky2' at AfterSkybox",
                                   "render 'TieA' into screen", "render 'TieB' into screen"));
}

TEST_F(CameraTest, SwitchingACameraOffAtPreCullCancelsItsFrameOnly) {
  auto depth = MakeCamera("Depth", -1);
  auto scene = MakeCamera("Scene", 0);
  bool holdStill = true;
  // As a depth pass that renders only when its view moved: switched off at pre-cull, on again in
  // the late phase.
  Camera::onPreCull.Add([&](Ref<Camera> c) {
    // The event is shared by all cameras, so the handler has to pick out its own. It reads
    // holdStill by reference, which lets the test release the camera later.
    if (c == depth && holdStill) c->set_enabled(false);
  });
  // Depth leaves no line at all: its enabled state is looked at again after pre-cull and before
  // the render begins.
  EXPECT_THAT(FrameLines(), ElementsAre("render 'Scene' into screen", "end render 'Scene'"));
  EXPECT_FALSE(depth->enabled());
  depth->set_enabled(true);
  // Without this the handler would switch the camera off again at the next pre-cull.
  holdStill = false;
  EXPECT_THAT(FrameLines(), ElementsAre("render 'Depth' into screen", "end render 'Depth'",
                                        "render 'Scene' into screen", "end render 'Scene'"));
  // A manual render is not cancelled by a camera that is off.
  depth->set_enabled(false);
  // Render() is called outside a frame and would otherwise add its lines to those of the frame
  // before.
  Rec().ClearJournal();
  EXPECT_TRUE(depth->Render());
  EXPECT_THAT(Lines(), ElementsAre("render 'Depth' into screen manual", "end render 'Depth'"));
}

TEST_F(CameraTest, RenderersInTheMaskDrawInQueueOrderAroundTheEventsAndAReplacementShaderByTag) {
  auto cam = MakeCamera("Main", 0, engine::CameraClearFlags::Depth);
  // Clears bit 5 and keeps the rest, so Hud on layer 5 is masked out while the objects on layer 0
  // stay visible.
  cam->set_cullingMask(~(1 << 5));
  // Glass, Wall and Sky are made from the highest queue to the lowest, so draws in creation order
  // would fail the test.
  auto glass = Drawn("Glass", 3000);
  auto wall = Drawn("Wall", 2000, 0, "Opaque");
  auto sky = Drawn("Sky", 1000, 0, "Background");
  auto hud = Drawn("Hud", 2000, 5, "Opaque");
  auto off = Drawn("Off", 2000, 0, "Opaque");
  off->GetComponent<engine::MeshRenderer>()->set_enabled(false);
  auto bare = GameObject::Create("Bare");  // a renderer without mesh: called, draws nothing
  bare->AddComponent<engine::MeshRenderer>();
  // Hud has notes so that its silence proves a masked renderer is not called either. Sky has none,
  // which is why it appears below as a draw without a callback.
  for (auto* go : {&glass, &wall, &hud, &bare}) (*go)->AddComponent<RenderNotes>();
  cam->AddCommandBuffer(CameraEvent::AfterSkybox, Named("Between"));

  // The callbacks follow creation order and all come before the render begins; the draws follow
  // the queue: 1000, 2000, then 3000. The AfterSkybox buffer falls between Wall at 2000 and Glass
  // at 3000.
  EXPECT_THAT(FrameLines(),
              ElementsAre("global float _Glass.OnWillRenderObject@Main = 1",
                          "global float _Wall.OnWillRenderObject@Main = 1",
                          "global float _Bare.OnWillRenderObject@Main = 1", "render 'Main' into screen", "clear depth 1",
                          "draw 'Tri' with 'Sky' pass -1 into screen", "draw 'Tri' with 'Wall' pass -1 into screen",
                          "execute 'Between' at AfterSkybox", "global float _Between = 1", "end 'Between'",
                          "draw 'Tri' with 'Glass' pass -1 into screen", "end render 'Main'"));

  // With a replacement shader and a tag, only renderers whose shader has the tag draw, with it;
  // an empty tag replaces every one.
  auto depthOnly = engine::New<Shader>("Hidden/DepthOnly");
  // Two draws are expected, for Sky and Wall. Their tag values differ, "Background" and "Opaque",
  // so having the tag is enough; Glass has no such tag and is left out.
  cam->SetReplacementShader(depthOnly, "RenderType");
  std::vector<std::string> draws;
  for (const auto& l : FrameLines())
    if (l.rfind("draw", 0) == 0 || l.rfind("render", 0) == 0) draws.push_back(l);
  EXPECT_THAT(draws, ElementsAre("render 'Main' into screen replacing with 'Hidden/DepthOnly' tag 'RenderType'",
                                 "draw 'Tri' with 'Hidden/DepthOnly' pass -1 into screen",
                                 "draw 'Tri' with 'Hidden/DepthOnly' pass -1 into screen"));
  cam->SetReplacementShader(depthOnly, "");
  int replaced = 0;
  // Adds 1 for each equal line. The three are Sky, Wall and Glass; Bare has no mesh, Off is
  // disabled and Hud is masked.
  for (const auto& l : FrameLines()) replaced += l == "draw 'Tri' with 'Hidden/DepthOnly' pass -1 into screen";
  EXPECT_EQ(replaced, 3);
  cam->ResetReplacementShader();
  EXPECT_THAT(FrameLines(), testing::Contains("draw 'Tri' with 'Glass' pass -1 into screen"));
  EXPECT_EQ(Rec().errorCount(), 0);
}

TEST_F(CameraTest, AManualRenderNestsInsideAnotherCamerasCallbackWithInvertedCulling) {
  auto mirrorTarget = RenderTexture::Create(32, 32, 16);
  mirrorTarget->set_name("MirrorRT");
  auto main = MakeCamera("Main", 0);
  auto mirror = MakeCamera("Mirror", 0, engine::CameraClearFlags::SolidColor);
  // Switched off so that the frame does not render it by itself; it renders through the manual
  // call from Water's callback.
  mirror->set_enabled(false);
  mirror->set_targetTexture(mirrorTarget);
  mirror->set_backgroundColor({0, 0, 0, 1});
  mirror->gameObject()->AddComponent<RenderNotes>();
  auto water = Drawn("Water", 2000, 4);
  // Water is on layer 4, so the mirror does not see it. Otherwise the mirror's render would call
  // Water's callback again, with Mirror as the current camera.
  mirror->set_cullingMask(~(1 << 4));
  auto notes = water->AddComponent<RenderNotes>();
  notes->willRender = [&] {
    // Limits the nested render to Main's view, so this callback cannot start the mirror from any
    // other camera.
    if (Camera::current() != main) return;
    // Set before the render because the mirror's "render" line records the state, and reset after
    // it so that Main draws with normal culling.
    engine::GL::set_invertCulling(true);
    EXPECT_TRUE(mirror->Render());
    engine::GL::set_invertCulling(false);
    // The nested render has to put the outer camera back as current when it ends.
    EXPECT_EQ(Camera::current(), main);
  };

  // The whole mirror render comes before "render 'Main'", since renderers are called before their
  // camera's render begins. Main can therefore draw with the finished mirror texture.
  EXPECT_THAT(FrameLines(),
              ElementsAre("global float _Water.OnWillRenderObject@Main = 1", "setting invertCulling = on",
                          "global float _Mirror.OnPreCull@Mirror = 1", "global float _Mirror.OnPreRender@Mirror = 1",
                          "render 'Mirror' into 'MirrorRT' manual inverted", "clear color (0, 0, 0, 1) depth 1",
                          "global float _Mirror.OnPostRender@Mirror = 1", "end render 'Mirror'",
                          "setting invertCulling = off", "render 'Main' into screen",
                          "draw 'Tri' with 'Water' pass -1 into screen", "end render 'Main'"));
  EXPECT_EQ(Rec().errorCount(), 0);

  // A camera already rendering is refused; so is a chain deeper than the engine allows.
  auto self = mirror->gameObject()->GetComponent<RenderNotes>();
  // Runs while the mirror is rendering, so the call targets a camera already in progress. Only the
  // inner call fails: the outer one in Water's callback is still expected to return true.
  self->preRender = [&] { EXPECT_FALSE(mirror->Render()); };
  Rec().ClearErrors();
  Frame();
  ASSERT_EQ(Rec().errorCount(), 1);
  EXPECT_THAT(Rec().errors()[0], HasSubstr("camera 'Mirror' is already rendering"));
  self->preRender = nullptr;

  std::vector<Ref<Camera>> chain;
  // One camera more than the limit. With a limit of 8 these are Chain0 to Chain7, which fill it,
  // and Chain8, which is one too deep. They are disabled so that a frame would not render them.
  for (int i = 0; i < Camera::kMaxRenderNesting + 1; ++i) {
    chain.push_back(MakeCamera("Chain" + std::to_string(i), 0));
    chain.back()->set_enabled(false);
  }
  // Stops before the last camera, so i + 1 stays inside the chain and Chain8 starts no further
  // render.
  for (int i = 0; i < Camera::kMaxRenderNesting; ++i) {
    auto n = chain[i]->gameObject()->AddComponent<RenderNotes>();
    n->preCull = [&chain, i] { chain[static_cast<std::size_t>(i) + 1]->Render(); };
  }
  Rec().ClearErrors();
  // The outermost render succeeds even though the innermost is refused, because the callbacks
  // ignore the result of Render(). The one error comes from Chain8.
  EXPECT_TRUE(chain[0]->Render());
  ASSERT_EQ(Rec().errorCount(), 1);
  // The camera name and the depth are written out here, so a change of kMaxRenderNesting needs
  // this text changed too.
  EXPECT_THAT(Rec().errors()[0], HasSubstr("'Chain8': renders nested deeper than 8"));
}

TEST_F(CameraTest, PixelSizeFollowsTheTargetAtOnceAndMatricesAreDerivedOrAssigned) {
  // Width and height differ, here and in the textures below, so a swap of the two would be
  // noticed.
  engine::Screen::SetSize(720, 1280);
  auto cam = MakeCamera("Cam", 0);
  EXPECT_EQ(cam->pixelWidth(), 720);
  EXPECT_EQ(cam->pixelHeight(), 1280);
  auto rt = RenderTexture::Create(256, 128, 24);
  cam->set_targetTexture(rt);
  EXPECT_EQ(cam->pixelWidth(), 256);
  EXPECT_EQ(cam->pixelHeight(), 128);
  auto other = RenderTexture::Create(100, 50, 24);
  cam->SetTargetBuffers(other->colorBuffer(), other->depthBuffer());
  // Assigning buffers takes the place of the target texture, which then reads as empty although
  // the size comes from the other texture.
  EXPECT_FALSE(cam->targetTexture());
  EXPECT_EQ(cam->pixelWidth(), 100);
  cam->SetTargetBuffers({}, {});  // the display's buffers
  EXPECT_EQ(cam->pixelWidth(), 720);
  cam->set_targetTexture(rt);
  engine::DestroyImmediate(rt);  // a destroyed target reads as the screen
  EXPECT_EQ(cam->pixelHeight(), 1280);
  cam->set_targetTexture(nullptr);

  // View: a point in front of the camera (its +z) lies at negative z in camera space.
  cam->transform()->set_position({0, 5, 0});
  // A turn of 90 degrees about y points the camera's +z along world +x. From (0, 5, 0) the point
  // (10, 5, 0) is then 10 units straight ahead, which gives z = -10 in camera space.
  cam->transform()->set_rotation(engine::Quaternion::Euler(0, 90, 0));
  EXPECT_EQ(cam->worldToCameraMatrix().MultiplyPoint({10, 5, 0}), (engine::Vector3{0, 0, -10}));
  const Matrix4x4 mirrored = Matrix4x4::Scale({1, -1, 1});
  cam->set_worldToCameraMatrix(mirrored);
  // An assigned view matrix stays in force when the transform moves, until it is reset.
  cam->transform()->set_position({1, 1, 1});
  EXPECT_EQ(cam->worldToCameraMatrix(), mirrored);
  cam->ResetWorldToCameraMatrix();
  // The camera now stands at (1, 1, 1), and its own position maps to the origin whatever its
  // rotation.
  EXPECT_EQ(cam->worldToCameraMatrix().MultiplyPoint({1, 1, 1}), (engine::Vector3{0, 0, 0}));

  // Projection from the lens, with the aspect of the pixel size unless assigned.
  cam->set_fieldOfView(40);
  cam->set_nearClipPlane(0.5f);
  cam->set_farClipPlane(200);
  EXPECT_EQ(cam->projectionMatrix(), Matrix4x4::Perspective(40, 720.0f / 1280.0f, 0.5f, 200));
  cam->set_aspect(2);
  EXPECT_EQ(cam->projectionMatrix(), Matrix4x4::Perspective(40, 2, 0.5f, 200));
  cam->set_usePhysicalProperties(true);
  cam->set_lensShift({0.1f, -0.2f});
  const Matrix4x4 shifted = cam->projectionMatrix();
  // The shift appears doubled because clip space runs from -1 to 1 and is two units wide: 0.1
  // gives 0.2 and -0.2 gives -0.4.
  EXPECT_FLOAT_EQ(shifted(0, 2), 0.2f);
  EXPECT_FLOAT_EQ(shifted(1, 2), -0.4f);
  cam->set_usePhysicalProperties(false);
  cam->set_orthographic(true);
  cam->set_orthographicSize(5);
  // The size is half the height. With the assigned aspect of 2, a size of 5 gives 10 to either
  // side.
  EXPECT_EQ(cam->projectionMatrix(), Matrix4x4::Ortho(-10, 10, -5, 5, 0.5f, 200));
  const Matrix4x4 oblique = Matrix4x4::Scale({2, 3, 4});
  cam->set_projectionMatrix(oblique);
  // The assigned projection hides this change, but the size is kept: after the reset below, 9 is
  // the half height.
  cam->set_orthographicSize(9);
  EXPECT_EQ(cam->projectionMatrix(), oblique);
  cam->ResetProjectionMatrix();
  cam->ResetAspect();
  // With the aspect reset, the width comes from the pixel size again: 720 / 1280 = 0.5625, so half
  // the width is 9 * 0.5625 = 5.0625.
  EXPECT_EQ(cam->projectionMatrix(), Matrix4x4::Ortho(-9 * 0.5625f, 9 * 0.5625f, -9, 9, 0.5f, 200));
  // A screen without size has no ratio to compute, and the aspect reads as 1.
  engine::Screen::SetSize(0, 0);
  EXPECT_EQ(cam->aspect(), 1);
}

TEST_F(CameraTest, TheGPUProjectionIsTheGLFormOnGLDevicesAndHalvesDepthElsewhere) {
  const Matrix4x4 p = Matrix4x4::Perspective(60, 1.5f, 0.3f, 100);
  using engine::GraphicsDeviceType;
  // On these devices the matrix comes back unchanged, whether or not the target is a texture.
  for (auto type : {GraphicsDeviceType::OpenGLES3, GraphicsDeviceType::OpenGLES2, GraphicsDeviceType::OpenGLCore}) {
    engine::SystemInfo::SetGraphicsDeviceType(type);
    EXPECT_EQ(engine::GL::GetGPUProjectionMatrix(p, false), p);
    EXPECT_EQ(engine::GL::GetGPUProjectionMatrix(p, true), p);
  }
  engine::SystemInfo::SetGraphicsDeviceType(GraphicsDeviceType::Vulkan);
  // The near plane maps to clip depth 0 and the far plane to w.
  const auto depthAt = [](const Matrix4x4& m, float z) {
    // The camera looks along negative z, so the planes at 0.3 and 100 are probed at z = -0.3 and z
    // = -100. Dividing by w gives the depth the device would see.
    const engine::Vector4 c = m * engine::Vector4{0, 0, z, 1};
    return c.z / c.w;
  };
  // The GL form puts the near plane at depth -1 and the far plane at 1. Elsewhere this range is
  // halved and shifted, so -1 becomes 0 and 1 stays 1.
  const Matrix4x4 screen = engine::GL::GetGPUProjectionMatrix(p, false);
  EXPECT_NEAR(depthAt(screen, -0.3f), 0, 1e-5);
  EXPECT_NEAR(depthAt(screen, -100), 1, 1e-5);
  EXPECT_EQ(screen(1, 1), p(1, 1));
  const Matrix4x4 texture = engine::GL::GetGPUProjectionMatrix(p, true);
  // Rendering into a texture flips y by changing the sign of this row; the depth mapping is the
  // same as for the screen.
  EXPECT_EQ(texture(1, 1), -p(1, 1));
  EXPECT_EQ(texture(2, 2), screen(2, 2));
}

TEST_F(CameraTest, TheMainCameraIsFoundByTagAndRenderSettingsAreJournaledWhenTheyChange) {
  EXPECT_FALSE(Camera::main());
  auto a = MakeCamera("A", 0);
  auto b = MakeCamera("B", 0);
  b->gameObject()->set_tag("MainCamera");
  EXPECT_EQ(Camera::main(), b);
  a->gameObject()->set_tag("MainCamera");
  EXPECT_EQ(Camera::main(), a);  // the first made
  // The earlier camera keeps its tag but is passed over while disabled, so the search goes on to
  // B. An inactive object is passed over in the same way below.
  a->set_enabled(false);
  EXPECT_EQ(Camera::main(), b);
  b->gameObject()->SetActive(false);
  EXPECT_FALSE(Camera::main());
  // Active again before it is destroyed, so that the empty result comes from the destruction and
  // not from inactivity. A is still off.
  b->gameObject()->SetActive(true);
  engine::DestroyImmediate(b->gameObject());
  EXPECT_FALSE(Camera::main());

  // Starts a fresh journal. A is off and B is gone, so this frame adds no render lines to the
  // settings checked below.
  Frame();
  // Five calls leave three lines: repeating 4 or true changes nothing and is not journaled, and -2
  // is stored as 0.
  engine::QualitySettings::set_antiAliasing(4);
  engine::QualitySettings::set_antiAliasing(4);
  engine::QualitySettings::set_antiAliasing(-2);
  engine::GL::set_invertCulling(true);
  engine::GL::set_invertCulling(true);
  EXPECT_THAT(Lines(), ElementsAre("setting antiAliasing = 4", "setting antiAliasing = 0",
                                   "setting invertCulling = on"));
  EXPECT_EQ(engine::QualitySettings::antiAliasing(), 0);
  EXPECT_TRUE(engine::GL::invertCulling());
}

TEST_F(CameraTest, TemporariesByIdLiveForTheRenderAndRefusedTargetsOrDestroyedCamerasEndCleanly) {
  auto cam = MakeCamera("Cam", 0, engine::CameraClearFlags::SolidColor);
  const int tmp = Shader::PropertyToID("_Tmp");
  // One buffer takes the temporary and another uses it, so the id has to stay valid across buffers
  // for the whole render. Take runs at BeforeForwardOpaque, ahead of Use at AfterEverything.
  auto take = std::make_shared<CommandBuffer>("Take");
  take->GetTemporaryRT(tmp, 8, 8);
  take->SetRenderTarget(engine::RenderTargetIdentifier(tmp));
  take->ClearRenderTarget(false, true, engine::Color::clear());
  auto use = std::make_shared<CommandBuffer>("Use");
  use->Blit(engine::RenderTargetIdentifier(tmp), engine::RenderTargetIdentifier(engine::BuiltinRenderTextureType::CameraTarget));
  // Comes after the blit, which still reads from the temporary.
  use->ReleaseTemporaryRT(tmp);
  cam->AddCommandBuffer(CameraEvent::BeforeForwardOpaque, take);
  cam->AddCommandBuffer(CameraEvent::AfterEverything, use);
  Frame();
  EXPECT_THAT(Lines(), testing::Contains("blit _Tmp -> camera"));
  EXPECT_EQ(Rec().errorCount(), 0);
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 0);

  // Left held, the temporary goes back when the render ends, reported.
  cam->RemoveCommandBuffer(CameraEvent::AfterEverything, use);
  Frame();
  ASSERT_EQ(Rec().errorCount(), 1);
  EXPECT_THAT(Rec().errors()[0], HasSubstr("the temporary _Tmp was not released"));
  EXPECT_EQ(RenderTexture::heldTemporaryCount(), 0);
  // Take would leave its temporary held in the frames below too and add its own error to theirs.
  cam->RemoveAllCommandBuffers();

  // A target given back to the pool while the camera still targets it: no render.
  auto t = RenderTexture::GetTemporary(16, 16, 16);
  t->set_name("Gone");
  cam->set_targetTexture(t);
  // The camera keeps its reference to t, so the next frame meets a target that is already back in
  // the pool. The error is also written to the journal, where it is the only line.
  RenderTexture::ReleaseTemporary(t);
  Rec().ClearErrors();
  EXPECT_THAT(FrameLines(), ElementsAre(HasSubstr("error: camera 'Cam' renders into the released temporary 'Gone'")));

  // Destroyed in its own callback, a camera ends its render there; the others go on.
  cam->set_targetTexture(nullptr);
  auto other = MakeCamera("Other", 1);
  auto notes = cam->gameObject()->AddComponent<RenderNotes>();
  // Destroys the camera component but not its object. The journal then has no "render 'Cam'" line
  // and no post-render note, and Other still renders after it.
  notes->preRender = [&] { engine::DestroyImmediate(cam); };
  EXPECT_THAT(FrameLines(), ElementsAre("global float _Cam.OnPreCull@Cam = 1", "global float _Cam.OnPreRender@Cam = 1",
                                        "render 'Other' into screen", "end render 'Other'"));
  EXPECT_EQ(Camera::allCamerasCount(), 1);
}

}  // namespace

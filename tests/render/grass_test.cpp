// Grass frame by frame on the recording device: drawers attached to the scene camera only while
// near the mover (or the camera) and reported visible, detached at once when disabled or
// destroyed, drawers that cannot draw, and the immediate drawer with and without culling.
#include "engine/Camera.h"
#include "engine/CullingGroup.h"
#include "engine/GameObject.h"
#include "render/CameraManager.h"
#include "render/GrassSystem.h"
#include "render/RuntimeGrassDisplayLit.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::Camera;
using engine::GameObject;
using engine::Matrix4x4;
using engine::Vector3;
using engine::Vector4;

class GrassTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    auto mover = GameObject::Create("Mover");
    camera = GameObject::Create("SceneCamera")->AddComponent<Camera>();
    camera->set_clearFlags(engine::CameraClearFlags::Nothing);
    camera->transform()->SetParent(mover->transform(), false);
    MakeSceneRig(camera, mover->transform());
    blades = engine::New<engine::Material>(MakeShader("Qel/Grass", {"Forward"}));
    blades->set_name("Blades");
  }
  void TearDown() override {
    GrassSystem::ResetForTests();
    RuntimeGrassDisplayLit::ResetForTests();
    CameraManager::ResetForTests();
    RenderTest::TearDown();
  }
  static Ref<engine::Mesh> Mesh(const std::string& name) {
    auto m = engine::New<engine::Mesh>();
    m->set_name(name);
    m->set_vertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    m->set_triangles({0, 1, 2});
    return m;
  }
  static std::shared_ptr<GrassGroup> Group(int colors, int matrices) {
    auto g = std::make_shared<GrassGroup>();
    g->colors.assign(static_cast<std::size_t>(colors), Vector4{0, 1, 0, 1});
    g->worldMatrices.assign(static_cast<std::size_t>(matrices), Matrix4x4::identity());
    return g;
  }
  // A drawer whose mesh is named after it, at `position`, on an object made inactive until the
  // fields are set.
  Ref<GrassDrawer> Drawer(const std::string& name, Vector3 position, float radius = 5, int instances = 3) {
    auto go = GameObject::Create(name);
    auto d = go->AddComponent<GrassDrawer>();
    d->mesh = Mesh(name);
    d->material = blades;
    d->position = position;
    d->radius = radius;
    d->group = Group(instances, instances);
    return d;
  }
  static Ref<GrassSystem> System() { return GameObject::Create("GrassSystem")->AddComponent<GrassSystem>(); }
  // The grass draws of one frame.
  static std::vector<std::string> FrameDraws() {
    Frame();
    return Lines({"draw", "execute 'GrassDrawer'"});
  }
  static std::string Draw(const std::string& mesh, int n) {
    return "draw '" + mesh + "' with 'Blades' pass 0 x" + std::to_string(n) + " block into screen";
  }
  Ref<Camera> camera;
  Ref<engine::Material> blades;
};

TEST_F(GrassTest, DrawersAreAttachedOnlyWhileNearTheMoverAndReportedVisible) {
  System();
  auto near = Drawer("Near", {64, 0, 0});  // d = 59
  auto far = Drawer("Far", {0, 0, 65});    // d = 60: not within 60
  EXPECT_THAT(FrameDraws(), ElementsAre());  // started; nothing reported visible yet
  ASSERT_TRUE(near->cullingGroup() && far->cullingGroup());
  EXPECT_TRUE(near->cullingGroup()->enabled());
  EXPECT_FALSE(far->cullingGroup()->enabled());
  EXPECT_EQ(near->commandBuffer()->commandCount(), 1u);
  near->cullingGroup()->ReportVisibility(0, true);
  far->cullingGroup()->ReportVisibility(0, true);  // its tests are off: ignored
  EXPECT_THAT(FrameDraws(), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque", Draw("Near", 3)));
  EXPECT_THAT(FrameDraws(), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque", Draw("Near", 3)));
  EXPECT_EQ(camera->commandBufferCount(), 1);  // attached once
  EXPECT_FALSE(far->isVisible());

  // The mover walks away: the near patch stops drawing and testing; back, it draws again.
  camera->transform()->parent()->set_localPosition({-10, 0, 0});
  EXPECT_THAT(FrameDraws(), ElementsAre());
  EXPECT_FALSE(near->cullingGroup()->enabled());
  camera->transform()->parent()->set_localPosition({0, 0, 10});  // far: d = 50
  far->cullingGroup()->ReportVisibility(0, true);  // not yet enabled this frame
  EXPECT_THAT(FrameDraws(), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque", Draw("Near", 3)));
  far->cullingGroup()->ReportVisibility(0, true);
  near->cullingGroup()->ReportVisibility(0, false);
  EXPECT_THAT(FrameDraws(), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque", Draw("Far", 3)));

  // Measured from the scene camera instead: the camera sits 40 units beyond the mover.
  camera->transform()->set_localPosition({0, 0, 40});
  GrassSystem::DistanceBaseToMover = false;  // camera at (0, 0, 50): far d = 10, near d = 83
  near->cullingGroup()->ReportVisibility(0, true);  // visible, but too far from the camera
  EXPECT_THAT(FrameDraws(), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque", Draw("Far", 3)));
  EXPECT_FALSE(near->cullingGroup()->enabled());
  EXPECT_EQ(Rec().errorCount(), 0);
}

TEST_F(GrassTest, DisablingDetachesAtOnceAndEnablingRegistersAgain) {
  auto system = System();
  auto d = Drawer("Patch", {0, 0, 0});
  Frame();
  d->cullingGroup()->ReportVisibility(0, true);
  Frame();
  EXPECT_TRUE(d->commnadAdded());
  EXPECT_EQ(system->registeredCount(), 1u);
  d->set_enabled(false);
  EXPECT_FALSE(d->commnadAdded());
  EXPECT_EQ(camera->commandBufferCount(), 0);
  EXPECT_EQ(system->registeredCount(), 0u);
  EXPECT_THAT(FrameDraws(), ElementsAre());
  d->set_enabled(true);
  EXPECT_EQ(system->registeredCount(), 1u);
  EXPECT_THAT(FrameDraws(), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque", Draw("Patch", 3)));

  // Destroyed: detached, unregistered, its group disposed and its buffer released.
  const auto buffer = d->commandBuffer();
  const auto group = d->cullingGroup();
  engine::DestroyImmediate(d->gameObject());
  EXPECT_EQ(camera->commandBufferCount(), 0);
  EXPECT_EQ(system->registeredCount(), 0u);
  EXPECT_TRUE(group->disposed());
  EXPECT_TRUE(buffer->released());
  EXPECT_THAT(FrameDraws(), ElementsAre());
}

TEST_F(GrassTest, DrawersThatCannotDrawAreSkippedAndInstancesFollowTheShorterArray) {
  auto early = Drawer("Early", {0, 0, 0});  // enabled before the system exists
  auto rigless = Drawer("Rigless", {0, 0, 0});
  rigless->gameObject()->SetActive(false);
  auto noGroup = Drawer("NoGroup", {0, 0, 0});
  noGroup->group = nullptr;
  auto noMesh = Drawer("NoMesh", {0, 0, 0});
  noMesh->mesh = nullptr;
  auto noMaterial = Drawer("NoMaterial", {0, 0, 0});
  noMaterial->material = nullptr;
  auto system = System();
  early->set_enabled(false);  // registers when enabled again
  early->set_enabled(true);
  for (const auto& d : {noGroup, noMesh, noMaterial}) {
    d->set_enabled(false);
    d->set_enabled(true);
  }
  Frame();
  EXPECT_EQ(system->registeredCount(), 4u);
  for (const auto& d : {early, noGroup, noMesh, noMaterial}) d->cullingGroup()->ReportVisibility(0, true);
  EXPECT_THAT(FrameDraws(), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque", Draw("Early", 3)));
  EXPECT_FALSE(noMesh->commnadAdded());
  // Started without the camera rig: no visibility group, never drawn.
  CameraManager::ResetForTests();
  rigless->gameObject()->SetActive(true);
  Frame();
  EXPECT_FALSE(rigless->cullingGroup());
  EXPECT_FALSE(noGroup->commandBuffer());
  EXPECT_FALSE(noMaterial->commandBuffer());
  // No rig: the system changes nothing, so what was attached stays.
  EXPECT_THAT(FrameDraws(), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque", Draw("Early", 3)));
}

TEST_F(GrassTest, TheShorterArrayBoundsTheInstancesOfEveryDraw) {
  System();
  auto fewColors = Drawer("FewColors", {0, 0, 0});
  fewColors->group = Group(2, 5);
  auto fewMatrices = Drawer("FewMatrices", {0, 0, 0});
  fewMatrices->group = Group(6, 4);
  auto noGroup = Drawer("NoGroup", {0, 0, 0});
  noGroup->group = nullptr;
  Frame();
  for (const auto& d : {fewColors, fewMatrices, noGroup}) d->cullingGroup()->ReportVisibility(0, true);
  EXPECT_THAT(FrameDraws(), ElementsAre("execute 'GrassDrawer' at AfterForwardOpaque", Draw("FewColors", 2),
                                        "execute 'GrassDrawer' at AfterForwardOpaque", Draw("FewMatrices", 4)));
  EXPECT_FALSE(noGroup->commnadAdded());
  EXPECT_EQ(Rec().errorCount(), 0);
}

TEST_F(GrassTest, TheImmediateDrawerDrawsEachGroupWithColoursWhileNearAndVisible) {
  auto go = GameObject::Create("Lit");
  go->SetActive(false);
  auto lit = go->AddComponent<RuntimeGrassDisplayLit>();
  lit->mesh = Mesh("Tufts");
  lit->material = blades;
  lit->position = {0, 0, 75};
  lit->radius = 8;
  lit->groups = {Group(2, 2), Group(0, 4), nullptr, Group(3, 3)};
  go->SetActive(true);
  const std::string drawA = "draw 'Tufts' with 'Blades' pass -1 x2 block into screen";
  const std::string drawB = "draw 'Tufts' with 'Blades' pass -1 x3 block into screen";
  EXPECT_THAT(FrameDraws(), ElementsAre(drawA, drawB));  // at 75: within the distance
  EXPECT_THAT(FrameDraws(), ElementsAre(drawA, drawB));
  camera->transform()->parent()->set_localPosition({0, 0, -1});
  EXPECT_THAT(FrameDraws(), ElementsAre());
  camera->transform()->parent()->set_localPosition({0, 0, 0});
  RuntimeGrassDisplayLit::MaxDisplayDistance = 70;
  EXPECT_THAT(FrameDraws(), ElementsAre());
  RuntimeGrassDisplayLit::MaxDisplayDistance = 75;

  // With culling: off until its sphere of radius 6 is reported visible.
  auto culled = GameObject::Create("Culled");
  culled->SetActive(false);
  auto c = culled->AddComponent<RuntimeGrassDisplayLit>();
  c->mesh = Mesh("Culled");
  c->material = blades;
  c->culling = true;
  c->radius = 8;
  c->groups = {Group(1, 1)};
  culled->SetActive(true);
  lit->set_enabled(false);
  EXPECT_THAT(FrameDraws(), ElementsAre());
  ASSERT_TRUE(c->cullingGroup());
  EXPECT_FALSE(c->enabled());
  EXPECT_FLOAT_EQ(c->cullingGroup()->boundingSpheres().at(0).radius, 6.f);
  c->cullingGroup()->ReportVisibility(0, true);
  EXPECT_TRUE(c->enabled());
  EXPECT_THAT(FrameDraws(), ElementsAre("draw 'Culled' with 'Blades' pass -1 block into screen"));
  c->cullingGroup()->ReportVisibility(0, false);
  EXPECT_THAT(FrameDraws(), ElementsAre());
  const auto group = c->cullingGroup();
  engine::DestroyImmediate(culled);
  EXPECT_TRUE(group->disposed());
  EXPECT_EQ(Rec().errorCount(), 0);
}

}  // namespace
}  // namespace rendertest

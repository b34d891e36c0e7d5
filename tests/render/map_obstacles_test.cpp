// Line-of-sight obstacles frame by frame: their translucent and depth-only copies and sorting
// groups, fades in and out along a scripted camera path with the ray of every 9th frame, at most
// 20 obstacles per ray, a fresh obstacle already on the line of sight, and refused settings.
#include <cmath>
#include <limits>

#include "engine/Camera.h"
#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "engine/Physics.h"
#include "engine/Renderer.h"
#include "engine/SortingGroup.h"
#include "render/CameraManager.h"
#include "render/MapObstacleAutoHide.h"
#include "render_fixture.h"

namespace rendertest {
namespace {

using engine::GameObject;
using engine::Vector3;
using engine::Vector4;

constexpr int kObstacleLayer = 9;  // "LineOfSightObstacle" in the project's layer table

class MapObstaclesTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    ASSERT_EQ(engine::LayerMask::NameToLayer("LineOfSightObstacle"), kObstacleLayer);
    Register({"Qel/DepthOnly"});
    lit = MakeShader("Qel/SceneLit");
    camera = GameObject::Create("SceneCamera")->AddComponent<engine::Camera>();
    camera->set_clearFlags(engine::CameraClearFlags::Nothing);
    MakeSceneRig(camera);
    cube = engine::New<engine::Mesh>();
    cube->set_name("cube");
    cube->set_vertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
    cube->set_triangles({0, 1, 2});
  }
  void TearDown() override {
    MapObstacleAutoHide::ResetForTests();
    MapObstacleAutoHideManager::ResetForTests();
    CameraManager::ResetForTests();
    RenderTest::TearDown();
  }
  static Ref<MapObstacleAutoHideManager> Manager() {
    return GameObject::Create("Obstacles")->AddComponent<MapObstacleAutoHideManager>();
  }
  Ref<engine::Material> Mat(const std::string& name) {
    auto m = engine::New<engine::Material>(lit);
    m->set_name(name);
    return m;
  }
  // A drawn object with a material of that name (or none), under `parent` when given.
  Ref<GameObject> Drawn(const std::string& name, const std::string& material, const Ref<GameObject>& parent = nullptr) {
    auto go = GameObject::Create(name);
    if (parent) go->transform()->SetParent(parent->transform(), false);
    go->AddComponent<engine::MeshFilter>()->set_sharedMesh(cube);
    auto r = go->AddComponent<engine::MeshRenderer>();
    if (!material.empty()) r->set_sharedMaterial(Mat(material));
    return go;
  }
  // An obstacle with a box collider at z on the camera's line of sight.
  Ref<MapObstacleAutoHide> Obstacle(const std::string& name, float z) {
    auto go = Drawn(name, name + "Stone");
    go->transform()->set_position({0, 0, z});
    go->AddComponent<engine::BoxCollider>()->set_size({2, 2, 0.5f});
    return go->AddComponent<MapObstacleAutoHide>();
  }
  static float Alpha(const Ref<MapObstacleAutoHide>& o) {
    return o->groups.at(0)->newMaterials.at(1)->GetFloat(ShaderIDs::Get().SceneFadeProgress);
  }
  static std::string Wearing(const Ref<MapObstacleAutoHide>& o) {
    std::string out;
    for (const auto& m : o->groups.at(0)->renderer->sharedMaterials()) out += (out.empty() ? "" : "+") + m->name();
    return out;
  }
  Ref<engine::Shader> lit;
  Ref<engine::Camera> camera;
  Ref<engine::Mesh> cube;
};

TEST_F(MapObstaclesTest, AnObstacleMakesItsTranslucentAndDepthOnlyCopiesOnce) {
  auto manager = Manager();
  EXPECT_EQ(manager->layerMask(), 1 << kObstacleLayer);
  auto wall = Drawn("Wall", "Stone");
  auto stone = wall->GetComponent<engine::MeshRenderer>()->sharedMaterial();
  stone->set_mainTexture(engine::Texture2D::Create(2, 2));
  stone->SetInt("_MainColorArray_Num", 2);
  stone->SetVectorArray(Id("_MainColorArray"), std::vector<Vector4>{{1, 0, 0, 1}, {0, 1, 0, 1}});
  stone->SetInt("_AmbientArray_Num", 0);
  stone->SetFloat("_Cutoff", 0.3f);
  auto ivy = Drawn("Ivy", "Leaves", wall);
  auto own = ivy->AddComponent<engine::SortingGroup>();
  own->set_sortingOrder(5);
  Drawn("Broken", "", wall);  // no shared material: skipped
  auto off = Drawn("Off", "Hidden", wall);
  off->SetActive(false);  // not an active renderer
  auto o = wall->AddComponent<MapObstacleAutoHide>();

  EXPECT_EQ(wall->layer(), kObstacleLayer);
  EXPECT_EQ(ivy->layer(), 0);
  ASSERT_EQ(o->groups.size(), 2u);
  const MapObstacleAutoHide::Group g = *o->groups[0];
  EXPECT_EQ(g.oldMaterial, stone);
  const auto copy = g.newMaterials.at(1);
  const auto depth = g.newMaterials.at(0);
  const auto& ids = ShaderIDs::Get();
  EXPECT_EQ(copy->name(), "Stone(temp)");
  EXPECT_EQ(copy->GetInt(ids.SrcBlend), 5);
  EXPECT_EQ(copy->GetInt(ids.DstBlend), 10);
  EXPECT_EQ(copy->GetInt(ids.ZWrite), 0);
  EXPECT_EQ(copy->renderQueue(), 3002);
  EXPECT_EQ(copy->GetInt("_MainColorArray_Num"), 2);
  EXPECT_THAT(copy->GetVectorArray(Id("_MainColorArray")), ElementsAre(Vector4{1, 0, 0, 1}, Vector4{0, 1, 0, 1}));
  EXPECT_EQ(depth->shader(), ShaderManager::Get("Qel/DepthOnly"));
  EXPECT_EQ(depth->renderQueue(), 3001);
  EXPECT_EQ(depth->mainTexture(), stone->mainTexture());
  EXPECT_EQ(depth->GetVector(ids.DepthOffset), (Vector4{0.02f, 0, 0, 0}));
  EXPECT_FLOAT_EQ(depth->GetFloat(ids.Cutoff), 0.3f);
  EXPECT_FLOAT_EQ(o->groups[1]->newMaterials.at(0)->GetFloat(ids.Cutoff), 0.5f);  // the leaves have none
  EXPECT_EQ(g.sortingGroup->sortingOrder(), 1000);
  EXPECT_FALSE(g.sortingGroup->enabled());
  EXPECT_EQ(o->groups[1]->sortingGroup, own);  // kept, with order 1000
  EXPECT_EQ(own->sortingOrder(), 1000);
  EXPECT_FALSE(own->enabled());
  EXPECT_EQ(manager->registeredCount(), 1u);

  // Built once: disabling unregisters, enabling registers the same groups again.
  o->set_enabled(false);
  EXPECT_EQ(manager->registeredCount(), 0u);
  o->set_enabled(true);
  EXPECT_EQ(manager->registeredCount(), 1u);
  EXPECT_EQ(o->groups[0]->newMaterials[1], copy);
  // Destroyed: its copies go at the end of the frame; one that never built its groups does nothing.
  engine::Destroy(wall);
  Frame();
  EXPECT_FALSE(copy);
  EXPECT_FALSE(depth);
  EXPECT_EQ(manager->registeredCount(), 0u);
  auto never = GameObject::Create("Never");
  never->SetActive(false);
  never->AddComponent<MapObstacleAutoHide>();
  engine::DestroyImmediate(never);
}

TEST_F(MapObstaclesTest, ObstaclesFadeInAndOutAlongAScriptedCameraPath) {
  Manager();
  auto wall = Obstacle("Wall", 10);      // on the line of sight from the start
  auto side = Obstacle("Side", 10);      // off to the side, hit after the camera turns
  side->transform()->set_position({10, 0, 0});
  // Frame by frame (0.125 s each: a quarter of the fade): the camera's heading, then Wall's alpha
  // and worn materials, and whether Side is faded.
  const std::string own = "WallStone", faded = "WallStone(depth)+WallStone(temp)";
  const struct {
    int frame;
    float yaw;  // degrees about Y before the frame
    float wallAlpha;
    const std::string& wallWears;
    bool sideFaded;
  } path[] = {
      {1, 0, 0.4f, own, false},    // a fresh obstacle first runs its fade back on the unseen copy
      {4, 0, 1, own, false},       // ... which ends on its own material
      {8, 0, 1, own, false},
      {9, 0, 0.8f, faded, false},  // the first ray: shown, it starts fading at once
      {10, 0, 0.6f, faded, false},
      {12, 0, 0.2f, faded, false},
      {13, 0, 0.2f, faded, false},
      {14, 90, 0.2f, faded, false},  // turned: the last ray's verdict stands
      {17, 90, 0.2f, faded, false},
      {18, 90, 0.4f, faded, true},  // the second ray: Side is hit, Wall no longer
      {20, 90, 0.8f, faded, true},
      {21, 90, 1, own, true},  // faded back: its own material again
  };
  int frame = 0;
  for (const auto& step : path) {
    while (frame < step.frame) {
      camera->transform()->set_eulerAngles({0, step.yaw, 0});
      Frame(0.125f);
      ++frame;
    }
    EXPECT_NEAR(Alpha(wall), step.wallAlpha, 1e-5) << "frame " << frame;
    EXPECT_EQ(Wearing(wall), step.wallWears) << "frame " << frame;
    EXPECT_EQ(wall->groups[0]->sortingGroup->enabled(), wall->faded()) << "frame " << frame;
    EXPECT_EQ(side->faded(), step.sideFaded) << "frame " << frame;
  }
  EXPECT_FLOAT_EQ(wall->hideProgress(), 0);
  EXPECT_FLOAT_EQ(side->hideProgress(), 1);
  // The faded wall is drawn with both new materials, the depth-only one first.
  Frame();
  EXPECT_THAT(Lines({"draw 'cube'"}),
              ElementsAre("draw 'cube' with 'WallStone' pass -1 into screen",
                          "draw 'cube' with 'SideStone(depth)' pass -1 into screen",
                          "draw 'cube' with 'SideStone(temp)' pass -1 into screen"));
  EXPECT_EQ(Rec().errorCount(), 0);
}

TEST_F(MapObstaclesTest, AFreshObstacleAlreadyOnTheLineOfSightFadesFromShown) {
  MapObstacleAutoHideManager::frameLimit = 0;  // a ray every frame
  Manager();
  auto wall = Obstacle("Wall", 10);
  Frame(0.125f);
  EXPECT_TRUE(wall->faded());
  EXPECT_TRUE(wall->isHide());
  EXPECT_NEAR(Alpha(wall), 0.8f, 1e-5);
  // Off the line of sight it fades back to its own material; on it again, it fades again.
  camera->transform()->set_eulerAngles({0, 90, 0});  // the ray starts 14 units behind: sideways clears it
  engine::Engine::StepFrames(4, 0.125f);
  EXPECT_FALSE(wall->faded());
  camera->transform()->set_eulerAngles({0, 0, 0});
  Frame(0.125f);
  EXPECT_TRUE(wall->faded());
  EXPECT_NEAR(Alpha(wall), 0.8f, 1e-5);
}

TEST_F(MapObstaclesTest, OnlyTheTwentyHitsTheEngineReturnsAreFaded) {
  Manager();
  std::vector<Ref<MapObstacleAutoHide>> row;
  for (int i = 0; i < 25; ++i) row.push_back(Obstacle("O" + std::to_string(i), -13.f + static_cast<float>(i)));
  auto beyond = Obstacle("Beyond", 18.5f);  // past the ray's 32 units
  engine::Engine::StepFrames(9, 0.1f);
  int faded = 0;
  for (const auto& o : row) faded += o->faded();
  EXPECT_EQ(faded, 20);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(row[static_cast<std::size_t>(i)]->faded()) << i;  // the nearest
  EXPECT_FALSE(beyond->faded());
}

TEST_F(MapObstaclesTest, SettingsAndMissingPiecesAreHandled) {
  EXPECT_FLOAT_EQ(MapObstacleAutoHide::fadeDuration(), 0.5f);
  for (float bad : {0.f, -1.f, std::numeric_limits<float>::quiet_NaN()}) {
    MapObstacleAutoHide::set_fadeDuration(bad);
    EXPECT_FLOAT_EQ(MapObstacleAutoHide::fadeDuration(), 0.5f) << bad;
  }
  MapObstacleAutoHide::set_fadeDuration(0.25f);
  EXPECT_FLOAT_EQ(MapObstacleAutoHide::fadeDuration(), 0.25f);

  // An obstacle enabled before the manager stays unregistered until enabled again.
  auto early = Obstacle("Early", 10);
  auto manager = Manager();
  EXPECT_EQ(manager->registeredCount(), 0u);
  early->set_enabled(false);
  early->set_enabled(true);
  EXPECT_EQ(manager->registeredCount(), 1u);

  // Without the camera rig the manager does nothing, not even count frames.
  CameraManager::ResetForTests();
  engine::Engine::StepFrames(12, 0.1f);
  EXPECT_FALSE(early->faded());
  EXPECT_FLOAT_EQ(early->hideProgress(), 1);

  // Without the obstacle layer the mask is bit 31.
  engine::LayerMask::SetLayerName(kObstacleLayer, "");
  EXPECT_EQ(Manager()->layerMask(), static_cast<int>(1u << 31));
  EXPECT_EQ(MapObstacleAutoHideManager::frameLimit, 8);
  EXPECT_FLOAT_EQ(MapObstacleAutoHideManager::rayMaxDistance, 18);
  EXPECT_FLOAT_EQ(MapObstacleAutoHideManager::getBackDistance, 14);
  EXPECT_TRUE(MapObstacleAutoHideManager::enableMapObstacle);
}

}  // namespace
}  // namespace rendertest

// Physics: ray queries against box and mesh colliders on layers (masks, triggers, flags, the
// nearest hits into a fixed buffer), the simulation step, the fixed step of behaviours, the
// camera's screen conversions and rays, and cube maps rendered by a camera.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/Camera.h"
#include "engine/Cubemap.h"
#include "engine/Debug.h"
#include "engine/Physics.h"
#include "engine/RecordingDevice.h"
#include "engine/Screen.h"
#include "engine/Time.h"
#include "engine/Transform.h"

namespace {

using engine::BoxCollider;
using engine::Camera;
using engine::GameObject;
using engine::MeshCollider;
using engine::Physics;
using engine::QueryTriggerInteraction;
using engine::Ray;
using engine::RaycastHit;
using engine::Ref;
using engine::Vector3;

// Builds small scenes of colliders and cameras and compares query results with positions worked
// out by hand. Rays go through the global physics queries, which fill a caller's buffer nearest
// first and return a count, or through a single collider. The camera tests use the same rays, so
// pixel conversion and ray casting have to agree. Other tests count simulation steps, fixed
// updates of behaviours and rendered cube map faces.
class PhysicsTest : public enginetest::EngineTest {
 protected:
  // The position is the object's, and the default edge is 1, so a box at z = 4 has its near face
  // at 3.5. The expected distances in the tests rest on this half unit.
  static Ref<BoxCollider> Box(const std::string& name, Vector3 position, int layer = 0, Vector3 size = {1, 1, 1}) {
    auto go = GameObject::Create(name);
    go->set_layer(layer);
    go->transform()->set_position(position);
    auto box = go->AddComponent<BoxCollider>();
    box->set_size(size);
    return box;
  }
  // Reads the first n entries only; those past the count may be empty or hold an older hit, and an
  // empty one has no object to name.
  static std::vector<std::string> Names(const std::array<RaycastHit, 20>& hits, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(hits[static_cast<std::size_t>(i)].gameObject()->name());
    return out;
  }
};

// Compares each component by itself, with room for the rounding of rotations and projections.
void ExpectNear(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f);
  EXPECT_NEAR(actual.y, expected.y, 1e-4f);
  EXPECT_NEAR(actual.z, expected.z, 1e-4f);
}

TEST_F(PhysicsTest, ARayHitsTheCollidersOnItsMaskNearestFirstWithinItsDistance) {
  Box("Far", {0, 0, 10}, 0);
  Box("Near", {0, 0, 4}, 8);
  Box("Ignored", {0, 0, 6}, 2);    // "Ignore Raycast": not in the default mask
  Box("Aside", {3, 0, 5}, 0);      // off the ray
  Box("Behind", {0, 0, -5}, 0);    // behind the origin
  Box("High", {0, 0, 8}, 31);      // layer 31
  std::array<RaycastHit, 20> hits;
  const Ray ray({0, 0, 0}, {0, 0, 2});  // the direction is normalised

  struct Case {
    float maxDistance;
    int mask;
    std::vector<std::string> names;
  };
  // The mask has one bit per layer: -1 takes all of them, 1 << 8 only Near's, and ~(1 << 31)
  // leaves out High. The distance limit is inclusive and is measured to the face: Near is hit at
  // 3.5 and missed at 3.4. It counts world units, although the direction given has length 2.
  const Case cases[] = {
      {Physics::kInfinity, Physics::kDefaultRaycastLayers, {"Near", "High", "Far"}},
      {Physics::kInfinity, -1, {"Near", "Ignored", "High", "Far"}},
      {Physics::kInfinity, 1 << 8, {"Near"}},
      {Physics::kInfinity, ~(1 << 31), {"Near", "Ignored", "Far"}},
      {9.5f, Physics::kDefaultRaycastLayers, {"Near", "High", "Far"}},  // Far's face is at 9.5
      {9.49f, Physics::kDefaultRaycastLayers, {"Near", "High"}},
      {3.5f, -1, {"Near"}},
      {3.4f, -1, {}},
      {Physics::kInfinity, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.maxDistance << " mask " << c.mask);
    const int n = Physics::RaycastNonAlloc(ray, hits, c.maxDistance, c.mask);
    EXPECT_EQ(Names(hits, n), c.names);
  }
  ASSERT_EQ(Physics::RaycastNonAlloc(ray, hits), 3);
  EXPECT_FLOAT_EQ(hits[0].distance, 3.5f);
  ExpectNear(hits[0].point, {0, 0, 3.5f});
  // The normal points back against the ray, out of the face that was hit.
  ExpectNear(hits[0].normal, {0, 0, -1});
  EXPECT_EQ(hits[0].collider->gameObject()->name(), "Near");
  EXPECT_EQ(hits[0].transform()->gameObject()->name(), "Near");
  RaycastHit nearest;
  // The single-hit query returns the nearest collider, not the one created first, which is Far.
  EXPECT_TRUE(Physics::Raycast(ray, nearest));
  EXPECT_EQ(nearest.gameObject()->name(), "Near");
  // Degenerate queries hit nothing.
  EXPECT_EQ(Physics::RaycastNonAlloc(Ray({0, 0, 0}, {0, 0, 0}), hits), 0);
  // A negative or NaN distance and an empty buffer return 0 instead of failing.
  EXPECT_EQ(Physics::RaycastNonAlloc(ray, hits, -1), 0);
  EXPECT_EQ(Physics::RaycastNonAlloc(ray, hits, std::nanf("")), 0);
  EXPECT_EQ(Physics::RaycastNonAlloc(ray, std::span<RaycastHit>()), 0);
}

TEST_F(PhysicsTest, ABufferKeepsTheNearestHitsAndLeavesTheEntriesPastTheCount) {
  // Thirty boxes on the ray, made from the far end, so the buffer has to drop the farthest.
  for (int i = 29; i >= 0; --i) Box("B" + std::to_string(i), {0, 0, 2.0f + 2.0f * static_cast<float>(i)});
  std::array<RaycastHit, 20> hits;
  // The count is the number of entries written, so a full buffer gives 20 and does not tell that
  // 30 boxes were on the ray.
  ASSERT_EQ(Physics::RaycastNonAlloc(Ray({0, 0, 0}, {0, 0, 1}), hits), 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(hits[static_cast<std::size_t>(i)].gameObject()->name(), "B" + std::to_string(i));
    // B0 is centred at 2 with its face at 1.5, and each next box is 2 further: B19 is hit at 39.5.
    EXPECT_FLOAT_EQ(hits[static_cast<std::size_t>(i)].distance, 1.5f + 2.0f * static_cast<float>(i));
  }
  // A smaller buffer: the three nearest; the fourth slot of a view keeps its old record.
  std::array<RaycastHit, 4> few;
  few[3].distance = 42;
  // The view covers three slots of four, so a query that wrote past its span would show up in the
  // last slot.
  EXPECT_EQ(Physics::RaycastNonAlloc(Ray({0, 0, 0}, {0, 0, 1}), std::span(few).first(3)), 3);
  EXPECT_EQ(few[2].gameObject()->name(), "B2");
  EXPECT_FLOAT_EQ(few[3].distance, 42);
  EXPECT_EQ(few[3].collider, nullptr);
}

TEST_F(PhysicsTest, TriggersDisabledCollidersAndInactiveObjectsFollowTheirFlags) {
  auto trigger = Box("Trigger", {0, 0, 3});
  trigger->set_isTrigger(true);
  auto solid = Box("Solid", {0, 0, 6});
  std::array<RaycastHit, 20> hits;
  const Ray ray({0, 0, 0}, {0, 0, 1});
  struct Case {
    bool global;
    QueryTriggerInteraction query;
    std::vector<std::string> names;
  };
  // UseGlobal follows the static flag, while Ignore and Collide override it in either state.
  const Case cases[] = {
      {true, QueryTriggerInteraction::UseGlobal, {"Trigger", "Solid"}},
      {false, QueryTriggerInteraction::UseGlobal, {"Solid"}},
      {true, QueryTriggerInteraction::Ignore, {"Solid"}},
      {false, QueryTriggerInteraction::Collide, {"Trigger", "Solid"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.query) + (c.global ? 10 : 0));
    Physics::set_queriesHitTriggers(c.global);
    EXPECT_EQ(Names(hits, Physics::RaycastNonAlloc(ray, hits, Physics::kInfinity, -1, c.query)), c.names);
  }
  // The flag is shared by all queries, and the calls below use the default trigger handling, so it
  // has to be on again.
  Physics::set_queriesHitTriggers(true);
  solid->set_enabled(false);
  EXPECT_EQ(Names(hits, Physics::RaycastNonAlloc(ray, hits)), std::vector<std::string>{"Trigger"});
  trigger->gameObject()->SetActive(false);
  // Deactivating the object takes its collider out of queries, although the collider itself is
  // still enabled.
  EXPECT_EQ(Physics::RaycastNonAlloc(ray, hits), 0);
  // Enabled again before it is destroyed; otherwise the miss below could be due to the disabled
  // flag.
  solid->set_enabled(true);
  engine::DestroyImmediate(solid);
  EXPECT_EQ(Physics::RaycastNonAlloc(ray, hits), 0);
  // A ray that starts inside a box does not hit it.
  Box("Around", {0, 0, 0}, 0, {4, 4, 4});
  // The box spans -2 to 2 around the origin. The other two colliders are inactive or destroyed, so
  // the count of 0 is about this box alone.
  EXPECT_EQ(Physics::RaycastNonAlloc(ray, hits), 0);
}

TEST_F(PhysicsTest, RotatedScaledAndOffsetBoxesAreHitOnTheirWorldFaces) {
  auto box = Box("Box", {10, 0, 0}, 0, {2, 2, 2});
  box->set_center({0, 1, 0});
  box->transform()->set_localScale({2, 1, 1});
  box->transform()->set_rotation(engine::Quaternion::Euler(0, 90, 0));  // local x along world -z
  // The box spans x 9..11, y 0..2, z -2..2 in the world.
  const engine::Bounds b = box->bounds();
  ExpectNear(b.min(), {9, 0, -2});
  ExpectNear(b.max(), {11, 2, 2});
  struct Case {
    Ray ray;
    float distance;
    Vector3 point, normal;
  };
  // Each ray meets a different face: from x 0 to 9 is 9, from y 5 down to 2 is 3, and from z -7 to
  // -2 is 5.
  const Case cases[] = {
      {Ray({0, 1, 0}, {1, 0, 0}), 9, {9, 1, 0}, {-1, 0, 0}},
      {Ray({10, 5, 1}, {0, -1, 0}), 3, {10, 2, 1}, {0, 1, 0}},
      {Ray({10, 1, -7}, {0, 0, 1}), 5, {10, 1, -2}, {0, 0, -1}},
  };
  for (const Case& c : cases) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(c.ray, hit));
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    ExpectNear(hit.point, c.point);
    ExpectNear(hit.normal, c.normal);
    RaycastHit own;
    // The collider's own query tests this box alone and has to agree with the scene-wide one.
    ASSERT_TRUE(box->Raycast(c.ray, own, 100));
    EXPECT_NEAR(own.distance, c.distance, 1e-4f);
  }
  // A box flattened to nothing on one axis is never hit.
  box->transform()->set_localScale({0, 1, 1});
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(Ray({0, 1, 0}, {1, 0, 0}), hit));
}

TEST_F(PhysicsTest, AMeshColliderHitsItsCookedTrianglesFromBothSides) {
  auto mesh = engine::New<engine::Mesh>();
  mesh->set_vertices({{-1, -1, 0}, {1, -1, 0}, {0, 1, 0}});
  ASSERT_TRUE(mesh->set_triangles({0, 1, 2}));
  auto go = GameObject::Create("Wall");
  go->transform()->set_position({0, 0, 5});
  auto col = go->AddComponent<MeshCollider>();
  // Setting the mesh cooks its triangles into the collider, so the vertices and indices have to be
  // in place first.
  col->set_sharedMesh(mesh);
  EXPECT_EQ(col->triangleCount(), 1);
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
  EXPECT_FLOAT_EQ(hit.distance, 5);
  ExpectNear(hit.normal, {0, 0, -1});
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 9}, {0, 0, -1}), hit));
  EXPECT_FLOAT_EQ(hit.distance, 4);
  // From behind, the distance is 9 - 5 = 4 and the normal is turned round, so it faces the ray on
  // either side.
  ExpectNear(hit.normal, {0, 0, 1});
  // At y = 0.9 the triangle is only 0.05 wide to each side of the middle, so x = 0.9 misses it,
  // although it lies within the triangle's bounds.
  EXPECT_FALSE(Physics::Raycast(Ray({0.9f, 0.9f, 0}, {0, 0, 1}), hit));  // outside the triangle
  // Edits of the mesh count once it is set again.
  mesh->set_vertices({{9, 9, 0}, {10, 9, 0}, {9, 10, 0}});
  // The old triangle is still hit because the collider keeps what it cooked, not the live mesh.
  EXPECT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
  // Setting the same mesh again must not be skipped as unchanged; it is what cooks the new
  // vertices, which lie away from the ray.
  col->set_sharedMesh(mesh);
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
  // A mesh that is not readable has no triangles.
  mesh->UploadMeshData(true);
  // The mesh has to be set once more here too, since the count comes from the last cooking.
  col->set_sharedMesh(mesh);
  EXPECT_EQ(col->triangleCount(), 0);
}

TEST_F(PhysicsTest, SimulateCountsItsStepsAndRefusesNegativeOnes) {
  Physics::Simulate(0.1f);
  Physics::Simulate(0);
  EXPECT_EQ(Physics::simulationSteps(), 2);
  // A step of 0 is valid: it is counted and recorded as the last one. Negative and NaN steps leave
  // the count at 2.
  EXPECT_FLOAT_EQ(Physics::lastSimulationStep(), 0);
  Physics::Simulate(-1);
  Physics::Simulate(std::nanf(""));
  EXPECT_EQ(Physics::simulationSteps(), 2);
}

// FixedUpdate: once per frame at the fixed step, before Update, from the frame after Start,
// also while the time scale is 0.
class FixedRecorder : public engine::MonoBehaviour {
 public:
  QEL_TYPE(FixedRecorder, "Test.FixedRecorder", engine::MonoBehaviour)
  std::vector<std::string> calls;
  void Start() override { calls.push_back("Start"); }
  void FixedUpdate() override { calls.push_back("Fixed"); }
  void Update() override { calls.push_back("Update"); }
};

TEST_F(PhysicsTest, TheFixedStepRunsOncePerFrameOnStartedBehavioursAlsoWhilePaused) {
  auto r = GameObject::Create("R")->AddComponent<FixedRecorder>();
  Frame(0.5f);  // a long frame is still one fixed step
  Frame(0.001f);
  engine::Time::set_timeScale(0);
  Frame();
  r->set_enabled(false);
  Frame();
  // The first frame gives Start and Update, with no fixed step yet. The second and the paused
  // third each give Fixed and then Update. The fourth adds nothing because the behaviour is
  // disabled.
  EXPECT_THAT(r->calls, testing::ElementsAre("Start", "Update", "Fixed", "Update", "Fixed", "Update"));
}

TEST_F(PhysicsTest, ACameraMapsWorldPointsToPixelsAndBackAndCastsRaysThroughPixels) {
  engine::Screen::SetSize(200, 100);
  auto cam = GameObject::Create("Cam")->AddComponent<Camera>();
  cam->set_fieldOfView(90);
  cam->set_nearClipPlane(1);
  cam->set_farClipPlane(100);
  // Looking along +z from the origin; aspect 2.
  struct Case {
    Vector3 world, screen;
  };
  // With a 90 degree field of view the half height at depth z is z, and the half width is 2z. For
  // (10, 5, 10) that is 10/20 and 5/10, so half way from the centre to the edge on both axes: 100
  // + 50 and 50 + 25. The third screen component is the depth.
  const Case cases[] = {
      {{0, 0, 10}, {100, 50, 10}},
      {{10, 5, 10}, {150, 75, 10}},
      {{-20, -10, 10}, {0, 0, 10}},
      {{4, -2, 4}, {150, 25, 4}},
  };
  for (const Case& c : cases) {
    ExpectNear(cam->WorldToScreenPoint(c.world), c.screen);
    // The way back needs that depth, since a pixel alone only fixes a line.
    ExpectNear(cam->ScreenToWorldPoint(c.screen), c.world);
  }
  // Moved and turned: (0, 0, 10) from (0, 0, 20) facing -z is straight ahead.
  cam->transform()->set_position({0, 0, 20});
  cam->transform()->set_rotation(engine::Quaternion::Euler(0, 180, 0));
  ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {100, 50, 10});
  // Facing -z, the camera has world +x on its left, so the point that was at pixel 150 is now at
  // 50.
  ExpectNear(cam->WorldToScreenPoint({10, 5, 10}), {50, 75, 10});
  const Ray ray = cam->ScreenPointToRay({50, 75, 0});
  // The ray starts on the near plane and not at the camera: one unit ahead is z = 19, and the
  // pixel's offsets there are 1 and 0.5.
  ExpectNear(ray.origin, {1, 0.5f, 19});
  ExpectNear(ray.direction, Vector3{10, 5, -10}.normalized());
  Box("Target", {10, 5, 10});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(ray, hit));
  EXPECT_EQ(hit.gameObject()->name(), "Target");
  // Pixel sizes follow the target.
  cam->set_targetTexture(engine::RenderTexture::Create(50, 50));
  // The target's 50 by 50 pixels replace the screen's size, so straight ahead is (25, 25).
  ExpectNear(cam->WorldToScreenPoint({0, 0, 10}), {25, 25, 10});
}

TEST_F(PhysicsTest, ACameraRendersEachFaceOfACubeMapAndGetsItsSettingsBack) {
  auto cube = engine::Cubemap::Create(128, engine::TextureFormat::RGBA32, false);
  ASSERT_TRUE(cube);
  cube->set_name("Env");
  EXPECT_EQ(cube->width(), 128);
  EXPECT_EQ(cube->height(), 128);
  EXPECT_EQ(cube->mipmapCount(), 1);
  // Halving from 128 down to 1 gives 8 levels.
  EXPECT_EQ(engine::Cubemap::Create(128, engine::TextureFormat::RGBA32, true)->mipmapCount(), 8);
  auto cam = GameObject::Create("CubeCam")->AddComponent<Camera>();
  // A disabled camera can still render when asked directly.
  cam->set_enabled(false);
  cam->set_cullingMask(0);
  cam->set_clearFlags(engine::CameraClearFlags::SolidColor);
  cam->transform()->set_position({1, 2, 3});
  // Kept from before the render, because each face needs its own view and the camera has to end up
  // with these again.
  const engine::Matrix4x4 view = cam->worldToCameraMatrix(), projection = cam->projectionMatrix();
  auto& rec = *engine::RecordingDevice::Current();
  // Clears earlier entries, so that the lines counted below come from this render alone.
  rec.ClearJournal();
  ASSERT_TRUE(cam->RenderToCubemap(cube));
  int renders = 0;
  for (const std::string& line : rec.Lines())
    if (line.rfind("render 'CubeCam' into 'Env ", 0) == 0) ++renders;
  EXPECT_EQ(renders, 6);
  for (int f = 0; f < engine::Cubemap::kFaceCount; ++f) EXPECT_EQ(cube->renderCount(static_cast<engine::CubemapFace>(f)), 1);
  EXPECT_EQ(cam->worldToCameraMatrix(), view);
  EXPECT_EQ(cam->projectionMatrix(), projection);
  EXPECT_EQ(cam->targetTexture(), nullptr);
  // A mask renders its faces only; nothing for an empty mask or a dead cube map.
  EXPECT_TRUE(cam->RenderToCubemap(cube, 1 << 4));
  EXPECT_EQ(cube->renderCount(engine::CubemapFace::PositiveZ), 2);
  EXPECT_EQ(cube->renderCount(engine::CubemapFace::NegativeZ), 1);
  EXPECT_FALSE(cam->RenderToCubemap(cube, 0));
  engine::DestroyImmediate(cube);
  // The reference is still held, but its object is destroyed, so the call reports failure and
  // renders nothing.
  EXPECT_FALSE(cam->RenderToCubemap(cube));
  // Refused sizes and formats.
  for (int size : {0, -1, engine::Texture::kMaxSize + 1}) EXPECT_EQ(engine::Cubemap::Create(size, engine::TextureFormat::RGBA32, false), nullptr);
}

}  // namespace

// PublicUtil's scene members on the headless engine: UI placement against hand-computed
// projections (a 200 x 100 screen, a camera at the origin looking along +z with a vertical field
// of view of 90 degrees, so a point (x, y, 10) lands on pixel (100 + 5x, 50 + 5y)), the 0.01 rule
// and sorting orders, the frame-buffer ratio, picking through the shared hit buffer and the layer
// mask, child and bone lookup, the scene-object and material members, the text and process
// helpers, and scripts using and misusing them.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Camera.h"
#include "engine/Debug.h"
#include "engine/Device.h"
#include "engine/Engine.h"
#include "engine/Layers.h"
#include "engine/Material.h"
#include "engine/MonoBehaviour.h"
#include "engine/Physics.h"
#include "engine/Renderer.h"
#include "engine/Screen.h"
#include "engine/Shader.h"
#include "engine/Time.h"
#include "foundation/BoneNodes.h"
#include "foundation/FoundationExports.h"
#include "foundation/Hotfix.h"
#include "luabind/Env.h"
#include "resources_lua_fixture.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "luabind/ui/UIExports.h"
#include "net/NetExports.h"
#include "platform/PlatformExports.h"
#include "resources/PublicUtil.h"
#include "resources/ResourceExports.h"
#include "ui/GComponent.h"
#include "ui/GObject.h"

namespace restest {
namespace {

using namespace QelGame;
using engine::GameObject;
using engine::Ref;
using engine::Vector2;
using engine::Vector3;
using P = PublicUtil;

// The comparison is per component with an absolute tolerance, so a failure names the axis. It is
// reported at this helper's own line, which is why the table-driven tests add SCOPED_TRACE to tell
// which row failed.
void ExpectVec(Vector3 got, Vector3 want, float eps = 1e-4f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
  EXPECT_NEAR(got.z, want.z, eps);
}
// Used for pixel positions, whose values run to the hundreds here. The tolerance is therefore ten
// times wider than for world vectors, yet still well below the 0.01 step that decides whether a
// marker moves.
void ExpectVec(Vector2 got, Vector2 want, float eps = 1e-3f) {
  EXPECT_NEAR(got.x, want.x, eps);
  EXPECT_NEAR(got.y, want.y, eps);
}

// Reads the marker's own x and y, which are relative to its parent when it has one.
void ExpectAt(const std::shared_ptr<ui::GObject>& m, Vector2 want) { ExpectVec(Vector2{m->x(), m->y()}, want); }

// A behaviour standing for the skill-effect extension component.
class FakeSkillEffect : public engine::MonoBehaviour {
 public:
  // The type object declared here is what the tests hand to
  // PublicUtilHooks::skillEffectExtensionType, because PublicUtil knows the component only through
  // that hook.
  QEL_TYPE(FakeSkillEffect, "QelTest.FakeSkillEffect", engine::MonoBehaviour)
};

// Gives every test the same screen, camera and hook state. PublicUtil, its hooks, the bone lookup
// and the engine all keep static state, so whatever a test changes there has to be undone or it
// would leak into the next test.
class PublicUtilSceneTest : public ::testing::Test, public ResourcesLua {
 protected:
  using ResourcesLua::Run;  // not the test framework's own
  // The engine is reset before the camera is made, so the camera belongs to the fresh scene. The
  // screen size is set here as well, since every expected pixel in these tests is derived from 200
  // x 100.
  void SetUp() override {
    engine::Engine::ResetForTests();
    HotfixSlotBase::ClearAll();
    PublicUtilHooks::ResetForTests();
    P::ResetForTests();
    BoneNodes::SetLookup(nullptr);
    // The ratios are plain static members that tests overwrite, so they are put back by hand both
    // here and in TearDown. At 1 they leave UI coordinates equal to pixels.
    P::screenWidthRatio = 1;
    P::screenHeightRatio = 1;
    engine::Screen::SetSize(200, 100);
    camera = MakeCamera("SceneCamera");
    // The hook reads the member at each call, so it follows the fixture's current camera. It
    // captures this, so it must not outlive the fixture; TearDown resets the hooks.
    PublicUtilHooks::sceneCamera = [this] { return camera; };
  }
  // env is reset before the engine, so whatever the scripts hold is let go while the engine's
  // objects still exist. The rest repeats SetUp's resets, so other tests in the same program start
  // clean too.
  void TearDown() override {
    env.reset();
    HotfixSlotBase::ClearAll();
    PublicUtilHooks::ResetForTests();
    P::ResetForTests();
    BoneNodes::SetLookup(nullptr);
    P::screenWidthRatio = 1;
    P::screenHeightRatio = 1;
    engine::Engine::ResetForTests();
  }

  // The object keeps its default transform: at the origin, looking along +z. With 90 degrees the
  // half height of the view equals the depth, so 50 pixels cover z units; at z = 10 that is 5
  // pixels per unit.
  static Ref<engine::Camera> MakeCamera(const char* name) {
    auto cam = GameObject::Create(name)->AddComponent<engine::Camera>();
    cam->set_fieldOfView(90);
    return cam;
  }
  // The collider is centred on the object, so a box at (4, 2, 10) is under pixel (120, 60), and
  // one on the z axis is under (100, 50).
  static Ref<engine::BoxCollider> Box(const char* name, Vector3 at, int layer = 0) {
    auto go = GameObject::Create(name);
    go->transform()->set_position(at);
    go->set_layer(layer);
    return go->AddComponent<engine::BoxCollider>();
  }
  // Passing false keeps the local transform instead of the world one. Children are appended, so
  // the order of the calls is the sibling order that the depth-first lookups depend on.
  static Ref<GameObject> Child(const Ref<GameObject>& parent, const char* name) {
    auto go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
  }
  // The ratio is copied into the hook, so it stays in force until the next call or TearDown. An
  // empty optional means the frame buffer is off, which is a different case from a ratio of 0.
  void SetFrameBuffer(std::optional<float> ratio) {
    PublicUtilHooks::frameBufferRatio = [ratio] { return ratio; };
  }


  // Acts as the scene camera through the hook, so passing it and passing null should give the same
  // UI positions.
  Ref<engine::Camera> camera;
};

// ---------------------------------------------------------------- projections

TEST_F(PublicUtilSceneTest, ScreenPositionsFollowTheFrameBufferRatioAndTheSceneCameraFlip) {
  // For the row with ratio 0.5, pixel (120, 60) divided by 0.5 is (240, 120). The scene camera
  // then flips y to 100 - 120 = -20 and applies the screen ratios: 240 * 2 = 480 and -20 * 0.5 =
  // -10.
  struct Case {
    const char* what;
    std::optional<float> ratio;  // nullopt: frame buffer off
    Vector2 screen;              // WorldToScreenPoint of (4, 2, 10)
    Vector2 uiScene;             // GetScreenPosition with the scene camera (ratios 2 and 0.5)
  };
  // Only a positive ratio changes the result. Zero, negative and NaN ratios give the same numbers
  // as a frame buffer that is off, so a bad ratio can't produce infinite or mirrored positions.
  const Case cases[] = {
      {"off", std::nullopt, {120, 60}, {240, 20}},
      {"ratio 0.5: twice the camera's pixels", 0.5f, {240, 120}, {480, -10}},
      {"ratio 2", 2.0f, {60, 30}, {120, 35}},
      {"ratio 0 never divides", 0.0f, {120, 60}, {240, 20}},
      {"negative ratio", -1.0f, {120, 60}, {240, 20}},
      {"NaN ratio", std::nanf(""), {120, 60}, {240, 20}},
  };
  // Two different ratios, neither of them 1, so that swapping the axes or leaving one out would
  // show in the expected values.
  P::screenWidthRatio = 2;
  P::screenHeightRatio = 0.5f;
  auto other = MakeCamera("Other");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFrameBuffer(c.ratio);
    ExpectVec(P::WorldToScreenPoint(camera, {4, 2, 10}), c.screen);
    ExpectVec(P::GetScreenPosition({4, 2, 10}, camera), c.uiScene);
    // A null camera stands for the scene camera, including its flip and ratios.
    ExpectVec(P::GetScreenPosition({4, 2, 10}, nullptr), c.uiScene);
    ExpectVec(P::GetScreenPosition({4, 2, 10}, other), c.screen);  // other cameras: no flip, no ratios
  }
  SetFrameBuffer(std::nullopt);
  // The near plane (0.3) under a screen point: pixel (120, 60) is (0.12, 0.06, 0.3).
  ExpectVec(P::ScreenToWorldPoint(camera, {120, 60}), {0.12f, 0.06f, 0.3f});
  // Null falls back to the scene camera here as well. The numbers come from the near plane: (120 -
  // 100) / 50 * 0.3 = 0.12 and (60 - 50) / 50 * 0.3 = 0.06.
  ExpectVec(P::ScreenToWorldPoint(nullptr, {120, 60}), {0.12f, 0.06f, 0.3f});
  SetFrameBuffer(0.5f);
  // The inverse direction multiplies by the ratio: (240, 120) * 0.5 is (120, 60) again, so the
  // world point is unchanged.
  ExpectVec(P::ScreenToWorldPoint(camera, {240, 120}), {0.12f, 0.06f, 0.3f});

  // Unlike the two functions below, WorldToScreenPoint has no fallback: null is refused even
  // though a scene camera is set at this point.
  EXPECT_THROW(P::WorldToScreenPoint(nullptr, {0, 0, 1}), std::invalid_argument);
  // With no scene camera hook there is nothing for null to fall back to, so the functions that
  // accepted null above now throw.
  PublicUtilHooks::sceneCamera = nullptr;
  EXPECT_THROW(P::ScreenToWorldPoint(nullptr, {0, 0}), std::invalid_argument);
  EXPECT_THROW(P::GetScreenPosition({0, 0, 1}, nullptr), std::invalid_argument);
}

// ---------------------------------------------------------------- placement

TEST_F(PublicUtilSceneTest, PlacementMovesAndReSortsOnlyPastTheHundredthAndClampsTheOrder) {
  // Other camera: the plain pixel position; (x, y, 10) lands on (100 + 5x, 50 + 5y).
  auto other = MakeCamera("Other");
  // The sorting order is the UI y times 100, cut to an integer and never below 0. A marker that
  // doesn't move keeps its old order too, so 7 is a value that no moved row expects.
  struct Case {
    const char* what;
    Vector2 start;
    Vector3 world;
    bool moves;
    int sortingOrder;  // after the call (7 before)
  };
  // The second row shows that one axis past 0.01 is enough: x is 0.02 off while y already matches,
  // and the order still becomes 60 * 100 = 6000. In the third, y 3.456 gives 345.6, which is
  // truncated and not rounded.
  const Case cases[] = {
      {"within 0.005 on both axes", {120.005f, 59.995f}, {4, 2, 10}, false, 7},
      {"0.02 away on x only", {120.02f, 60}, {4, 2, 10}, true, 6000},
      {"y 3.456 gives 345", {0, 0}, {4, (3.456f - 50) / 5, 10}, true, 345},
      {"negative y sorts as 0", {0, 0}, {0, -12, 10}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto marker = ui::GObject::Make<ui::GObject>();
    marker->SetXY(c.start.x, c.start.y);
    marker->set_sortingOrder(7);
    P::SetUIPosCamera(marker, other, c.world.x, c.world.y, c.world.z);
    // With a camera that is neither the scene camera nor the UI one there is no flip, so the
    // expected y grows with world y. In the last row it is 50 - 60 = -10: the position keeps the
    // negative value and only the order is clamped.
    const Vector2 want = c.moves ? Vector2{100 + 5 * c.world.x, 50 + 5 * c.world.y} : c.start;
    ExpectAt(marker, want);
    EXPECT_EQ(marker->sortingOrder(), c.sortingOrder);
  }

  // A point behind the camera projects far away: the order is clamped, never an undefined cast.
  auto far = ui::GObject::Make<ui::GObject>();
  // Dividing by the tiny negative depth gives a pixel y of about -5e31, and the flip 100 - y turns
  // it into a huge positive one. A hundred times that is far outside int, hence the clamp to
  // INT_MAX.
  P::SetUIPosCamera(far, nullptr, 0, 1, -1e-30f);
  EXPECT_GT(far->y(), 1e30f);
  EXPECT_EQ(far->sortingOrder(), INT_MAX);

  // The scene camera (null camera too): UI y measured from the top.
  auto marker = ui::GObject::Make<ui::GObject>();
  // World y 2.1 is pixel 60.5, and 100 - 60.5 = 39.5, so the order is 3950. A lower point on the
  // screen therefore sorts above a higher one.
  P::SetUIPosCamera(marker, nullptr, 4, 2.1f, 10);
  ExpectAt(marker, {120, 39.5f});
  EXPECT_EQ(marker->sortingOrder(), 3950);
  // SetUIPos takes no camera and gives the scene camera's result.
  P::SetUIPos(marker, 0, 0, 10);
  ExpectAt(marker, {100, 50});

  // The UI scene camera: y from the bottom of the parent (height 80), else of the screen.
  auto uiCam = MakeCamera("SceneCameraUI");
  // The UI camera is recognised through this hook. It is a different object from the fixture's
  // camera, so the scene camera's own rule can't be what gives the results below.
  PublicUtilHooks::sceneCameraUI = [uiCam] { return uiCam; };
  auto parent = ui::GObject::Make<ui::GComponent>();
  // The height differs from the screen's 100 so that the two cases can be told apart: pixel y 60
  // becomes 80 - 60 = 20 inside the parent and 100 - 60 = 40 without one.
  parent->SetSize(300, 80);
  auto child = ui::GObject::Make<ui::GObject>();
  parent->AddChild(child);
  P::SetUIPosCamera(child, uiCam, 4, 2, 10);
  ExpectAt(child, {120, 20});
  auto loose = ui::GObject::Make<ui::GObject>();
  P::SetUIPosCamera(loose, uiCam, 4, 2, 10);
  ExpectAt(loose, {120, 40});

  P::SetUIPosCamera(nullptr, other, 1, 2, 3);  // a null marker does nothing
}

// The marker array sets how many elements are processed. The other arrays may be longer, but a
// shorter one throws when the loop reaches its end, after the earlier markers have already been
// moved.
TEST_F(PublicUtilSceneTest, ArrayFormsPlaceEachIndexAndFailPastTheEndOfAnotherArray) {
  auto a = ui::GObject::Make<ui::GObject>(), b = ui::GObject::Make<ui::GObject>(), c = ui::GObject::Make<ui::GObject>();
  auto ta = GameObject::Create("ta")->transform(), tb = GameObject::Create("tb")->transform();
  // The two points mirror each other about the screen centre: the scene camera puts them at (120,
  // 40) and (80, 60), and a plain camera at (120, 60) and (80, 40).
  ta->set_position({4, 2, 10});
  tb->set_position({-4, -2, 10});
  auto other = MakeCamera("Other");

  // The third position has no marker and is ignored.
  P::SetUIPosEx({a, b}, {{4, 2, 10}, {-4, -2, 10}, {0, 0, 10}});
  ExpectAt(a, {120, 40});
  ExpectAt(b, {80, 60});

  // Markers a and b are moved to the centre before index 2 fails, so a caller that catches the
  // exception is left with a partly updated set.
  EXPECT_THROW(P::SetUIPosEx({a, b, c}, {{0, 0, 10}, {0, 0, 10}}), std::out_of_range);
  ExpectAt(b, {100, 50});  // the earlier elements were placed
  ExpectAt(c, {0, 0});

  a->SetXY(0, 0);
  b->SetXY(0, 0);
  // A skipped entry still uses up its index. Marker b is paired with the null transform at index 2
  // and not with tb, so it stays at (0, 0).
  P::SetUIPosByTransformEx({a, nullptr, b}, {ta, tb, nullptr});  // null marker, missing transform: skipped
  ExpectAt(a, {120, 40});
  ExpectAt(b, {0, 0});
  // Again the elements before the missing index are placed: b gets tb's position although the call
  // throws.
  EXPECT_THROW(P::SetUIPosByTransformEx({a, b, c}, {ta, tb}), std::out_of_range);
  ExpectAt(b, {80, 60});

  P::SetUIPosByTransformExCamera({a, b}, {ta, tb}, {other, nullptr});
  ExpectAt(a, {120, 60});  // the other camera: plain pixels
  ExpectAt(b, {80, 60});   // null: the scene camera
  // The camera array has to cover each marker too. A null entry means the scene camera, but an
  // absent entry is an error.
  EXPECT_THROW(P::SetUIPosByTransformExCamera({a, b}, {ta, tb}, {other}), std::out_of_range);

  auto gone = GameObject::Create("gone");
  auto goneT = gone->transform();
  // The transform reference is still held after its object is gone. Both single forms must treat
  // it as missing and leave the marker at (5, 5), which is neither the default nor a projected
  // position.
  engine::DestroyImmediate(gone);
  c->SetXY(5, 5);
  P::SetUIPosByTransform(goneT, c);
  P::SetUIPosByTransformCamera(goneT, c, other);
  ExpectAt(c, {5, 5});
  P::SetUIPosByTransformCamera(ta, c, other);
  ExpectAt(c, {120, 60});
}

// ---------------------------------------------------------------- picking

TEST_F(PublicUtilSceneTest, RaycastsFillTheSharedBufferScaleThePointAndStepThePhysics) {
  // The raycast passes the frame's delta time on to the physics step, so a known value is set
  // first. The step counter is read only after this, so that it counts the casts alone.
  engine::Engine::Step(0.025f);  // the frame's delta time
  std::vector<Ref<engine::BoxCollider>> row;
  // The boxes stand one behind the other on the view axis, 25 of them for a buffer of 20. They are
  // created from near to far, so creation order and distance order agree in the comparison below.
  for (int i = 0; i < 25; ++i) row.push_back(Box("row", {0, 0, 5.0f + static_cast<float>(i)}));
  // Off the axis, so the cast at the centre misses it and the cast at (120, 60) finds it alone.
  auto side = Box("side", {4, 2, 10});

  const auto before = engine::Physics::simulationSteps();
  auto hits = P::RaycastNonAllocWithLayer(camera, {100, 50, 0}, -1);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 20u);  // 25 colliders under the point: the buffer's 20
  for (std::size_t i = 0; i < hits->size(); ++i) EXPECT_EQ((*hits)[i], row[i]->gameObject()) << i;
  // Each cast runs one physics simulation step, which means that picking has a side effect on the
  // whole scene.
  EXPECT_EQ(engine::Physics::simulationSteps(), before + 1);
  EXPECT_FLOAT_EQ(engine::Physics::lastSimulationStep(), 0.025f);
  // The returned array holds game objects, while the hit records themselves stay in the shared
  // buffer; index 19 is its last entry.
  EXPECT_EQ(P::hitInfos()[19].collider, row[19]);

  // The frame buffer at 0.5: the point is halved before the cast.
  SetFrameBuffer(0.5f);
  // (240, 120) * 0.5 is (120, 60), the pixel of the side box. Unscaled, the point would lie
  // outside the 200 x 100 screen.
  hits = P::RaycastNonAllocWithLayer(camera, {240, 120, 0}, -1);
  ASSERT_TRUE(hits);
  ASSERT_EQ(hits->size(), 1u);
  EXPECT_EQ((*hits)[0], side->gameObject());
  EXPECT_EQ(P::hitInfos()[1].collider, row[1]);  // records past the count keep the last cast's
  SetFrameBuffer(std::nullopt);

  // Nothing under the point, or no camera: nil, not an empty array (the missing camera casts nothing).
  EXPECT_FALSE(P::RaycastNonAllocWithLayer(camera, {10, 10, 0}, -1));
  EXPECT_FALSE(P::RaycastNonAllocWithLayer(nullptr, {100, 50, 0}, -1));
  // Three casts ran with a camera: the full row, the side box and the miss. The call without a
  // camera added no step. The masked cast below has to stay after this check, as it would be one
  // more.
  EXPECT_EQ(engine::Physics::simulationSteps(), before + 3);
  // The mask leaves out what it does not name.
  EXPECT_FALSE(P::RaycastNonAllocWithLayer(camera, {100, 50, 0}, 1 << 5));
}

TEST_F(PublicUtilSceneTest, TheDefaultMaskLeavesOutHeroOrLayer31WhenThereIsNoHero) {
  // The hero box is the nearest of the three, so it would come first in the result if the mask let
  // it through.
  auto hero = Box("hero", {0, 0, 10}, 8);  // "Hero" is layer 8 in the project's table
  auto last = Box("last", {0, 0, 12}, 31);
  auto plain = Box("plain", {0, 0, 14}, 0);
  ASSERT_EQ(engine::LayerMask::NameToLayer("Hero"), 8);
  // All bits are set except the hero layer's. Layer 31 is therefore still picked in this half of
  // the test, which is why the last box is among the hits.
  EXPECT_EQ(P::defaultLayerMask(), ~(1 << 8));
  auto hits = P::RaycastNonAlloc(camera, {100, 50, 0});
  ASSERT_TRUE(hits);
  EXPECT_EQ(*hits, (std::vector<Ref<GameObject>>{last->gameObject(), plain->gameObject()}));

  // Without the name, the mask drops bit 31 instead of bit 8. P is reset before the mask is read
  // again, so this test doesn't show that a rename alone changes the mask.
  engine::LayerMask::SetLayerName(8, "");
  P::ResetForTests();
  EXPECT_EQ(P::defaultLayerMask(), ~(1 << 31));
  hits = P::RaycastNonAlloc(camera, {100, 50, 0});
  ASSERT_TRUE(hits);
  // The roles are now swapped: the hero box is found and the one on layer 31 is left out.
  EXPECT_EQ(*hits, (std::vector<Ref<GameObject>>{hero->gameObject(), plain->gameObject()}));
}

// ---------------------------------------------------------------- scene objects

TEST_F(PublicUtilSceneTest, ChildLookupTakesTheBoneNodeFirstThenActiveDescendantsDepthFirst) {
  auto model = GameObject::Create("model");
  // It lies outside the model's hierarchy, so only the lookup can lead to it; the child of the
  // same name is there to be wrongly chosen.
  auto bone = GameObject::Create("Bip");  // the driver's node, not a child
  auto sameName = Child(model, "Bip");
  auto c1 = Child(model, "c1");
  auto deep = Child(c1, "A");
  // Nearer to the root than the other A but a later sibling of c1. A breadth-first walk would
  // return this one, a depth-first walk goes down into c1 first.
  auto shallow = Child(model, "A");
  auto off = Child(model, "Off");
  off->SetActive(false);
  // Its own active flag is still on. It is left out because its parent is inactive, so the walk
  // has to go by the state in the hierarchy.
  auto underOff = Child(off, "UnderOff");
  // The lookup tells apart an object without bones, a bone that was found and a bone that is
  // missing; after either failure the search goes on through the children. The lambda refers to
  // this test's locals, so it is valid only until TearDown clears it.
  BoneNodes::SetLookup([&](const Ref<GameObject>& obj, const std::string& name) {
    if (obj != model) return BoneNodeResult::NoDriver();
    return name == "Bip" ? BoneNodeResult::Of(bone->transform()) : BoneNodeResult::Missing();
  });
  struct Case {
    Ref<GameObject> root;
    const char* name;
    Ref<GameObject> want;
  };
  const Case cases[] = {
      {model, "Bip", bone},        // the bone node wins over a child of the same name
      {model, "A", deep},          // no such bone: the walk still follows, root first, depth first
      {model, "model", model},     // the root matches itself
      {model, "Off", nullptr},     // inactive descendants are never found
      {model, "UnderOff", nullptr},
      {model, "a", nullptr},       // exact, case-sensitive
      {c1, "Bip", nullptr},        // a plain object has no bone nodes
      {c1, "A", deep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(P::FindChildByName(c.root, c.name), c.want);
  }
  (void)sameName;
  (void)shallow;
  (void)underOff;
  // A missing root throws, whereas a name that isn't found gives null.
  EXPECT_THROW(P::FindChildByName(nullptr, "A"), std::invalid_argument);
}

TEST_F(PublicUtilSceneTest, SceneObjectMembersActOnWhatTheyNameAndGuardMissingObjects) {
  // DestroyChildren: every direct child, at the end of the frame.
  auto parent = GameObject::Create("parent");
  for (const char* n : {"a", "b", "c"}) Child(parent, n);
  P::DestroyChildren(parent);
  // Destruction is deferred, so code that runs later in the same frame still sees all three
  // children. They are gone only after the step.
  EXPECT_EQ(parent->transform()->childCount(), 3);
  engine::Engine::Step(0.02f);
  EXPECT_EQ(parent->transform()->childCount(), 0);
  P::DestroyChildren(nullptr);

  // HasComponent: the object itself, live components only.
  auto obj = GameObject::Create("obj");
  auto box = obj->AddComponent<engine::BoxCollider>();
  Child(obj, "kid")->AddComponent<engine::MeshRenderer>();
  EXPECT_TRUE(P::HasComponent(obj, &engine::BoxCollider::StaticType()));
  // A base type matches as well, because a BoxCollider is a Collider.
  EXPECT_TRUE(P::HasComponent(obj, &engine::Collider::StaticType()));
  // The renderer sits on the child, and children are not searched.
  EXPECT_FALSE(P::HasComponent(obj, &engine::MeshRenderer::StaticType()));
  EXPECT_FALSE(P::HasComponent(obj, nullptr));
  EXPECT_FALSE(P::HasComponent(nullptr, &engine::BoxCollider::StaticType()));

  // SetBoxColliderEnabled: the own box only.
  auto kidBox = obj->transform()->GetChild(0)->gameObject()->AddComponent<engine::BoxCollider>();
  P::SetBoxColliderEnabled(obj, false);
  EXPECT_FALSE(box->enabled());
  EXPECT_TRUE(kidBox->enabled());
  P::SetBoxColliderEnabled(obj, true);
  EXPECT_TRUE(box->enabled());
  P::SetBoxColliderEnabled(parent, false);  // no box: nothing
  // Removed at once and not at the end of the frame, so the very next query must already report it
  // missing. It also leaves the child's box as the only one for the lookup that follows.
  engine::DestroyImmediate(box);
  EXPECT_FALSE(P::HasComponent(obj, &engine::BoxCollider::StaticType()));

  // GetBoxColliderGameObjInChild: own, else the first on an active descendant.
  EXPECT_EQ(P::GetBoxColliderGameObjInChild(obj), kidBox->gameObject());
  // The only box left is now on an inactive object, so the result is null.
  kidBox->gameObject()->SetActive(false);
  EXPECT_EQ(P::GetBoxColliderGameObjInChild(obj), nullptr);
  EXPECT_EQ(P::GetBoxColliderGameObjInChild(nullptr), nullptr);

  // Follow and the rigid-body switch.
  auto a = GameObject::Create("a")->transform(), b = GameObject::Create("b")->transform();
  b->set_position({1, 2, 3});
  P::Follow(a, b);
  ExpectVec(a->position(), {1, 2, 3});
  // A missing target must not throw; there is nothing to copy the position from.
  P::Follow(a, nullptr);
  // The tag shows which way the switch went: enabling sets it to HeroObj, disabling leaves it
  // alone. Disabling also accepts null, while enabling requires an object.
  obj->set_tag("Player");
  P::SetRigidBodyEnabled(obj, false);
  EXPECT_EQ(obj->tag(), "Player");
  P::SetRigidBodyEnabled(obj, true);
  EXPECT_EQ(obj->tag(), "HeroObj");
  P::SetRigidBodyEnabled(nullptr, false);
  EXPECT_THROW(P::SetRigidBodyEnabled(nullptr, true), std::invalid_argument);

  P::SetTimeScale(0.5f);
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.5f);
}

TEST_F(PublicUtilSceneTest, AddMeshColliderPutsABoxOnTheFirstSkinnedElseMeshRenderer) {
  // The box goes to a descendant that has a renderer, and the result is that object, not the root
  // on which the call was made.
  struct Case {
    const char* what;
    bool skinned, mesh, skinnedInactive;
    const char* want;  // the object that gets the box, nullptr for none
  };
  const Case cases[] = {
      {"skinned first", true, true, false, "skin"},
      {"mesh when no skinned", false, true, false, "mesh"},
      {"an inactive skinned renderer is passed over", true, true, true, "mesh"},
      {"neither", false, false, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto root = GameObject::Create("root");
    auto ownBox = root->AddComponent<engine::BoxCollider>();
    // The mesh object is added before the skinned one and lies nearer to the root, so the first
    // row passes only if the renderer's type counts for more than its place in the hierarchy.
    if (c.mesh) Child(root, "mesh")->AddComponent<engine::MeshRenderer>();
    if (c.skinned) {
      auto skin = Child(Child(root, "body"), "skin");
      skin->AddComponent<engine::SkinnedMeshRenderer>();
      if (c.skinnedInactive) skin->SetActive(false);
    }
    // The root's old box is only gone once the frame ends, so the step has to come before the
    // checks. It is removed even in the row where no renderer is found and no new box is made.
    const auto got = P::AddMeshCollider(root);
    engine::Engine::Step(0.02f);
    EXPECT_FALSE(ownBox);  // the own box is always destroyed
    if (!c.want) {
      EXPECT_EQ(got, nullptr);
      continue;
    }
    ASSERT_TRUE(got);
    EXPECT_EQ(got->name(), c.want);
    EXPECT_TRUE(got->GetComponent<engine::BoxCollider>());
    // Whatever the function's name suggests, the collider it adds is a BoxCollider.
    EXPECT_FALSE(got->GetComponent<engine::MeshCollider>());
  }
  EXPECT_EQ(P::AddMeshCollider(nullptr), nullptr);
}

TEST_F(PublicUtilSceneTest, ForwardAndTangentRotationsGiveHandComputedAxes) {
  auto go = GameObject::Create("go");
  // Forward along +x, then 90 degrees about the own up: forward -z.
  P::MakeForward({1, 0, 0}, go);
  // Looking along +x and then turning 90 degrees about the up axis gives -z in the engine's
  // left-handed axes. Up stays +y, because the turn is about that axis.
  ExpectVec(go->transform()->forward(), {0, 0, -1});
  ExpectVec(go->transform()->up(), {0, 1, 0});
  EXPECT_THROW(P::MakeForward({1, 0, 0}, nullptr), std::invalid_argument);

  struct Case {
    const char* what;
    Vector3 a, b;
    float angle;
    Vector3 forward, up;
  };
  // With no turn, forward is at right angles to the line from a to b: a line along +z gives +x. In
  // the second row forward is -z, as MakeForward gave for +x, and the 90 degrees bring up onto +x.
  // Equal points have no direction, so the result is that of the first row and the angle of 45 has
  // no effect.
  const Case cases[] = {
      {"along +z, no turn", {0, 0, 0}, {0, 0, 2}, 0, {1, 0, 0}, {0, 1, 0}},
      {"along +x, 90 about it", {1, 1, 1}, {3, 1, 1}, 90, {0, 0, -1}, {1, 0, 0}},
      {"equal points: no NaN", {2, 2, 2}, {2, 2, 2}, 45, {1, 0, 0}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same object is used for each row and still carries the previous rotation, so the
    // expected axes hold only if the rotation is replaced and not added to.
    P::TanRotate(c.a, c.b, c.angle, go);
    const auto q = go->transform()->rotation();
    EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.z) || std::isnan(q.w));
    ExpectVec(go->transform()->forward(), c.forward);
    ExpectVec(go->transform()->up(), c.up);
  }
  EXPECT_THROW(P::TanRotate({0, 0, 0}, {1, 0, 0}, 0, nullptr), std::invalid_argument);
}

TEST_F(PublicUtilSceneTest, SkillEffectSwitchesReachTheFirstExtensionInactiveOnesIncluded) {
  auto root = GameObject::Create("root");
  auto off = Child(root, "off");
  off->SetActive(false);
  // This one comes first in hierarchy order but sits on an inactive object, so a search limited to
  // active objects would reach the second component instead.
  auto first = off->AddComponent<FakeSkillEffect>();
  auto second = Child(root, "on")->AddComponent<FakeSkillEffect>();

  // Until a layer defines the component, the switches find none.
  P::CloseSkillEffectExtension(root);
  // With no type in the hook the call finds nothing and returns quietly, and the component stays
  // enabled.
  EXPECT_TRUE(first->enabled());

  PublicUtilHooks::skillEffectExtensionType = &FakeSkillEffect::StaticType();
  P::CloseSkillEffectExtension(root);
  EXPECT_FALSE(first->enabled());
  // Only the first match is switched; later ones keep their state.
  EXPECT_TRUE(second->enabled());
  P::OpenSkillEffectExtension(root);
  EXPECT_TRUE(first->enabled());
  P::CloseSkillEffectExtension(nullptr);
}

TEST_F(PublicUtilSceneTest, HidingInvalidRenderersTouchesOnlyRenderersWithAMissingSlot) {
  auto mat = [](const char* n) { return engine::New<engine::Material>(engine::New<engine::Shader>(n)); };
  // Both modes deactivate the affected objects at once. The flag only decides whether they are
  // also destroyed at the end of the frame.
  for (bool isDel : {false, true}) {
    SCOPED_TRACE(isDel);
    auto root = GameObject::Create("root");
    auto whole = Child(root, "whole")->AddComponent<engine::MeshRenderer>();
    whole->set_sharedMaterials({mat("A"), mat("B")});
    auto broken = Child(root, "broken")->AddComponent<engine::MeshRenderer>();
    // A single empty slot among valid ones is enough to count as invalid.
    broken->set_sharedMaterials({mat("A"), nullptr, mat("B")});
    // Placed under the broken object on purpose: once that is deactivated, this renderer is no
    // longer active in the hierarchy, and a search made step by step would pass over it.
    auto below = Child(broken->gameObject(), "below")->AddComponent<engine::MeshRenderer>();
    below->set_sharedMaterials({nullptr});
    auto inactive = Child(root, "inactive");
    inactive->SetActive(false);
    // It has an empty slot too, but its object is inactive, so it isn't collected. It must survive
    // even the pass that destroys.
    auto hidden = inactive->AddComponent<engine::MeshRenderer>();
    hidden->set_sharedMaterials({nullptr});

    P::HideInvalidMaterialRender(root, isDel);
    EXPECT_TRUE(whole->gameObject()->activeSelf());
    EXPECT_FALSE(broken->gameObject()->activeSelf());
    EXPECT_FALSE(below->gameObject()->activeSelf());  // the list was taken before any deactivation
    engine::Engine::Step(0.02f);
    // A destroyed reference tests as false, so negating it gives true exactly in the destroying
    // pass.
    EXPECT_EQ(!broken, isDel);
    EXPECT_EQ(!below, isDel);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(hidden);
  }
  P::HideInvalidMaterialRender(nullptr, true);
}

// ---------------------------------------------------------------- materials

TEST_F(PublicUtilSceneTest, MaterialWalksChangeSharedMaterialsAndTheBaseShaderIsLookedUpAgain) {
  auto shared = engine::New<engine::Material>(engine::New<engine::Shader>("Qel/Model"));
  auto hiddenMat = engine::New<engine::Material>(engine::New<engine::Shader>("Qel/Model"));
  auto root = GameObject::Create("root");
  // The empty slot checks that walking over the materials skips null entries.
  root->AddComponent<engine::MeshRenderer>()->set_sharedMaterials({shared, nullptr});
  auto off = Child(root, "off");
  off->SetActive(false);
  off->AddComponent<engine::MeshRenderer>()->set_sharedMaterials({hiddenMat});
  // Lies outside root and shares the material, so it shows that the walk edits the shared asset
  // and makes no copy for the renderer.
  auto user = GameObject::Create("elsewhere")->AddComponent<engine::MeshRenderer>();
  user->set_sharedMaterials({shared});

  P::EnableMaterialsKeywords(root, "_RIM", true, false);
  EXPECT_TRUE(user->sharedMaterial()->IsKeywordEnabled("_RIM"));  // shared: every user changes
  EXPECT_FALSE(hiddenMat->IsKeywordEnabled("_RIM"));
  // The last argument extends the walk to inactive children. The one before it is the keyword's
  // new state.
  P::EnableMaterialsKeywords(root, "_RIM", true, true);
  EXPECT_TRUE(hiddenMat->IsKeywordEnabled("_RIM"));
  P::EnableMaterialsKeywords(root, "_RIM", false, false);
  EXPECT_FALSE(shared->IsKeywordEnabled("_RIM"));
  EXPECT_TRUE(hiddenMat->IsKeywordEnabled("_RIM"));

  P::DisableSim3d(root, false);
  EXPECT_EQ(shared->GetVector("_UIPerspective0"), (engine::Vector4{-1, -1, -1, -1}));
  // The inactive child's material was not visited and still reads as zeros, the value for a
  // property that was never set.
  EXPECT_EQ(hiddenMat->GetVector("_UIPerspective0"), (engine::Vector4{0, 0, 0, 0}));
  EXPECT_THROW(P::EnableMaterialsKeywords(nullptr, "_RIM", true, true), std::invalid_argument);
  EXPECT_THROW(P::DisableSim3d(nullptr, true), std::invalid_argument);

  // TestResetBaseShader: the renderer's own material gets the lookup's shader of its name.
  auto registered = engine::Shader::Find("Qel/Model");
  ASSERT_TRUE(registered);
  // A second shader object with the same name. Only comparing the objects, as done below, can show
  // that the material was moved to the one that the lookup returns.
  auto stale = engine::New<engine::Shader>("Qel/Model");
  auto modelRenderer = GameObject::Create("model")->AddComponent<engine::MeshRenderer>();
  auto base = engine::New<engine::Material>(stale);
  modelRenderer->set_sharedMaterials({base});
  auto effect = modelRenderer->gameObject()->AddComponent<FakeSkillEffect>();
  // The hook answers with the renderers of a component it knows, or with an empty optional for any
  // other. The null entry in the list must be skipped.
  PublicUtilHooks::modelShaderEffectRenderers =
      [&](const Ref<engine::Component>& c) -> std::optional<std::vector<Ref<engine::Renderer>>> {
    if (c != effect) return std::nullopt;
    return std::vector<Ref<engine::Renderer>>{nullptr, modelRenderer};
  };
  P::TestResetBaseShader(effect);
  const auto own = modelRenderer->sharedMaterial();
  EXPECT_NE(own, base);  // the per-renderer copy was made
  EXPECT_EQ(own->name(), base->name() + " (Instance)");
  EXPECT_EQ(own->shader(), registered);
  // The original material keeps its shader, so other renderers that use it are not affected.
  EXPECT_EQ(base->shader(), stale);
  P::TestResetBaseShader(nullptr);
  // The hook doesn't know this component, and that is reported as an error. A null component, by
  // contrast, is ignored.
  EXPECT_THROW(P::TestResetBaseShader(modelRenderer), std::invalid_argument);
}

// ---------------------------------------------------------------- text and processes

TEST_F(PublicUtilSceneTest, TextHelpersGiveExactTextsAndRefuseAnEmptySource) {
  struct Replace {
    const char* str;
    const char* src;
    const char* dst;
    const char* want;
  };
  // Matches are taken from left to right without overlap, so "aaa" with "aa" replaced by "b" gives
  // "ba". The text {0} is ordinary text here and not a format placeholder.
  const Replace replaces[] = {
      {"aXbXc", "X", "--", "a--b--c"}, {"aaa", "aa", "b", "ba"}, {"AbA", "a", "x", "AbA"},
      {"", "a", "b", ""},              {"a{0}b", "{0}", "", "ab"}, {"\xe4\xb8\x80x", "x", "\xe4\xb8\x80", "\xe4\xb8\x80\xe4\xb8\x80"},
  };
  for (const Replace& r : replaces) EXPECT_EQ(P::StringReplace(r.str, r.src, r.dst), r.want) << r.str;
  EXPECT_THROW(P::StringReplace("abc", "", "x"), std::invalid_argument);

  EXPECT_EQ(P::RandomChineseName(0), "");
  EXPECT_EQ(P::RandomChineseName(-3), "");
  // Characters of this range take three bytes each in UTF-8, so 500 characters make 1500 bytes.
  // The size is asserted first because the loop reads three bytes at a time.
  for (int count : {2, 500}) {
    const std::string name = P::RandomChineseName(count);
    ASSERT_EQ(name.size(), static_cast<std::size_t>(count) * 3);
    for (std::size_t i = 0; i < name.size(); i += 3) {
      const auto b0 = static_cast<unsigned char>(name[i]), b1 = static_cast<unsigned char>(name[i + 1]),
                 b2 = static_cast<unsigned char>(name[i + 2]);
      ASSERT_EQ(b0 & 0xF0, 0xE0);
      ASSERT_EQ(b1 & 0xC0, 0x80);
      ASSERT_EQ(b2 & 0xC0, 0x80);
      // Puts the code point together from 4, 6 and 6 bits. For example, the bytes E4 B8 80 give
      // 0x4000 | 0xE00 | 0 = 0x4E00, the lowest value allowed.
      const unsigned unit = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
      EXPECT_GE(unit, 0x4E00u);
      EXPECT_LE(unit, 0x9FA4u);
    }
  }

  // Main/Panel/Btn; names are copied as they are.
  auto main = ui::GObject::Make<ui::GComponent>();
  main->set_name("Main");
  auto panel = ui::GObject::Make<ui::GComponent>();
  panel->set_name("Panel");
  main->AddChild(panel);
  auto btn = ui::GObject::Make<ui::GComponent>();
  btn->set_name("Btn");
  panel->AddChild(btn);
  auto braces = ui::GObject::Make<ui::GComponent>();
  // A name that looks like a format placeholder, to show that building the path never interprets
  // it.
  braces->set_name("a{0}b");
  panel->AddChild(braces);
  EXPECT_EQ(P::GetGComponentUniquePath(btn), "Main/Panel/Btn");
  EXPECT_EQ(P::GetGComponentUniquePath(braces), "Main/Panel/a{0}b");
  EXPECT_EQ(P::GetGComponentUniquePath(main), "Main");
  // Null gives no path at all, which a caller can tell apart from an empty name.
  EXPECT_EQ(P::GetGComponentUniquePath(nullptr), std::nullopt);
}

TEST_F(PublicUtilSceneTest, TheAccountIdIsTestDeviceAndASecureNumberAndNothingIsLogged) {
  engine::SystemInfo::SetDeviceUniqueIdentifier("dev-42");
  // The capture has to exist before the first id is made, or a line logged by that call would be
  // missed.
  engine::Debug::Capture log;
  for (int i = 0; i < 50; ++i) {
    const std::string id = P::RandomAccountId();
    ASSERT_EQ(id.rfind("testdev-42", 0), 0u) << id;
    // The prefix "test" plus "dev-42" is 10 characters long, so the number starts at index 10.
    const std::string digits = id.substr(10);
    ASSERT_FALSE(digits.empty());
    // The upper limit 2147483647 has 10 digits. Checking length and digits first keeps stoll from
    // throwing on a malformed id.
    ASSERT_LE(digits.size(), 10u);
    ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << id;
    EXPECT_LE(std::stoll(digits), 2147483647LL);
  }
  EXPECT_NE(P::RandomAccountId(), P::RandomAccountId());  // 2^-31 to fail by chance
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(PublicUtilSceneTest, TheProcessCountCountsProcessesOfTheOwnName) {
  // The pair holds the process's own name and the list of running names. Two entries match
  // exactly; "qelx" is only a prefix match and "QEL" differs in case, so neither counts.
  engine::Application::SetProcessTable(std::make_pair(std::string("qel"),
                                                      std::vector<std::string>{"qel", "bash", "qel", "qelx", "QEL"}));
  EXPECT_EQ(P::GetProcessAmount(), 2);
  engine::Application::SetProcessTable(std::make_pair(std::string("game"), std::vector<std::string>{"qel"}));
  // The count comes from the list alone. The own process isn't added when the list lacks its name.
  EXPECT_EQ(P::GetProcessAmount(), 0);
  // The system's table holds this process under its own name.
  engine::Application::SetProcessTable(std::nullopt);
  const std::string own = engine::Application::processName();
  ASSERT_FALSE(own.empty());
  const auto names = engine::Application::runningProcessNames();
  EXPECT_NE(std::find(names.begin(), names.end(), own), names.end());
  // Only a lower bound can be checked, as other processes with the same name may be running.
  EXPECT_GE(P::GetProcessAmount(), 1);
}

// ---------------------------------------------------------------- scripts

TEST_F(PublicUtilSceneTest, ScriptsPlacePickAndQueryAndMisuseRaises) {
  Box("box", {0, 0, 10});
  auto marker = ui::GObject::Make<ui::GObject>();
  auto dead = GameObject::Create("dead");
  SetGlobal("cam", camera);
  SetGlobal("marker", marker);
  SetGlobal("dead", dead);
  // Destroyed after it was made a global, so the script holds a reference to an object that is
  // gone and not a plain nil. IsNull and EqualsNull differ on exactly this.
  engine::DestroyImmediate(dead);
  Run(R"(
    local P = QelGame.PublicUtil
    assert(P.screenWidthRatio == 1 and P.screenHeightRatio == 1)
    local function near(a, b) return math.abs(a - b) < 1e-3 end
    P.SetUIPos(marker, 4, 2.1, 10)
    assert(near(marker.x, 120) and near(marker.y, 39.5) and marker.sortingOrder == 3950)
    P.SetUIPosEx({marker}, {Engine.Vector3(0, 0, 10)})
    assert(near(marker.x, 100) and near(marker.y, 50))
    local hits = P.RaycastNonAlloc(cam, Engine.Vector3(100, 50, 0))
    assert(#hits == 1 and hits[1].name == "box")
    assert(P.RaycastNonAlloc(cam, Engine.Vector3(1, 1, 0)) == nil)
    assert(P.RaycastNonAlloc(nil, Engine.Vector3(100, 50, 0)) == nil)
    local p = P.WorldToScreenPoint(cam, Engine.Vector3(4, 2, 10))
    assert(near(p.x, 120) and near(p.y, 60))
    -- a destroyed object is missing but no plain null; nil is both
    assert(P.IsNull(dead) and not P.EqualsNull(dead))
    assert(P.IsNull(nil) and P.EqualsNull(nil))
    assert(not P.IsNull(cam) and not P.EqualsNull(cam))
    assert(P.StringReplace("a.b.c", ".", "/") == "a/b/c")
    assert(P.RandomChineseName(0) == "")
    local root = Engine.GameObject("root")
    assert(P.FindChildByName(root, "root") == root)
    assert(P.FindChildByName(root, "none") == nil)
    assert(P.HasComponent(root, Engine.Transform) and not P.HasComponent(root, Engine.MeshRenderer))
    P.SetTimeScale(0.25)
  )");
  EXPECT_FLOAT_EQ(engine::Time::timeScale(), 0.25f);

  struct Misuse {
    const char* chunk;
    const char* error;
  };
  // The first six rows reach checks on the values and expect their message. The other four pass
  // arguments of the wrong kind, such as the string 'marker' for an object or 1.5 for a layer
  // mask, and only the member's name is looked for in the error.
  const Misuse misuses[] = {
      {"QelGame.PublicUtil.StringReplace('abc', '', 'x')", "src must not be empty"},
      {"QelGame.PublicUtil.FindChildByName(nil, 'x')", "root is required"},
      {"QelGame.PublicUtil.WorldToScreenPoint(nil, Engine.Vector3(0, 0, 1))", "camera is required"},
      {"QelGame.PublicUtil.MakeForward(Engine.Vector3(1, 0, 0), nil)", "go is required"},
      {"QelGame.PublicUtil.SetRigidBodyEnabled(nil, true)", "obj is required"},
      {"QelGame.PublicUtil.SetUIPosEx({marker, marker}, {Engine.Vector3(0, 0, 10)})", "shorter than headwearList"},
      {"QelGame.PublicUtil.SetUIPosEx(nil, {})", "SetUIPosEx"},
      {"QelGame.PublicUtil.SetUIPos('marker', 1, 2, 3)", "SetUIPos"},
      {"QelGame.PublicUtil.RaycastNonAllocWithLayer(cam, Engine.Vector3(0, 0, 0), 1.5)", "RaycastNonAllocWithLayer"},
      {"QelGame.PublicUtil.StringReplace(nil, 'a', 'b')", "StringReplace"},
  };
  for (const Misuse& m : misuses) {
    SCOPED_TRACE(m.chunk);
    // The streamed RunError is evaluated only when the check fails, so a passing row runs its
    // chunk once.
    EXPECT_NE(RunError(m.chunk).find(m.error), std::string::npos) << RunError(m.chunk);
  }

  // A script's replacement of the inner member also serves the forms built on it.
  Run(R"(
    QelGame.PublicUtil.__Hotfix0_SetUIPosCamera = function(headwear, camera, x, y, z)
      headwear.x = x * 1000
    end
    QelGame.PublicUtil.SetUIPos(marker, 3, 0, 10)
    assert(math.abs(marker.x - 3000) < 1e-3)
    QelGame.PublicUtil.__Hotfix0_SetUIPosCamera = nil
  )");
}

}  // namespace
}  // namespace restest

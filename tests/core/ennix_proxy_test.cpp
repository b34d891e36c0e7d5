// EnnixProxy, the scripts' placement of objects with plain numbers: each write in the space it
// names, the reads and conversions (zeros for a missing transform), turning and looking, the
// component lookup, and the same from Lua: three results, missing objects, replacements of a
// target overload that also catch its forwarding overloads, misuse.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/exports/AllExports.h"
#include "core/EnnixProxy.h"
#include "core/core_reset.h"
#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/Mesh.h"
#include "engine/Renderer.h"
#include "engine/Texture.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"

namespace coretest {
namespace {

using namespace QelGame;
using engine::GameObject;
using engine::Quaternion;
using engine::Ref;
using engine::Transform;
using engine::Vector3;
using P = EnnixProxy;

// The values come from float trigonometry, so each component may be off by 1e-4 instead of having
// to match exactly.
void ExpectNear(Vector3 got, Vector3 want) {
  EXPECT_NEAR(got.x, want.x, 1e-4f);
  EXPECT_NEAR(got.y, want.y, 1e-4f);
  EXPECT_NEAR(got.z, want.z, 1e-4f);
}
// Rotations compared by what they do to two axes (q and -q are one rotation).
void ExpectSameRotation(Quaternion got, Quaternion want) {
  // One axis would leave a turn about that axis unnoticed; two axes at right angles settle the
  // whole rotation.
  ExpectNear(got * Vector3::forward(), want * Vector3::forward());
  ExpectNear(got * Vector3::up(), want * Vector3::up());
}

// Gives each test a child under a moved and turned parent, so that a local and a world value of
// the same place differ and a write in the wrong space shows. The same two objects are globals of
// the Lua environment, which lets a test act from a script and check the result from C++.
class EnnixProxyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Comes before the objects are created, because it resets the engine they live in.
    ResetStatics();
    // The parent stands at (10, 0, 0) turned 90 degrees about y: local (1, 2, 3) is world
    // (13, 2, -1), world (1, 2, 3) is local (-3, 2, -9).
    parent = GameObject::Create("Parent");
    parent->transform()->set_position({10, 0, 0});
    // This turn takes (x, y, z) to (z, y, -x). Local (1, 2, 3) becomes (3, 2, -1), and adding the
    // parent's position gives (13, 2, -1). Going back, world (1, 2, 3) less the position is (-9,
    // 2, 3), which turns into (-3, 2, -9).
    parent->transform()->set_rotation(Quaternion::Euler(0, 90, 0));
    child = GameObject::Create("Child");
    // With false the child keeps its local zeros, so it stands at the parent's (10, 0, 0) and
    // shares its turn.
    child->transform()->SetParent(parent->transform(), false);
    Lua();  // the exports make the exported component types creatable by type
  }
  void TearDown() override {
    // The environment has child and parent as globals, so it closes while the engine state behind
    // them still exists.
    env_.reset();
    ResetStatics();
  }

  // Builds the environment on the first call and returns the same one later. The globals are
  // pushed just that once, so parent and child must exist by then, and env_ must already be
  // assigned because SetGlobal goes through it.
  luabind::Env& Lua() {
    if (!env_) {
      env_ = std::make_unique<luabind::Env>();
      RegisterAllExports(env_->registry());
      SetGlobal("child", child);
      SetGlobal("parent", parent);
    }
    return *env_;
  }
  template <class T>
  void SetGlobal(const char* name, const T& v) {
    // Leaves one value on the Lua stack, which lua_setglobal takes off again.
    luabind::Converter<T>::Push(env_->L(), v);
    lua_setglobal(env_->L(), name);
  }
  std::string GlobalText(const char* name) {
    lua_getglobal(Lua().L(), name);
    std::string s;
    // Copies the text into s before the pop below, so the result does not depend on the Lua value
    // staying alive.
    EXPECT_TRUE(luabind::Converter<std::string>::Get(env_->L(), -1, s)) << name;
    lua_pop(env_->L(), 1);
    return s;
  }
  void Run(std::string_view chunk) { Lua().DoString(chunk, "test"); }
  // Returns an empty string when the chunk succeeds. A search for an error text then finds
  // nothing, so a misuse that goes through unnoticed fails its test.
  std::string RunError(std::string_view chunk) {
    try {
      Run(chunk);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }

  Ref<Transform> t() const { return child->transform(); }

  Ref<GameObject> parent, child;
  std::unique_ptr<luabind::Env> env_;
};

TEST_F(EnnixProxyTest, WritesPlaceTheTransformInTheSpaceTheyName) {
  const Quaternion q = Quaternion::Euler(30, 0, 0);
  // Expected values are always local, whatever space the write names. Fields a case leaves out
  // stay at no turn and unit scale, so each case also checks that its write does not disturb the
  // other parts of the transform.
  struct Case {
    const char* name;
    std::function<void(const Ref<GameObject>&)> write;
    Vector3 localPosition{0, 0, 0};
    Quaternion localRotation = Quaternion::identity();
    Vector3 localScale{1, 1, 1};
  };
  const Case cases[] = {
      {"SetGameObjectLocalPosition", [](auto& go) { P::SetGameObjectLocalPosition(go, 1, 2, 3); }, {1, 2, 3}},
      {"SetTransformLocalPosition", [](auto& go) { P::SetTransformLocalPosition(go->transform(), 1, 2, 3); }, {1, 2, 3}},
      {"SetGameObjectGlobalPosition", [](auto& go) { P::SetGameObjectGlobalPosition(go, 1, 2, 3); }, {-3, 2, -9}},
      {"SetTransformGlobalPosition", [](auto& go) { P::SetTransformGlobalPosition(go->transform(), 1, 2, 3); },
       {-3, 2, -9}},
      // The unqualified forms set the local position too.
      {"SetGameObjectPosition", [](auto& go) { P::SetGameObjectPosition(go, 1, 2, 3); }, {1, 2, 3}},
      {"SetTransformPosition", [](auto& go) { P::SetTransformPosition(go->transform(), 1, 2, 3); }, {1, 2, 3}},
      {"SetGameObjectLocalScale", [](auto& go) { P::SetGameObjectLocalScale(go, 2, 3, 4); }, {}, {}, {2, 3, 4}},
      {"SetTransformLocalScale", [](auto& go) { P::SetTransformLocalScale(go->transform(), 2, 3, 4); }, {}, {}, {2, 3, 4}},
      {"SetGameObjectLocalEulerAngles", [](auto& go) { P::SetGameObjectLocalEulerAngles(go, 30, 0, 0); }, {}, q},
      {"SetTransformLocalEulerAngles", [](auto& go) { P::SetTransformLocalEulerAngles(go->transform(), 30, 0, 0); },
       {}, q},
      {"SetGameObjectLocalRotation xyzw", [q](auto& go) { P::SetGameObjectLocalRotation(go, q.x, q.y, q.z, q.w); }, {}, q},
      {"SetGameObjectLocalRotation q", [q](auto& go) { P::SetGameObjectLocalRotation(go, q); }, {}, q},
      {"SetTransformLocalRotation xyzw",
       [q](auto& go) { P::SetTransformLocalRotation(go->transform(), q.x, q.y, q.z, q.w); }, {}, q},
      {"SetTransformLocalRotation q", [q](auto& go) { P::SetTransformLocalRotation(go->transform(), q); }, {}, q},
      // World rotation (y 90) * q under a parent turned by y 90: the local rotation is q.
      {"SetGameObjectRotation xyzw",
       [q](auto& go) {
         // A world rotation is the parent's rotation times the local one, in this order; swapped,
         // the local result would no longer be q.
         const Quaternion w = Quaternion::Euler(0, 90, 0) * q;
         P::SetGameObjectRotation(go, w.x, w.y, w.z, w.w);
       },
       {}, q},
      {"SetGameObjectRotation q", [q](auto& go) { P::SetGameObjectRotation(go, Quaternion::Euler(0, 90, 0) * q); }, {}, q},
      {"SetTransformRotation xyzw",
       [q](auto& go) {
         const Quaternion w = Quaternion::Euler(0, 90, 0) * q;
         P::SetTransformRotation(go->transform(), w.x, w.y, w.z, w.w);
       },
       {}, q},
      {"SetTransformRotation q",
       [q](auto& go) { P::SetTransformRotation(go->transform(), Quaternion::Euler(0, 90, 0) * q); }, {}, q},
      {"SetTransformLocalPositionAndRotation floats",
       [q](auto& go) { P::SetTransformLocalPositionAndRotation(go->transform(), 1, 2, 3, q.x, q.y, q.z, q.w); },
       {1, 2, 3}, q},
      {"SetTransformLocalPositionAndRotation values",
       [q](auto& go) { P::SetTransformLocalPositionAndRotation(go->transform(), {1, 2, 3}, q); }, {1, 2, 3}, q},
      {"SetTransformPositionAndRotation floats",
       [q](auto& go) {
         // World (13, 2, -1) is local (1, 2, 3) under this parent, so both world forms expect the
         // same result as the local forms.
         const Quaternion w = Quaternion::Euler(0, 90, 0) * q;
         P::SetTransformPositionAndRotation(go->transform(), 13, 2, -1, w.x, w.y, w.z, w.w);
       },
       {1, 2, 3}, q},
      {"SetTransformPositionAndRotation values",
       [q](auto& go) { P::SetTransformPositionAndRotation(go->transform(), {13, 2, -1}, Quaternion::Euler(0, 90, 0) * q); },
       {1, 2, 3}, q},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object per case, so no write can hide behind the result of an earlier one.
    auto go = GameObject::Create("Moved");
    go->transform()->SetParent(parent->transform(), false);
    c.write(go);
    ExpectNear(go->transform()->localPosition(), c.localPosition);
    ExpectSameRotation(go->transform()->localRotation(), c.localRotation);
    ExpectNear(go->transform()->localScale(), c.localScale);

    // Missing objects and transforms: nothing happens.
    auto gone = GameObject::Create("Gone");
    engine::DestroyImmediate(gone);
    // The transform cases ask the destroyed object for its transform here and pass on what they
    // get. Returning without an exception is the whole check.
    c.write(gone);
  }
  // Moving the parent moves the world position of a child placed with the local forms.
  P::SetGameObjectPosition(child, 1, 2, 3);
  // Only the position changes and the turn stays: local (1, 2, 3) turns into (3, 2, -1), and
  // adding (0, 5, 0) gives (3, 7, -1).
  parent->transform()->set_position({0, 5, 0});
  ExpectNear(child->transform()->position(), {3, 7, -1});
}

TEST_F(EnnixProxyTest, ReadsAndConversionsGiveZerosForAMissingTransform) {
  child->transform()->set_localPosition({1, 2, 3});
  child->transform()->set_localScale({2, 2, 2});
  child->transform()->set_localEulerAngles({0, 0, 90});
  struct Read {
    const char* name;
    // The reads return x and hand y and z back through references; a script receives the three as
    // results.
    float (*read)(const Ref<Transform>&, float&, float&);
    Vector3 value;
  };
  const Read reads[] = {
      {"GetTransformLocalPosition", &P::GetTransformLocalPosition, {1, 2, 3}},
      {"GetTransformGlobalPosition", &P::GetTransformGlobalPosition, {13, 2, -1}},
      {"GetTransformLocalScale", &P::GetTransformLocalScale, {2, 2, 2}},
      {"GetTransformLocalEulerAngles", &P::GetTransformLocalEulerAngles, {0, 0, 90}},
  };
  auto gone = GameObject::Create("Gone");
  // Taken before the object is destroyed, so this is a reference to a dead transform and not a
  // null one. Both kinds of missing transform are tried below.
  const Ref<Transform> goneT = gone->transform();
  engine::DestroyImmediate(gone);
  for (const Read& r : reads) {
    SCOPED_TRACE(r.name);
    // Start values that no read should give, so a zero afterwards proves that the function wrote
    // it and did not just leave the variable alone.
    float y = -7, z = -7;
    const float x = r.read(t(), y, z);
    ExpectNear({x, y, z}, r.value);
    y = z = -7;
    EXPECT_EQ(r.read(goneT, y, z), 0.0f);
    EXPECT_EQ(y, 0.0f);
    EXPECT_EQ(z, 0.0f);
    y = z = -7;
    EXPECT_EQ(r.read(nullptr, y, z), 0.0f);
    EXPECT_EQ(y + z, 0.0f);
  }

  // The child turns (1, 0, 0) to (0, 1, 0) locally, scales by 2, then the parent turns and moves.
  struct Conversion {
    const char* name;
    Vector3 (*convert)(const Ref<Transform>&, float, float, float);
    Vector3 in, out;
  };
  // A direction takes the turns only, a vector also the scale, and a point the position too. For
  // the point, (1, 0, 0) scales to (2, 0, 0), turns to (0, 2, 0) and moves to (1, 4, 3); the
  // parent turns that to (3, 4, -1) and moves it to (13, 4, -1). The inverse rows run the same
  // values backwards.
  const Conversion conversions[] = {
      {"TransformDirection", &P::TransformDirection, {1, 0, 0}, {0, 1, 0}},
      {"TransformVector", &P::TransformVector, {1, 0, 0}, {0, 2, 0}},
      {"TransformPoint", &P::TransformPoint, {1, 0, 0}, {13, 4, -1}},
      {"InverseTransformDirection", &P::InverseTransformDirection, {0, 1, 0}, {1, 0, 0}},
      {"InverseTransformVector", &P::InverseTransformVector, {0, 2, 0}, {1, 0, 0}},
      {"InverseTransformPoint", &P::InverseTransformPoint, {13, 4, -1}, {1, 0, 0}},
  };
  for (const Conversion& c : conversions) {
    SCOPED_TRACE(c.name);
    ExpectNear(c.convert(t(), c.in.x, c.in.y, c.in.z), c.out);
    EXPECT_EQ(c.convert(goneT, 1, 2, 3), Vector3::zero());
    EXPECT_EQ(c.convert(nullptr, 1, 2, 3), Vector3::zero());
  }
}

TEST_F(EnnixProxyTest, RotateTurnsAboutTheOwnAxisAndLookAtTurnsTheForwardAxis) {
  // Own space: after turning 90 degrees about y, a turn about the own x axis tilts the forward
  // axis (now world x) up or down; about world x it would stay level.
  child->transform()->set_localRotation(Quaternion::identity());
  // The forward axis starts as world x through the parent's turn. A turn of -90 about the own x
  // axis raises it to world up, and the 90 that follows takes it back.
  P::TransformRotate(t(), 1, 0, 0, -90);
  ExpectNear(t()->forward(), {0, 1, 0});
  P::TransformRotate(t(), Vector3{1, 0, 0}, 90);
  ExpectNear(t()->forward(), {1, 0, 0});  // the parent's turn
  P::TransformRotate(nullptr, 1, 0, 0, 90);

  auto target = GameObject::Create("Target");
  target->transform()->set_position({10, 0, 5});
  const Vector3 own = t()->position();  // (10, 0, 0)
  ASSERT_NEAR(own.x, 10, 1e-4f);
  // The target lies 5 along world z from the child, so the forward axis must be world z. The
  // parent's turn must not show in the result, because looking works on the world rotation.
  P::TransformLookAt(t(), target->transform());
  ExpectNear(t()->forward(), {0, 0, 1});
  ExpectNear(t()->up(), {0, 1, 0});
  // The three numbers are the up direction. It is at right angles to the view direction, so it
  // becomes the up axis unchanged.
  P::TransformLookAt(t(), target->transform(), 1, 0, 0);
  ExpectNear(t()->forward(), {0, 0, 1});
  ExpectNear(t()->up(), {1, 0, 0});
  P::TransformLookAt(t(), 10, 0, -5);
  ExpectNear(t()->forward(), {0, 0, -1});
  // The first three numbers are the point to look at, the last three the up direction: from (10,
  // 0, 0) to (20, 0, 0) is world x.
  P::TransformLookAt(t(), 20, 0, 0, 0, 0, 1);
  ExpectNear(t()->forward(), {1, 0, 0});
  ExpectNear(t()->up(), {0, 0, 1});

  // A missing target is an error; a missing transform does nothing.
  auto gone = GameObject::Create("Gone");
  const Ref<Transform> goneT = gone->transform();
  engine::DestroyImmediate(gone);
  EXPECT_THROW(P::TransformLookAt(t(), goneT), std::invalid_argument);
  EXPECT_THROW(P::TransformLookAt(t(), nullptr, 0, 1, 0), std::invalid_argument);
  // With both missing nothing is thrown, so the missing transform is decided on before the target.
  P::TransformLookAt(nullptr, nullptr);
  P::TransformLookAt(goneT, 1, 2, 3);
  // Still the direction of the last successful look: neither the refused calls nor the ignored
  // ones turned the child.
  ExpectNear(t()->forward(), {1, 0, 0});
}

TEST_F(EnnixProxyTest, GetOrAddComponentAddsOnlyWhatTheEngineCanAddAndOnlyOnce) {
  auto filter = P::GetOrAddComponent(child, &engine::MeshFilter::StaticType());
  ASSERT_TRUE(filter);
  EXPECT_EQ(P::GetOrAddComponent(child, &engine::MeshFilter::StaticType()), filter);
  EXPECT_EQ(child->componentCount(), 2);  // the transform and one filter
  // The transform that each object already has is found like any other component and not added
  // again.
  EXPECT_EQ(P::GetOrAddComponent(child, &Transform::StaticType()), Ref<engine::Component>(child->transform()));

  // Starts before the refused calls, so the empty capture at the end shows that a refusal gives a
  // null result and no log line.
  engine::Debug::Capture capture;
  struct Refused {
    const char* name;
    Ref<GameObject> go;
    const engine::TypeInfo* type;
  };
  auto gone = GameObject::Create("Gone");
  engine::DestroyImmediate(gone);
  const Refused refused[] = {
      {"no type", child, nullptr},
      {"not a component", child, &engine::Texture2D::StaticType()},
      {"a base the engine cannot create", child, &engine::Renderer::StaticType()},
      {"no object", nullptr, &engine::MeshFilter::StaticType()},
      {"a destroyed object", gone, &engine::MeshFilter::StaticType()},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_FALSE(P::GetOrAddComponent(r.go, r.type));
  }
  // Still the transform and the filter: none of the refusals left a half-made component on the
  // child.
  EXPECT_EQ(child->componentCount(), 2);
  EXPECT_TRUE(capture.lines().empty());
}

TEST_F(EnnixProxyTest, ScriptsPlaceWithNumbersReadThreeResultsAndMisuseFails) {
  // A failed assert raises a Lua error, which leaves Run as an exception and fails the test. Whole
  // numbers such as 1, 2, 3 survive the float round trip and are compared exactly; turned values
  // get a tolerance.
  Run(R"(
    local P = QelGame.EnnixProxy
    P.SetGameObjectLocalPosition(child, 1, 2, 3)
    local x, y, z = P.GetTransformGlobalPosition(child.transform)
    assert(math.abs(x - 13) < 1e-4 and math.abs(y - 2) < 1e-4 and math.abs(z + 1) < 1e-4, x .. " " .. y .. " " .. z)
    x, y, z = P.GetTransformLocalPosition(child.transform)
    assert(x == 1 and y == 2 and z == 3)
    -- the two forms of an overloaded operation, told apart by their argument count
    P.SetGameObjectLocalRotation(child, 0, 0, 0, 1)
    P.SetGameObjectLocalRotation(child, Engine.Quaternion.Euler(0, 0, 90))
    x, y, z = P.GetTransformLocalEulerAngles(child.transform)
    assert(x == 0 and y == 0 and math.abs(z - 90) < 1e-3, z)
    local v = P.TransformPoint(child.transform, 0, 0, 0)
    assert(math.abs(v.x - 13) < 1e-4)
    -- missing objects: nothing written, zeros read
    P.SetTransformLocalPosition(nil, 1, 2, 3)
    local gone = Engine.GameObject("Gone")
    local goneT = gone.transform
    Engine.Object.DestroyImmediate(gone)
    P.SetGameObjectLocalScale(gone, 5, 5, 5)
    x, y, z = P.GetTransformLocalScale(goneT)
    assert(x == 0 and y == 0 and z == 0)
    v = P.InverseTransformPoint(nil, 1, 2, 3)
    assert(v.x == 0 and v.y == 0 and v.z == 0)
    -- components by type object, class table or name
    local f = P.GetOrAddComponent(child, Engine.MeshFilter)
    assert(f ~= nil and P.GetOrAddComponent(child, "MeshFilter") == f)
    assert(P.GetOrAddComponent(child, Engine.Texture2D) == nil)
  )");
  // Also shows that the later calls on nil and on the destroyed object did not touch the child.
  EXPECT_EQ(child->transform()->localPosition(), (Vector3{1, 2, 3}));

  struct Misuse {
    const char* chunk;
    const char* error;
  };
  // The first two have valid argument types and fail inside the call on the missing target. The
  // others pass a wrong type, and the message then has to name the function. Only a part of each
  // message is compared.
  const Misuse misuses[] = {
      {"QelGame.EnnixProxy.TransformLookAt(child.transform, nil)", "the target transform is missing"},
      {"QelGame.EnnixProxy.TransformLookAt(child.transform, nil, 0, 1, 0)", "the target transform is missing"},
      {"QelGame.EnnixProxy.SetTransformLocalPosition(child.transform, 'a', 2, 3)", "SetTransformLocalPosition"},
      {"QelGame.EnnixProxy.SetTransformLocalPosition(child, 1, 2, 3)", "SetTransformLocalPosition"},
      {"QelGame.EnnixProxy.GetTransformLocalPosition({})", "GetTransformLocalPosition"},
  };
  for (const Misuse& m : misuses) {
    SCOPED_TRACE(m.chunk);
    EXPECT_NE(RunError(m.chunk).find(m.error), std::string::npos) << RunError(m.chunk);
  }
  // The rejected position writes must leave the child where it was, with no component written
  // before the bad argument was found.
  EXPECT_EQ(child->transform()->localPosition(), (Vector3{1, 2, 3}));
}

TEST_F(EnnixProxyTest, AReplacedTargetOverloadAlsoCatchesItsForwardingOverloads) {
  // The digit in the slot name picks the overload: 1 stands for the quaternion form of the
  // rotation and the axis form of the turn. Calls to the other forms are still recorded, because
  // they forward to these. The list calls is a global so that the next chunk can read it.
  Run(R"(
    calls = {}
    local P = QelGame.EnnixProxy
    P.__Hotfix0_SetTransformLocalPosition = function(t, x, y, z) calls[#calls + 1] = "pos " .. x end
    P.__Hotfix1_SetTransformLocalRotation = function(t, q) calls[#calls + 1] = "rot " .. q.w end
    P.__Hotfix1_TransformRotate = function(t, axis, angle) calls[#calls + 1] = "turn " .. angle end
    P.__Hotfix0_GetTransformLocalScale = function(t) return 7, 8, 9 end
    P.SetGameObjectLocalPosition(child, 1, 2, 3)
    P.SetGameObjectPosition(child, 4, 5, 6)
    P.SetGameObjectLocalRotation(child, 0, 0, 0, 1)
    P.SetTransformLocalRotation(child.transform, 0, 0, 0, 1)
    P.TransformRotate(child.transform, 0, 1, 0, 45)
    local x, y, z = P.GetTransformLocalScale(child.transform)
    assert(x == 7 and y == 8 and z == 9)
    P.__Hotfix0_SetTransformLocalPosition = nil
    P.SetGameObjectPosition(child, 4, 5, 6)
  )");
  Run("result = table.concat(calls, ',')");
  // Five calls were caught. The sixth, made after the position slot was set to nil, is missing
  // here and moves the child instead.
  EXPECT_EQ(GlobalText("result"), "pos 1.0,pos 4.0,rot 1.0,rot 1.0,turn 45.0");  // floats reach Lua as floats
  // The C++ reads go to the replacement too; clearing the slot restores the body.
  float y = 0, z = 0;
  // The scale slot is still filled. The child was never scaled, so 7 can only come from the Lua
  // function, whose first result becomes the return value.
  EXPECT_EQ(P::GetTransformLocalScale(t(), y, z), 7.0f);
  EXPECT_EQ(child->transform()->localPosition(), (Vector3{4, 5, 6}));
}

}  // namespace
}  // namespace coretest

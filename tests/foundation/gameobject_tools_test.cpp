/*
 * Exercises the GameObject helpers and small components on real engine objects. The tree tests
 * share one six-node hierarchy and compare results by object identity, by path or by visiting
 * order. The tween and component tests advance the engine frame by frame to let updates and
 * destruction take place. Engine, console queue and bone lookup are shared between tests, so the
 * fixture resets the first two beforehand and clears the lookup and the engine afterwards.
 */
#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Layers.h"
#include "engine/Tween.h"
#include "foundation/BoneNodes.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/GameObjectExtensions.h"
#include "foundation/SmallComponents.h"

namespace QelGame {
namespace {

using engine::GameObject;
using engine::Ref;

class GameObjectToolsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    ConsoleWindow::ResetForTests();
  }
  void TearDown() override {
    // The installed lookup holds references to a test's local variables and to the fixture, so it
    // must not stay in place for the next test.
    BoneNodes::SetLookup(nullptr);
    engine::Engine::ResetForTests();
  }

  static Ref<GameObject> Child(const Ref<GameObject>& parent, const std::string& name) {
    auto go = GameObject::Create(name);
    go->transform()->SetParent(parent->transform(), false);
    return go;
  }

  // root
  //   a
  //     a1
  //     a2
  //   b
  //     b1
  void BuildTree() {
    root = GameObject::Create("root");
    a = Child(root, "a");
    a1 = Child(a, "a1");
    a2 = Child(a, "a2");
    b = Child(root, "b");
    b1 = Child(b, "b1");
  }

  static std::vector<std::string> Names(const std::vector<Ref<GameObject>>& objects) {
    std::vector<std::string> names;
    for (auto& o : objects) names.push_back(o ? o->name() : "<none>");
    return names;
  }

  static bool WarningLogged() {
    std::deque<ConsoleWindow::LogData> lines;
    ConsoleWindow::logQueue().TakeAll(lines);
    for (auto& l : lines)
      if (l.type == engine::LogType::Warning) return true;
    return false;
  }

  Ref<GameObject> root, a, a1, a2, b, b1;
};

TEST_F(GameObjectToolsTest, FindChildGameObjectSearchesByPathOrAsksTheBoneDriver) {
  BuildTree();
  // The path starts below the given object, so root's own name is not part of it.
  EXPECT_EQ(GameObjectExtensions::FindChildGameObject(root, "a/a2").get(), a2.get());
  EXPECT_FALSE(GameObjectExtensions::FindChildGameObject(root, "a/zz"));
  EXPECT_FALSE(GameObjectExtensions::FindChildGameObject(nullptr, "a"));

  auto bone = GameObject::Create("Bip001");
  // The lookup has three answers. NoDriver falls back to the ordinary child search, Of supplies
  // the transform, and Missing ends the search with nothing, even if a child of that name exists.
  BoneNodes::SetLookup([&](const Ref<GameObject>& obj, const std::string& name) {
    if (obj.get() != root.get()) return BoneNodeResult::NoDriver();
    return name == "Bip001" ? BoneNodeResult::Of(bone->transform()) : BoneNodeResult::Missing();
  });
  EXPECT_EQ(GameObjectExtensions::FindChildGameObject(root, "Bip001").get(), bone.get());
  EXPECT_FALSE(GameObjectExtensions::FindChildGameObject(root, "a")) << "a driver without the bone: no child search";
  EXPECT_EQ(GameObjectExtensions::FindChildGameObject(a, "a1").get(), a1.get()) << "no driver on a";
}

TEST_F(GameObjectToolsTest, SetParentGameObjectKeepsWorldPositionOnRequest) {
  auto parent = GameObject::Create("parent");
  parent->transform()->set_position({10, 0, 0});
  auto kid = GameObject::Create("kid");
  kid->transform()->set_position({1, 2, 3});

  // With true the world position survives: under a parent at x = 10 the kid stays at x = 1, so its
  // local x becomes 1 - 10 = -9.
  GameObjectExtensions::SetParentGameObject(kid, parent, true);
  EXPECT_EQ(kid->transform()->parent().get(), parent->transform().get());
  EXPECT_EQ(kid->transform()->position(), (engine::Vector3{1, 2, 3}));

  // A null parent detaches the kid. With false the local position (-9, 2, 3) is left alone and now
  // counts as the world position.
  GameObjectExtensions::SetParentGameObject(kid, nullptr, false);
  EXPECT_FALSE(kid->transform()->parent());
  EXPECT_EQ(kid->transform()->position(), (engine::Vector3{-9, 2, 3})) << "local pose kept as world";
}

TEST_F(GameObjectToolsTest, SetLayerNameAppliesToChildrenOnRequestAndRefusesUnknownNames) {
  BuildTree();
  GameObjectExtensions::SetLayerName(root, "Hero", false);
  EXPECT_EQ(GameObjectExtensions::GetLayerName(root), "Hero");
  EXPECT_EQ(GameObjectExtensions::GetLayerName(a1), "Default");

  GameObjectExtensions::SetLayerName(root, "UI", true);
  for (auto& go : {root, a, a1, a2, b, b1}) EXPECT_EQ(GameObjectExtensions::GetLayerName(go), "UI") << go->name();
  EXPECT_FALSE(WarningLogged());

  // An unknown layer name changes nothing, children included, and leaves a warning in the console
  // queue.
  GameObjectExtensions::SetLayerName(root, "NoSuchLayer", true);
  EXPECT_EQ(GameObjectExtensions::GetLayerName(a1), "UI");
  EXPECT_TRUE(WarningLogged());
}

TEST_F(GameObjectToolsTest, IsNullIsTheEngineNullTest) {
  auto go = GameObject::Create("x");
  EXPECT_FALSE(ObjectExtensions::IsNull(go));
  EXPECT_TRUE(ObjectExtensions::IsNull(nullptr));
  engine::DestroyImmediate(go);
  // The reference still points at the destroyed object, but the engine's null test treats it as
  // null. Comparing raw pointers would miss this.
  EXPECT_TRUE(ObjectExtensions::IsNull(go));
}

TEST_F(GameObjectToolsTest, PathsBelowARoot) {
  BuildTree();
  struct Case {
    Ref<GameObject> obj, root;
    std::string path;
  };
  // The path leaves out the given root and starts below it. An object is not its own ancestor, so
  // asking for root below root gives its plain name.
  const Case cases[] = {
      {a2, root, "a/a2"},
      {a2, a, "a2"},
      {a2, b, "root/a/a2"},  // not an ancestor: up to the top, its name included
      {a2, nullptr, "root/a/a2"},
      {root, root, "root"},
      {nullptr, root, ""},
  };
  for (const auto& c : cases) {
    // Two helpers offer the same function and are held to the same table, so their behaviour
    // cannot drift apart unnoticed.
    EXPECT_EQ(XGameObjectTools::GetPathByGameObject(c.obj, c.root), c.path);
    EXPECT_EQ(XMiscTools::GetGameObjectPath(c.obj, c.root), c.path);
  }
}

TEST_F(GameObjectToolsTest, GetGameObjectByPath) {
  BuildTree();
  EXPECT_EQ(XGameObjectTools::GetGameObjectByPath(root, "a/a1", false).get(), a1.get());
  // True asks for the holder of the named object: a/a1 yields a.
  EXPECT_EQ(XGameObjectTools::GetGameObjectByPath(root, "a/a1", true).get(), a.get());
  EXPECT_EQ(XGameObjectTools::GetGameObjectByPath(root, "", false).get(), root.get());
  EXPECT_FALSE(XGameObjectTools::GetGameObjectByPath(root, "q", false));
  // A path of one segment has no parent segment, so it raises instead of returning root.
  EXPECT_THROW(XGameObjectTools::GetGameObjectByPath(root, "a", true), std::invalid_argument);
}

TEST_F(GameObjectToolsTest, TraversalOrders) {
  BuildTree();
  // Switching a off separates the traversals: Traverse with false skips a together with a1 and a2,
  // while TraverseDFS and TraverseBFS pay no attention to the active state.
  a->SetActive(false);
  std::vector<Ref<GameObject>> seen;
  auto record = [&](const Ref<GameObject>& go) { seen.push_back(go); };

  XGameObjectTools::Traverse(root, record, true);
  EXPECT_EQ(Names(seen), (std::vector<std::string>{"root", "a", "a1", "a2", "b", "b1"}));
  seen.clear();
  XGameObjectTools::Traverse(root, record, false);
  EXPECT_EQ(Names(seen), (std::vector<std::string>{"root", "b", "b1"}));
  seen.clear();
  // Siblings come out last first, b before a and a2 before a1, unlike Traverse, which is also
  // depth first but keeps child order.
  XGameObjectTools::TraverseDFS(root, record);
  EXPECT_EQ(Names(seen), (std::vector<std::string>{"root", "b", "b1", "a", "a2", "a1"}));
  seen.clear();
  XGameObjectTools::TraverseBFS(root, record);
  EXPECT_EQ(Names(seen), (std::vector<std::string>{"root", "a", "b", "a1", "a2", "b1"}));

  seen.clear();
  // A null root or a null callback makes the traversal do nothing.
  XGameObjectTools::Traverse(nullptr, record, true);
  XGameObjectTools::TraverseDFS(root, nullptr);
  XGameObjectTools::TraverseBFS(nullptr, record);
  EXPECT_TRUE(seen.empty());
}

TEST_F(GameObjectToolsTest, UnionGameObjectCopiesWhatDestLacks) {
  BuildTree();  // src = root
  auto dest = GameObject::Create("dest");
  auto destA = Child(dest, "a");
  std::vector<Ref<GameObject>> passed;
  // The callback runs once for each node below src, with the matching object in dest or null if
  // there is none. The last argument decides whether a missing node may be copied; a refused node
  // also leaves its descendants without a place.
  XGameObjectTools::UnionGameObject(
      dest, root, [&](const Ref<GameObject>& go) { passed.push_back(go); },
      [](const Ref<GameObject>& node) { return node->name() != "b"; });

  // BFS below src: a, b, a1, a2, b1. a exists; b is refused, so b1 has no parent in dest.
  ASSERT_EQ(passed.size(), 5u);
  // The a that dest already had is reused, and the missing a1 and a2 are then added below it.
  EXPECT_EQ(passed[0].get(), destA.get());
  EXPECT_FALSE(passed[1]);
  EXPECT_EQ(XGameObjectTools::GetPathByGameObject(passed[2], dest), "a/a1");
  EXPECT_EQ(XGameObjectTools::GetPathByGameObject(passed[3], dest), "a/a2");
  EXPECT_FALSE(passed[4]);
  EXPECT_EQ(passed[2]->name(), "a1") << "named exactly as the node, not as a clone";
  EXPECT_FALSE(XGameObjectTools::GetGameObjectByPath(dest, "b", false));
}

TEST_F(GameObjectToolsTest, UnionGameObjectCopiesTopLevelNodesWithTheirSubtree) {
  BuildTree();
  auto dest = GameObject::Create("dest");
  std::vector<Ref<GameObject>> passed;
  // A null filter accepts every node, so all five callbacks receive an object.
  XGameObjectTools::UnionGameObject(dest, root, [&](const Ref<GameObject>& go) { passed.push_back(go); }, nullptr);
  ASSERT_EQ(passed.size(), 5u);
  for (auto& go : passed) EXPECT_TRUE(go);
  EXPECT_TRUE(XGameObjectTools::GetGameObjectByPath(dest, "b/b1", false));
  // Just a and b sit at the top level: nodes that arrived with a copied subtree are found again
  // and not added there twice.
  EXPECT_EQ(dest->transform()->childCount(), 2);
}

TEST_F(GameObjectToolsTest, TweenHelpersDriveAFloatTween) {
  std::vector<float> values;
  int completed = 0;
  auto tweener = TweenerExtensions::ToDo(nullptr, [&](float v) { values.push_back(v); }, 0.0f, 1.0f, 0.1f);
  ASSERT_TRUE(tweener);
  TweenerExtensions::OnComplete(tweener, [&] { ++completed; });
  // A null tweener is accepted and its callback never runs, which the final count of 1 confirms.
  TweenerExtensions::OnComplete(nullptr, [&] { ++completed; });
  engine::Engine::StepFrames(10, 0.02f);
  ASSERT_FALSE(values.empty());
  EXPECT_FLOAT_EQ(values.back(), 1.0f);
  EXPECT_EQ(completed, 1);
}

// ---- small components

TEST_F(GameObjectToolsTest, AutoCleanDestroysItsSetWithItsObject) {
  auto owner = GameObject::Create("owner");
  auto x = GameObject::Create("x");
  auto y = GameObject::Create("y");
  AutoClean::Add(owner, x);
  // Repeats and nulls are dropped: x is already in the set and the null is ignored, which leaves x
  // and y for a count of 2.
  AutoClean::Add(owner, std::vector<Ref<engine::Object>>{x, y, nullptr});
  AutoClean::Add(nullptr, x);
  // The first Add attaches the component and the second one reuses it.
  ASSERT_EQ(owner->GetComponents<AutoClean>().size(), 1u);
  EXPECT_EQ(owner->GetComponent<AutoClean>()->count(), 2u);
  // Destroying y early means the set holds a dead object when the owner goes, and cleaning up must
  // cope with that.
  engine::Destroy(y);
  engine::Engine::Step(0.02f);
  engine::DestroyImmediate(owner);
  // One more frame lets the destruction of x take effect before it is checked.
  engine::Engine::Step(0.02f);
  EXPECT_FALSE(x);
}

TEST_F(GameObjectToolsTest, ACopyOfAnAutoCleanObjectStartsWithAnEmptySet) {
  auto owner = GameObject::Create("owner");
  auto x = GameObject::Create("x");
  AutoClean::Add(owner, x);
  // The copy gets the component but not its contents. Otherwise destroying the copy would also
  // destroy x, which still belongs to the original.
  auto copy = engine::Instantiate(owner);
  ASSERT_TRUE(copy->GetComponent<AutoClean>());
  EXPECT_EQ(copy->GetComponent<AutoClean>()->count(), 0u);
  engine::DestroyImmediate(copy);
  engine::Engine::Step(0.02f);
  EXPECT_TRUE(x);
}

TEST_F(GameObjectToolsTest, LateUpdateHelperRunsAfterUpdatesAndMayReplaceItself) {
  auto go = GameObject::Create("late");
  auto helper = go->AddComponent<LateUpdateHelper>();
  int calls = 0;
  // The callback clears its own slot while it is running, so the helper has to keep working when
  // its function changes in the middle of a call.
  helper->SetLateUpdateFunc([&] {
    ++calls;
    helper->SetLateUpdateFunc(nullptr);  // drops the running callback
  });
  engine::Engine::StepFrames(3, 0.02f);
  // Three frames ran but the callback removed itself in the first, hence one call.
  EXPECT_EQ(calls, 1);
}

TEST_F(GameObjectToolsTest, NonInstantiatableComplainsOnACopy) {
  auto original = GameObject::Create("unique");
  original->AddComponent<NonInstantiatable>();
  engine::Debug::Capture capture;
  // Gives the original a frame first, to show that an object created directly raises no complaint.
  // The Chinese text says that this object cannot be instantiated.
  engine::Engine::Step(0.02f);
  EXPECT_FALSE(capture.Contains(engine::LogType::Error, "这个对象不可实例化"));
  engine::Instantiate(original);
  // The copy needs a frame of its own before the error is expected in the log.
  engine::Engine::Step(0.02f);
  EXPECT_TRUE(capture.Contains(engine::LogType::Error, "这个对象不可实例化"));
}

}  // namespace
}  // namespace QelGame

/*
 * Exercises two singleton templates and the destroy helpers of Memory. XMonoSingleton looks its
 * instance up on demand: it adopts the one component in the scene, makes a kept object when there
 * is none or more than one, and answers null once its component is destroyed until another is
 * added. XSingleton is a plain object made at first use. The engine and the singleton's static
 * state are reset by separate calls, and the fixture makes both.
 */
#include "foundation/Singletons.h"

#include <gtest/gtest.h>

#include <thread>

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Scene.h"
#include "foundation/Memory.h"

namespace QelGame {
namespace {

class TestSingleton : public XMonoSingleton<TestSingleton> {
 public:
  // An object made by GetInstance is named "(singleton)" plus this string; an adopted object is
  // renamed to the short class name.
  QEL_TYPE(TestSingleton, "QelGame.Tests.TestSingleton", XMonoSingleton<TestSingleton>)
  int awakes = 0;

 protected:
  void Awake() override {
    // The override replaces the base Awake, so without this call the base class's part of the
    // start would not run.
    XMonoSingleton::Awake();
    ++awakes;
  }
};

struct Plain {
  int value = 7;
};

class SingletonsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The engine goes first: should its reset destroy a live singleton, the static state that
    // records this is cleared by the next call.
    engine::Engine::ResetForTests();
    TestSingleton::ResetForTests();
  }
  void TearDown() override {
    engine::Engine::ResetForTests();
    TestSingleton::ResetForTests();
  }
};

TEST_F(SingletonsTest, CreatesAKeptObjectWhenTheSceneHasNone) {
  auto first = TestSingleton::GetInstance();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->gameObject()->name(), "(singleton)QelGame.Tests.TestSingleton");
  EXPECT_EQ(TestSingleton::GetInstance().get(), first.get());
  EXPECT_EQ(first->awakes, 1);
  // The object sits in the keep-alive scene, so a change of scene does not take it away.
  EXPECT_EQ(first->gameObject()->scene().handle(), engine::SceneManager::GetDontDestroyOnLoadScene().handle());
}

TEST_F(SingletonsTest, AdoptsTheOneComponentOfTheScene) {
  auto go = engine::GameObject::Create("authored");
  auto authored = go->AddComponent<TestSingleton>();
  auto found = TestSingleton::GetInstance();
  EXPECT_EQ(found.get(), authored.get());
  // Adoption renames the object, which was created as "authored".
  EXPECT_EQ(go->name(), "TestSingleton");
}

TEST_F(SingletonsTest, TwoComponentsAreBothDestroyedAndANewOneIsMade) {
  auto a = engine::GameObject::Create("a");
  auto b = engine::GameObject::Create("b");
  a->AddComponent<TestSingleton>();
  b->AddComponent<TestSingleton>();
  auto made = TestSingleton::GetInstance();
  ASSERT_TRUE(made);
  EXPECT_EQ(made->gameObject()->name(), "(singleton)QelGame.Tests.TestSingleton");
  engine::Engine::Step(0.02f);  // deferred destroys
  EXPECT_FALSE(a);
  EXPECT_FALSE(b);
  // The duplicates' end does not end the singleton.
  EXPECT_EQ(TestSingleton::GetInstance().get(), made.get());
}

TEST_F(SingletonsTest, AnswersNullAfterItsComponentIsDestroyedUntilANewOneIsCreated) {
  auto first = TestSingleton::GetInstance();
  engine::DestroyImmediate(first->gameObject());
  EXPECT_FALSE(TestSingleton::GetInstance());
  EXPECT_FALSE(TestSingleton::GetInstance()) << "nothing is made while shutting down";

  auto go = engine::GameObject::Create("later");
  // A newly added component ends the null state, and lookups return it.
  auto later = go->AddComponent<TestSingleton>();
  EXPECT_EQ(TestSingleton::GetInstance().get(), later.get());
}

TEST_F(SingletonsTest, OffTheMainThreadItNeverCreates) {
  engine::Ref<TestSingleton> seen = engine::Ref<TestSingleton>();
  bool called = false;
  std::thread([&] {
    seen = TestSingleton::GetInstance();
    // A null result alone would also fit a thread body that did not run, so the flag proves that
    // it did.
    called = true;
  }).join();
  EXPECT_TRUE(called);
  EXPECT_FALSE(seen);
  EXPECT_TRUE(engine::FindObjectsOfType<TestSingleton>().empty());

  // Once the main thread has made the instance, another thread can read it.
  auto made = TestSingleton::GetInstance();
  std::thread([&] { seen = TestSingleton::GetInstance(); }).join();
  EXPECT_EQ(seen.get(), made.get());
}

// Nothing resets XSingleton<Plain>, so value stays 9 for the rest of the process; another test on
// Plain cannot count on 7.
TEST(XSingletonTest, MakesOneInstanceAtFirstUse) {
  Plain& a = XSingleton<Plain>::Instance();
  a.value = 9;
  EXPECT_EQ(&XSingleton<Plain>::Instance(), &a);
  EXPECT_EQ(XSingleton<Plain>::Instance().value, 9);
}

TEST_F(SingletonsTest, MemoryDestroyIsDeferredAndNullSafe) {
  auto go = engine::GameObject::Create("victim");
  Memory::Destroy(nullptr);
  Memory::Destroy(go);
  EXPECT_TRUE(go) << "deferred to the end of the frame";
  engine::Engine::Step(0.02f);
  EXPECT_FALSE(go);
  Memory::Destroy(go);  // already destroyed: nothing

  engine::Ref<engine::GameObject> other = engine::GameObject::Create("other");
  // DestroyNull clears the reference it is given, so a second one is needed to watch the object go
  // at the end of the frame.
  auto keep = other;
  Memory::DestroyNull(other);
  EXPECT_EQ(other.get(), nullptr);
  engine::Engine::Step(0.02f);
  EXPECT_FALSE(keep);
}

}  // namespace
}  // namespace QelGame

/*
 * Drives the engine one frame at a time and checks which behaviour callbacks run, in what order,
 * and which references still count as alive afterwards. Recorder components append "tag.Callback"
 * lines to the shared Journal, and the tests compare it with exact lists, clearing it between
 * steps to look at one step alone. Hooked puts test code inside a callback, so that objects can be
 * added, moved or destroyed while the engine is walking its own lists. The later tests apply the
 * same method to application messages, quitting, frame phases and scene loads.
 */
#include <functional>

#include "EngineFixture.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/TaskScheduler.h"
#include "engine/Time.h"

using namespace engine;
using enginetest::Journal;
using enginetest::Recorder;
using Strings = std::vector<std::string>;

namespace {

// The journal is reached through a free function and is not owned by a test, so it is emptied
// after the base set-up; lines left from before would break the exact comparisons.
class Lifecycle : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    Journal().clear();
  }
};

// Runs a hook in its Update, once.
class Hooked : public MonoBehaviour {
 public:
  std::function<void(Hooked&)> onUpdate, onStart, onDestroy;
  void Start() override {
    if (onStart) onStart(*this);
  }
  void Update() override {
    // The hook is moved into a local and the member set to null before the call. It therefore runs
    // once, the callable outlives a hook that destroys this component, and a hook assigned from
    // within the call would be kept for the next Update.
    if (auto f = std::exchange(onUpdate, nullptr)) f(*this);
  }
  void OnDestroy() override {
    // Unlike onUpdate this hook stays set, so an OnDestroy delivered twice would show up as a
    // second entry in the order lists.
    if (onDestroy) onDestroy(*this);
  }
};

struct Thrower : MonoBehaviour {
  void Update() override { throw std::runtime_error("update failed"); }
};

}  // namespace

TEST_F(Lifecycle, AwakeAndOnEnableInsideAddComponentStartBeforeFirstUpdate) {
  auto go = GameObject::Create("a");
  auto r = go->AddComponent<Recorder>();
  // Both lines are there before any frame has run, so AddComponent itself makes these calls.
  EXPECT_EQ(Journal(), (Strings{"r.Awake", "r.OnEnable"}));
  Frame();
  EXPECT_EQ(Journal(), (Strings{"r.Awake", "r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
  Journal().clear();
  Destroy(go);
  EXPECT_TRUE(r);  // deferred to the end of the frame
  Frame();
  EXPECT_FALSE(r);
  EXPECT_TRUE(r == nullptr);
  // The frame that carries out the destroy updates the object first, so OnDisable and OnDestroy
  // follow a normal Update and LateUpdate.
  EXPECT_EQ(Journal(), (Strings{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(Lifecycle, InactiveObjectDefersAwakeUntilActivated) {
  auto go = GameObject::Create("a");
  go->SetActive(false);
  auto r = go->AddComponent<Recorder>();
  Frame();
  EXPECT_TRUE(Journal().empty());
  go->SetActive(true);
  EXPECT_EQ(Journal(), (Strings{"r.Awake", "r.OnEnable"}));
  go->SetActive(false);
  go->SetActive(true);
  Frame();
  // The second activation repeats OnEnable but not Awake. Start waits for the frame, so switching
  // the object off and on beforehand still gives one Start.
  EXPECT_EQ(Journal(), (Strings{"r.Awake", "r.OnEnable", "r.OnDisable", "r.OnEnable", "r.Start", "r.Update",
                                "r.LateUpdate"}));
}

TEST_F(Lifecycle, NeverAwokenBehaviourGetsNoOnDestroy) {
  auto go = GameObject::Create("a");
  go->SetActive(false);
  go->AddComponent<Recorder>();
  // OnDestroy is paired with Awake: a component whose object was inactive from the moment it was
  // added got neither.
  DestroyImmediate(go);
  EXPECT_TRUE(Journal().empty());
}

TEST_F(Lifecycle, DisabledBehaviourIsNotUpdatedAndStartsWhenEnabled) {
  auto go = GameObject::Create("a");
  auto r = go->AddComponent<Recorder>();
  r->set_enabled(false);
  Frame();
  // OnEnable already ran inside AddComponent, so disabling answers it with OnDisable. The frame
  // then adds nothing, not even Start, which comes only after the component is enabled again.
  EXPECT_EQ(Journal(), (Strings{"r.Awake", "r.OnEnable", "r.OnDisable"}));
  Journal().clear();
  r->set_enabled(true);
  Frame();
  EXPECT_EQ(Journal(), (Strings{"r.OnEnable", "r.Start", "r.Update", "r.LateUpdate"}));
}

TEST_F(Lifecycle, ParentDeactivationReachesChildrenButNotSelfInactiveOnes) {
  auto parent = GameObject::Create("p");
  auto a = GameObject::Create("a");
  auto b = GameObject::Create("b");
  a->transform()->SetParent(parent->transform());
  b->transform()->SetParent(parent->transform());
  a->AddComponent<Recorder>()->tag = "a";
  b->AddComponent<Recorder>()->tag = "b";
  b->SetActive(false);
  // Drops the set-up lines: Awake and OnEnable, written before the tags were assigned, and the
  // OnDisable of b.
  Journal().clear();
  parent->SetActive(false);
  // b was already inactive in the hierarchy, so switching the parent changes nothing for it, and
  // switching the parent back does not wake it either.
  EXPECT_EQ(Journal(), (Strings{"a.OnDisable"}));
  EXPECT_FALSE(a->activeInHierarchy());
  // activeSelf holds the object's own flag, while activeInHierarchy also depends on the parents,
  // so only the latter changes here.
  EXPECT_TRUE(a->activeSelf());
  Journal().clear();
  parent->SetActive(true);
  EXPECT_EQ(Journal(), (Strings{"a.OnEnable"}));
  EXPECT_FALSE(b->activeInHierarchy());
}

TEST_F(Lifecycle, BehaviourAddedDuringUpdateStartsNextFrameBeforeItsFirstUpdate) {
  auto go = GameObject::Create("a");
  auto h = go->AddComponent<Hooked>();
  Ref<Recorder> added;
  h->onUpdate = [&](Hooked& self) {
    added = self.gameObject()->AddComponent<Recorder>();
    added->tag = "new";
  };
  Frame();
  EXPECT_EQ(Journal(), (Strings{"r.Awake", "r.OnEnable"}));  // tagged after AddComponent returned
  Journal().clear();
  Frame();
  // The first frame gave the new component no Start, Update or LateUpdate, although its LateUpdate
  // phase came after the component was added. All three arrive in the second frame.
  EXPECT_EQ(Journal(), (Strings{"new.Start", "new.Update", "new.LateUpdate"}));
}

TEST_F(Lifecycle, DestroyingSiblingsAndChildrenDuringCallbacksIsSafe) {
  auto root = GameObject::Create("root");
  for (int i = 0; i < 4; ++i) {
    auto c = GameObject::Create("c" + std::to_string(i));
    c->transform()->SetParent(root->transform());
    c->AddComponent<Recorder>()->tag = "c" + std::to_string(i);
  }
  // The first child's OnDestroy destroys a later sibling and the root itself again.
  auto first = root->transform()->GetChild(0)->gameObject();
  auto third = root->transform()->GetChild(2)->gameObject();
  auto h = first->AddComponent<Hooked>();
  // Both calls re-enter the destruction that is already under way: one takes a child whose turn
  // has not come, the other the object being destroyed.
  h->onDestroy = [&](Hooked&) {
    DestroyImmediate(third);
    DestroyImmediate(root);
  };
  Journal().clear();
  DestroyImmediate(root);
  EXPECT_FALSE(root);
  EXPECT_FALSE(third);
  int destroyed = 0;
  // Each matching line adds 1. A total of 4 for four children means that the nested calls neither
  // skipped a child nor destroyed one twice.
  for (auto& line : Journal()) destroyed += line.ends_with(".OnDestroy");
  EXPECT_EQ(destroyed, 4);
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
}

TEST_F(Lifecycle, DestroyOneComponentLeavesItsObject) {
  auto go = GameObject::Create("a");
  auto r = go->AddComponent<Recorder>();
  Frame();
  Journal().clear();
  Destroy(r);
  Destroy(r);  // twice is harmless
  Frame();
  EXPECT_FALSE(r);
  EXPECT_TRUE(go);
  EXPECT_FALSE(go->GetComponent<Recorder>());
  // Two requests were queued but there is one OnDisable and one OnDestroy, so the second finds
  // nothing left to do.
  EXPECT_EQ(Journal(), (Strings{"r.Update", "r.LateUpdate", "r.OnDisable", "r.OnDestroy"}));
}

TEST_F(Lifecycle, TransformCannotBeDestroyedAlone) {
  Debug::Capture log;
  auto go = GameObject::Create("a");
  DestroyImmediate(go->transform());
  Destroy(go->transform());
  Frame();
  EXPECT_TRUE(go->transform());
  // Both the immediate and the deferred request are refused with an error of their own, which
  // makes two.
  EXPECT_EQ(log.Count(LogType::Error), 2u);
}

TEST_F(Lifecycle, NullAndDestroyedAreNoOps) {
  Destroy(nullptr);
  DestroyImmediate(nullptr);
  auto go = GameObject::Create("a");
  DestroyImmediate(go);
  DestroyImmediate(go);
  Destroy(go);
  // Gives the deferred request for the already destroyed object its chance to run.
  Frame();
  EXPECT_FALSE(go);
  EXPECT_EQ(go->name(), "a");  // memory stays valid
}

TEST_F(Lifecycle, DelayedDestroyWaitsForScaledTime) {
  auto go = GameObject::Create("a");
  Destroy(go, 0.25f);
  // The expected frame depends on the fixture's time step: the delay must still be running after
  // two frames and be over by the third.
  Frames(2);
  EXPECT_TRUE(go);
  Frame();
  EXPECT_FALSE(go);
}

TEST_F(Lifecycle, ThrowingUpdateIsLoggedAndOthersStillRun) {
  Debug::Capture log;
  auto go = GameObject::Create("a");
  go->AddComponent<Thrower>();
  // Added after Thrower on the same object, so its update count shows that the exception did not
  // end the update loop.
  auto r = go->AddComponent<Recorder>();
  Frames(2);
  EXPECT_EQ(r->updates, 2);
  // Two frames give two logged exceptions, so a behaviour that throws is not switched off.
  EXPECT_EQ(log.Count(LogType::Exception), 2u);
  EXPECT_TRUE(log.Contains("update failed"));
}

TEST_F(Lifecycle, ApplicationMessagesReachAwokenBehavioursOnActiveObjects) {
  struct Listener : MonoBehaviour {
    std::vector<std::string> got;
    void OnApplicationFocus(bool f) override { got.push_back(f ? "focus" : "blur"); }
    void OnApplicationPause(bool p) override { got.push_back(p ? "pause" : "resume"); }
    void OnLowMemory() override { got.push_back("low"); }
    void OnApplicationQuit() override { got.push_back("quit"); }
  };
  auto on = GameObject::Create("on")->AddComponent<Listener>();
  auto offObject = GameObject::Create("off");
  offObject->SetActive(false);
  auto off = offObject->AddComponent<Listener>();
  int lowEvents = 0;
  Application::lowMemory.Add([&] { ++lowEvents; });
  Engine::SetFocus(false);
  Engine::SetPause(true);
  Engine::RaiseLowMemory();
  Engine::Quit();
  // The list is read after Quit has destroyed the component, which works because the reference
  // keeps the memory valid.
  EXPECT_EQ(on->got, (Strings{"blur", "pause", "low", "quit"}));
  EXPECT_TRUE(off->got.empty());
  EXPECT_EQ(lowEvents, 1);
  EXPECT_FALSE(on);  // quit destroys everything
}

TEST_F(Lifecycle, QuitEndsTheTasksStillRunningAndFreesWhatTheyHold) {
  // A task and the object holding its handle keep each other alive until the task ends.
  struct Holder {
    TaskHandle task;
  };
  auto holder = std::make_shared<Holder>();
  std::weak_ptr<Holder> watch = holder;
  // The holder is passed as a parameter because a coroutine keeps its parameters in its own frame.
  // A capture would live in the temporary lambda, which is gone after this statement while the
  // task still runs.
  holder->task = TaskScheduler::Start([](std::shared_ptr<Holder> self) -> Routine {
    for (;;) co_await NextFrame{};
  }(holder));
  holder.reset();
  Frames(2);
  // The local pointer was reset, so the copy inside the suspended task is what keeps the holder
  // alive here.
  ASSERT_FALSE(watch.expired());
  Engine::Quit();
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(TaskScheduler::Count(), 0u);
}

TEST_F(Lifecycle, PhasesRunInFrameOrder) {
  Strings order;
  struct Phases : MonoBehaviour {
    // Must be set before the first frame, since Update and LateUpdate write through it unchecked.
    Strings* order;
    void Update() override { order->push_back("Update"); }
    void LateUpdate() override { order->push_back("LateUpdate"); }
  };
  Engine::AddPhaseHook(EnginePhase::Cameras, [&] { order.push_back("Cameras"); });
  Engine::AddPhaseHook(EnginePhase::FixedUpdate, [&] { order.push_back("Fixed"); });
  Engine::AddPhaseHook(EnginePhase::NetworkPoll, [&] { order.push_back("Net"); });
  int hostHook = Engine::AddPhaseHook(EnginePhase::HostMessages, [&] { order.push_back("Host"); });
  auto go = GameObject::Create("a");
  auto p = go->AddComponent<Phases>();
  p->order = &order;
  p->InvokeRepeating([&] { order.push_back("Invoke"); }, 0, 1);
  // The routine waits before it records anything, so its first entry falls in the frame, after
  // Update. The second wait carries it past the camera phase.
  p->StartCoroutine([](Strings* o) -> Routine {
    for (;;) {
      co_await NextFrame{};
      o->push_back("Routine");
      co_await WaitForEndOfFrame{};
      o->push_back("EndOfFrame");
    }
  }(&order));
  TaskScheduler::Start([](Strings* o) -> Routine {
    o->push_back("Task");
    co_return;
  }(&order));
  Frame();
  // The hooks were added in another order than they run: Cameras was registered first and comes
  // ninth. Task comes after Routine, so starting a task does not run its body on the spot.
  EXPECT_EQ(order, (Strings{"Host", "Net", "Fixed", "Update", "Routine", "Task", "Invoke", "LateUpdate", "Cameras",
                            "EndOfFrame"}));
  EXPECT_TRUE(Engine::RemovePhaseHook(hostHook));
  // A handle is good for one removal.
  EXPECT_FALSE(Engine::RemovePhaseHook(hostHook));
}

TEST_F(Lifecycle, DestroyingManyChildrenOrEveryRootKeepsTheirOrderAndLeavesNoEntry) {
  // The objects of a parent or of a scene are destroyed in their order; an object moved away
  // by an earlier one's OnDestroy leaves the list it moved to, and the dying list keeps nothing.
  auto parent = GameObject::Create("parent");
  auto elsewhere = GameObject::Create("elsewhere");
  constexpr int kChildren = 20000;
  std::vector<Ref<GameObject>> children;
  for (int i = 0; i < kChildren; ++i) {
    auto c = GameObject::Create("c" + std::to_string(i));
    c->transform()->SetParent(parent->transform());
    children.push_back(c);
  }
  std::vector<int> order;
  for (int i : {0, 1, 2, kChildren - 1}) {
    auto h = children[i]->AddComponent<Hooked>();
    h->onDestroy = [&order, i](Hooked&) { order.push_back(i); };
  }
  // Replaces the hook set in the loop: child 1 now also moves child 2 to another parent just
  // before that child's turn.
  children[1]->GetComponent<Hooked>()->onDestroy = [&](Hooked&) {
    order.push_back(1);
    children[2]->transform()->SetParent(elsewhere->transform());
  };
  DestroyImmediate(parent);
  // Child 2 still dies in its old place between 1 and 19999, although it had left the parent by
  // then.
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, kChildren - 1}));
  for (const auto& c : children) EXPECT_FALSE(c);
  EXPECT_EQ(elsewhere->transform()->childCount(), 0);
  // The one root left is elsewhere.
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 1);

  // Every root of the scene at a single load; a root's OnDestroy destroys a later one.
  std::vector<Ref<GameObject>> roots;
  for (int i = 0; i < kChildren; ++i) roots.push_back(GameObject::Create("r" + std::to_string(i)));
  order.clear();
  roots[0]->AddComponent<Hooked>()->onDestroy = [&](Hooked&) {
    order.push_back(0);
    DestroyImmediate(roots[kChildren - 1]);
  };
  roots[kChildren - 1]->AddComponent<Hooked>()->onDestroy = [&](Hooked&) { order.push_back(kChildren - 1); };
  roots[5]->AddComponent<Hooked>()->onDestroy = [&](Hooked&) { order.push_back(5); };
  SceneManager::RegisterScene("Next", [] {});
  ASSERT_TRUE(SceneManager::LoadScene("Next"));
  // Root 19999 is destroyed inside the OnDestroy of root 0 and so comes before root 5; it is not
  // recorded again when the walk reaches its place. No frame runs in between, so LoadScene
  // destroys the old scene itself.
  EXPECT_EQ(order, (std::vector<int>{0, kChildren - 1, 5}));
  for (const auto& r : roots) EXPECT_FALSE(r);
  EXPECT_FALSE(elsewhere);
  EXPECT_EQ(SceneManager::GetActiveScene().rootCount(), 0);
}

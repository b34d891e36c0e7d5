/*
 * Drives coroutines through a MonoBehaviour and checks when their steps run, how they nest and how
 * they end. StartCoroutine runs a routine up to its first wait before returning, and later steps
 * run from Frame(), so the tests read the shared string log before and after stepping frames. The
 * small routines at the top are the building blocks: one counts, one awaits another, one throws
 * and one loops forever while holding a sentinel. That sentinel turns the destruction of a
 * coroutine frame into a number the tests can compare.
 */
#include <stdexcept>

#include "EngineFixture.h"
#include "engine/Debug.h"
#include "engine/Time.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

class Routines : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    host = GameObject::Create("host")->AddComponent<MonoBehaviour>();
  }
  Ref<MonoBehaviour> host;
  Strings log;
};

// The log is passed by pointer because the routine outlives the call that creates it; the fixture
// owns the strings. With n = 2 the second resume leaves the loop, so "done" needs two frames after
// the start.
Routine Ticker(Strings* log, int n) {
  for (int i = 0; i < n; ++i) {
    log->push_back("tick" + std::to_string(i));
    co_await NextFrame{};
  }
  log->push_back("done");
}

Routine Child(Strings* log) {
  log->push_back("child.begin");
  co_await NextFrame{};
  log->push_back("child.end");
}

Routine Parent(Strings* log) {
  log->push_back("parent.begin");
  co_await Child(log);
  log->push_back("parent.end");
}

Routine Failing(Strings* log) {
  co_await NextFrame{};
  throw std::runtime_error("step broke");
}

// The child's exception resurfaces at the co_await in the parent, so an ordinary try block around
// the await can handle it.
Routine Catching(Strings* log) {
  try {
    co_await Failing(log);
  } catch (const std::runtime_error& e) {
    log->push_back(std::string("caught:") + e.what());
  }
}

// Destroys the object of this frame's locals when the frame dies.
struct Sentinel {
  int* destroyed;
  ~Sentinel() { ++*destroyed; }
};

// The loop has no exit, so the sentinel's destructor can run only when somebody else destroys the
// suspended frame.
Routine Guarded(int* destroyed) {
  Sentinel s{destroyed};
  for (;;) co_await NextFrame{};
}

}  // namespace

TEST_F(Routines, FirstStepRunsInsideStartThenOneStepPerFrame) {
  auto h = host->StartCoroutine(Ticker(&log, 2));
  EXPECT_EQ(log, (Strings{"tick0"}));
  EXPECT_TRUE(h.IsRunning());
  Frame();
  EXPECT_EQ(log, (Strings{"tick0", "tick1"}));
  Frame();
  EXPECT_EQ(log.back(), "done");
  EXPECT_TRUE(h.IsDone());
}

TEST_F(Routines, ChildStartsAtOnceAndParentResumesWhenItEnds) {
  auto h = host->StartCoroutine(Parent(&log));
  EXPECT_EQ(log, (Strings{"parent.begin", "child.begin"}));
  Frame();
  EXPECT_EQ(log, (Strings{"parent.begin", "child.begin", "child.end", "parent.end"}));
  EXPECT_TRUE(h.IsDone());
}

TEST_F(Routines, UncaughtExceptionEndsTheChainAndIsLogged) {
  Debug::Capture capture;
  auto h = host->StartCoroutine(Parent(&log));  // healthy one keeps going
  // The lambda captures nothing and takes the log as a parameter. Parameters are copied into the
  // coroutine frame, while the closure is a temporary that is gone by the first resume, so a
  // capture would dangle.
  auto bad = host->StartCoroutine([](Strings* l) -> Routine {
    co_await Failing(l);
    l->push_back("never");
  }(&log));
  Frame();
  EXPECT_TRUE(bad.IsDone());
  EXPECT_TRUE(capture.Contains(LogType::Exception, "step broke"));
  EXPECT_EQ(log.back(), "parent.end");
}

TEST_F(Routines, ParentMayCatchAChildsException) {
  host->StartCoroutine(Catching(&log));
  Frame();
  EXPECT_EQ(log, (Strings{"caught:step broke"}));
}

TEST_F(Routines, WaitForSecondsUsesScaledTimeAndIsReusable) {
  auto h = host->StartCoroutine([](Strings* l) -> Routine {
    WaitForSeconds wait(0.3f);
    co_await wait;
    l->push_back("a@" + std::to_string(Time::frameCount()));
    co_await wait;
    l->push_back("b@" + std::to_string(Time::frameCount()));
  }(&log));
  // The first 0.3 s wait ends on the third frame. Frames 4 to 8 add no scaled time, so the second
  // wait needs frames 9, 10 and 11, which gives "b@11". The same wait object must restart its
  // count at the second co_await.
  Frames(3);
  EXPECT_EQ(log, (Strings{"a@3"}));
  Time::set_timeScale(0);
  Frames(5);
  EXPECT_EQ(log.size(), 1u);
  Time::set_timeScale(1);
  Frames(3);
  EXPECT_EQ(log, (Strings{"a@3", "b@11"}));
}

TEST_F(Routines, TinyWaitsAreOneFrameAndRealtimeIgnoresTimeScale) {
  Time::set_timeScale(0);
  host->StartCoroutine([](Strings* l) -> Routine {
    // Scaled time stands still here, yet this wait still ends after one frame. The realtime wait
    // that follows needs two more.
    co_await WaitForSeconds(0.0001f);
    l->push_back("tiny");
    co_await WaitForSecondsRealtime(0.2f);
    l->push_back("real");
  }(&log));
  Frame();
  EXPECT_EQ(log, (Strings{"tiny"}));
  Frames(2);
  EXPECT_EQ(log, (Strings{"tiny", "real"}));
}

TEST_F(Routines, WaitUntilChecksNowThenOncePerFrame) {
  bool flag = true;
  int checks = 0;
  host->StartCoroutine([](Strings* l, bool* f, int* c) -> Routine {
    co_await WaitUntil([&] { return ++*c, *f; });
    l->push_back("first");
    *f = false;
    co_await WaitUntil([&] { return ++*c, *f; });
    l->push_back("second");
  }(&log, &flag, &checks));
  EXPECT_EQ(log, (Strings{"first"}));
  Frames(2);
  // One check passed for the first wait. The second wait checked once on being reached and once in
  // each of two frames: 1 + 1 + 2 = 4.
  EXPECT_EQ(checks, 4);
  flag = true;
  Frame();
  EXPECT_EQ(log.back(), "second");
}

TEST_F(Routines, EndOfFrameResumesLaterInTheSameFrame) {
  host->StartCoroutine([](Strings* l) -> Routine {
    co_await WaitForEndOfFrame{};
    l->push_back("eof@" + std::to_string(Time::frameCount()));
    // This wait begins during the end of frame 1 and must not be satisfied by that same moment, so
    // it resumes in frame 2.
    co_await WaitForEndOfFrame{};
    l->push_back("eof@" + std::to_string(Time::frameCount()));
  }(&log));
  Frames(2);
  EXPECT_EQ(log, (Strings{"eof@1", "eof@2"}));
}

TEST_F(Routines, EndWithOwnerDestroyOrDeactivationAndFreeTheirFrames) {
  int freed = 0;
  auto a = host->StartCoroutine(Guarded(&freed));
  auto other = GameObject::Create("other")->AddComponent<MonoBehaviour>();
  auto b = other->StartCoroutine(Guarded(&freed));
  host->gameObject()->SetActive(false);
  EXPECT_TRUE(a.IsDone());
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(b.IsRunning());
  DestroyImmediate(other);
  EXPECT_TRUE(b.IsDone());
  EXPECT_EQ(freed, 2);
  Frame();
  EXPECT_EQ(freed, 2);  // each frame destroyed exactly once
}

TEST_F(Routines, StopOneStopAllAndStopFromInside) {
  int freed = 0;
  auto a = host->StartCoroutine(Guarded(&freed));
  auto b = host->StartCoroutine(Guarded(&freed));
  host->StopCoroutine(a);
  EXPECT_TRUE(a.IsDone());
  EXPECT_TRUE(b.IsRunning());
  host->StopAllCoroutines();
  EXPECT_EQ(freed, 2);
  auto self = host->StartCoroutine([](MonoBehaviour* h, Strings* l) -> Routine {
    co_await NextFrame{};
    h->StopAllCoroutines();  // the frame stays valid until this step yields
    l->push_back("after stop");
    co_await NextFrame{};
    l->push_back("never");
  }(host.get(), &log));
  Frames(3);
  EXPECT_EQ(log, (Strings{"after stop"}));
  EXPECT_TRUE(self.IsDone());
}

TEST_F(Routines, RefusedOnInactiveObjectOrDestroyedBehaviour) {
  Debug::Capture capture;
  host->gameObject()->SetActive(false);
  // Ticker logs before its first wait, so the log staying empty shows that the refused routine did
  // not run at all.
  EXPECT_TRUE(host->StartCoroutine(Ticker(&log, 1)).empty());
  DestroyImmediate(host);
  EXPECT_TRUE(host->StartCoroutine(Ticker(&log, 1)).empty());
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(capture.Count(LogType::Error), 2u);
}

TEST_F(Routines, RoutineDestroyingItsOwnObjectEndsSafely) {
  host->StartCoroutine([](MonoBehaviour* h, Strings* l) -> Routine {
    co_await NextFrame{};
    DestroyImmediate(h->gameObject());
    // Destroying the owner does not cut the running step short. It goes on to its next co_await,
    // and the routine is not resumed after that.
    l->push_back("still here");
    co_await NextFrame{};
    l->push_back("never");
  }(host.get(), &log));
  Frames(3);
  EXPECT_EQ(log, (Strings{"still here"}));
}

TEST_F(Routines, FromStepsCallsTheStepOncePerFrame) {
  int calls = 0;
  // Returning true asks for another call. The first call happens inside StartCoroutine, and the
  // third returns false (3 < 3) and ends the routine, so the remaining frames add nothing.
  auto h = host->StartCoroutine(Routine::FromSteps([&] { return ++calls < 3; }));
  EXPECT_EQ(calls, 1);
  Frames(5);
  EXPECT_EQ(calls, 3);
  EXPECT_TRUE(h.IsDone());
}

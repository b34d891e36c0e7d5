/*
 * Checks the global TaskScheduler, which runs routines that have no owning object. Start merely
 * queues a routine and hands back a TaskHandle; the steps run from Frame() in start order. The
 * tests log the frame number of each step, so the expected strings spell out the timing. A handle
 * can be awaited by another task, stopped, or queried after its task has ended.
 */
#include <stdexcept>

#include "EngineFixture.h"
#include "engine/Debug.h"
#include "engine/TaskScheduler.h"
#include "engine/Time.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

class Scheduler : public enginetest::EngineTest {
 protected:
  Strings log;
};

// The name is taken by value so that it lives in the coroutine frame; a reference to the caller's
// temporary would be dead by the first step.
Routine Steps(Strings* log, std::string name, int n) {
  for (int i = 0; i < n; ++i) {
    log->push_back(name + std::to_string(i) + "@" + std::to_string(Time::frameCount()));
    co_await NextFrame{};
  }
}

}  // namespace

TEST_F(Scheduler, FirstStepAtNextUpdateThenOnePerFrameInStartOrder) {
  auto a = TaskScheduler::Start(Steps(&log, "a", 2));
  auto b = TaskScheduler::Start(Steps(&log, "b", 1));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(TaskScheduler::Count(), 2u);
  Frame();
  EXPECT_EQ(log, (Strings{"a0@1", "b0@1"}));
  Frame();
  // Task b has no second entry because its second step merely leaves the loop, and that is when it
  // ends. Task a does the same one frame later.
  EXPECT_EQ(log, (Strings{"a0@1", "b0@1", "a1@2"}));
  EXPECT_TRUE(b.IsDone());
  Frame();
  EXPECT_TRUE(a.IsDone());
  EXPECT_EQ(TaskScheduler::Count(), 0u);
}

TEST_F(Scheduler, TaskStartedInsideATaskWaitsForTheNextUpdate) {
  TaskScheduler::Start([](Strings* l) -> Routine {
    TaskScheduler::Start(Steps(l, "inner", 1));
    l->push_back("outer@" + std::to_string(Time::frameCount()));
    co_return;
  }(&log));
  Frames(2);
  // The inner task is queued while frame 1 is being processed and must not be picked up by that
  // same pass.
  EXPECT_EQ(log, (Strings{"outer@1", "inner0@2"}));
}

TEST_F(Scheduler, WaitForAnotherTaskAndStopPropagatesToIt) {
  auto worker = TaskScheduler::Start(Steps(&log, "w", 3));
  auto waiter = TaskScheduler::Start([](Strings* l, TaskHandle w) -> Routine {
    co_await w;
    l->push_back("resumed@" + std::to_string(Time::frameCount()));
  }(&log, worker));
  // The worker logs in frames 1, 2 and 3 and ends in frame 4. The waiter resumes in that same
  // frame, not one later.
  Frames(4);
  EXPECT_EQ(log.back(), "resumed@4");

  log.clear();
  auto slow = TaskScheduler::Start(Steps(&log, "s", 100));
  auto blocked = TaskScheduler::Start([](TaskHandle s) -> Routine { co_await s; }(slow));
  Frame();
  // Stopping a task also stops the task it is waiting for, which would otherwise have 99 more
  // entries to log.
  blocked.Stop();
  EXPECT_TRUE(blocked.IsDone());
  EXPECT_TRUE(slow.IsDone());
}

TEST_F(Scheduler, FailingStepEndsOnlyThatTask) {
  Debug::Capture capture;
  auto bad = TaskScheduler::Start([]() -> Routine {
    co_await NextFrame{};
    throw std::logic_error("task broke");
  }());
  auto good = TaskScheduler::Start(Steps(&log, "g", 3));
  Frames(3);
  EXPECT_TRUE(bad.IsDone());
  EXPECT_EQ(log.size(), 3u);
  EXPECT_TRUE(capture.Contains(LogType::Exception, "task broke"));
}

TEST_F(Scheduler, HandlesAreSafeAfterTheTaskEndedAndEmptyHandlesAreDone) {
  TaskHandle empty;
  EXPECT_TRUE(empty.empty());
  EXPECT_TRUE(empty.IsDone());
  empty.Stop();
  EXPECT_TRUE(TaskScheduler::Start(Routine{}).empty());
  TaskHandle h;
  h = TaskScheduler::Start([](TaskHandle* self) -> Routine {
    // The pointer already leads to the assigned handle, because Start returns before the first
    // step runs.
    self->Stop();  // stops itself; the step finishes normally
    co_await NextFrame{};
  }(&h));
  Frames(2);
  EXPECT_TRUE(h.IsDone());
  h.Stop();
}

TEST_F(Scheduler, ResetStopsEveryTask) {
  auto h = TaskScheduler::Start(Steps(&log, "x", 10));
  Frame();
  Engine::ResetForTests();
  EXPECT_TRUE(h.IsDone());
  Frame();
  // The one entry dates from before the reset, so the frame stepped afterwards did not resume the
  // task.
  EXPECT_EQ(log.size(), 1u);
}

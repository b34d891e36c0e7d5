/*
 * Tests Timer, which calls back every frame, once on the next frame, or at intervals through
 * engine routines. Frame plays one application frame: the engine step moves the routines on, then
 * Tick runs the every-frame pass and after it the next-frame pass. The cases cover which kind
 * Schedule picks, ids and cancelling, reuse of slots and nodes, and callbacks that throw or alter
 * the timer while it is running. Exceptions that a callback lets out are counted through the crash
 * recorder, which SetUp resets.
 */
#include "foundation/Timer.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/CrashReport.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "foundation/Logger.h"

namespace QelGame {
namespace {

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    engine::CrashReport::ResetForTests();
    Logger::ResetForTests();
    timer = engine::GameObject::Create("app")->AddComponent<Timer>();
    // A fatal failure in SetUp makes gtest skip the test body, so the tests can use timer without
    // checking it.
    ASSERT_TRUE(timer);
  }
  void TearDown() override { engine::Engine::ResetForTests(); }

  // One frame as the application core drives it: the engine frame, then the manager tick.
  // 1/32 s frames: exact in binary, so wait boundaries never fall on a rounding step.
  static constexpr float kDt = 1.0f / 32.0f;
  void Frame(float dt = kDt) {
    engine::Engine::Step(dt);
    timer->Tick();
  }
  void Frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) Frame(dt);
  }

  static std::size_t ReportCount() { return engine::CrashReport::Recorder()->reports().size(); }

  engine::Ref<Timer> timer;
};

TEST_F(TimerTest, RegistersAsInstanceWhileAlive) {
  EXPECT_EQ(Timer::instance().get(), timer.get());
  // Destroying the owning object ends the registration at once, without waiting for a frame.
  engine::DestroyImmediate(timer->gameObject());
  EXPECT_FALSE(Timer::instance());
}

struct ScheduleCase {
  float interval;
  int times;
  bool usesRoutine;
  int calls;  // after 20 frames (0.625 s)
};

TEST_F(TimerTest, ScheduleChoosesTheKindByIntervalAndTimes) {
  // A frame is 0.03125 s. A wait of 0.05 s therefore takes two frames (0.0625 s), giving calls on
  // frames 2, 4 and 6; a wait of 0.1 s takes four, because three reach just 0.09375 s. With times
  // 1, an interval of 0.01 is handled as a next-frame timer and 0.0167 as a routine, so the switch
  // lies between them.
  const ScheduleCase cases[] = {
      {0.0f, 0, false, 20},      // every frame from the next tick
      {0.01f, 1, false, 1},      // next frame
      {0.0167f, 1, true, 1},     // a routine, one wait
      {0.0f, 2, true, 2},        // a routine of one-frame waits
      {0.05f, 3, true, 3},       // three calls, then it ends
      {0.05f, -1, true, 1},      // a negative times is one call
      {0.1f, 0, true, 5},        // without end: frames 4, 8, 12, 16, 20
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("interval " + std::to_string(c.interval) + " times " + std::to_string(c.times));
    // Cancels what the previous row left running; its callback refers to a calls variable that no
    // longer exists.
    timer->UnscheduleAll();
    int calls = 0;
    timer->Schedule([&] { ++calls; }, c.interval, c.times);
    EXPECT_EQ(timer->runningRoutineCount(), c.usesRoutine ? 1u : 0u);
    EXPECT_EQ(calls, 0) << "never called inside Schedule";
    Frames(20);
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(TimerTest, FinishedRoutineLeavesTheRegistry) {
  int calls = 0;
  // Two waits of one frame: the calls come on two of the three frames, and the routine then
  // removes its own entry.
  timer->Schedule([&] { ++calls; }, 0.0f, 2);
  Frames(3);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(timer->runningRoutineCount(), 0u);
}

TEST_F(TimerTest, IntervalWaitsOnScaledTime) {
  int calls = 0;
  timer->Schedule([&] { ++calls; }, 0.1f, 0);
  engine::Time::set_timeScale(0.0f);
  Frames(20);
  EXPECT_EQ(calls, 0);
  engine::Time::set_timeScale(2.0f);
  // At double speed a frame is worth 0.0625 s, so the wait ends on the second frame (0.125 s) and
  // the third only begins the next wait.
  Frames(3);  // 0.1875 scaled seconds: one wait of 0.1 s
  EXPECT_EQ(calls, 1);
}

TEST_F(TimerTest, NextFrameTimerScheduledDuringTickRunsOnTheNextFrame) {
  std::vector<std::string> log;
  timer->ScheduleNextFrame([&] {
    log.push_back("first");
    // A timer added during the pass is held back to the next frame; otherwise a callback that
    // reschedules itself would keep the pass from ending.
    timer->ScheduleNextFrame([&] { log.push_back("second"); });
  });
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"first"}));
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"first", "second"}));
}

TEST_F(TimerTest, EveryFrameTimerThatUnschedulesItselfIsRemovedInTheSamePass) {
  int calls = 0;
  // Declared ahead of the lambda, which captures it by reference and reads it later, once
  // ScheduleEachFrame has returned the real id.
  int id = -1;
  id = timer->ScheduleEachFrame([&] {
    ++calls;
    timer->Unschedule(id);
  });
  Frame();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(timer->pooledNodeCount(), 1u) << "node returned to the pool in that pass";
  Frame();
  EXPECT_EQ(calls, 1);
}

TEST_F(TimerTest, CancelledNextFrameTimerIsDroppedWithoutACall) {
  int calls = 0;
  const int id = timer->ScheduleNextFrame([&] { ++calls; });
  timer->Unschedule(id);
  timer->Unschedule(12345);  // unknown: nothing
  Frames(2);
  EXPECT_EQ(calls, 0);
  // The cancelled timer's node was still collected by the pass and went back to the pool.
  EXPECT_EQ(timer->pooledNodeCount(), 1u);
}

TEST_F(TimerTest, IdsRestartAtZeroAfterUnscheduleAll) {
  // The three kinds draw their ids from one counter, so an id names a timer whatever its kind.
  EXPECT_EQ(timer->ScheduleEachFrame([] {}), 0);
  EXPECT_EQ(timer->ScheduleNextFrame([] {}), 1);
  EXPECT_EQ(timer->Schedule([] {}, 1.0f, 0), 2);
  // The counter restarts here, so ids handed out earlier must be forgotten by whoever holds them.
  timer->UnscheduleAll();
  EXPECT_EQ(timer->runningRoutineCount(), 0u);
  int calls = 0;
  EXPECT_EQ(timer->ScheduleEachFrame([&] { ++calls; }), 0);
  timer->Unschedule(0);  // a stale id now names the new timer
  Frame();
  EXPECT_EQ(calls, 0);
}

TEST_F(TimerTest, ClearAndDestroyCancelEverything) {
  for (void (Timer::*cancel)() : {&Timer::Clear, &Timer::Destroy}) {
    int calls = 0;
    timer->ScheduleEachFrame([&] { ++calls; });
    timer->ScheduleNextFrame([&] { ++calls; });
    // Together the three calls cover an every-frame timer, a next-frame timer and a routine, so a
    // cancel that missed one kind would show in calls.
    timer->Schedule([&] { ++calls; }, 0.0f, 0);
    (timer.get()->*cancel)();
    Frames(3);
    EXPECT_EQ(calls, 0);
  }
}

TEST_F(TimerTest, PassRunsTimersInSlotOrder) {
  std::vector<char> order;
  const int a = timer->ScheduleEachFrame([&] { order.push_back('A'); });
  timer->ScheduleEachFrame([&] { order.push_back('B'); });
  timer->ScheduleEachFrame([&] { order.push_back('C'); });
  // Cancelling does not free the slot by itself; the pass in the following frame does.
  timer->Unschedule(a);
  Frame();  // removes A, freeing its slot
  timer->ScheduleEachFrame([&] { order.push_back('D'); });  // takes A's slot
  // The frame above already recorded B and C, so the log is emptied before the order is checked.
  order.clear();
  Frame();
  EXPECT_EQ(order, (std::vector<char>{'D', 'B', 'C'}));
}

TEST_F(TimerTest, NodePoolKeepsAtMostTwentyAndNeverPushesTheTopTwice) {
  auto node = timer->GetTimerNode(7, [] {});
  timer->ReturnTimerNode(node);
  // The node is already on top of the pool, so this second return is ignored; pushed twice, it
  // could be handed to two timers.
  timer->ReturnTimerNode(node);
  timer->ReturnTimerNode(nullptr);
  EXPECT_EQ(timer->pooledNodeCount(), 1u);
  // A returned node loses its id and its callback, so the pool does not keep alive what the
  // callback had captured.
  EXPECT_EQ(node->id, -1);
  EXPECT_FALSE(node->callback);

  std::vector<Timer::NodePtr> nodes;
  // One node is already pooled, so 19 of these 21 fit under the limit of 20 and the rest are
  // dropped.
  for (int i = 0; i < 21; ++i) nodes.push_back(std::make_shared<Timer::TimerNode>());
  for (auto& n : nodes) timer->ReturnTimerNode(n);
  EXPECT_EQ(timer->pooledNodeCount(), 20u);
}

TEST_F(TimerTest, ThrowingCallbacksAreReportedAndDoNotStarveTheOthers) {
  int onceThrows = 0, eachThrows = 0, laterOnce = 0;
  timer->ScheduleEachFrame([&] {
    ++eachThrows;
    throw std::runtime_error("each frame failed");
  });
  timer->ScheduleNextFrame([&] {
    ++onceThrows;
    throw 42;  // not a std::exception
  });
  timer->ScheduleNextFrame([&] { ++laterOnce; });
  Frame();
  EXPECT_EQ(eachThrows, 1);
  EXPECT_EQ(onceThrows, 1);
  EXPECT_EQ(laterOnce, 1) << "the pass went on, and the next-frame pass ran";
  // One report from the every-frame pass and one from the next-frame pass; the thrown int counts
  // too.
  EXPECT_EQ(ReportCount(), 2u);
  Frame();
  EXPECT_EQ(onceThrows, 1) << "a one-shot timer is finished before it runs";
  EXPECT_EQ(eachThrows, 2) << "an every-frame timer stays";
  // The every-frame pass runs first, so its report is at the front.
  const auto reports = engine::CrashReport::Recorder()->reports();
  EXPECT_NE(reports.front().message.find("each frame failed"), std::string::npos);
}

TEST_F(TimerTest, UnscheduleAllInsideAPassIsSafe) {
  int after = 0, each = 0;
  timer->ScheduleEachFrame([&] { ++each; });
  timer->ScheduleNextFrame([&] { timer->UnscheduleAll(); });
  timer->ScheduleNextFrame([&] { ++after; });
  // This runs in the every-frame pass, before the next-frame pass, so both next-frame timers are
  // gone before their turn. The first timer has an earlier slot and has already counted once.
  timer->ScheduleEachFrame([&] { timer->UnscheduleAll(); });  // clears during the every-frame pass
  Frame();
  EXPECT_EQ(each, 1);
  EXPECT_EQ(after, 0) << "cleared before its turn";
  Frames(2);
  EXPECT_EQ(each, 1);
  // The timer works normally afterwards.
  int calls = 0;
  EXPECT_EQ(timer->ScheduleNextFrame([&] { ++calls; }), 0);
  Frame();
  EXPECT_EQ(calls, 1);
}

TEST_F(TimerTest, UnscheduleOfALaterTimerInsideAPassSkipsIt) {
  int later = 0;
  int laterId = -1;
  // laterId is read when the callback runs, after the next line has set it.
  timer->ScheduleNextFrame([&] { timer->Unschedule(laterId); });
  laterId = timer->ScheduleNextFrame([&] { ++later; });
  Frames(2);
  EXPECT_EQ(later, 0);
}

TEST_F(TimerTest, ThrowingIntervalCallbackEndsItsRoutineButKeepsItsId) {
  int calls = 0;
  const int id = timer->Schedule(
      [&] {
        ++calls;
        throw std::runtime_error("interval failed");
      },
      0.05f, 0);
  Frames(20);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ReportCount(), 1u);
  // The routine died with the exception, but its entry stays until Unschedule removes it, so the
  // count is not a count of live routines here.
  EXPECT_EQ(timer->runningRoutineCount(), 1u);
  timer->Unschedule(id);
  EXPECT_EQ(timer->runningRoutineCount(), 0u);
}

TEST_F(TimerTest, IntervalTimerMayCancelItselfOrEverythingFromItsCallback) {
  int selfCalls = 0, allCalls = 0;
  int selfId = -1;
  selfId = timer->Schedule(
      [&] {
        ++selfCalls;
        timer->Unschedule(selfId);
      },
      0.0f, 0);
  timer->Schedule(
      [&] {
        // Clears the timer from inside one of its own routines, which must still be able to
        // finish.
        ++allCalls;
        timer->UnscheduleAll();
        timer->ScheduleEachFrame([] {});  // new id 0 while the old routine is still running
      },
      0.05f, 0);
  Frames(10);
  EXPECT_EQ(selfCalls, 1);
  EXPECT_EQ(allCalls, 1);
  // The every-frame timer added in the callback is not a routine and so is not counted.
  EXPECT_EQ(timer->runningRoutineCount(), 0u);
}

}  // namespace
}  // namespace QelGame

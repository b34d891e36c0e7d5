/*
 * Exercises the engine's process-wide services: the frame clock, the log with its events and
 * captures, the application state and the crash reporter. All of them are reached through static
 * calls, so state survives from one test to the next unless it is reset; the fixtures reset before
 * and after each test, and the crash report test does so in its own body. Clock tests feed frame
 * deltas in by hand and compare sums. Log tests write lines from one or more threads and then read
 * back a capture or what the handlers recorded, joining the threads first.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/Application.h"
#include "engine/CrashReport.h"
#include "engine/Debug.h"
#include "engine/Threading.h"
#include "engine/Time.h"

namespace engine {
namespace {

// ---------------------------------------------------------------- Time

class TimeTest : public ::testing::Test {
 protected:
  // Resetting on both sides keeps a test independent of what ran earlier, and also drops injected
  // lambdas that captured locals of the finished test body.
  void SetUp() override { Time::ResetForTests(); }
  void TearDown() override { Time::ResetForTests(); }
};

TEST_F(TimeTest, ScaledAndUnscaledClocks) {
  // The first frame runs at scale 1 and the second at 0.5, so game time is 0.1 + 0.2 * 0.5 = 0.2
  // while unscaled time is 0.1 + 0.2 = 0.3. The scale is applied as each frame begins, so changing
  // it doesn't rewrite time already added.
  Time::BeginFrame(0.1f);
  Time::set_timeScale(0.5f);
  Time::BeginFrame(0.2f);
  EXPECT_EQ(Time::frameCount(), 2);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.1f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 0.2f);
  EXPECT_NEAR(Time::time(), 0.2, 1e-6);
  EXPECT_NEAR(Time::unscaledTime(), 0.3, 1e-6);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 0.3f, 1e-6);

  // With scale 0 the one-second frame adds nothing to game time, but realtime still moves from 0.3
  // to 1.3.
  Time::set_timeScale(0);
  Time::BeginFrame(1.0f);
  EXPECT_EQ(Time::deltaTime(), 0);
  EXPECT_NEAR(Time::time(), 0.2, 1e-6) << "timeScale 0 stops game time";
  EXPECT_NEAR(Time::realtimeSinceStartup(), 1.3f, 1e-6);
}

TEST_F(TimeTest, BadInputsNeverRunTheClockBackwards) {
  // A negative scale is stored as 0. It has to go back to 1 before the bad deltas below, otherwise
  // scale 0 alone would hold the time at 0 and hide how the deltas are handled.
  Time::set_timeScale(-2);
  EXPECT_EQ(Time::timeScale(), 0);
  Time::set_timeScale(1);
  // A negative or NaN delta still counts as a frame but adds no time. A single NaN let into the
  // sum would make every later reading NaN.
  Time::BeginFrame(-1);
  Time::BeginFrame(std::nanf(""));
  EXPECT_EQ(Time::frameCount(), 2);
  EXPECT_EQ(Time::time(), 0);
  // Zero is refused as a fixed step; the check asks just for a positive result and doesn't pin the
  // value that takes its place.
  Time::set_fixedDeltaTime(0);
  EXPECT_GT(Time::fixedDeltaTime(), 0);
}

TEST_F(TimeTest, InjectedClocksAndRestore) {
  // A leap day late in the evening with non-zero milliseconds, so every field of the injected time
  // differs from a default.
  const DateTime fixed{2024, 2, 29, 23, 59, 58, 123};
  Time::SetLocalClock([&] { return fixed; });
  Time::SetSteadyClock([] { return std::int64_t{42}; });
  EXPECT_EQ(Time::LocalNow(), fixed);
  EXPECT_EQ(Time::SteadyMillis(), 42);
  EXPECT_EQ(Time::LocalTicks(), fixed.Ticks());

  // Passing nullptr brings the real clocks back. The local clock's lambda refers to a variable of
  // this test, so it must not stay installed after the body ends.
  Time::SetLocalClock(nullptr);
  Time::SetSteadyClock(nullptr);
  EXPECT_GT(Time::LocalNow().year, 2000);
  // Declarators are evaluated left to right, so a is read before b. Equality is allowed because
  // both reads can fall in the same millisecond.
  const auto a = Time::SteadyMillis(), b = Time::SteadyMillis();
  EXPECT_LE(a, b);
}

TEST_F(TimeTest, DateTimeTicks) {
  // Ticks are 100 ns units counted from 0001-01-01. The 719162 days up to 1970, times 864000000000
  // ticks a day, give this constant.
  EXPECT_EQ((DateTime{1970, 1, 1}).Ticks(), 621355968000000000LL);
  EXPECT_EQ((DateTime{1, 1, 1}).Ticks(), 0);
  const DateTime dt{2031, 12, 31, 13, 14, 15, 999};
  // The round trip has to keep the milliseconds as well, hence 999 and not 0.
  EXPECT_EQ(DateTime::FromTicks(dt.Ticks()), dt);
  EXPECT_EQ((DateTime{2024, 1, 1}).DayOfWeek(), 1);  // a Monday
  EXPECT_EQ(dt.ToString(), "2031-12-31 13:14:15.999");
}

TEST_F(TimeTest, SleepIsRecordedAndInjectable) {
  std::vector<int> slept;
  // The injected sleeper replaces the real wait, so the test takes no time and can see the exact
  // argument passed on.
  Time::SetSleeper([&](int ms) { slept.push_back(ms); });
  Time::Sleep(34);
  // A negative duration becomes 0, yet it still reaches both the sleeper and the log.
  Time::Sleep(-5);
  EXPECT_EQ(slept, (std::vector<int>{34, 0}));
  EXPECT_EQ(Time::sleepLog(), (std::vector<int>{34, 0}));
}

// ---------------------------------------------------------------- Debug

class DebugTest : public ::testing::Test {
 protected:
  void SetUp() override { Debug::ResetForTests(); }
  void TearDown() override { Debug::ResetForTests(); }
};

TEST_F(DebugTest, StackTextOnlyForWarningsAndWorse) {
  // The capture has to exist before the first write; lines() then returns the entries in the order
  // they were written.
  Debug::Capture capture;
  Debug::Log("plain");
  // Holds the line number of the LogWarning call, so that call must stay on the very next line.
  // Putting anything between the two, even a comment, makes the stack check below fail.
  const int line = __LINE__ + 1;
  Debug::LogWarning("careful");
  Debug::Write(LogType::Error, "given", "my stack");
  // A type value beyond the named ones is passed through unchanged and doesn't get mapped to a
  // known type.
  Debug::Write(static_cast<LogType>(9), "custom");

  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].type, LogType::Log);
  EXPECT_EQ(lines[0].stack, "");
  // Without a stack from the caller, a warning gets its call site in the form file:line
  // (function). The search skips whatever directory precedes the file name.
  EXPECT_NE(lines[1].stack.find("time_debug_test.cpp:" + std::to_string(line) + " ("), std::string::npos)
      << lines[1].stack;
  EXPECT_EQ(lines[1].stack.back(), ')');
  EXPECT_EQ(lines[2].stack, "my stack");
  EXPECT_EQ(static_cast<int>(lines[3].type), 9);
  EXPECT_TRUE(lines[0].mainThread);
}

TEST_F(DebugTest, MainThreadEventOnlyForMainThreadLines) {
  std::vector<std::string> mainLines;
  // Atomic because this handler also runs on the worker. The vector needs no lock, since the main
  // thread event isn't raised for the worker's line.
  std::atomic<int> threaded{0};
  Debug::logMessageReceived.Add([&](const std::string& m, const std::string&, LogType) { mainLines.push_back(m); });
  Debug::logMessageReceivedThreaded.Add([&](const std::string&, const std::string&, LogType) { ++threaded; });

  Debug::Log("from main");
  std::thread t([] { Debug::LogError("from worker"); });
  // Joining first means the worker's line has been fully delivered: one line reaches mainLines,
  // while both reach the threaded counter.
  t.join();

  EXPECT_EQ(mainLines, (std::vector<std::string>{"from main"}));
  EXPECT_EQ(threaded.load(), 2);
}

TEST_F(DebugTest, ThreadedEventRunsOnTheWritingThread) {
  // Written on the worker and read here after join, which orders the two accesses, so neither id
  // needs a lock.
  std::thread::id seen;
  Debug::logMessageReceivedThreaded.Add([&](const std::string&, const std::string&, LogType) {
    seen = std::this_thread::get_id();
  });
  std::thread::id workerId;
  std::thread t([&] {
    workerId = std::this_thread::get_id();
    Debug::Log("x");
  });
  t.join();
  EXPECT_EQ(seen, workerId);
  EXPECT_NE(seen, std::this_thread::get_id());
}

TEST_F(DebugTest, SubscribeAndUnsubscribeDuringARaise) {
  std::vector<std::string> calls;
  LogHandler late = [&](const std::string& m, const std::string&, LogType) { calls.push_back("late:" + m); };
  // Declared empty first because the lambda captures it by reference. By the time the handler
  // runs, self holds the subscribed handler, so Remove can find it.
  LogHandler self;
  self = LogHandler([&](const std::string& m, const std::string&, LogType) {
    calls.push_back("self:" + m);
    Debug::logMessageReceived.Remove(self);
    Debug::logMessageReceived.Add(late);
  });
  Debug::logMessageReceived.Add(self);

  Debug::Log("1");
  Debug::Log("2");
  EXPECT_EQ(calls, (std::vector<std::string>{"self:1", "late:2"}));
}

TEST_F(DebugTest, ThrowingHandlerDoesNotSilenceOthers) {
  int reached = 0;
  // The throwing handler is added first, so the second is reached only if the raise carries on
  // after the exception.
  Debug::logMessageReceivedThreaded.Add(
      [](const std::string&, const std::string&, LogType) { throw std::runtime_error("handler bug"); });
  Debug::logMessageReceivedThreaded.Add([&](const std::string&, const std::string&, LogType) { ++reached; });
  EXPECT_NO_THROW(Debug::Log("x"));
  EXPECT_EQ(reached, 1);
}

TEST_F(DebugTest, HandlerThatLogsDoesNotRecurseForever) {
  Debug::Capture capture;
  // The handler logs again from inside its own raise, so delivery has to be cut off at some depth.
  // The bounds require the original line and at least one nested one, without fixing the exact
  // depth.
  Debug::logMessageReceivedThreaded.Add([](const std::string& m, const std::string&, LogType) { Debug::Log(m + "!"); });
  Debug::Log("echo");
  EXPECT_GE(capture.lines().size(), 2u);
  EXPECT_LE(capture.lines().size(), 8u);
}

TEST_F(DebugTest, ConcurrentWritesAndSubscriptions) {
  std::atomic<int> received{0};
  Debug::Capture capture;
  constexpr int kThreads = 4, kLines = 500;
  std::vector<std::thread> writers;
  for (int i = 0; i < kThreads; ++i)
    writers.emplace_back([] {
      for (int n = 0; n < kLines; ++n) Debug::LogWarning("w");
    });
  // Churn the handler list while the writers run.
  for (int n = 0; n < 300; ++n) {
    // The handler counts into a local that outlives the joins below. How often it is hit depends
    // on scheduling, so the total isn't checked.
    LogHandler h = [&](const std::string&, const std::string&, LogType) { ++received; };
    Debug::logMessageReceivedThreaded.Add(h);
    Debug::logMessageReceivedThreaded.Remove(h);
  }
  for (auto& w : writers) w.join();
  // 4 threads times 500 lines gives 2000; a smaller count would mean a write was lost while
  // handlers came and went.
  EXPECT_EQ(capture.Count(LogType::Warning), static_cast<std::size_t>(kThreads * kLines));
  EXPECT_TRUE(Debug::logMessageReceivedThreaded.empty());
}

// Carries its own type name, inner message and stack through ExceptionDetails. These take
// precedence over the C++ type name and the call site when the exception is logged.
struct GameError : std::runtime_error, ExceptionDetails {
  GameError() : std::runtime_error("bad state") {}
  std::string TypeName() const override { return "InvalidOperationException"; }
  std::string InnerMessage() const override { return "NullReferenceException: gone"; }
  std::string StackTrace() const override { return "Game.cs:10 (Run)"; }
};

namespace inner_ns {
// Lives in a nested namespace so that the expected text shows the qualifiers being stripped: the
// log says Failure alone.
struct Failure : std::logic_error {
  using std::logic_error::logic_error;
};
}  // namespace inner_ns

TEST_F(DebugTest, ExceptionLines) {
  Debug::Capture capture;
  Debug::LogException(std::runtime_error("boom"));
  Debug::LogException(GameError());
  try {
    try {
      throw inner_ns::Failure("root cause");
    } catch (...) {
      // The thrown object has a library-made type derived from both runtime_error and
      // std::nested_exception. The log must still name it runtime_error and follow the nested
      // pointer to the root cause.
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (const std::exception& e) {
    Debug::LogException(e);
  }
  const auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].type, LogType::Exception);
  EXPECT_EQ(lines[0].message, "runtime_error: boom");
  EXPECT_NE(lines[0].stack.find("time_debug_test.cpp:"), std::string::npos);
  EXPECT_EQ(lines[1].message, "InvalidOperationException: bad state ---> NullReferenceException: gone");
  EXPECT_EQ(lines[1].stack, "Game.cs:10 (Run)");
  EXPECT_EQ(lines[2].message, "runtime_error: outer ---> Failure: root cause");
}

// ---------------------------------------------------------------- Application, CrashReport

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override { Application::ResetForTests(); }
  void TearDown() override { Application::ResetForTests(); }
};

TEST_F(ApplicationTest, DefaultsAndPaths) {
  EXPECT_FALSE(Application::isEditor());
  EXPECT_TRUE(Application::isPlaying());
  EXPECT_EQ(Application::platform(), RuntimePlatform::Android);
  EXPECT_EQ(static_cast<int>(RuntimePlatform::Android), 11);
  const std::string data = Application::dataPath();
  // "/Assets" is 7 characters long, so this compares the end of the path without depending on the
  // root.
  EXPECT_EQ(data.substr(data.size() - 7), "/Assets");
  EXPECT_NE(Application::persistentDataPath().find("/qel-data/"), std::string::npos);
  EXPECT_NE(Application::streamingAssetsPath().back(), '/');

  // The trailing slash is dropped before the subfolder is added, which avoids a double slash.
  // SetDataPath then overrides the data path alone and gets the same /Assets suffix.
  Application::SetDataRoots("/tmp/root/");
  EXPECT_EQ(Application::persistentDataPath(), "/tmp/root/persistent");
  EXPECT_EQ(Application::dataPath(), "/tmp/root/Assets");
  Application::SetDataPath("/x/game");
  EXPECT_EQ(Application::dataPath(), "/x/game/Assets");
  Application::SetStreamingAssetsPath("/pkg/");
  EXPECT_EQ(Application::streamingAssetsPath(), "/pkg");
}

TEST_F(ApplicationTest, EffectsAreRecordedAndReset) {
  int lowMemory = 0;
  Application::lowMemory.Add([&] { ++lowMemory; });
  Application::OpenURL("https://example.invalid/");
  Application::Quit();
  Application::lowMemory.Invoke();
  EXPECT_TRUE(Application::isQuitting());
  EXPECT_EQ(Application::quitCount(), 1);
  EXPECT_EQ(Application::openedURLs(), (std::vector<std::string>{"https://example.invalid/"}));
  EXPECT_EQ(lowMemory, 1);

  // Resetting here also unsubscribes the handler that refers to the local counter.
  Application::ResetForTests();
  EXPECT_FALSE(Application::isQuitting());
  EXPECT_TRUE(Application::openedURLs().empty());
  EXPECT_TRUE(Application::lowMemory.empty());
}

TEST(CrashReportTest, RecorderTakesReportsFromAnyThread) {
  CrashReport::ResetForTests();
  std::vector<std::thread> threads;
  // The threads may race on the first Get() as well as on recording. After the joins, 4 * 50 = 200
  // reports must be there.
  for (int i = 0; i < 4; ++i)
    threads.emplace_back([] {
      for (int n = 0; n < 50; ++n) CrashReport::Get()->ReportException("E", "m", "s");
    });
  for (auto& t : threads) t.join();
  CrashReport::Get()->Start("1.2", "ch", "id");
  auto recorder = CrashReport::Recorder();
  ASSERT_TRUE(recorder);
  EXPECT_EQ(recorder->reports().size(), 200u);
  ASSERT_EQ(recorder->starts().size(), 1u);
  EXPECT_EQ(recorder->starts()[0].channel, "ch");

  // A reporter of a different kind. Its plain int is enough because it is called from this thread
  // alone.
  struct Custom : CrashReporter {
    int n = 0;
    void ReportException(const std::string&, const std::string&, const std::string&) override { ++n; }
    void Start(const std::string&, const std::string&, const std::string&) override {}
  };
  auto custom = std::make_shared<Custom>();
  CrashReport::Set(custom);
  CrashReport::Get()->ReportException("a", "b", "c");
  EXPECT_EQ(custom->n, 1);
  // Recorder() is empty while a custom reporter is installed; ResetForTests puts a recording one
  // back.
  EXPECT_FALSE(CrashReport::Recorder());
  CrashReport::ResetForTests();
  EXPECT_TRUE(CrashReport::Recorder());
}

}  // namespace
}  // namespace engine

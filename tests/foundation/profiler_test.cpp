/*
 * Checks the timings of ProfilerWatcher and the log lines they become, with a hand-moved
 * millisecond clock in place of the steady clock. Begin and End nest like a stack, a group
 * collects the watchers that have ended, and the print calls go through Logger to the console
 * queue, from which the tests read them. Logger, queue, watchers and clock are static state, so
 * the fixture resets them on both sides of a test.
 */
#include <gtest/gtest.h>

#include <deque>

#include "engine/Time.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"
#include "foundation/ProfilerWatcher.h"

using namespace QelGame;

namespace {

class ProfilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
    ProfilerWatcher::ClearAll();
    // The lambda holds this fixture's pointer, so TearDown has to take the clock away before the
    // fixture is gone.
    engine::Time::SetSteadyClock([this] { return now_; });
  }
  void TearDown() override {
    ProfilerWatcher::ClearAll();
    engine::Time::SetSteadyClock(nullptr);
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
  }
  // Taking the lines empties the queue, so a call returns what was printed since the previous one.
  static std::vector<std::string> Printed() {
    std::deque<ConsoleLogQueue::LogData> out;
    ConsoleWindow::logQueue().TakeAll(out);
    std::vector<std::string> lines;
    for (auto& e : out) lines.push_back(e.msg);
    return lines;
  }
  std::int64_t now_ = 1000;
};

TEST_F(ProfilerTest, GroupPrintsInReverseOrderOfEnds) {
  ProfilerWatcher::BeginGroup();
  ProfilerWatcher::Begin("A");
  now_ += 5;
  ProfilerWatcher::Begin("B");
  now_ += 7;
  ProfilerWatcher::End();
  now_ += 1;
  ProfilerWatcher::End();
  ProfilerWatcher::EndGroupAndPrint(engine::LogType::Warning);
  // B ends first, after 7 ms; A spans 5 + 7 + 1 = 13 ms and ends last, so it is printed first.
  EXPECT_EQ(Printed(), (std::vector<std::string>{"[ProfilerWatcher] A: 13ms", "[ProfilerWatcher] B: 7ms"}));
}

TEST_F(ProfilerTest, EndWithoutBeginLogsAndPrintsZero) {
  // The default level would drop a Log line, and the second line expected below is one.
  Logger::set_logLevel(LogLevel::Info);
  ProfilerWatcher::EndAndPrint(engine::LogType::Log);
  auto lines = Printed();
  ASSERT_EQ(lines.size(), 2u);
  // rfind with position 0 is a starts-with test; what follows the newline is left open.
  EXPECT_EQ(lines[0].rfind("[ERROR] End()要和Begin()成对使用\n", 0), 0u);
  EXPECT_EQ(lines[1], "[ProfilerWatcher] : 0ms");
}

TEST_F(ProfilerTest, PrintTypeChoosesTheLoggerPath) {
  // Default level Warning: Log is dropped, Warning shows, Error carries the error prefix.
  for (auto lt : {engine::LogType::Log, engine::LogType::Warning, engine::LogType::Error}) {
    ProfilerWatcher::Begin("s");
    ProfilerWatcher::EndAndPrint(lt);
  }
  auto lines = Printed();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[ProfilerWatcher] s: 0ms");
  EXPECT_EQ(lines[1].rfind("[ERROR] [ProfilerWatcher] s: 0ms\n", 0), 0u);
  EXPECT_NE(lines[1].find("ProfilerWatcher.cpp:"), std::string::npos);
}

TEST_F(ProfilerTest, GroupMisuse) {
  ProfilerWatcher::EndGroupAndPrint(engine::LogType::Warning);  // no group: nothing
  EXPECT_TRUE(Printed().empty());
  EXPECT_FALSE(ProfilerWatcher::EndGroup().has_value());

  ProfilerWatcher::BeginGroup();
  ProfilerWatcher::Begin("kept");
  ProfilerWatcher::End();
  ProfilerWatcher::BeginGroup();  // warns, keeps the open group
  ProfilerWatcher::Begin("open");
  // The list still comes back, holding the ended watcher and leaving out the open one.
  auto list = ProfilerWatcher::EndGroup();  // error: a watcher still open
  ASSERT_TRUE(list.has_value());
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0]->msg, "kept");
  auto lines = Printed();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "一次只能有一个Group");
  EXPECT_EQ(lines[1].rfind("[ERROR] 还有Watcher没有End()就调EndGroup()了！！！", 0), 0u);
}

}  // namespace

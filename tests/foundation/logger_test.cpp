/*
 * Drives the static logger and checks what reaches its outputs: the log file, the console window's
 * queue, the crash recorder and registered callbacks. Logger state belongs to the whole process,
 * so the fixture resets it around each test and gives the test its own temporary folder. The local
 * clock is fixed too, so whole entries can be compared as text, stamp included. Tests first set
 * the level and file output they need, then log, then read the file back or drain the queue.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "engine/Application.h"
#include "engine/CrashReport.h"
#include "engine/Debug.h"
#include "engine/SourceText.h"
#include "engine/Time.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"

namespace fs = std::filesystem;
using namespace QelGame;

namespace {

class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static std::atomic<int> counter{0};
    // The process id keeps parallel test runs apart, and the counter keeps tests within one
    // process apart.
    root_ = fs::temp_directory_path() / ("qel-log-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(root_);
    engine::Application::ResetForTests();
    engine::Application::SetPersistentDataPath((root_ / "persist").string());
    engine::CrashReport::ResetForTests();
    engine::Time::SetLocalClock([] { return engine::DateTime{2024, 3, 5, 14, 7, 9, 45}; });
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
  }
  void TearDown() override {
    Logger::ResetForTests();
    ConsoleWindow::ResetForTests();
    engine::Time::SetLocalClock(nullptr);
    engine::Application::ResetForTests();
    fs::remove_all(root_);
  }

  // Reads in binary so that newlines are compared as written. If the file does not exist, the
  // stream yields nothing and the result is an empty string.
  static std::string FileText() {
    std::ifstream in(Logger::GetLogPath(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  // Drains the queue: a second call returns only what was logged after the first.
  static std::deque<ConsoleLogQueue::LogData> Queued() {
    std::deque<ConsoleLogQueue::LogData> out;
    ConsoleWindow::logQueue().TakeAll(out);
    return out;
  }
  void BlockLogFolder() {
    // The persistent folder is a plain file, so the log folder cannot be made.
    std::ofstream((root_ / "blocker").string()) << "x";
    engine::Application::SetPersistentDataPath((root_ / "blocker").string());
  }

  fs::path root_;
};

TEST_F(LoggerTest, PathIsNamedAtFirstUseWithUnpaddedFields) {
  const std::string path = Logger::GetLogPath();
  // The date parts run together unpadded, so 2024, 3 and 5 give 202435, while hour, minute and
  // second keep two digits. The clock's last field, 45, closes the name.
  EXPECT_EQ(path, (root_ / "persist").string() + "/logs/runtime/202435_14_07_09_45.txt");
  EXPECT_TRUE(fs::is_directory(root_ / "persist/logs/runtime"));
  // Past midnight the run keeps its file.
  engine::Time::SetLocalClock([] { return engine::DateTime{2024, 3, 6, 0, 0, 1, 0}; });
  EXPECT_EQ(Logger::GetLogPath(), path);
  // Asking for the path creates the folder but not the file; that waits for a written entry.
  EXPECT_FALSE(Logger::HasLogFile());
}

TEST_F(LoggerTest, EntryShapesOfTheLoggersOwnLines) {
  Logger::set_logLevel(LogLevel::Info);
  Logger::set_isLogFile(true);
  Logger::Log("info");
  Logger::LogWarning("warn");
  Logger::LogFormat("{0}-{1:00}", "a", 3);
  // A plain entry is stamp, text and one newline, while the warning also has a blank line on
  // either side. The format {1:00} pads 3 to 03.
  EXPECT_EQ(FileText(), "[14:07:09] info\n\n[14:07:09] warn\n\n[14:07:09] a-03\n");
  EXPECT_TRUE(Logger::HasLogFile());
}

TEST_F(LoggerTest, ErrorLineNamesTheCaller) {
  Logger::set_isLogFile(true);
  // The LogError call must stay directly below this line, because the expected line number is
  // computed as this one plus 1.
  const int line = __LINE__ + 1;
  Logger::LogError("boom");
  const std::string text = FileText();
  // Only the opening and closing brackets are matched; the function name between them is left
  // open.
  EXPECT_NE(text.find("[ERROR] boom\n" + engine::SourceFileText(__FILE__) + ":" + std::to_string(line) + "【"), std::string::npos)
      << text;
  EXPECT_NE(text.find("】\n\n"), std::string::npos);
}

TEST_F(LoggerTest, ErrorFileIsCutAtAssetsOrNamedUnknown) {
  Logger::set_isLogFile(true);
  Logger::LogErrorWithStack("a", LogLevel::Error, 3, StackFrame{"/proj/Assets/Scripts/A.cs", 12, "Run"});
  Logger::LogErrorWithStack("b", LogLevel::Error, 3, StackFrame{"", 0, "Run"});
  const std::string text = FileText();
  EXPECT_NE(text.find("[ERROR] a\nAssets/Scripts/A.cs:12【Run】"), std::string::npos) << text;
  EXPECT_NE(text.find("[ERROR] b\nUnknown file:0【Run】"), std::string::npos) << text;
}

TEST_F(LoggerTest, LevelNoneDropsEverythingButStillReportsTheCrash) {
  Logger::set_isLogFile(true);
  Logger::set_logLevel(LogLevel::None);
  Logger::LogError("e");
  Logger::LogException(std::runtime_error("bad thing"));
  EXPECT_FALSE(Logger::HasLogFile());
  EXPECT_TRUE(Queued().empty());
  // LogException reaches the crash recorder before or apart from any level check, whereas the
  // plain LogError leaves no report: hence exactly one.
  auto reports = engine::CrashReport::Recorder()->reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].type, "runtime_error");
  EXPECT_EQ(reports[0].message, "bad thing");
}

TEST_F(LoggerTest, ExceptionLineCarriesTypeInnerCauseAndCaller) {
  Logger::set_isLogFile(true);
  try {
    try {
      throw std::logic_error("inner");
    } catch (...) {
      // Has to run inside the handler, since it captures the exception being handled as the nested
      // cause. The object it throws is of a library type derived from std::runtime_error, yet the
      // entry must still read runtime_error.
      std::throw_with_nested(std::runtime_error("outer"));
    }
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
  const std::string text = FileText();
  EXPECT_NE(text.find("runtime_error: outer\nInnerException: inner\n\n" + engine::SourceFileText(__FILE__) + ":"),
            std::string::npos)
      << text;
}

TEST_F(LoggerTest, NativeQueueGetsMappedTypes) {
  Logger::set_logLevel(LogLevel::Info);
  Logger::Log("l");
  Logger::LogWarning("w");
  Logger::LogError("e");
  Logger::LogException(std::runtime_error("x"));
  // File output is not switched on here, so the queue is shown to fill independently of the file.
  auto q = Queued();
  ASSERT_EQ(q.size(), 4u);
  EXPECT_EQ(q[0].type, engine::LogType::Log);
  EXPECT_EQ(q[1].type, engine::LogType::Warning);
  EXPECT_EQ(q[2].type, engine::LogType::Error);
  EXPECT_EQ(q[3].type, engine::LogType::Exception);
}

TEST_F(LoggerTest, EngineLinesReachTheFileWhateverTheLevel) {
  Logger::set_logLevel(LogLevel::Error);
  Logger::set_isLogFile(true);
  engine::Debug::Write(engine::LogType::Assert, "asserted", "assert stack");
  engine::Debug::Write(engine::LogType::Warning, "engine warn", "warn stack");
  engine::Debug::Write(static_cast<engine::LogType>(9), "odd", "odd stack");
  Logger::LogWarning("own warn");  // below the level: nowhere
  // Only the warning brings its stack along. The assert and the undeclared type value 9 are
  // written as message lines alone.
  EXPECT_EQ(FileText(), "[14:07:09] asserted\n\n[14:07:09] engine warn\nwarn stack\n[14:07:09] odd\n");
  // Lines from the engine's own log go to the file but not into the console queue.
  EXPECT_TRUE(Queued().empty());
}

TEST_F(LoggerTest, FormatCallsFormatEvenWithoutArguments) {
  Logger::set_logLevel(LogLevel::Info);
  Logger::set_isLogFile(true);
  // An empty argument list still goes through the formatter, which turns {{b}} into {b}. Log does
  // no formatting and keeps both braces.
  Logger::LogErrorFormat("a {{b}}", FormatArgs{});
  Logger::Log("raw {{b}}");
  const std::string text = FileText();
  EXPECT_NE(text.find("[ERROR] a {b}\n"), std::string::npos);
  EXPECT_NE(text.find("raw {{b}}\n"), std::string::npos);
  // Format errors reach the caller: here an unclosed brace, then an index 1 when the only argument
  // has index 0.
  EXPECT_THROW(Logger::LogErrorFormat("{0", FormatArgs{}), FormatException);
  EXPECT_THROW(Logger::LogFormat("{1}", FormatArgs{1}), FormatException);
}

TEST_F(LoggerTest, CloseThenWriteAppendsToTheSameFile) {
  Logger::set_logLevel(LogLevel::Info);
  Logger::set_isLogFile(true);
  Logger::Log("a");
  Logger::Close();
  Logger::Log("b");
  // Close does not end the run's file: the next entry reopens it for appending, so "a" survives.
  EXPECT_EQ(FileText(), "[14:07:09] a\n[14:07:09] b\n");
}

TEST_F(LoggerTest, FiveFailedEntriesInARowSwitchFileLoggingOff) {
  BlockLogFolder();
  Logger::set_logLevel(LogLevel::Info);
  Logger::set_isLogFile(true);
  // Four failures are one short of the limit, so file logging is still on; the fifth entry turns
  // it off.
  for (int i = 1; i <= 4; ++i) Logger::Log("x");
  EXPECT_EQ(Logger::errorCount(), 4);
  EXPECT_TRUE(Logger::isLogFile());
  Logger::Log("x");
  EXPECT_FALSE(Logger::isLogFile());

  // Re-enabling keeps the count: one more failure switches it off again.
  Logger::set_isLogFile(true);
  Logger::Log("x");
  EXPECT_FALSE(Logger::isLogFile());

  // Once writable, one good entry resets the count.
  engine::Application::SetPersistentDataPath((root_ / "persist").string());
  Logger::set_isLogFile(true);
  Logger::Log("ok");
  EXPECT_EQ(Logger::errorCount(), 0);
  EXPECT_TRUE(Logger::isLogFile());
  // The entries that failed earlier are lost, not held back and written once the folder works.
  EXPECT_EQ(FileText(), "[14:07:09] ok\n");
}

TEST_F(LoggerTest, DirectLogToFilePassesFailuresOn) {
  BlockLogFolder();
  // Log swallows the failure and counts it, but a direct LogToFile call lets the exception out.
  EXPECT_ANY_THROW(Logger::LogToFile("x"));
}

TEST_F(LoggerTest, ReceiverMayRemoveItselfDuringInvocation) {
  static int calls = 0;
  // The counter is static, so it must be zeroed for repeated runs of the test in one process.
  calls = 0;
  static Logger::LogCallback self;
  // The lambda captures nothing and reaches the counter and its own handle through statics, which
  // is how it can remove itself while being called.
  self = Logger::LogCallback([](const std::string&, const std::string&, LogLevel) {
    ++calls;
    Logger::RemoveLogCallback(self);
  });
  Logger::AddLogCallback(self);
  engine::Debug::Log("one");
  engine::Debug::Log("two");
  EXPECT_EQ(calls, 1);
}

TEST_F(LoggerTest, ConcurrentLoggingWritesWholeEntriesOnce) {
  Logger::set_logLevel(LogLevel::Info);
  Logger::set_isLogFile(true);
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i) {
        // Odd numbers go through the logger and even ones through the engine's log, so both routes
        // to the file compete.
        if (i % 2)
          Logger::LogFormat("w{0}-{1}", t, i);
        else
          engine::Debug::Log("e" + std::to_string(t) + "-" + std::to_string(i));
      }
    });
  }
  // File output is flipped while the threads write and ends switched on, as the last i is 49.
  // Entries logged while it is off are missing, so the checks below do not count lines.
  for (int i = 0; i < 50; ++i) Logger::set_isLogFile(i % 2 == 1);
  for (auto& th : threads) th.join();

  std::istringstream in(FileText());
  std::set<std::string> seen;
  const std::regex whole(R"(\[14:07:09\] [we]\d+-\d+)");
  for (std::string line; std::getline(in, line);) {
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
    // Each thread and index pair is logged once, so a repeated line means one entry was written
    // twice.
    EXPECT_TRUE(seen.insert(line).second) << "twice: " << line;
  }
}

}  // namespace

namespace {
TEST_F(LoggerTest, HotfixSlotReplacesTheBody) {
  std::string seen;
  Logger::Hotfix0_Log.Set([&](std::string_view msg) { seen = msg; });
  Logger::set_logLevel(LogLevel::Info);
  Logger::Log("patched");
  // The slot is static and its function refers to the local string, so it must be emptied before
  // the test returns.
  Logger::Hotfix0_Log.Clear();
  EXPECT_EQ(seen, "patched");
  EXPECT_TRUE(Queued().empty());
}
}  // namespace

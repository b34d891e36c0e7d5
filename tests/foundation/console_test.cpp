/*
 * Checks the path of a console line from ConsoleWindow::Push or an engine log call, through a
 * bounded queue, to a worker thread that hands it to the native log sink. A recording sink stands
 * at the end of that path and collects text and type under a lock, since the worker writes while
 * the test reads. The queue, the stop flag and the installed sink are shared across tests, so the
 * fixture resets them before and after each one.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/Debug.h"
#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "foundation/ConsoleWindow.h"
#include "foundation/NativeLog.h"

using namespace QelGame;

namespace {

class RecordingSink : public INativeLogSink {
 public:
  void LogToNative(const std::string& msg, int type) override {
    std::lock_guard lock(mutex_);
    lines_.emplace_back(msg, type);
  }
  // Returns a copy made under the lock, so a test can inspect it while the worker keeps adding
  // lines.
  std::vector<std::pair<std::string, int>> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Bounded wait for the worker thread.
  bool WaitFor(std::size_t count) const {
    // Polls up to 400 times with 5 ms pauses, about two seconds, so a stalled worker fails the
    // test instead of hanging it.
    for (int i = 0; i < 400; ++i) {
      if (lines().size() >= count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, int>> lines_;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    ConsoleWindow::ResetForTests();
    sink_ = std::make_shared<RecordingSink>();
    NativeLog::SetSink(sink_);
  }
  void TearDown() override {
    NativeLog::SetSink(nullptr);
    engine::Engine::ResetForTests();
    ConsoleWindow::ResetForTests();
  }
  std::shared_ptr<RecordingSink> sink_;
};

TEST_F(ConsoleTest, FullQueueDropsTheOldest) {
  ConsoleLogQueue queue;
  // Five more than the limit: messages 0 to 4 are dropped, leaving "5" at the front.
  for (std::size_t i = 0; i < ConsoleLogQueue::kMaxQueued + 5; ++i)
    queue.Push(std::to_string(i), engine::LogType::Log);
  EXPECT_EQ(queue.size(), ConsoleLogQueue::kMaxQueued);
  EXPECT_EQ(queue.dropped(), 5u);
  std::deque<ConsoleLogQueue::LogData> out;
  queue.TakeAll(out);
  EXPECT_EQ(out.front().msg, "5");
  EXPECT_EQ(queue.size(), 0u);
}

TEST_F(ConsoleTest, EachProducerKeepsItsOrder) {
  ConsoleLogQueue queue;
  constexpr int kThreads = 4, kLines = 1000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&queue, t] {
      for (int i = 0; i < kLines; ++i) queue.Push(std::to_string(t) + ":" + std::to_string(i), engine::LogType::Log);
    });
  for (auto& th : threads) th.join();
  std::deque<ConsoleLogQueue::LogData> out;
  queue.TakeAll(out);
  ASSERT_EQ(out.size(), static_cast<std::size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const auto& e : out) {
    int t = std::stoi(e.msg.substr(0, e.msg.find(':')));
    int i = std::stoi(e.msg.substr(e.msg.find(':') + 1));
    EXPECT_EQ(i, next[t]++);
  }
}

TEST_F(ConsoleTest, WorkerDrainsInOrderAndPassesOddTypes) {
  ConsoleWorker worker;
  // Pushed before the worker starts, so these two lines must wait in the queue and still come out
  // ahead of "c".
  ConsoleWindow::Push("a", engine::LogType::Warning);
  ConsoleWindow::Push("b", static_cast<engine::LogType>(7));
  worker.Start();
  ConsoleWindow::Push("c", engine::LogType::Error);
  ASSERT_TRUE(sink_->WaitFor(3));
  auto lines = sink_->lines();
  EXPECT_EQ(lines[0], std::make_pair(std::string("a"), 2));
  // A type outside the named values reaches the sink as its plain number.
  EXPECT_EQ(lines[1], std::make_pair(std::string("b"), 7));
  EXPECT_EQ(lines[2], std::make_pair(std::string("c"), 0));

  worker.Stop();
  EXPECT_FALSE(worker.running());
  ConsoleWindow::Push("after", engine::LogType::Log);
  EXPECT_EQ(ConsoleWindow::logQueue().size(), 1u);

  // The stop flag stays raised: a later worker ends at once without draining.
  ConsoleWorker second;
  second.Start();
  second.Stop();
  EXPECT_EQ(ConsoleWindow::logQueue().size(), 1u);
}

TEST_F(ConsoleTest, ComponentCarriesMainThreadEngineLinesAndJoinsOnDestroy) {
  auto go = engine::GameObject::Create("console");
  ASSERT_TRUE(go->AddComponent<ConsoleWindow>());
  engine::Debug::Log("from engine");
  std::thread([] { engine::Debug::Log("worker line"); }).join();  // threaded only: not queued
  ASSERT_TRUE(sink_->WaitFor(1));
  engine::DestroyImmediate(go);
  // Destroying the component raises the stop flag and joins the worker, so the lines read next are
  // final.
  EXPECT_TRUE(ConsoleWindow::threadStop.load());
  auto lines = sink_->lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].first, "from engine");
  EXPECT_EQ(lines[0].second, static_cast<int>(engine::LogType::Log));

  engine::Debug::Log("after destroy");  // unsubscribed
  // No worker is left to drain the queue, so a line that was still being forwarded would show up
  // here.
  EXPECT_EQ(ConsoleWindow::logQueue().size(), 0u);
}

}  // namespace

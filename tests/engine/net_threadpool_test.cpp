// The thread pool: results polled from the main thread, made-but-not-started jobs, inline mode.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine/Engine.h"
#include "engine/ThreadPool.h"

namespace {

using engine::PoolJobState;
using engine::ThreadPool;

// Drives the pool through job handles: work is queued or made, and the test thread waits with a
// bound before it reads a job's state and error. The fixture resets the engine around each test;
// the inline test leaves its mode on, so later tests depend on that reset. Most lambdas capture
// locals by reference, so a job has to end before its test returns.
class ThreadPoolTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }
};

TEST_F(ThreadPoolTest, JobsEndRanOrFaultedOffTheMainThread) {
  std::atomic<bool> offMain{false};
  const auto main = std::this_thread::get_id();
  auto ok = ThreadPool::Queue([&] { offMain = std::this_thread::get_id() != main; });
  auto bad = ThreadPool::Queue([] { throw std::runtime_error("disk full"); });
  // An int carries no message to copy, so the job reports a fixed text instead.
  auto odd = ThreadPool::Queue([] { throw 42; });
  for (auto* j : {&ok, &bad, &odd}) ASSERT_TRUE((*j)->Wait(5000));
  EXPECT_TRUE(ok->isCompleted());
  EXPECT_TRUE(offMain);
  EXPECT_TRUE(bad->isFaulted());
  EXPECT_EQ(bad->error(), "disk full");
  EXPECT_TRUE(odd->isFaulted());
  EXPECT_EQ(odd->error(), "unknown exception");
  EXPECT_EQ(ok->error(), "");
}

TEST_F(ThreadPoolTest, MadeJobsWaitForStartAndCanBeCancelled) {
  std::atomic<int> runs{0};
  auto job = ThreadPool::Make([&] { ++runs; });
  EXPECT_EQ(job->state(), PoolJobState::Created);
  EXPECT_FALSE(job->isFinished());
  EXPECT_TRUE(job->Start());
  EXPECT_FALSE(job->Start());
  ASSERT_TRUE(job->Wait(5000));
  EXPECT_EQ(runs.load(), 1);
  EXPECT_FALSE(job->Cancel());

  auto cancelled = ThreadPool::Make([&] { ++runs; });
  EXPECT_TRUE(cancelled->Cancel());
  EXPECT_TRUE(cancelled->isFinished());
  EXPECT_TRUE(cancelled->isCanceled());
  EXPECT_FALSE(cancelled->Start());
  EXPECT_EQ(runs.load(), 1);
}

TEST_F(ThreadPoolTest, LongRunningJobsDoNotHoldTheSharedWorkers) {
  std::atomic<bool> release{false};
  std::vector<std::shared_ptr<engine::PoolJob>> blockers;
  for (int i = 0; i < 6; ++i)  // more than the shared workers
    blockers.push_back(ThreadPool::QueueLongRunning([&] {
      while (!release) std::this_thread::yield();
    }));
  auto quick = ThreadPool::Queue([] {});
  // EXPECT rather than ASSERT: an early return here would destroy `release` while the blockers
  // still read it.
  EXPECT_TRUE(quick->Wait(5000));
  release = true;
  for (auto& b : blockers) EXPECT_TRUE(b->Wait(5000));
}

TEST_F(ThreadPoolTest, InlineModeRunsAtOnce) {
  ThreadPool::SetInline(true);
  const auto main = std::this_thread::get_id();
  std::thread::id ran;
  auto job = ThreadPool::Queue([&] { ran = std::this_thread::get_id(); });
  EXPECT_TRUE(job->isCompleted());
  EXPECT_EQ(ran, main);
  auto made = ThreadPool::Make([] { throw std::runtime_error("x"); });
  EXPECT_EQ(made->state(), PoolJobState::Created);
  // The exception stays in the job even when it runs on the caller's thread; Start does not throw
  // it.
  made->Start();
  EXPECT_TRUE(made->isFaulted());
}

TEST_F(ThreadPoolTest, ResetJoinsEveryThreadAndCancelsWaitingJobs) {
  std::atomic<bool> release{false};
  std::vector<std::shared_ptr<engine::PoolJob>> busy;
  // Sixteen jobs outnumber the shared workers, so some are still queued when the reset comes.
  for (int i = 0; i < 16; ++i)
    busy.push_back(ThreadPool::Queue([&] {
      while (!release) std::this_thread::yield();
    }));
  // The reset blocks until the spinning workers end, so another thread has to release them.
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // bounded wait for real workers
    release = true;
  });
  engine::Engine::ResetForTests();
  releaser.join();
  EXPECT_EQ(ThreadPool::workerCount(), 0);
  int cancelled = 0;
  for (auto& j : busy) {
    EXPECT_TRUE(j->isFinished());
    cancelled += j->isCanceled();
  }
  // How many jobs got a worker first varies, so only a lower bound is checked.
  EXPECT_GT(cancelled, 0);
  auto again = ThreadPool::Queue([] {});
  EXPECT_TRUE(again->Wait(5000));
}

}  // namespace

// The thread pool: short jobs on a few shared worker threads, long-blocking jobs (one per
// blocking download) each on a dedicated thread.
//
//   auto job = ThreadPool::Queue([] { ...hash a file... });
//   ... each frame on the main thread: if (job->isFinished()) { job->isFaulted(), job->error() }
//
// Work must not touch Lua or engine objects; results cross back through the job's state (read
// after isFinished) or atomics of the caller. An exception leaving the work faults the job.
// In inline mode (tests) Start runs the work at once on the calling thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace engine {

enum class PoolJobState : int { Created, Queued, Running, RanToCompletion, Canceled, Faulted };

class PoolJob : public std::enable_shared_from_this<PoolJob> {
 public:
  PoolJobState state() const { return state_.load(); }
  // Ran to completion, was cancelled, or faulted.
  bool isFinished() const;
  bool isCompleted() const { return state() == PoolJobState::RanToCompletion; }
  bool isCanceled() const { return state() == PoolJobState::Canceled; }
  bool isFaulted() const { return state() == PoolJobState::Faulted; }
  bool longRunning() const { return longRunning_; }
  // The exception's message when faulted; "" otherwise. Read after isFinished.
  std::string error() const;

  // Starts a job made with ThreadPool::Make; false when it was started or cancelled already.
  bool Start();
  // Cancels a job that has not begun running; false when it runs or finished.
  bool Cancel();
  // Blocks up to timeoutMs for the job to finish (tests; never in frame code). True if finished.
  bool Wait(int timeoutMs) const;

  PoolJob(std::function<void()> work, bool longRunning);

 private:
  friend class ThreadPool;
  void Run();
  std::function<void()> work_;
  std::atomic<PoolJobState> state_{PoolJobState::Created};
  mutable std::mutex mutex_;  // guards error_
  std::string error_;
  bool longRunning_;
};

class ThreadPool {
 public:
  // Makes and starts a job.
  static std::shared_ptr<PoolJob> Queue(std::function<void()> work);
  // A job on its own thread, for work that blocks for long (a blocking download).
  static std::shared_ptr<PoolJob> QueueLongRunning(std::function<void()> work);
  // A job made but not started (PoolJob::Start starts it).
  static std::shared_ptr<PoolJob> Make(std::function<void()> work, bool longRunning = false);

  static void SetInline(bool runInline);
  static bool isInline();
  // Shared worker threads (started on first use).
  static int workerCount();

  // Cancels jobs still waiting and joins every thread (shared and dedicated). Running work is
  // waited for, so it must end by itself (blocking requests are aborted first by the
  // transport's reset). The pool starts again on the next Queue.
  static void Shutdown();

 private:
  friend class PoolJob;
  static void Submit(const std::shared_ptr<PoolJob>& job);
  static void WorkerLoop();
};

}  // namespace engine

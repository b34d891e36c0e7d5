/*
 * Runs jobs on a small set of shared worker threads, or on a thread of their own when they are
 * long-running. A job moves through an atomic state: Start queues it and hands it to Submit, a
 * thread calls Run, and Cancel can win only before Run has claimed it. One mutex guards the queue
 * and the threads, another serves those waiting for a job to end. Shutdown cancels what is queued
 * and joins the rest.
 */
#include "engine/ThreadPool.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <list>
#include <thread>
#include <vector>

#include "engine/Threading.h"

namespace engine {
namespace {

// The flag is set as the thread's last step, so ReapDedicated can join without waiting for a job.
struct Dedicated {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> finished;
};

struct PoolState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<PoolJob>> queue;
  std::vector<std::thread> workers;
  std::list<Dedicated> dedicated;
  bool stopping = false;
  std::atomic<bool> runInline{false};
  // Waiters of PoolJob::Wait.
  std::mutex doneMutex;
  std::condition_variable doneWake;
};

PoolState& State() {
  static PoolState* s = new PoolState();  // outlives static destruction; threads are joined by Shutdown
  return *s;
}

int WantedWorkers() {
  // hardware_concurrency may return 0 for unknown, taken as 2. One core still gives 2 workers, and
  // 16 cores give 4.
  unsigned hw = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(hw == 0 ? 2u : hw, 2u, 4u));
}

// Joins dedicated threads that have ended (their number stays small).
void ReapDedicated(PoolState& s) {
  for (auto it = s.dedicated.begin(); it != s.dedicated.end();) {
    if (it->finished->load()) {
      it->thread.join();
      it = s.dedicated.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace

PoolJob::PoolJob(std::function<void()> work, bool longRunning) : work_(std::move(work)), longRunning_(longRunning) {}

bool PoolJob::isFinished() const {
  auto st = state();
  return st == PoolJobState::RanToCompletion || st == PoolJobState::Canceled || st == PoolJobState::Faulted;
}

std::string PoolJob::error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

bool PoolJob::Start() {
  auto expected = PoolJobState::Created;
  // Only the first Start succeeds; a started or cancelled job returns false. The job must be owned
  // by a shared_ptr, as Make arranges, for shared_from_this to work.
  if (state_.compare_exchange_strong(expected, PoolJobState::Queued)) {
    ThreadPool::Submit(shared_from_this());
    return true;
  }
  return false;
}

bool PoolJob::Cancel() {
  // Trying Created first and Queued second also catches a job that Start queues between the two
  // attempts. A running job is not interrupted.
  for (auto st : {PoolJobState::Created, PoolJobState::Queued}) {
    auto expected = st;
    if (state_.compare_exchange_strong(expected, PoolJobState::Canceled)) {
      work_ = nullptr;
      { std::lock_guard lock(State().doneMutex); }
      // The brief lock above lets a waiter that has just tested the state go to sleep first, so
      // this wake-up is not missed.
      State().doneWake.notify_all();
      return true;
    }
  }
  return false;
}

bool PoolJob::Wait(int timeoutMs) const {
  auto& s = State();
  std::unique_lock lock(s.doneMutex);
  return s.doneWake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return isFinished(); });
}

void PoolJob::Run() {
  auto expected = PoolJobState::Queued;
  // A cancelled job may still be in the queue; it is discarded here when a worker reaches it.
  if (!state_.compare_exchange_strong(expected, PoolJobState::Running)) return;  // cancelled meanwhile
  PoolJobState end = PoolJobState::RanToCompletion;
  try {
    if (work_) work_();
  } catch (const std::exception& e) {
    std::lock_guard lock(mutex_);
    error_ = e.what();
    end = PoolJobState::Faulted;
  } catch (...) {
    std::lock_guard lock(mutex_);
    error_ = "unknown exception";
    end = PoolJobState::Faulted;
  }
  work_ = nullptr;  // frees captures on the worker, not later on the main thread
  {
    auto& s = State();
    // The state changes under the lock that Wait uses, so the change cannot fall between a
    // waiter's test and its sleep. error_ is already set by then.
    std::lock_guard lock(s.doneMutex);
    state_.store(end);
  }
  State().doneWake.notify_all();
  NotifyMainThread();
}

void ThreadPool::WorkerLoop() {
  ::pthread_setname_np(::pthread_self(), "qel-pool");
  auto& s = State();
  for (;;) {
    std::shared_ptr<PoolJob> job;
    {
      std::unique_lock lock(s.mutex);
      s.wake.wait(lock, [&] { return s.stopping || !s.queue.empty(); });
      // A stopping worker leaves only once the queue is empty.
      if (s.queue.empty()) return;  // stopping
      job = std::move(s.queue.front());
      s.queue.pop_front();
    }
    job->Run();
  }
}

std::shared_ptr<PoolJob> ThreadPool::Make(std::function<void()> work, bool longRunning) {
  return std::make_shared<PoolJob>(std::move(work), longRunning);
}

std::shared_ptr<PoolJob> ThreadPool::Queue(std::function<void()> work) {
  auto job = Make(std::move(work), false);
  job->Start();
  return job;
}

std::shared_ptr<PoolJob> ThreadPool::QueueLongRunning(std::function<void()> work) {
  auto job = Make(std::move(work), true);
  job->Start();
  return job;
}

void ThreadPool::Submit(const std::shared_ptr<PoolJob>& job) {
  auto& s = State();
  // Inline mode runs the job on the caller's thread, so it has ended when Start returns.
  if (s.runInline.load()) {
    job->Run();
    return;
  }
  std::lock_guard lock(s.mutex);
  s.stopping = false;
  if (job->longRunning()) {
    ReapDedicated(s);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    s.dedicated.push_back({std::thread([job, finished] {
                             job->Run();
                             finished->store(true);
                           }),
                           finished});
    return;
  }
  // Workers are created at the first short job, and again at the first one after Shutdown.
  if (s.workers.empty())
    for (int i = 0; i < WantedWorkers(); ++i) s.workers.emplace_back(&ThreadPool::WorkerLoop);
  s.queue.push_back(job);
  s.wake.notify_one();
}

void ThreadPool::SetInline(bool runInline) { State().runInline.store(runInline); }
bool ThreadPool::isInline() { return State().runInline.load(); }

int ThreadPool::workerCount() {
  auto& s = State();
  std::lock_guard lock(s.mutex);
  return static_cast<int>(s.workers.size());
}

void ThreadPool::Shutdown() {
  auto& s = State();
  std::vector<std::thread> workers;
  std::list<Dedicated> dedicated;
  std::deque<std::shared_ptr<PoolJob>> waiting;
  {
    // The threads are moved out so that the joins happen without the lock, which a waking worker
    // needs in order to leave.
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    workers.swap(s.workers);
    dedicated.swap(s.dedicated);
    waiting.swap(s.queue);
  }
  for (auto& job : waiting) job->Cancel();
  s.wake.notify_all();
  // Jobs already running are waited for, so this must not be called from a pool thread.
  for (auto& t : workers) t.join();
  for (auto& d : dedicated) d.thread.join();
  {
    std::lock_guard lock(s.doneMutex);
  }
  s.doneWake.notify_all();
}

}  // namespace engine

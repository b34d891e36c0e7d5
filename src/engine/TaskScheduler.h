// The frame-stepped task scheduler (loaders, download tasks, texture slots).
//
// Start never runs the task: its first step runs at the scheduler's next update (this frame's,
// when started before the scheduler phase; otherwise the next frame's), so starting a task never
// re-enters the caller. Each later step runs one frame after the previous one; tasks step in
// start order. A task that throws ends, and the exception goes to the engine log.
// Main thread only.
#pragma once

#include <cstddef>
#include <memory>

#include "engine/Routine.h"

namespace engine {

class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::RoutineRun> run) : run_(std::move(run)) {}

  // A handle that never referred to a task.
  bool empty() const { return run_ == nullptr; }
  bool IsRunning() const { return run_ && !run_->finished(); }
  // True for ended (or stopped) tasks and for empty handles.
  bool IsDone() const { return !IsRunning(); }
  // Ends the task, and the tasks it is waiting on. Safe from inside the task itself.
  void Stop() const;

  // co_await handle: resumes (at a later frame) once the task has ended.
  bool await_ready() const noexcept { return IsDone(); }
  void await_suspend(Routine::Handle h) const { h.promise().run->WaitRun(run_); }
  void await_resume() const noexcept {}

  friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.run_ == b.run_; }

 private:
  std::shared_ptr<detail::RoutineRun> run_;
};

class TaskScheduler {
 public:
  // An empty routine gives an empty handle.
  static TaskHandle Start(Routine routine);
  // Tasks started and not yet ended.
  static std::size_t Count();
  // The scheduler phase of the frame loop.
  static void Update();
  // Stops every task (tests, shutdown).
  static void StopAll();
};

}  // namespace engine

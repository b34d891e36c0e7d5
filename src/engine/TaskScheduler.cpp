#include "engine/TaskScheduler.h"

#include <algorithm>
#include <vector>

namespace engine {
namespace {

struct SchedulerState {
  std::vector<std::shared_ptr<detail::RoutineRun>> tasks;  // start order
  bool updating = false;
};

SchedulerState& State() {
  static SchedulerState s;
  return s;
}

void DropEnded() {
  auto& tasks = State().tasks;
  std::erase_if(tasks, [](const auto& t) { return t->finished(); });
}

}  // namespace

void TaskHandle::Stop() const {
  // Stopping a task also stops the task it waits on (and so on down the chain).
  auto run = run_;
  for (int depth = 0; run && depth < 1024; ++depth) {
    auto next = run->waitingOn();
    run->Stop();
    run = next;
  }
}

TaskHandle TaskScheduler::Start(Routine routine) {
  if (!routine) return {};
  auto run = std::make_shared<detail::RoutineRun>(std::move(routine));
  run->owner = &State();
  State().tasks.push_back(run);
  return TaskHandle(run);
}

std::size_t TaskScheduler::Count() {
  auto& tasks = State().tasks;
  return static_cast<std::size_t>(std::count_if(tasks.begin(), tasks.end(), [](const auto& t) { return !t->finished(); }));
}

void TaskScheduler::Update() {
  auto& s = State();
  if (s.updating) return;
  s.updating = true;
  // Count taken once: tasks started during this update take their first step at the next one.
  const std::size_t count = s.tasks.size();
  for (std::size_t i = 0; i < count && i < s.tasks.size(); ++i) {
    auto task = s.tasks[i];
    if (task->IsDue(detail::RoutinePass::Tasks)) task->Resume();
  }
  s.updating = false;
  DropEnded();
}

void TaskScheduler::StopAll() {
  auto& s = State();
  auto tasks = s.tasks;
  for (auto& t : tasks) t->Stop();
  if (!s.updating) s.tasks.clear();
}

}  // namespace engine

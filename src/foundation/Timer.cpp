#include "foundation/Timer.h"

#include <optional>
#include <stdexcept>

#include "engine/Time.h"
#include "foundation/Logger.h"

namespace QelGame {

namespace {

// Reports the exception being handled; the pass or routine that caught it goes on.
void ReportCallbackFailure() {
  try {
    throw;
  } catch (const std::exception& e) {
    Logger::LogException(e);
  } catch (...) {
    Logger::LogException(std::runtime_error("Timer callback failed with a non-standard exception"));
  }
}

}  // namespace

// ---- TimerNode

void Timer::TimerNode::Reset() {
  callback = nullptr;
  id = -1;
  isDead = false;
  triggerFrame = 0;
}

// ---- Timer

void Timer::Awake() { s_instance = engine::RefOf(this); }

void Timer::OnDestroy() {
  if (s_instance.get() == this) s_instance = nullptr;
}

void Timer::Tick() {
  CheckTimers(m_eachFrameTimers, false);
  CheckTimers(m_nextFrameTimers, true);
}

std::int32_t Timer::Schedule(Action action, float interval, std::int32_t times) {
  if (interval < 0.001f && times == 0) return ScheduleEachFrame(std::move(action));
  if (interval < 0.0167f && times == 1) return ScheduleNextFrame(std::move(action));
  const std::int32_t id = GetNewTimerId();
  const std::uint64_t token = m_nextToken++;
  // The first step only reaches the first wait, so the entry is in place before any call.
  engine::RoutineHandle handle = StartCoroutine(IntervalRoutine(id, token, std::move(action), interval, times));
  m_coroutines[id] = RunningRoutine{handle, token};
  return id;
}

std::int32_t Timer::ScheduleEachFrame(Action action) {
  const std::int32_t id = GetNewTimerId();
  NodePtr node = GetTimerNode(id, std::move(action));
  node->triggerFrame = 0;
  m_eachFrameTimers.set_Item(id, node);
  return id;
}

std::int32_t Timer::ScheduleNextFrame(Action action) {
  const std::int32_t id = GetNewTimerId();
  NodePtr node = GetTimerNode(id, std::move(action));
  node->triggerFrame = engine::Time::frameCount() + 1;
  m_nextFrameTimers.set_Item(id, node);
  return id;
}

void Timer::Unschedule(std::int32_t id) {
  if (auto it = m_coroutines.find(id); it != m_coroutines.end()) {
    engine::RoutineHandle handle = it->second.handle;
    m_coroutines.erase(it);
    StopCoroutine(handle);
  }
  if (NodePtr n = m_eachFrameTimers.Item(id)) n->isDead = true;
  if (NodePtr n = m_nextFrameTimers.Item(id)) n->isDead = true;
}

void Timer::UnscheduleAll() {
  // Taken out first: stopping a routine may run code that schedules again.
  auto routines = std::move(m_coroutines);
  m_coroutines.clear();
  for (auto& [id, running] : routines) StopCoroutine(running.handle);
  // Reset, not pooled: a pass holding them sees them as free.
  for (NodeMap* map : {&m_eachFrameTimers, &m_nextFrameTimers}) {
    for (const auto& entry : *map) entry.Value()->Reset();
    map->Clear();
  }
  m_nodeHelpList.clear();
  ++m_generation;
  m_id = 0;
}

Timer::NodePtr Timer::GetTimerNode(std::int32_t id, Action action) {
  NodePtr node;
  if (!m_timerNodePool.empty()) {
    node = std::move(m_timerNodePool.back());
    m_timerNodePool.pop_back();
  } else {
    node = std::make_shared<TimerNode>();
  }
  node->id = id;
  node->callback = std::move(action);
  return node;
}

void Timer::ReturnTimerNode(const NodePtr& node) {
  if (!node) return;
  node->Reset();
  if (m_timerNodePool.size() >= static_cast<std::size_t>(MAX_TIMER_NODE_POOL_SIZE)) return;
  if (!m_timerNodePool.empty() && m_timerNodePool.back() == node) return;
  m_timerNodePool.push_back(node);
}

// Due nodes are collected first, so callbacks may schedule and unschedule freely. The list is
// walked by index and re-read each step: a callback may clear everything (UnscheduleAll), which
// empties it and bumps the generation, and the pass then stops.
void Timer::CheckTimers(NodeMap& dict, bool isOnce) {
  if (dict.Count() == 0) return;
  const std::int32_t frame = engine::Time::frameCount();
  m_nodeHelpList.clear();
  for (const auto& entry : dict)
    if (entry.Value()->triggerFrame <= frame) m_nodeHelpList.push_back(entry.Value());
  const std::uint64_t generation = m_generation;
  for (std::size_t i = 0; i < m_nodeHelpList.size() && generation == m_generation; ++i) {
    NodePtr node = m_nodeHelpList[i];  // held: the callback may clear the list
    if (node->id < 0) continue;
    if (!node->isDead) {
      RunNode(node, isOnce);
      if (generation != m_generation) break;
      if (!node->isDead) continue;
    }
    if (dict.Item(node->id) == node) dict.Remove(node->id);
    ReturnTimerNode(node);
  }
  m_nodeHelpList.clear();
}

// The callback is moved out while it runs, so that a reset of its node from inside it never
// destroys the function being executed; an every-frame callback is put back afterwards.
void Timer::RunNode(const NodePtr& node, bool isOnce) {
  const std::int32_t id = node->id;
  Action callback = std::move(node->callback);
  node->callback = nullptr;
  if (isOnce) node->isDead = true;  // before the call: a throwing one-shot never runs again
  try {
    if (callback) callback();
  } catch (...) {
    ReportCallbackFailure();
  }
  if (!isOnce && node->id == id && !node->callback) node->callback = std::move(callback);
}

bool Timer::IsCurrent(std::int32_t id, std::uint64_t token) const {
  auto it = m_coroutines.find(id);
  return it != m_coroutines.end() && it->second.token == token;
}

engine::Routine Timer::IntervalRoutine(std::int32_t id, std::uint64_t token, Action action, float interval,
                                       std::int32_t times) {
  // One wait object for every wait; below 0.001 s (or not a number) each wait is one frame.
  // (One awaiter type only: clang 14 fails to compile a coroutine that picks between two.)
  engine::WaitForSeconds wait(interval);
  for (;;) {
    co_await wait;
    try {
      action();
    } catch (...) {
      // Ends the routine; its id stays registered until Unschedule or UnscheduleAll.
      ReportCallbackFailure();
      co_return;
    }
    // Unscheduled (or everything cleared) from inside the call: the entry is no longer ours.
    if (!IsCurrent(id, token)) co_return;
    if (times == 0) continue;
    if (times > 1) {
      --times;
      continue;
    }
    break;
  }
  m_coroutines.erase(id);
}

}  // namespace QelGame

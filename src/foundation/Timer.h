// Callbacks later on the main thread: every frame, once on a later frame, or every so many
// seconds a given number of times, under integer ids.
//
// A manager of the application core and an engine component on the application's root object;
// the manager tick runs the frame timers, interval timers run as routines of the component on
// scaled game time. Completed loads deliver their callbacks one frame later through
// ScheduleNextFrame. Ids come from one counter for all kinds and restart at 0 after
// UnscheduleAll, so a kept id may then name a newer timer.
//
// A throwing frame-timer callback is reported through the logger and the pass goes on; a
// one-shot timer is finished before its callback runs, so it never runs twice. Callbacks may
// schedule, unschedule or clear everything during a pass. Main thread only; no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <memory>
#include <vector>

#include "engine/MonoBehaviour.h"
#include "engine/Routine.h"
#include "foundation/IManager.h"
#include "foundation/collections/Dictionary.h"

namespace QelGame {

class Timer : public engine::MonoBehaviour, public IManager {
 public:
  QEL_TYPE(Timer, "QelGame.Timer", engine::MonoBehaviour)

  using Action = std::function<void()>;

  // Pooled record of a frame timer.
  class TimerNode {
   public:
    std::int32_t id = -1;  // -1 when free
    Action callback;
    bool isDead = false;  // finished or cancelled; removed by the next pass that reaches it
    std::int32_t triggerFrame = 0;  // first frame it may run in; 0 for every-frame timers

    void Trigger() const {
      if (callback) callback();
    }
    void Reset();
  };
  using NodePtr = std::shared_ptr<TimerNode>;

  static constexpr int MAX_TIMER_NODE_POOL_SIZE = 20;

  Timer() = default;
  // A copy of the object gets a timer of its own, with no timers scheduled.
  Timer(const Timer& other) : engine::MonoBehaviour(other) {}

  // The live component, or engine-null.
  static engine::Ref<Timer> instance() { return s_instance; }

  // IManager
  void Initialize() override {}
  // Every-frame timers, then the timers due this frame.
  void Tick() override;
  void Clear() override { UnscheduleAll(); }
  void Destroy() override { UnscheduleAll(); }

  // times 0 = without end; a negative times gives one call. Below 0.001 s with times 0 this is
  // an every-frame timer, below 0.0167 s with times 1 a next-frame timer; otherwise a routine
  // that calls action after each wait of interval scaled seconds (never at once).
  std::int32_t Schedule(Action action, float interval, std::int32_t times);
  std::int32_t ScheduleOnce(Action action, float interval) { return Schedule(std::move(action), interval, 1); }
  std::int32_t ScheduleEachFrame(Action action);
  std::int32_t ScheduleNextFrame(Action action);
  // Unknown ids do nothing; frame timers are marked and removed by the next pass reaching them.
  void Unschedule(std::int32_t id);
  void UnscheduleAll();

  std::int32_t GetNewTimerId() { return m_id++; }
  NodePtr GetTimerNode(std::int32_t id, Action action);
  // Back to the pool (at most MAX_TIMER_NODE_POOL_SIZE kept; the top is never pushed twice).
  void ReturnTimerNode(const NodePtr& node);

  std::size_t pooledNodeCount() const { return m_timerNodePool.size(); }
  std::size_t runningRoutineCount() const { return m_coroutines.size(); }

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  // Frame timers by id, walked in slot order: insertion order, a new id taking the most
  // recently freed slot, as the timer's pass order has always been.
  struct NodeRules {
    using Value = NodePtr;
    static Value Default() { return nullptr; }
    static bool Equals(const Value& stored, const Value& probe) { return stored == probe; }
    static std::string Text(const Value& value) { return value ? std::to_string(value->id) : std::string(); }
  };
  using NodeMap = CustomGeneric::Dictionary<CustomGeneric::Int32KeyRules, NodeRules>;

  struct RunningRoutine {
    engine::RoutineHandle handle;
    std::uint64_t token = 0;
  };

  void CheckTimers(NodeMap& dict, bool isOnce);
  void RunNode(const NodePtr& node, bool isOnce);
  engine::Routine IntervalRoutine(std::int32_t id, std::uint64_t token, Action action, float interval,
                                  std::int32_t times);
  bool IsCurrent(std::int32_t id, std::uint64_t token) const;

  static inline engine::Ref<Timer> s_instance;

  std::int32_t m_id = 0;
  std::map<std::int32_t, RunningRoutine> m_coroutines;
  std::vector<NodePtr> m_timerNodePool;  // a stack
  NodeMap m_eachFrameTimers;
  NodeMap m_nextFrameTimers;
  std::vector<NodePtr> m_nodeHelpList;
  std::uint64_t m_generation = 0;  // bumped by UnscheduleAll so a running pass stops
  std::uint64_t m_nextToken = 1;
};

}  // namespace QelGame

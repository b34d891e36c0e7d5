// The load scheduler: when a loader may begin reading its file.
//
// LoadPriorityLocker admits and counts bundle and raw-file reads: a total cap, caps for the
// normal (6, 7) and background (8) classes, and, while blockHighTaskQueue is on, no read while
// a more urgent one runs. InstancePriorityLocker times instantiations (a warning threshold).
// LoaderPriority holds one of each for the whole process.
//
// Records are kept per load object, not per key: two loaders of one key (forced loaders, or a
// bundle and a raw file of the same path) are two records, each removed only by its own finish,
// so none can leave a slot counted for ever. A load is recorded between OnLoaderStart and
// OnLoaderFinish; its queue node is kept with the record, so a finish unlinks in O(1).
//
// Main thread only; nothing is locked. Hotfix classes.
#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "foundation/Hotfix.h"

namespace QelGame {

// What the lockers see of a load: its cache key and its priority (1..8 once normalised).
class IPriority {
 public:
  virtual ~IPriority() = default;
  virtual std::string uniqueKey() const = 0;
  virtual std::int32_t priority() const = 0;
};

class BasePriorityLocker {
 public:
  BasePriorityLocker();
  virtual ~BasePriorityLocker() = default;

  bool EnableLog = false;

  // Virtual operations, in slot order. The base empties the queues and records; Tick does nothing.
  virtual void Clear();
  virtual bool OnLoaderStart(const IPriority& load) = 0;
  virtual bool OnLoaderFinish(const IPriority& load) = 0;
  virtual bool IsEnabled(const IPriority& load) = 0;
  virtual void Tick();

  // Started loads of priority p (1..8), in start order.
  std::size_t QueueLength(std::int32_t p) const;
  // Whether this load object is recorded as started.
  bool IsRecorded(const IPriority& load) const { return m_records.count(&load) != 0; }
  std::size_t recordCount() const { return m_records.size(); }
  // Drops the record of a load that goes away without finishing (a stopped task); no recount.
  virtual void Forget(const IPriority& load);

  static inline HotfixSlot<void(BasePriorityLocker*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(BasePriorityLocker*)> Hotfix0_Clear;
  static inline HotfixSlot<void(BasePriorityLocker*)> Hotfix0_Tick;

 protected:
  struct Record {
    std::int32_t priority;
    std::list<const IPriority*>::iterator node;
  };
  // Index 0 stays empty.
  std::array<std::list<const IPriority*>, 9> m_priorQueueList;
  std::unordered_map<const IPriority*, Record> m_records;
};

class LoadPriorityLocker final : public BasePriorityLocker {
 public:
  LoadPriorityLocker();
  static inline HotfixSlot<void(LoadPriorityLocker*)> c_Hotfix0_ctor;
  static inline std::int32_t s_maxTaskCount = 20;
  static inline std::int32_t s_maxNormalTaskCount = 10;
  static inline std::int32_t s_maxBgTaskCount = 5;

  std::int32_t lastTickFrame = -1;
  std::int32_t runningCount = 0;
  std::int32_t supremeCount = 0;
  std::int32_t highCount = 0;
  std::int32_t normalCount = 0;
  std::int32_t backgroundCount = 0;
  std::int32_t runningPriority = 2147483647;

  bool blockHighTaskQueue() const;
  void set_blockHighTaskQueue(bool v);

  bool OnLoaderStart(const IPriority& load) override;
  bool OnLoaderFinish(const IPriority& load) override;
  // The admission test; changes nothing but the counts.
  bool IsEnabled(const IPriority& load) override;

  void SetMaxLoaderEachFrame(std::int32_t count);
  void SetBlockHighTaskQueue(bool flag);
  // Recount unless already counted this frame (force: always).
  void Sweep(bool force, const std::string& tag);

  // Tests: the three caps back to 20 / 10 / 5.
  static void ResetCapsForTests();

  static inline HotfixSlot<bool(const LoadPriorityLocker*)> Hotfix0_get_blockHighTaskQueue;
  static inline HotfixSlot<void(LoadPriorityLocker*, bool)> Hotfix0_set_blockHighTaskQueue;
  static inline HotfixSlot<bool(LoadPriorityLocker*, const IPriority&)> Hotfix0_OnLoaderStart;
  static inline HotfixSlot<bool(LoadPriorityLocker*, const IPriority&)> Hotfix0_OnLoaderFinish;
  static inline HotfixSlot<bool(LoadPriorityLocker*, const IPriority&)> Hotfix0_IsEnabled;
  static inline HotfixSlot<void(LoadPriorityLocker*, std::int32_t)> Hotfix0_SetMaxLoaderEachFrame;
  static inline HotfixSlot<void(LoadPriorityLocker*, bool)> Hotfix0_SetBlockHighTaskQueue;
  static inline HotfixSlot<void(LoadPriorityLocker*, bool, const std::string&)> Hotfix0_Sweep;

 private:
  bool blockHighTaskQueue_ = true;
};

class InstancePriorityLocker final : public BasePriorityLocker {
 public:
  InstancePriorityLocker();
  static inline HotfixSlot<void(InstancePriorityLocker*)> c_Hotfix0_ctor;
  static inline float s_maxInstanceSecondsEachFrame = 0.33333334f;

  float totalSeconds = 0;
  std::int32_t lastTickFrame = 0;

  bool OnLoaderStart(const IPriority& load) override;
  bool OnLoaderFinish(const IPriority& load) override;
  // True for priority 1 or while this frame's budget is not spent; the loaders do not ask it.
  bool IsEnabled(const IPriority& load) override;
  void Tick() override;
  void SetMaxInstanceSecondsEachFrame(float seconds);

  bool HasStartTime(const IPriority& load) const { return m_loaderStartTimeDict.count(&load) != 0; }
  void Forget(const IPriority& load) override {
    BasePriorityLocker::Forget(load);
    m_loaderStartTimeDict.erase(&load);
  }

  static inline HotfixSlot<bool(InstancePriorityLocker*, const IPriority&)> Hotfix0_OnLoaderStart;
  static inline HotfixSlot<bool(InstancePriorityLocker*, const IPriority&)> Hotfix0_OnLoaderFinish;
  static inline HotfixSlot<bool(InstancePriorityLocker*, const IPriority&)> Hotfix0_IsEnabled;
  static inline HotfixSlot<void(InstancePriorityLocker*)> Hotfix0_Tick;
  static inline HotfixSlot<void(InstancePriorityLocker*, float)> Hotfix0_SetMaxInstanceSecondsEachFrame;

 private:
  // Real time since start-up at which each running instantiation began.
  std::unordered_map<const IPriority*, float> m_loaderStartTimeDict;
};

class LoaderPriority {
 public:
  static LoadPriorityLocker* s_loadLocker();
  static InstancePriorityLocker* s_instanceLocker();

  // 1..8 unchanged; anything else becomes 7.
  static std::int32_t FixTaskPriority(std::int32_t priority);
  static void SetMaxLoaderEachFrame(std::int32_t count);
  static void SetBlockHighTaskQueue(bool flag);
  static void SetMaxInstanceSecondsEachFrame(float seconds);
  static void Tick();
  static void Clear();
  // A load object going away: both lockers drop what they hold of it (not a finish; no logs).
  static void Forget(const IPriority& load);

  // Tests: fresh lockers, default caps and budget.
  static void ResetForTests();

  static inline HotfixSlot<std::int32_t(std::int32_t)> Hotfix0_FixTaskPriority;
  static inline HotfixSlot<void(std::int32_t)> Hotfix0_SetMaxLoaderEachFrame;
  static inline HotfixSlot<void(bool)> Hotfix0_SetBlockHighTaskQueue;
  static inline HotfixSlot<void(float)> Hotfix0_SetMaxInstanceSecondsEachFrame;
  static inline HotfixSlot<void()> Hotfix0_Tick;
  static inline HotfixSlot<void()> Hotfix0_Clear;

 private:
  // Made on first use and never freed: loaders that go away during the process's exit still
  // find them.
  static inline LoadPriorityLocker* s_load = nullptr;
  static inline InstancePriorityLocker* s_instance = nullptr;
};

}  // namespace QelGame

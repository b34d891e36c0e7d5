/*
 * Admits loads by counting those already started: a start puts the load in the queue of its
 * priority and keeps the list node in a record, a finish unlinks it, and both force the recount
 * that later admission tests read. An admission test records nothing, so a load that was let in
 * counts only once OnLoaderStart has run for it. Instantiations take another path, which sums
 * elapsed seconds and uses neither queues nor records. The static functions at the end forward to
 * one locker of each kind, and their Tick starts a new time budget.
 */
#include "resources/LoaderPriority.h"

#include <algorithm>

#include "engine/Time.h"
#include "foundation/Logger.h"

namespace QelGame {

// Runs for derived lockers too, so making one passes through this slot first and then through the
// derived class's own slot of the same name.
BasePriorityLocker::BasePriorityLocker() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }
LoadPriorityLocker::LoadPriorityLocker() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }
InstancePriorityLocker::InstancePriorityLocker() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

// ---- BasePriorityLocker

void BasePriorityLocker::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  // Records hold iterators into these lists, so both are emptied together; a surviving record
  // would make a later finish erase through a dead iterator.
  for (auto& q : m_priorQueueList) q.clear();
  m_records.clear();
}

void BasePriorityLocker::Tick() { QEL_HOTFIX(Hotfix0_Tick, this); }

std::size_t BasePriorityLocker::QueueLength(std::int32_t p) const {
  if (p < 1 || p > 8) return 0;
  return m_priorQueueList[static_cast<std::size_t>(p)].size();
}

void BasePriorityLocker::Forget(const IPriority& load) {
  auto it = m_records.find(&load);
  if (it == m_records.end()) return;
  // The queue number comes from the record, not from load.priority(), which may lie outside 1..8.
  // The load serves only as an address here, so no virtual call is made on an object that is going
  // away.
  m_priorQueueList[static_cast<std::size_t>(it->second.priority)].erase(it->second.node);
  m_records.erase(it);
}

// ---- LoadPriorityLocker

bool LoadPriorityLocker::blockHighTaskQueue() const {
  QEL_HOTFIX(Hotfix0_get_blockHighTaskQueue, this);
  return blockHighTaskQueue_;
}

void LoadPriorityLocker::set_blockHighTaskQueue(bool v) {
  QEL_HOTFIX(Hotfix0_set_blockHighTaskQueue, this, v);
  blockHighTaskQueue_ = v;
}

void LoadPriorityLocker::SetMaxLoaderEachFrame(std::int32_t count) {
  QEL_HOTFIX(Hotfix0_SetMaxLoaderEachFrame, this, count);
  // The floors keep each class able to run: 20 gives 20/10/5, 7 gives 7/3/1, and 0 or a negative
  // count gives 2/1/1. The caps are static, so they outlive the locker.
  s_maxTaskCount = count > 2 ? count : 2;
  s_maxNormalTaskCount = std::max(s_maxTaskCount / 2, 1);
  s_maxBgTaskCount = std::max(s_maxNormalTaskCount / 2, 1);
  Logger::LogFormat("SetMaxLoaderEachFrame: s_maxTaskCount={0}, s_maxNormalTaskCount={1}, s_maxBgTaskCount={2}",
                    s_maxTaskCount, s_maxNormalTaskCount, s_maxBgTaskCount);
}

void LoadPriorityLocker::SetBlockHighTaskQueue(bool flag) {
  QEL_HOTFIX(Hotfix0_SetBlockHighTaskQueue, this, flag);
  set_blockHighTaskQueue(flag);
}

bool LoadPriorityLocker::IsEnabled(const IPriority& load) {
  QEL_HOTFIX(Hotfix0_IsEnabled, this, load);
  // A started load is already in the counts; testing it against the caps would let it be refused
  // because of itself.
  if (IsRecorded(load)) return true;
  Sweep(false, "Check");
  const std::int32_t p = load.priority();
  if (p < 0) return false;
  // Strictly greater, so loads of equal priority run side by side: while a 3 runs, a 7 waits but
  // another 3 may pass.
  if (p > runningPriority && blockHighTaskQueue()) return false;
  if (runningCount >= s_maxTaskCount) return false;
  // Priorities below 6 face only the total cap. With the default caps and ten loads of priority 7
  // running, another 7 is refused while a 3 is still admitted.
  if (p < 6) return true;
  if (p == 8) return backgroundCount < s_maxBgTaskCount;
  return normalCount < s_maxNormalTaskCount;
}

bool LoadPriorityLocker::OnLoaderStart(const IPriority& load) {
  QEL_HOTFIX(Hotfix0_OnLoaderStart, this, load);
  const std::int32_t p = load.priority();
  if (auto it = m_records.find(&load); it != m_records.end()) {
    Logger::LogErrorFormat("loader优先级已经记录了，又跑一次Start()？ {0} - {1} (old:{2})", load.uniqueKey(), p,
                           it->second.priority);
    return false;
  }
  // Priorities are normalised by the loaders; an out-of-range one is queued as 7 so the counts
  // stay consistent with the queues.
  const std::int32_t queue = (p >= 1 && p <= 8) ? p : 7;
  auto& list = m_priorQueueList[static_cast<std::size_t>(queue)];
  // Appended first, because the record needs the iterator of the new node; list iterators stay
  // valid while other nodes come and go.
  list.push_back(&load);
  m_records.emplace(&load, Record{queue, std::prev(list.end())});
  // Forced, since the counts may already be taken this frame; without it, further tests in the
  // same frame would miss this load and exceed the caps.
  Sweep(true, "Start");
  return true;
}

bool LoadPriorityLocker::OnLoaderFinish(const IPriority& load) {
  QEL_HOTFIX(Hotfix0_OnLoaderFinish, this, load);
  auto it = m_records.find(&load);
  if (it == m_records.end()) return false;
  m_priorQueueList[static_cast<std::size_t>(it->second.priority)].erase(it->second.node);
  m_records.erase(it);
  Sweep(true, "Finish");
  return true;
}

void LoadPriorityLocker::Sweep(bool force, const std::string& tag) {
  QEL_HOTFIX(Hotfix0_Sweep, this, force, tag);
  const std::int32_t frame = engine::Time::frameCount();
  if (lastTickFrame == frame && !force) return;
  lastTickFrame = frame;
  // With nothing running this stays at the largest int, so no priority exceeds it and nothing is
  // blocked. One load in queue 3 and two in queue 7 give highCount 1, normalCount 2, runningCount
  // 3 and runningPriority 3.
  runningPriority = 2147483647;
  supremeCount = highCount = normalCount = backgroundCount = 0;
  for (std::int32_t p = 1; p <= 8; ++p) {
    const auto n = static_cast<std::int32_t>(m_priorQueueList[static_cast<std::size_t>(p)].size());
    if (p == 1)
      supremeCount += n;
    else if (p < 6)
      highCount += n;
    else if (p < 8)
      normalCount += n;
    else
      backgroundCount += n;
    if (n >= 1 && p < runningPriority) runningPriority = p;
  }
  runningCount = supremeCount + highCount + normalCount + backgroundCount;
  if (EnableLog)
    Logger::LogFormat(
        ">> [{0}] frame=<color=green>{1}</color> -> runningCount=<color=yellow>{2}</color>:    supremeCount={3}, "
        "highCount={4}, normalCount={5}, backgroundCount={6}",
        tag, frame, runningCount, supremeCount, highCount, normalCount, backgroundCount);
}

void LoadPriorityLocker::ResetCapsForTests() {
  s_maxTaskCount = 20;
  s_maxNormalTaskCount = 10;
  s_maxBgTaskCount = 5;
}

// ---- InstancePriorityLocker

bool InstancePriorityLocker::OnLoaderStart(const IPriority& load) {
  QEL_HOTFIX(Hotfix0_OnLoaderStart, this, load);
  // A repeated start keeps the first start time, so the finish measures from there.
  if (HasStartTime(load)) return false;
  const float now = engine::Time::realtimeSinceStartup();
  m_loaderStartTimeDict.emplace(&load, now);
  if (EnableLog) Logger::LogFormat("+ [Instance] frame={0}, {1} start {2}", lastTickFrame, load.uniqueKey(), now);
  return true;
}

bool InstancePriorityLocker::OnLoaderFinish(const IPriority& load) {
  QEL_HOTFIX(Hotfix0_OnLoaderFinish, this, load);
  auto it = m_loaderStartTimeDict.find(&load);
  if (it == m_loaderStartTimeDict.end()) return false;
  const float t = engine::Time::realtimeSinceStartup() - it->second;
  m_loaderStartTimeDict.erase(it);
  // The whole duration is charged to the frame in which the instantiation ends, even if it began
  // in an earlier one.
  totalSeconds += t;
  if (t >= s_maxInstanceSecondsEachFrame) Logger::LogWarningFormat("[Instance] {0} costs {1}s", load.uniqueKey(), t);
  if (EnableLog)
    Logger::LogWarningFormat("> [Instance] frame={0}, {1} end and costs {2}s, (total={3})", lastTickFrame,
                             load.uniqueKey(), t, totalSeconds);
  return true;
}

bool InstancePriorityLocker::IsEnabled(const IPriority& load) {
  QEL_HOTFIX(Hotfix0_IsEnabled, this, load);
  // Finishes of 0.2s and 0.15s in one frame total 0.35s, over the default budget of a third of a
  // second: priority 2 is then refused and 1 still passes, though neither was long enough alone
  // for a warning.
  return load.priority() == 1 || totalSeconds < s_maxInstanceSecondsEachFrame;
}

void InstancePriorityLocker::Tick() {
  QEL_HOTFIX(Hotfix0_Tick, this);
  totalSeconds = 0;
  lastTickFrame = engine::Time::frameCount();
}

void InstancePriorityLocker::SetMaxInstanceSecondsEachFrame(float seconds) {
  QEL_HOTFIX(Hotfix0_SetMaxInstanceSecondsEachFrame, this, seconds);
  s_maxInstanceSecondsEachFrame = seconds;
  Logger::LogFormat("SetMaxInstanceSecondsEachFrame: s_maxInstanceSecondsEachFrame={0}", seconds);
}

// ---- LoaderPriority

LoadPriorityLocker* LoaderPriority::s_loadLocker() {
  if (!s_load) s_load = new LoadPriorityLocker();
  return s_load;
}

InstancePriorityLocker* LoaderPriority::s_instanceLocker() {
  if (!s_instance) s_instance = new InstancePriorityLocker();
  return s_instance;
}

std::int32_t LoaderPriority::FixTaskPriority(std::int32_t priority) {
  QEL_HOTFIX(Hotfix0_FixTaskPriority, priority);
  // Keep this fallback equal to the one in LoadPriorityLocker::OnLoaderStart, so a load is tested
  // under the class it is queued in.
  return (priority >= 1 && priority <= 8) ? priority : 7;
}

void LoaderPriority::SetMaxLoaderEachFrame(std::int32_t count) {
  QEL_HOTFIX(Hotfix0_SetMaxLoaderEachFrame, count);
  s_loadLocker()->SetMaxLoaderEachFrame(count);
}

void LoaderPriority::SetBlockHighTaskQueue(bool flag) {
  QEL_HOTFIX(Hotfix0_SetBlockHighTaskQueue, flag);
  s_loadLocker()->SetBlockHighTaskQueue(flag);
}

void LoaderPriority::SetMaxInstanceSecondsEachFrame(float seconds) {
  QEL_HOTFIX(Hotfix0_SetMaxInstanceSecondsEachFrame, seconds);
  s_instanceLocker()->SetMaxInstanceSecondsEachFrame(seconds);
}

void LoaderPriority::Tick() {
  QEL_HOTFIX(Hotfix0_Tick);
  // Reaches the base's empty Tick; the load counts are refreshed on demand by Sweep, which
  // compares frame numbers.
  s_loadLocker()->Tick();
  s_instanceLocker()->Tick();
}

void LoaderPriority::Clear() {
  QEL_HOTFIX(Hotfix0_Clear);
  s_loadLocker()->Clear();
  s_instanceLocker()->Clear();
}

void LoaderPriority::Forget(const IPriority& load) {
  // Reads the pointers directly, so a load going away does not create a locker just to be
  // forgotten by it.
  if (s_load) s_load->Forget(load);
  if (s_instance) s_instance->Forget(load);
}

void LoaderPriority::ResetForTests() {
  delete s_load;
  delete s_instance;
  s_load = nullptr;
  s_instance = nullptr;
  // Caps and budget are static members, so deleting the lockers does not restore them. Locker
  // pointers obtained before this call dangle afterwards.
  LoadPriorityLocker::ResetCapsForTests();
  InstancePriorityLocker::s_maxInstanceSecondsEachFrame = 0.33333334f;
}

}  // namespace QelGame

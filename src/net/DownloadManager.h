// The download scheduler: one task per physical file in eight priority queues, started under a
// total limit and per-class limits (both checked before a start), with a free-disk guard,
// reachability cancels, duplicate merging, and an unlimited external queue of URL downloads
// into memory. A component of the start scene and a manager of GameManager. Hotfix class.
//
// Cost: the passes look at the tasks that changed since the last pass (every task hears its
// queue's change log) and at the running ones, and find a path's or url's task through an
// index, so a completion costs the same with eight thousand files queued as with ten.
//
// Re-entrancy: scheduling passes call code that may call back in (hotfixes, disk-full
// listeners, the front door's wrappers, callbacks that restart the game). While a walk is in
// progress nothing is unlinked: removed nodes are marked and swept when the outermost walk
// ends, a nested pass is folded into one more run of the outer pass, and Clear disposes the
// tasks at once and leaves the emptied lists to the sweep. Main thread, except the disk-full
// listener list, which any thread may change.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Delegate.h"
#include "engine/MonoBehaviour.h"
#include "foundation/Hotfix.h"
#include "foundation/IManager.h"
#include "net/BaseNetworkTask.h"
#include "net/HttpCallback.h"

namespace QelGame {

class DownloadManager final : public engine::MonoBehaviour, public IManager {
 public:
  QEL_TYPE(DownloadManager, "QelGame.DownloadManager", engine::MonoBehaviour)

  using DiskWillFullCallback = engine::Delegate<void(std::int64_t freeBytes)>;
  static constexpr std::int32_t kNoRunningPriority = 2147483647;
  static constexpr std::int64_t kDefaultReservedFreeDiskSize = 209715200;

  DownloadManager();

  // ---- static state
  static engine::Ref<DownloadManager> instance();
  // Log queue traffic.
  static inline std::atomic<bool> EnableLog{false};
  static std::int64_t reservedFreeDiskSize();
  static void set_reservedFreeDiskSize(std::int64_t v);
  static std::int64_t freeDiskSize();
  // The resource book's measured free bytes of the update folder.
  static void SetFreeDiskSize(std::int64_t size);
  // Null callbacks are ignored. Compare-and-swap updates: safe from any thread.
  static void AddDiskWillFullCallback(const DiskWillFullCallback& callback);
  static void RemoveDiskWillFullCallback(const DiskWillFullCallback& callback);

  // ---- instance state (scripts read the limits and counts)
  std::int32_t maxTaskCount() const;
  std::int32_t maxNormalTaskCount() const;
  std::int32_t maxBgTaskCount() const;
  std::int32_t runningTaskCount() const;
  double totalDownloadSpeedLimit = 0;
  double sleepDownloadSpeedLimit = 10240;
  // Stop a pass after the first queue in which a waiting task was started or cancelled.
  bool blockHighTaskQueue = false;

  // ---- engine and manager life cycle
  void Awake() override;
  void OnDestroy() override;
  void Initialize() override;
  void Tick() override;
  void Clear() override;
  void Destroy() override;

  // ---- requests (the front door's)
  // Null when refused for disk space or when no task of the configured kind can be made.
  BaseDownloadTaskPtr AddDownloadTask(std::int32_t taskPriority, bool add2first, const std::string& host,
                                      const std::string& relativePath, const std::string& saveFileFullPath,
                                      const std::string& key, const std::string& md5, std::int32_t size,
                                      std::int32_t timeout, const HttpCallback& callback);
  // On a ready record (null refused); no key check, no m_keyUrlDict entry.
  BaseDownloadTaskPtr AddDownloadTask(const DownloadTaskParametersPtr& param, std::int32_t taskPriority,
                                      bool add2first);
  // The queued external task of the same URL (its callback is not attached), or a new one.
  BaseDownloadTaskPtr AddExternelTask(const std::string& url, const engine::TypeInfo* assetType,
                                      std::int32_t timeout, const HttpCallback& callback);
  void CancelDownloadTask(const BaseDownloadTaskPtr& task);
  void CancelButNotAbortDownloadTask(const BaseDownloadTaskPtr& task);
  // The task stays in its queue until the next pass removes it.
  void DisposeDownloadTask(const BaseDownloadTaskPtr& task);
  // One scheduling pass: finished tasks, then new tasks.
  void CheckTasks();
  void CheckExternelTasks();
  bool CheckEnableDownload(std::int64_t downloadFileSize);

  // ---- settings
  void SetMaxTaskCount(std::int32_t count);
  void UnlimitConnectionCount(std::int32_t limit);

  // ---- parts of the passes and requests (hotfix points)
  void CheckFinishedTasks();
  void CheckNewTasks();
  bool CheckDisk(const std::string& relativePath, std::int64_t size);
  BaseDownloadTaskPtr AdjustDownloadTaskInQueues(const std::string& relativePath, const std::string& key,
                                                 std::int32_t taskPriority, bool add2first,
                                                 const HttpCallback& callback);
  // The task of the configured kind for a resource download, Init-ed; null when none exists.
  BaseDownloadTaskPtr CreateDownloadTask(const DownloadTaskParametersPtr& param);
  void EnqueueTask(const BaseDownloadTaskPtr& task, std::int32_t taskPriority, bool add2first);

  // ---- inspection (tests)
  // Live tasks of queue 1..8 in order (index 0: the external queue).
  std::vector<BaseDownloadTaskPtr> QueueSnapshot(std::int32_t index) const;
  std::int32_t runningPriority() const { return runningPriority_; }
  // Tests: static state back to its initial values (no listeners, free disk unknown).
  static void ResetStaticsForTests();

  // Hotfix slots.
  static inline HotfixSlot<void(DownloadManager*)> c_Hotfix0_ctor;
  static inline HotfixSlot<engine::Ref<DownloadManager>()> Hotfix0_get_instance;
  static inline HotfixSlot<std::int64_t()> Hotfix0_get_reservedFreeDiskSize;
  static inline HotfixSlot<void(std::int64_t)> Hotfix0_set_reservedFreeDiskSize;
  static inline HotfixSlot<std::int64_t()> Hotfix0_get_freeDiskSize;
  static inline HotfixSlot<void(std::int64_t)> Hotfix0_SetFreeDiskSize;
  static inline HotfixSlot<void(const DiskWillFullCallback&)> Hotfix0_AddDiskWillFullCallback;
  static inline HotfixSlot<void(const DiskWillFullCallback&)> Hotfix0_RemoveDiskWillFullCallback;
  static inline HotfixSlot<std::int32_t(const DownloadManager*)> Hotfix0_get_maxTaskCount;
  static inline HotfixSlot<std::int32_t(const DownloadManager*)> Hotfix0_get_maxNormalTaskCount;
  static inline HotfixSlot<std::int32_t(const DownloadManager*)> Hotfix0_get_maxBgTaskCount;
  static inline HotfixSlot<std::int32_t(const DownloadManager*)> Hotfix0_get_runningTaskCount;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_Awake;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_OnDestroy;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_Tick;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_Clear;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_Destroy;
  static inline HotfixSlot<BaseDownloadTaskPtr(DownloadManager*, std::int32_t, bool, const std::string&,
                                               const std::string&, const std::string&, const std::string&,
                                               const std::string&, std::int32_t, std::int32_t, const HttpCallback&)>
      Hotfix0_AddDownloadTask;
  static inline HotfixSlot<BaseDownloadTaskPtr(DownloadManager*, const DownloadTaskParametersPtr&, std::int32_t, bool)>
      Hotfix1_AddDownloadTask;
  static inline HotfixSlot<BaseDownloadTaskPtr(DownloadManager*, const std::string&, const engine::TypeInfo*,
                                               std::int32_t, const HttpCallback&)>
      Hotfix0_AddExternelTask;
  static inline HotfixSlot<void(DownloadManager*, const BaseDownloadTaskPtr&)> Hotfix0_CancelDownloadTask;
  static inline HotfixSlot<void(DownloadManager*, const BaseDownloadTaskPtr&)> Hotfix0_CancelButNotAbortDownloadTask;
  static inline HotfixSlot<void(DownloadManager*, const BaseDownloadTaskPtr&)> Hotfix0_DisposeDownloadTask;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_CheckTasks;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_CheckExternelTasks;
  static inline HotfixSlot<bool(DownloadManager*, std::int64_t)> Hotfix0_CheckEnableDownload;
  static inline HotfixSlot<void(DownloadManager*, std::int32_t)> Hotfix0_SetMaxTaskCount;
  static inline HotfixSlot<void(DownloadManager*, std::int32_t)> Hotfix0_UnlimitConnectionCount;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_CheckFinishedTasks;
  static inline HotfixSlot<void(DownloadManager*)> Hotfix0_CheckNewTasks;
  static inline HotfixSlot<bool(DownloadManager*, const std::string&, std::int64_t)> Hotfix0_CheckDisk;
  static inline HotfixSlot<BaseDownloadTaskPtr(DownloadManager*, const std::string&, const std::string&, std::int32_t,
                                               bool, const HttpCallback&)>
      Hotfix0_AdjustDownloadTaskInQueues;
  static inline HotfixSlot<BaseDownloadTaskPtr(DownloadManager*, const DownloadTaskParametersPtr&)>
      Hotfix0_CreateDownloadTask;
  static inline HotfixSlot<void(DownloadManager*, const BaseDownloadTaskPtr&, std::int32_t, bool)> Hotfix0_EnqueueTask;

 private:
  struct Node {
    BaseDownloadTaskPtr task;
    std::int64_t order = 0;  // head to tail is ascending within a queue
    std::int32_t queue = 0;  // 1..8, or 0 for the external queue
    bool removed = false;    // unlinked logically; erased by the sweep
  };
  using Queue = std::list<Node>;

  class WalkGuard;

  Queue& QueueAt(std::int32_t index) { return index == 0 ? m_extQueueList : m_taskQueueList[index]; }
  const Queue& QueueAt(std::int32_t index) const { return index == 0 ? m_extQueueList : m_taskQueueList[index]; }
  Queue::iterator FindNode(Queue& q, const std::string& relativePath);
  Queue::iterator FirstLive(Queue& q);
  // Links a task at the head or tail of a queue (0: the external one), indexed by task and by
  // its path (or url) and heard of by the queue's change log.
  Queue::iterator Link(std::int32_t queueIndex, const BaseDownloadTaskPtr& task, bool atHead);
  // Marks a node unlinked and drops it from the indexes; the outermost WalkGuard erases it.
  void Unlink(Queue::iterator it);
  // Size accounting, record removal, disposal and unlinking of a done task.
  void RemoveFinished(Queue& q, Queue::iterator it);
  void AccountFinishedSize(const BaseDownloadTask& task);
  void StartWorker(const BaseDownloadTaskPtr& task);
  // The final "Cancel" failure of a running task cancelled by a requester.
  void DeliverCancelReport(const BaseDownloadTaskPtr& task);
  void RecordQueueIndex(const std::string& relativePath, std::int32_t index);
  void CheckExternelTasksOnce();
  template <class F>
  void RunPass(bool& inPass, bool& again, F&& pass);
  void SweepRemoved();
  std::int32_t& ClassCount(std::int32_t queueIndex);
  // Queues 6 and 7, and 8, have class limits; 1 to 5 none.
  bool ClassAtLimit(std::int32_t queueIndex) const;
  static void CallDiskWillFull(std::int64_t freeBytes);

  // A pass looks only at the tasks that changed since the last one, unless code of scripts or
  // listeners may run inside it or decide what a task's state reads: then it walks every node.
  static bool PassMustWalkEveryNode();
  void WalkFinishedTasks();
  // The nodes of the tasks that changed (queue 0: the external queue), in queue order, once each.
  std::vector<Queue::iterator> TakeChangedNodes(TaskChangeLog& log);

  std::int32_t maxTaskCount_ = 2;
  std::int32_t maxNormalTaskCount_ = 1;
  std::int32_t maxBgTaskCount_ = 1;
  std::int32_t runningTaskCount_ = 0;
  std::array<Queue, 9> m_taskQueueList;  // index = priority; 0 unused
  // Looked up, entered and erased once or twice per file, never walked: hashed.
  std::unordered_map<std::string, std::int32_t> m_taskPriorityDict;
  std::unordered_map<std::string, std::string> m_keyUrlDict;
  std::int32_t supremeCount = 0;
  std::int32_t highCount = 0;
  std::int32_t normalCount = 0;
  std::int32_t backgroundCount = 0;
  std::int32_t runningPriority_ = kNoRunningPriority;
  Queue m_extQueueList;

  std::shared_ptr<bool> cancelReportsLive_ = std::make_shared<bool>(true);
  // Indexes of the live nodes: by task, by relativePath (queues 1 to 8) and by url (external).
  std::unordered_map<const BaseDownloadTask*, Queue::iterator> nodeOf_;
  std::unordered_map<std::string, Queue::iterator> pathIndex_;
  std::unordered_map<std::string, Queue::iterator> urlIndex_;
  std::array<std::int32_t, 9> liveCount_{};
  std::array<std::int64_t, 9> headOrder_{};
  std::array<std::int64_t, 9> tailOrder_{};
  // Tasks of queues 1 to 8 that read Running at their last look, with their queue.
  std::unordered_map<const BaseDownloadTask*, std::int32_t> running_;
  std::shared_ptr<TaskChangeLog> changes_ = std::make_shared<TaskChangeLog>();
  std::shared_ptr<TaskChangeLog> extChanges_ = std::make_shared<TaskChangeLog>();
  std::vector<std::pair<std::int32_t, Queue::iterator>> unlinked_;  // erased by the sweep

  int walkDepth_ = 0;
  bool inPass_ = false;
  bool passAgain_ = false;
  bool inExtPass_ = false;
  bool extPassAgain_ = false;

  static inline engine::Ref<DownloadManager> s_instance;
  static inline std::atomic<std::int64_t> _reservedFreeDiskSize{kDefaultReservedFreeDiskSize};
  static inline std::atomic<std::int64_t> s_curFreeDiskSize{9223372036854775807LL};
  static inline std::atomic<std::shared_ptr<const std::vector<DiskWillFullCallback>>> s_diskWillFullEvent;
};

}  // namespace QelGame

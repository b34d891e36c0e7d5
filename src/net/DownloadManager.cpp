/*
 * Queues downloads by priority, starts them within limits, removes them once done and keeps an
 * estimate of free disk space that can refuse a request. A request either joins a live task of the
 * same path or links a new node; each Tick then removes finished tasks, counts the running ones
 * and starts waiting ones from those counts, while queue 0, for plain URLs, has its own pass
 * without limits. Link and Unlink keep queues, indexes, live counts and change logs in step, so
 * nodes should enter and leave only through them. Callbacks may re-enter at many points, so nodes
 * are merely marked until the outermost WalkGuard ends.
 */
#include "net/DownloadManager.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/NetTransport.h"
#include "engine/TaskScheduler.h"
#include "engine/Time.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "net/DownloadHelper.h"
#include "net/DownloadTaskFactory.h"
#include "net/NetworkConfig.h"

namespace QelGame {
namespace {

using State = BaseNetworkTask::ETaskState;

// A nested pass folds into one more run of the outer pass; this bounds the reruns so a callback
// that asks for a pass on every pass cannot hold the frame.
constexpr int kMaxPassReruns = 16;

const char* StateName(State s) {
  switch (s) {
    case State::Created: return "Created";
    case State::Running: return "Running";
    case State::Completed: return "Completed";
    case State::Canceled: return "Canceled";
  }
  // The switch has no default label, so a compiler can warn when a state is added; this return
  // covers a value outside the enum.
  return "Unknown";
}

// Keeps the task alive for as long as its worker runs, also after the scheduler has disposed
// and unlinked it.
engine::Routine KeepTaskAlive(BaseDownloadTaskPtr task, engine::Routine worker) { co_await std::move(worker); }

// The flag is read when this step runs, not when it is queued, so a Clear in between still stops
// the report. The parameters are values because the coroutine outlives the call that started it;
// references would dangle.
engine::Routine DeliverLater(std::shared_ptr<bool> live, HttpCallback callback, HttpResultPtr report) {
  if (*live) callback.Invoke(report);
  co_return;
}

std::string RelativePathOf(const BaseDownloadTask& task) {
  auto p = task.parameters();
  return p ? p->relativePath : std::string();
}

}  // namespace

// Nodes are only marked while any walk or call-out runs; the outermost guard sweeps them. The
// guard also keeps the component's memory alive if a callback destroys it.
class DownloadManager::WalkGuard {
 public:
  explicit WalkGuard(DownloadManager* m) : m_(m), keep_(engine::RefOf(m)) { ++m_->walkDepth_; }
  // The body runs before the members are destroyed, so the sweep still works on a live component
  // even when keep_ holds the last reference to it.
  ~WalkGuard() {
    if (--m_->walkDepth_ == 0) m_->SweepRemoved();
  }
  // A copy would lower walkDepth_ a second time without having raised it, and nodes would be
  // erased under a walk still in progress.
  WalkGuard(const WalkGuard&) = delete;
  WalkGuard& operator=(const WalkGuard&) = delete;

 private:
  DownloadManager* m_;
  engine::Ref<DownloadManager> keep_;
};

DownloadManager::DownloadManager() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }


// ---- static state

engine::Ref<DownloadManager> DownloadManager::instance() {
  QEL_HOTFIX(Hotfix0_get_instance);
  return s_instance;
}

std::int64_t DownloadManager::reservedFreeDiskSize() {
  QEL_HOTFIX(Hotfix0_get_reservedFreeDiskSize);
  return _reservedFreeDiskSize.load();
}

void DownloadManager::set_reservedFreeDiskSize(std::int64_t v) {
  QEL_HOTFIX(Hotfix0_set_reservedFreeDiskSize, v);
  _reservedFreeDiskSize.store(v);
}

std::int64_t DownloadManager::freeDiskSize() {
  QEL_HOTFIX(Hotfix0_get_freeDiskSize);
  return s_curFreeDiskSize.load();
}

// Sets the estimate anew. Between such calls AccountFinishedSize lowers it by the size of finished
// files, so the value is a running estimate and not a reading of the disk.
void DownloadManager::SetFreeDiskSize(std::int64_t size) {
  QEL_HOTFIX(Hotfix0_SetFreeDiskSize, size);
  s_curFreeDiskSize.store(size);
}

void DownloadManager::AddDiskWillFullCallback(const DiskWillFullCallback& callback) {
  QEL_HOTFIX(Hotfix0_AddDiskWillFullCallback, callback);
  if (!callback) return;
  // The listener list is never changed in place: a copy is extended and then swapped in, so a
  // thread that is calling the old list is not disturbed. If another thread was faster, the failed
  // exchange loads its list into current and the next round copies that one. Adding the same
  // callback twice makes it run twice.
  auto current = s_diskWillFullEvent.load();
  for (;;) {
    auto next = std::make_shared<std::vector<DiskWillFullCallback>>(current ? *current
                                                                            : std::vector<DiskWillFullCallback>{});
    next->push_back(callback);
    std::shared_ptr<const std::vector<DiskWillFullCallback>> desired = std::move(next);
    if (s_diskWillFullEvent.compare_exchange_weak(current, desired)) return;
  }
}

void DownloadManager::RemoveDiskWillFullCallback(const DiskWillFullCallback& callback) {
  QEL_HOTFIX(Hotfix0_RemoveDiskWillFullCallback, callback);
  if (!callback) return;
  auto current = s_diskWillFullEvent.load();
  for (;;) {
    if (!current) return;
    auto found = std::find(current->rbegin(), current->rend(), callback);
    if (found == current->rend()) return;
    auto next = std::make_shared<std::vector<DiskWillFullCallback>>(*current);
    // The search runs from the back, so the latest registration goes first. In a list A, B, A the
    // last A is found with a distance of 3 to the reverse end, and 3 - 1 = 2 is its forward index.
    next->erase(next->begin() + (std::distance(found, current->rend()) - 1));
    std::shared_ptr<const std::vector<DiskWillFullCallback>> desired;
    // An emptied list is stored as null. PassMustWalkEveryNode takes a non-null list as a sign
    // that listeners exist, so an empty one left behind could cost full walks.
    if (!next->empty()) desired = std::move(next);
    if (s_diskWillFullEvent.compare_exchange_weak(current, desired)) return;
  }
}

void DownloadManager::CallDiskWillFull(std::int64_t freeBytes) {
  // Holds one snapshot for the whole loop, so a listener may add or remove callbacks while it
  // runs; the change shows at the next call.
  auto listeners = s_diskWillFullEvent.load();
  if (!listeners) return;
  for (auto& l : *listeners) l(freeBytes);
}

void DownloadManager::ResetStaticsForTests() {
  s_instance = nullptr;
  EnableLog.store(false);
  _reservedFreeDiskSize.store(kDefaultReservedFreeDiskSize);
  s_curFreeDiskSize.store(9223372036854775807LL);
  s_diskWillFullEvent.store(nullptr);
}

// ---- instance state

std::int32_t DownloadManager::maxTaskCount() const {
  QEL_HOTFIX(Hotfix0_get_maxTaskCount, this);
  return maxTaskCount_;
}

std::int32_t DownloadManager::maxNormalTaskCount() const {
  QEL_HOTFIX(Hotfix0_get_maxNormalTaskCount, this);
  return maxNormalTaskCount_;
}

std::int32_t DownloadManager::maxBgTaskCount() const {
  QEL_HOTFIX(Hotfix0_get_maxBgTaskCount, this);
  return maxBgTaskCount_;
}

std::int32_t DownloadManager::runningTaskCount() const {
  QEL_HOTFIX(Hotfix0_get_runningTaskCount, this);
  return runningTaskCount_;
}

// ---- life cycle

void DownloadManager::Awake() {
  QEL_HOTFIX(Hotfix0_Awake, this);
  s_instance = engine::RefOf(this);
}

void DownloadManager::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  // A newer component may have taken the static slot in its Awake before the older one is
  // destroyed; without this test the old one would wipe out its successor.
  if (s_instance.get() == this) s_instance = nullptr;
}

void DownloadManager::Initialize() {
  QEL_HOTFIX(Hotfix0_Initialize, this);
  m_taskPriorityDict.clear();
  // More than a connection setting: this call also works out the task limits and, for the
  // HttpClient kind, asks for the shared client, so it belongs before the first pass.
  UnlimitConnectionCount(512);
}

void DownloadManager::Tick() {
  QEL_HOTFIX(Hotfix0_Tick, this);
  CheckTasks();
  CheckExternelTasks();
}

void DownloadManager::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  WalkGuard guard(this);
  DownloadHelper::Clear();
  s_diskWillFullEvent.store(nullptr);
  *cancelReportsLive_ = false;  // cancel reports still on their way are dropped
  // A new flag instead of setting the old one back to true: reports already queued hold the old
  // pointer and must still read false when they run, while cancels after this point use the new
  // one.
  cancelReportsLive_ = std::make_shared<bool>(true);
  // Take every task out first, so walks in progress and the tasks' own callbacks see empty
  // queues; then dispose them.
  std::vector<BaseDownloadTaskPtr> taken;
  for (std::int32_t i = 0; i <= ETaskPriority::Max; ++i) {
    auto& q = QueueAt(i);
    for (auto it = q.begin(); it != q.end(); ++it) {
      if (it->removed) continue;
      taken.push_back(it->task);
      // Only marks the node because of the guard above, so the loop can still step on from it. It
      // also detaches the task from the change log, so the disposal below does not fill the
      // cleared logs.
      Unlink(it);
    }
  }
  m_taskPriorityDict.clear();
  m_keyUrlDict.clear();
  changes_->changed.clear();
  extChanges_->changed.clear();
  // The list is fixed by now, so a task that a callback queues during these disposals lands in the
  // emptied queues and is not disposed with the others.
  for (auto& task : taken) task->Dispose();
}

void DownloadManager::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  // Tasks go first and the shared client last, so that no queued task is disposed after the client
  // it may be using.
  Clear();
  DownloadHelper::Destroy();
  if (DownloadTaskFactory::disposeSharedHttpClient) DownloadTaskFactory::disposeSharedHttpClient();
}

// ---- requests

BaseDownloadTaskPtr DownloadManager::AddDownloadTask(std::int32_t taskPriority, bool add2first,
                                                     const std::string& host, const std::string& relativePath,
                                                     const std::string& saveFileFullPath, const std::string& key,
                                                     const std::string& md5, std::int32_t size, std::int32_t timeout,
                                                     const HttpCallback& callback) {
  QEL_HOTFIX(Hotfix0_AddDownloadTask, this, taskPriority, add2first, host, relativePath, saveFileFullPath, key, md5,
             size, timeout, callback);
  WalkGuard guard(this);
  if (!CheckDisk(relativePath, size)) return nullptr;
  taskPriority = ETaskPriority::Normalize(taskPriority);
  if (size > 0) {
    auto old = m_keyUrlDict.find(relativePath);
    // A different key is only logged and the request goes on. The record stays after the file's
    // task has finished, until Clear, so the comparison also covers files loaded earlier. Requests
    // without a known size are not compared.
    if (old != m_keyUrlDict.end() && old->second != key) {
      engine::Debug::LogError(Format(
          "2次加载同一个文件，但是key不一样，这会导致ab重复加载，或一个loader卸载另一个loader的ab！ old={0}, new={1}, url={2}",
          old->second, key, relativePath));
    }
  }
  // When a task is joined, it keeps its own host, save path, md5 and timeout; this request only
  // adds its callback and may move the task forward.
  auto task = AdjustDownloadTaskInQueues(relativePath, key, taskPriority, add2first, callback);
  if (!task) {
    auto param = std::make_shared<DownloadTaskParameters>();
    param->key = key;
    param->host = host;
    param->relativePath = relativePath;
    param->saveFileFullPath = saveFileFullPath;
    param->md5 = md5;
    param->callback = callback;
    param->size = size;
    // Zero or a negative timeout leaves the default that the parameters were constructed with.
    if (timeout > 0) param->timeout = timeout;
    task = CreateDownloadTask(param);
    if (!task) return nullptr;
    EnqueueTask(task, taskPriority, add2first);
  }
  m_keyUrlDict[relativePath] = key;
  return task;
}

BaseDownloadTaskPtr DownloadManager::AddDownloadTask(const DownloadTaskParametersPtr& param,
                                                     std::int32_t taskPriority, bool add2first) {
  QEL_HOTFIX(Hotfix1_AddDownloadTask, this, param, taskPriority, add2first);
  if (!param) return nullptr;
  WalkGuard guard(this);
  if (!CheckDisk(param->relativePath, param->size)) return nullptr;
  taskPriority = ETaskPriority::Normalize(taskPriority);
  // Joining comes before creation, so one path has at most one unfinished task known to the
  // priority record. This overload neither compares keys nor records them.
  if (auto task = AdjustDownloadTaskInQueues(param->relativePath, param->key, taskPriority, add2first, param->callback))
    return task;
  auto task = CreateDownloadTask(param);
  if (task) EnqueueTask(task, taskPriority, add2first);
  return task;
}

BaseDownloadTaskPtr DownloadManager::AddExternelTask(const std::string& url, const engine::TypeInfo* assetType,
                                                     std::int32_t timeout, const HttpCallback& callback) {
  QEL_HOTFIX(Hotfix0_AddExternelTask, this, url, assetType, timeout, callback);
  WalkGuard guard(this);
  if (auto found = urlIndex_.find(url); found != urlIndex_.end()) {
    // The index holds the URL as it was when the task was linked; the parameters can have been
    // changed since, so they are compared again.
    auto p = found->second->task->parameters();
    if (p && p->url == url) return found->second->task;
  }
  // Such a request brings no size and no priority, so there is no disk check and the URL itself
  // serves as the key.
  auto param = std::make_shared<DownloadTaskParameters>();
  param->key = url;
  param->url = url;
  param->callback = callback;
  if (timeout > 0) param->timeout = timeout;
  DownloadTaskCreateArgs args;
  args.assetType = assetType;
  auto task = DownloadTaskFactory::Create(DownloadTaskFactory::kWebRequest, args);
  if (!task) {
    Logger::LogErrorFormat("No download task of kind {0} can be made for {1}", DownloadTaskFactory::kWebRequest, url);
    return nullptr;
  }
  task->Init(param, false);
  Link(0, task, false);
  return task;
}

void DownloadManager::CancelDownloadTask(const BaseDownloadTaskPtr& task) {
  QEL_HOTFIX(Hotfix0_CancelDownloadTask, this, task);
  if (!task || task->isDone()) return;
  // Taken before Cancel, since that call can change the very state that decides whether a report
  // is due.
  const bool running = task->state() == State::Running;
  task->Cancel({});
  // A waiting task is never started and makes no report. A running one ends at once: its
  // requesters hear one final "Cancel" failure, which the front door does not restart. The
  // callback leaves the task now, so neither the next pass's disposal nor the worker's own end
  // can drop or repeat the report.
  if (running) DeliverCancelReport(task);
}

void DownloadManager::DeliverCancelReport(const BaseDownloadTaskPtr& task) {
  auto p = task->parameters();
  if (!p || !p->callback) return;
  HttpCallback callback = p->callback;
  p->ClearCallback();
  // Built now and not at delivery, because the next pass may already have disposed the task by
  // then.
  auto report = task->MakeFailureReport();
  // At the task scheduler's next update, like a worker's report; dropped by Clear.
  engine::TaskScheduler::Start(DeliverLater(cancelReportsLive_, std::move(callback), std::move(report)));
}

void DownloadManager::CancelButNotAbortDownloadTask(const BaseDownloadTaskPtr& task) {
  QEL_HOTFIX(Hotfix0_CancelButNotAbortDownloadTask, this, task);
  if (task && !task->isDone()) task->CancelButNotAbort({});
}

void DownloadManager::DisposeDownloadTask(const BaseDownloadTaskPtr& task) {
  QEL_HOTFIX(Hotfix0_DisposeDownloadTask, this, task);
  if (task) task->Dispose();
}

// ---- passes

void DownloadManager::CheckTasks() {
  QEL_HOTFIX(Hotfix0_CheckTasks, this);
  RunPass(inPass_, passAgain_, [this] {
    // This step resets and refills the class counts and runningPriority_, which the next one
    // reads. In the other order the limits would be tested against the figures of the last pass.
    CheckFinishedTasks();
    CheckNewTasks();
  });
}

// A pass asked for while one runs becomes one more run of it afterwards (at most
// kMaxPassReruns), so callbacks inside a pass never walk the queues re-entrantly.
template <class F>
void DownloadManager::RunPass(bool& inPass, bool& again, F&& pass) {
  if (inPass) {
    again = true;
    return;
  }
  WalkGuard guard(this);
  inPass = true;
  // Clears the flag even when the pass throws; left set, it would turn each later pass into a mere
  // request. It is destroyed before the guard declared above it, so the flag it refers to still
  // exists.
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } resetFlag{inPass};
  // Counts finished passes, the first included: after the 16th it reaches 16 and the loop ends,
  // even if another pass was asked for. That request is dropped below, and the next Tick runs a
  // pass anyway.
  int runs = 0;
  do {
    // Cleared before the pass and not after it, so a request made during the pass survives until
    // the loop condition reads it.
    again = false;
    pass();
  } while (again && ++runs < kMaxPassReruns);
  again = false;
}

void DownloadManager::CheckFinishedTasks() {
  QEL_HOTFIX(Hotfix0_CheckFinishedTasks, this);
  WalkGuard guard(this);
  supremeCount = highCount = normalCount = backgroundCount = 0;
  runningPriority_ = kNoRunningPriority;
  if (PassMustWalkEveryNode()) return WalkFinishedTasks();
  // Only a task that changed can have become done (or stopped running): the others read as at
  // the last pass. The changed ones are handled in queue order, as a walk would meet them.
  for (auto it : TakeChangedNodes(*changes_)) {
    if (it->removed) continue;
    // An own reference, because removing the node disposes the task and the log line still needs
    // it.
    BaseDownloadTaskPtr task = it->task;
    if (task->isDone()) {
      if (EnableLog.load())
        Logger::LogFormat("  -Finish task {0}, frame={1}", RelativePathOf(*task), engine::Time::frameCount());
      RemoveFinished(QueueAt(it->queue), it);
    } else if (task->state() == State::Running) {
      running_[task.get()] = it->queue;
    } else {
      running_.erase(task.get());
    }
  }
  // The counts come from the set of running tasks, not just from the changed ones, so a download
  // that has run unchanged for many frames keeps its place in its class.
  for (const auto& [task, queue] : running_) ++ClassCount(queue);
  for (std::int32_t i = 1; i <= ETaskPriority::Max; ++i)
    if (liveCount_[i] > 0) {
      // The first queue with a live task, waiting or running. With tasks in queues 3 and 5 this is
      // 3, and CheckNewTasks then looks at queues 1 to 3 only: queue 5 waits until queue 3 is
      // empty, not merely until its tasks have started.
      runningPriority_ = i;
      break;
    }
}

// Every node from queue 1 to 8, head to tail, as the pass is specified; afterwards the change
// log is empty and the running set exact again.
void DownloadManager::WalkFinishedTasks() {
  changes_->changed.clear();
  running_.clear();
  for (std::int32_t i = 1; i <= ETaskPriority::Max; ++i) {
    auto& q = m_taskQueueList[i];
    for (auto it = q.begin(); it != q.end();) {
      // Steps on before the node is handled. Removed nodes stay in the list while the guard lives,
      // so the iterator holds, and a task that a callback appends to this queue is still met.
      auto cur = it++;
      if (cur->removed) continue;
      BaseDownloadTaskPtr task = cur->task;
      if (task->isDone()) {
        if (EnableLog.load())
          Logger::LogFormat("  -Finish task {0}, frame={1}", RelativePathOf(*task), engine::Time::frameCount());
        RemoveFinished(q, cur);
        continue;
      }
      // Waiting tasks count here too. The start value has to be above the last queue's number, or
      // the minimum would never move.
      runningPriority_ = std::min(runningPriority_, i);
      if (task->state() == State::Running) {
        ++ClassCount(i);
        running_[task.get()] = i;
      }
    }
  }
}

bool DownloadManager::PassMustWalkEveryNode() {
  // What isDone and the disposal of a finished task run, and the disk-full listeners that
  // the size accounting may call: a script or listener there could change any task.
  const bool taskSlots =
      BaseNetworkTask::Hotfix0_get_state.filled() || BaseNetworkTask::Hotfix0_set_state.filled() ||
      BaseNetworkTask::Hotfix0_get_error.filled() || BaseNetworkTask::Hotfix0_set_error.filled() ||
      BaseNetworkTask::Hotfix0_get_hasError.filled() || BaseNetworkTask::Hotfix0_get_isDone.filled() ||
      BaseNetworkTask::Hotfix0_Dispose.filled() || BaseNetworkTask::Hotfix0_OnDispose.filled() ||
      BaseNetworkTask::Hotfix0_ClearCallback.filled() || BaseDownloadTask::Hotfix0_OnDispose.filled() ||
      BaseDownloadTask::Hotfix0_Cancel.filled() || BaseDownloadTask::Hotfix0_ClearCallback.filled() ||
      BaseDownloadTask::Hotfix0_get_parameters.filled() || DownloadTaskParameters::Hotfix0_ClearCallback.filled();
  // The second half mirrors AccountFinishedSize, which calls listeners when the estimate is below
  // 1; the two conditions have to change together. A new slot on the path of isDone or disposal
  // belongs in the list above, or the short pass could miss what its script changed.
  return taskSlots || (s_curFreeDiskSize.load() < 1 && s_diskWillFullEvent.load() != nullptr);
}

std::vector<DownloadManager::Queue::iterator> DownloadManager::TakeChangedNodes(TaskChangeLog& log) {
  std::vector<std::shared_ptr<BaseNetworkTask>> changed;
  // Swapping empties the log at once, so changes made while these nodes are handled are collected
  // for the next pass. The references taken over keep each task alive, so its address stays a
  // valid key for the lookup below.
  changed.swap(log.changed);
  std::vector<Queue::iterator> nodes;
  nodes.reserve(changed.size());
  for (const auto& t : changed) {
    auto found = nodeOf_.find(static_cast<const BaseDownloadTask*>(t.get()));
    if (found != nodeOf_.end()) nodes.push_back(found->second);
  }
  auto before = [](Queue::iterator a, Queue::iterator b) {
    // Lower queues first, then by order. Numbers given at the head fall and those at the tail
    // rise, so comparing them gives the list position without walking the list.
    return a->queue != b->queue ? a->queue < b->queue : a->order < b->order;
  };
  std::sort(nodes.begin(), nodes.end(), before);
  // A task that changed several times is in the log several times. Sorting has brought its entries
  // together, so it is handled once.
  nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
  return nodes;
}

void DownloadManager::CheckNewTasks() {
  QEL_HOTFIX(Hotfix0_CheckNewTasks, this);
  WalkGuard guard(this);
  runningTaskCount_ = supremeCount + highCount + normalCount + backgroundCount;
  if (runningTaskCount_ >= maxTaskCount_ || runningPriority_ < 1) return;
  // The network is asked about once per pass at most, and only when a waiting task is found, so an
  // idle frame does not ask.
  enum class Net { NotAsked, Reachable, Unreachable } net = Net::NotAsked;
  std::int32_t lastHandled = kNoRunningPriority;
  for (std::int32_t i = 1; i <= std::min(runningPriority_, ETaskPriority::Max); ++i) {
    auto& q = m_taskQueueList[i];
    for (auto it = q.begin(); it != q.end();) {
      auto cur = it++;
      if (cur->removed || cur->task->state() != State::Created) continue;
      BaseDownloadTaskPtr task = cur->task;
      if (net == Net::NotAsked) net = DownloadHelper::isNetworkEnable() ? Net::Reachable : Net::Unreachable;
      if (net == Net::Unreachable) {
        // The cancelled task stays in its queue for now; a later CheckFinishedTasks finds it done
        // and removes it.
        task->Cancel(HttpErrors::NETWORK_UNAVAILABLE);
      } else {
        // The class limits hold before a start, not only after one.
        if (ClassAtLimit(i)) return;
        auto p = task->parameters();
        // Tested again at the start, since the estimate may have dropped while the task waited.
        // With 100 free, a reserve of 10 and two files of 60, both requests pass (40 left); once
        // the first has finished the estimate is 40, and the second, at -20, is cancelled.
        if (!CheckEnableDownload(p ? p->size : 0)) {
          task->Cancel(HttpErrors::DISK_NOT_ENOUGH);
        } else {
          if (p && !p->host.empty()) p->host = DownloadHelper::CheckHost(p->host);
          if (EnableLog.load())
            Logger::LogFormat(" +Start task {0} from queue {1}, frame={2}", RelativePathOf(*task), i,
                              engine::Time::frameCount());
          StartWorker(task);
          // Counted by hand, because the counts are rebuilt only in the next pass; otherwise one
          // pass could start far more tasks than the limits allow.
          ++ClassCount(i);
          ++runningTaskCount_;
        }
      }
      if (runningTaskCount_ >= maxTaskCount_) return;
      if (ClassAtLimit(i)) return;
      lastHandled = i;
    }
    // With the flag set, the walk ends after the first queue in which a task was handled: a start
    // in queue 2 sets lastHandled to 2, and queue 3 is not looked at. While nothing was handled
    // the large start value lets the walk go on.
    if (blockHighTaskQueue && lastHandled <= i) return;
  }
}

void DownloadManager::CheckExternelTasks() {
  QEL_HOTFIX(Hotfix0_CheckExternelTasks, this);
  RunPass(inExtPass_, extPassAgain_, [this] { CheckExternelTasksOnce(); });
}

void DownloadManager::CheckExternelTasksOnce() {
  auto& q = m_extQueueList;
  // The nodes to look at: every node when the pass must walk, else the changed ones (a task
  // joins the log when it is queued and whenever it changes, so a waiting one is among them).
  std::vector<Queue::iterator> nodes;
  if (PassMustWalkEveryNode()) {
    extChanges_->changed.clear();
    for (auto it = q.begin(); it != q.end(); ++it) nodes.push_back(it);
  } else {
    nodes = TakeChangedNodes(*extChanges_);
  }
  for (auto it : nodes) {
    // Disposing one task can run a callback that unlinks another one in this list; its node is
    // still there, but marked.
    if (it->removed) continue;
    BaseDownloadTaskPtr task = it->task;
    if (!task->isDone()) continue;
    if (EnableLog.load())
      Logger::LogFormat("  -Finish task {0}, frame={1}", RelativePathOf(*task), engine::Time::frameCount());
    Unlink(it);
    task->Dispose();
  }
  enum class Net { NotAsked, Reachable, Unreachable } net = Net::NotAsked;
  // A second walk over the same nodes, so finished tasks are gone before new ones start. Tasks
  // queued by callbacks meanwhile are in the change log and wait for the next pass. There is no
  // limit here: each waiting task among the nodes starts at once while the network is reachable.
  for (auto it : nodes) {
    if (it->removed || it->task->state() != State::Created) continue;
    BaseDownloadTaskPtr task = it->task;
    if (net == Net::NotAsked) net = DownloadHelper::isNetworkEnable() ? Net::Reachable : Net::Unreachable;
    if (net == Net::Unreachable) {
      task->Cancel(HttpErrors::NETWORK_UNAVAILABLE);
      continue;
    }
    if (EnableLog.load()) {
      auto p = task->parameters();
      Logger::LogFormat(" +Start task {0}, frame={1}", p ? p->url : std::string(), engine::Time::frameCount());
    }
    StartWorker(task);
  }
}

// ---- disk

bool DownloadManager::CheckEnableDownload(std::int64_t downloadFileSize) {
  QEL_HOTFIX(Hotfix0_CheckEnableDownload, this, downloadFileSize);
  // An unknown size, given as zero or less, passes, since there is nothing to subtract.
  if (downloadFileSize <= 0) return true;
  // Wide arithmetic: a negative estimate minus a large size must not wrap.
  const __int128 left = static_cast<__int128>(s_curFreeDiskSize.load()) - downloadFileSize;
  // Reaching the reserve exactly is still allowed: with 100 free and a reserve of 40, a file of 60
  // passes and one of 61 does not.
  return left >= reservedFreeDiskSize();
}

bool DownloadManager::CheckDisk(const std::string& relativePath, std::int64_t size) {
  QEL_HOTFIX(Hotfix0_CheckDisk, this, relativePath, size);
  if (size <= 0 || CheckEnableDownload(size)) return true;
  const std::int64_t free = s_curFreeDiskSize.load();
  // Listeners are told before the refusal returns; the false then makes both AddDownloadTask forms
  // return null without queueing anything.
  CallDiskWillFull(free);
  Logger::LogWarningFormat("Disk will be full, skip coz current free size is {0}, and trying to download {1} bytes",
                           free, size);
  return false;
}

void DownloadManager::AccountFinishedSize(const BaseDownloadTask& task) {
  auto p = task.parameters();
  // Only a completed download without error and with a known size has used up space by a known
  // amount; cancelled and failed tasks leave the estimate alone.
  if (task.state() != State::Completed || task.hasError() || !p || p->size <= 0) return;
  const std::int64_t free = s_curFreeDiskSize.load();
  if (free < 1) {
    CallDiskWillFull(free);
    Logger::LogWarning("Disk is already full");
    return;
  }
  std::int64_t current = free;
  // A failed exchange reloads current, so the size is taken off the newest value even if
  // SetFreeDiskSize ran in between. The result stops at zero: 50 free and a file of 80 give 0, and
  // the next finished file then takes the branch above and calls the listeners.
  while (!s_curFreeDiskSize.compare_exchange_weak(current, std::max<std::int64_t>(current - p->size, 0))) {
  }
}

// ---- settings

void DownloadManager::SetMaxTaskCount(std::int32_t count) {
  QEL_HOTFIX(Hotfix0_SetMaxTaskCount, this, count);
  // A count of 10 gives limits of 10, 5 and 2. The lower bounds keep each class able to run: a
  // count of 1, or even 0, gives 1, 1 and 1.
  maxTaskCount_ = std::max(count, 1);
  maxNormalTaskCount_ = std::max(maxTaskCount_ / 2, 1);
  maxBgTaskCount_ = std::max(maxNormalTaskCount_ / 2, 1);
  Logger::LogWarningFormat("maxTaskCount = {0}, maxNormalTaskCount = {1}, maxBgTaskCount = {2}", maxTaskCount_,
                           maxNormalTaskCount_, maxBgTaskCount_);
}

void DownloadManager::UnlimitConnectionCount(std::int32_t limit) {
  QEL_HOTFIX(Hotfix0_UnlimitConnectionCount, this, limit);
  // The transport keeps the rest of the process-wide stack settings (connection records,
  // keep-alive times, TLS 1.2 at least, normal certificate validation) fixed.
  engine::NetTransport::ConfigureConnections(limit);
  Logger::LogWarningFormat("ProcessorCount={0}", NetworkConfig::GetProcessorCount());
  const std::int32_t cap = NetworkConfig::GetMaxDownloadTaskCount();
  if (NetworkConfig::useEnnixWebRequestToDownload()) {
    SetMaxTaskCount(cap);
  } else {
    // Half of the cap is used for this kind of task. A cap of 1 becomes 0 here, which
    // SetMaxTaskCount raises to 1.
    SetMaxTaskCount(cap / 2);
    if (DownloadTaskFactory::createSharedHttpClient) DownloadTaskFactory::createSharedHttpClient();
  }
}

// ---- queue handling

BaseDownloadTaskPtr DownloadManager::AdjustDownloadTaskInQueues(const std::string& relativePath,
                                                                const std::string& key, std::int32_t taskPriority,
                                                                bool add2first, const HttpCallback& callback) {
  QEL_HOTFIX(Hotfix0_AdjustDownloadTaskInQueues, this, relativePath, key, taskPriority, add2first, callback);
  WalkGuard guard(this);
  // The record tells which queue to search, so a path without one is treated as new and null sends
  // the caller on to create a task.
  auto recorded = m_taskPriorityDict.find(relativePath);
  if (recorded == m_taskPriorityDict.end()) return nullptr;
  const std::int32_t current = recorded->second;
  if (!ETaskPriority::IsValid(current)) return nullptr;
  auto& q = m_taskQueueList[current];
  auto it = FindNode(q, relativePath);
  if (it == q.end()) return nullptr;
  BaseDownloadTaskPtr task = it->task;
  if (!task->isDone()) {
    // Taking the callback out before adding it keeps it in the chain once, so a requester that
    // asks twice for the same file is called once.
    if (auto p = task->parameters())
      p->callback = HttpCallback::Combine(HttpCallback::Remove(p->callback, callback), callback);
    // A smaller number is more urgent, and a task only ever moves up: one in queue 5 goes to 2
    // when 2 is asked for, and stays in 5 when 7 is asked for. A running task may move as well;
    // relinking puts it in the change log, so the next pass counts it in its new class.
    if (taskPriority != current && taskPriority < current) {
      Unlink(it);
      Link(taskPriority, task, add2first);
      RecordQueueIndex(relativePath, taskPriority);
    } else if (taskPriority == current && add2first && FirstLive(q) != it) {
      Unlink(it);
      Link(current, task, true);
    }
    return task;
  }
  auto p = task->parameters();
  auto error = task->error();
  Logger::LogErrorFormat("{0} ({1}) 下载任务已经结束 {2} ({3})，又来请求了？\n结束任务的key是 {4}，强制移除再重新开始",
                         relativePath, key, StateName(task->state()), error.value_or(std::string()),
                         p ? p->key : std::string());
  // The old task was done but not yet collected by a pass. It is removed and disposed here, and
  // the null result makes the caller queue a fresh one under the same path.
  RemoveFinished(q, it);
  return nullptr;
}

BaseDownloadTaskPtr DownloadManager::CreateDownloadTask(const DownloadTaskParametersPtr& param) {
  QEL_HOTFIX(Hotfix0_CreateDownloadTask, this, param);
  BaseDownloadTaskPtr task;
  std::string_view kind;
  if (NetworkConfig::useEnnixWebRequestToDownload()) {
    kind = DownloadTaskFactory::kEnnixWebRequest;
    DownloadTaskCreateArgs args;
    args.checkMd5 = NetworkConfig::checkMd5AfterDownload.load();
    task = DownloadTaskFactory::Create(kind, args);
  } else {
    kind = DownloadTaskFactory::kHttpClient;
    task = DownloadTaskFactory::Create(kind);
  }
  if (!task) {
    Logger::LogErrorFormat("No download task of kind {0} can be made for {1}", kind, param->relativePath);
    return nullptr;
  }
  // Changes the parameter object that was passed in, so a caller that keeps it sees the empty host
  // too. It has to happen before Init hands the parameters to the task.
  if (DownloadHelper::isUrl(param->relativePath)) param->host.clear();
  task->Init(param, false);
  return task;
}

void DownloadManager::EnqueueTask(const BaseDownloadTaskPtr& task, std::int32_t taskPriority, bool add2first) {
  QEL_HOTFIX(Hotfix0_EnqueueTask, this, task, taskPriority, add2first);
  if (!ETaskPriority::IsValid(taskPriority)) {
    Logger::LogErrorFormat("Invalid task priority {0}, it should be in [{1}, {2}]", taskPriority, ETaskPriority::Min,
                           ETaskPriority::Max);
    taskPriority = ETaskPriority::Default;
  }
  Link(taskPriority, task, add2first);
  RecordQueueIndex(RelativePathOf(*task), taskPriority);
}

void DownloadManager::RecordQueueIndex(const std::string& relativePath, std::int32_t index) {
  auto it = m_taskPriorityDict.find(relativePath);
  if (it == m_taskPriorityDict.end()) {
    if (EnableLog.load())
      Logger::LogFormat("++Add task {0} to queue {1}, frame={2}", relativePath, index, engine::Time::frameCount());
    m_taskPriorityDict.emplace(relativePath, index);
  } else if (it->second != index) {
    if (EnableLog.load()) Logger::LogWarningFormat("{0} 的任务优先级变了 {1} -> {2}", relativePath, it->second, index);
    it->second = index;
  }
}

DownloadManager::Queue::iterator DownloadManager::FindNode(Queue& q, const std::string& relativePath) {
  // The index answers unless a script renamed a queued task's path: then the queue is searched.
  if (auto found = pathIndex_.find(relativePath); found != pathIndex_.end()) {
    auto it = found->second;
    // The hit counts only if it lies in the queue asked for and the task still has this path;
    // otherwise the linear search below decides.
    if (&QueueAt(it->queue) == &q && RelativePathOf(*it->task) == relativePath) return it;
  }
  return std::find_if(q.begin(), q.end(), [&](const Node& n) { return !n.removed && RelativePathOf(*n.task) == relativePath; });
}

DownloadManager::Queue::iterator DownloadManager::FirstLive(Queue& q) {
  return std::find_if(q.begin(), q.end(), [](const Node& n) { return !n.removed; });
}

DownloadManager::Queue::iterator DownloadManager::Link(std::int32_t queueIndex, const BaseDownloadTaskPtr& task,
                                                       bool atHead) {
  auto& q = QueueAt(queueIndex);
  Node node{task, atHead ? --headOrder_[queueIndex] : ++tailOrder_[queueIndex], queueIndex};
  auto it = atHead ? q.insert(q.begin(), std::move(node)) : q.insert(q.end(), std::move(node));
  nodeOf_[task.get()] = it;
  // The newest node of a path or URL takes over the index entry, which is why Unlink and
  // RemoveFinished compare the node before they erase anything under that name.
  if (auto p = task->parameters()) (queueIndex == 0 ? urlIndex_[p->url] : pathIndex_[p->relativePath]) = it;
  ++liveCount_[queueIndex];
  auto& log = queueIndex == 0 ? extChanges_ : changes_;
  task->set_changeLog(log);
  // A new task has not changed yet, so it has to be put in the log by hand; a pass that looks at
  // changed nodes only would otherwise overlook it.
  log->changed.push_back(task);  // looked at by the next pass
  return it;
}

void DownloadManager::Unlink(Queue::iterator it) {
  // Makes a second call harmless: without it the live count would fall twice and the node would be
  // erased twice by the sweep.
  if (it->removed) return;
  it->removed = true;
  const BaseDownloadTask* task = it->task.get();
  if (auto found = nodeOf_.find(task); found != nodeOf_.end() && found->second == it) {
    nodeOf_.erase(found);
    it->task->set_changeLog({});
  }
  if (auto p = it->task->parameters()) {
    auto& index = it->queue == 0 ? urlIndex_ : pathIndex_;
    auto found = index.find(it->queue == 0 ? p->url : p->relativePath);
    if (found != index.end() && found->second == it) index.erase(found);
  }
  if (it->queue != 0) running_.erase(task);
  --liveCount_[it->queue];
  // The node is erased by the outermost guard, so callers need a WalkGuard in force; without one
  // the marked node would stay until some later guard ends.
  unlinked_.emplace_back(it->queue, it);
}

void DownloadManager::RemoveFinished(Queue& q, Queue::iterator it) {
  (void)q;
  BaseDownloadTaskPtr task = it->task;
  // Copied first, because the path is needed after Unlink and the accounting, and a listener
  // called there could change the parameters.
  const std::string path = RelativePathOf(*task);
  auto indexed = pathIndex_.find(path);
  // Only this task's record: a new task of the path may have been queued meanwhile.
  const bool ownsRecord = indexed == pathIndex_.end() || indexed->second == it;
  Unlink(it);
  // Runs after Unlink, so a disk listener that calls back into the manager no longer finds the
  // finished task in its queue.
  AccountFinishedSize(*task);
  if (ownsRecord) m_taskPriorityDict.erase(path);
  task->Dispose();
}

void DownloadManager::StartWorker(const BaseDownloadTaskPtr& task) {
  // The worker's first step runs at the task scheduler's next update; until then the task must
  // not read as waiting, or a later pass of this frame would start a second worker for it.
  task->set_state(BaseNetworkTask::ETaskState::Running);
  engine::TaskScheduler::Start(KeepTaskAlive(task, task->Start()));
}

// Returns a reference so that callers can raise the right counter in place. Several queues share
// one class and thus one counter.
std::int32_t& DownloadManager::ClassCount(std::int32_t queueIndex) {
  switch (ETaskPriority::ClassOf(queueIndex)) {
    case ETaskPriority::Class::Supreme: return supremeCount;
    case ETaskPriority::Class::High: return highCount;
    case ETaskPriority::Class::Normal: return normalCount;
    case ETaskPriority::Class::Background: break;
  }
  return backgroundCount;
}

bool DownloadManager::ClassAtLimit(std::int32_t queueIndex) const {
  switch (ETaskPriority::ClassOf(queueIndex)) {
    case ETaskPriority::Class::Normal: return normalCount >= maxNormalTaskCount_;
    case ETaskPriority::Class::Background: return backgroundCount >= maxBgTaskCount_;
    // The other two classes have no limit of their own; only the total task limit holds them back.
    default: return false;
  }
}

void DownloadManager::SweepRemoved() {
  // Moved to a local first: erasing a node may release the last reference to a task, and a guard
  // that ends within that release must find an empty list and not the same nodes again.
  auto unlinked = std::move(unlinked_);
  unlinked_.clear();
  for (auto& [queue, it] : unlinked) QueueAt(queue).erase(it);
}

std::vector<BaseDownloadTaskPtr> DownloadManager::QueueSnapshot(std::int32_t index) const {
  std::vector<BaseDownloadTaskPtr> out;
  // Index 0 is accepted and gives the URL downloads; an index outside the range gives an empty
  // list. The result holds references of its own, so it stays usable when the queue changes.
  if (index < 0 || index > ETaskPriority::Max) return out;
  const Queue& q = QueueAt(index);
  for (auto& n : q)
    if (!n.removed) out.push_back(n.task);
  return out;
}

}  // namespace QelGame

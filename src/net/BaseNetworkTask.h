// The task bases of the network layer.
//
// BaseNetworkTask: state, error and progress of any network task. BaseDownloadTask: the base
// of every download kind; the kinds override AbortCurrentWork, Start and OnFinish (and may
// override Init, calling the base or doing the same). Hotfix classes: each class has its own
// slot per method, so a kind's override needs slots of its own.
//
// Ownership: tasks live in std::shared_ptr. A scheduler holds the task for as long as the
// task's worker (the Routine returned by Start) runs, so a Start coroutine may use `this`
// freely even after the scheduler has disposed and unlinked the task.
//
// Threads: everything on the main thread. `state` is atomic so a worker thread may poll
// isDone-like checks through stateAtomic(); error texts are main-thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "foundation/Hotfix.h"
#include "net/DownloadTaskParameters.h"
#include "net/HttpCallback.h"
#include "net/HttpErrors.h"

namespace QelGame {

class BaseNetworkTask;

// Where a scheduler hears of its tasks' changes: every change of a task's state or error
// appends the task (main thread), so a pass looks only at tasks that may have changed.
struct TaskChangeLog {
  std::vector<std::shared_ptr<BaseNetworkTask>> changed;
};

class BaseNetworkTask : public engine::ObjectBase {
 public:
  QEL_TYPE(BaseNetworkTask, "QelGame.BaseNetworkTask", engine::ObjectBase)

  enum class ETaskState : std::uint32_t { Created = 0, Running = 1, Completed = 2, Canceled = 3 };

  BaseNetworkTask();
  ~BaseNetworkTask() override = default;
  BaseNetworkTask(const BaseNetworkTask&) = delete;
  BaseNetworkTask& operator=(const BaseNetworkTask&) = delete;

  // ---- state (scripts read)
  ETaskState state() const;
  void set_state(ETaskState v);
  // Null until a failure (or the "Unknown" some kinds leave after a success).
  std::optional<std::string> errorType() const;
  void set_errorType(std::optional<std::string> v);
  std::optional<std::string> error() const;
  void set_error(std::optional<std::string> v);
  float progress() const;
  void set_progress(float v);
  // error is neither null nor empty.
  bool hasError() const;
  // Completed, Canceled, or hasError.
  bool isDone() const;

  // ---- virtual operations, in slot order
  // The disposal entry of every task: calls OnDispose().
  virtual void Dispose();
  // Null or empty reason: "aborted_by_user".
  virtual void Cancel(std::string_view reason) = 0;
  virtual void OnDispose();
  virtual void ClearCallback();

  // For worker threads: the state as last written on the main thread.
  const std::atomic<ETaskState>& stateAtomic() const { return state_; }

  // The log that hears of this task's changes of state and error (none: nobody listens).
  void set_changeLog(std::weak_ptr<TaskChangeLog> log) { changeLog_ = std::move(log); }

  static inline HotfixSlot<void(BaseNetworkTask*)> c_Hotfix0_ctor;
  static inline HotfixSlot<ETaskState(const BaseNetworkTask*)> Hotfix0_get_state;
  static inline HotfixSlot<void(BaseNetworkTask*, ETaskState)> Hotfix0_set_state;
  static inline HotfixSlot<std::optional<std::string>(const BaseNetworkTask*)> Hotfix0_get_errorType;
  static inline HotfixSlot<void(BaseNetworkTask*, std::optional<std::string>)> Hotfix0_set_errorType;
  static inline HotfixSlot<std::optional<std::string>(const BaseNetworkTask*)> Hotfix0_get_error;
  static inline HotfixSlot<void(BaseNetworkTask*, std::optional<std::string>)> Hotfix0_set_error;
  static inline HotfixSlot<float(const BaseNetworkTask*)> Hotfix0_get_progress;
  static inline HotfixSlot<void(BaseNetworkTask*, float)> Hotfix0_set_progress;
  static inline HotfixSlot<bool(const BaseNetworkTask*)> Hotfix0_get_hasError;
  static inline HotfixSlot<bool(const BaseNetworkTask*)> Hotfix0_get_isDone;
  static inline HotfixSlot<void(BaseNetworkTask*)> Hotfix0_Dispose;
  static inline HotfixSlot<void(BaseNetworkTask*)> Hotfix0_OnDispose;
  static inline HotfixSlot<void(BaseNetworkTask*)> Hotfix0_ClearCallback;

 private:
  void NoteChange();
  std::weak_ptr<TaskChangeLog> changeLog_;
  std::atomic<ETaskState> state_{ETaskState::Created};
  std::optional<std::string> errorType_;
  std::optional<std::string> error_;
  std::atomic<float> progress_{0.0f};
};

class BaseDownloadTask : public BaseNetworkTask {
 public:
  QEL_TYPE(BaseDownloadTask, "QelGame.BaseDownloadTask", BaseNetworkTask)

  static constexpr std::string_view DOWNLOADING_TEMP_FILE_EXTENSION = ".downloading";
  static constexpr std::string_view SAVE_FILE_PATH_KEY = "saveFilePath";
  static constexpr std::string_view DOWNLOAD_OBJECT_KEY = "resultObj";
  static constexpr std::int64_t kTotalSizeAtConstruction = std::numeric_limits<std::int64_t>::max();
  static constexpr std::int64_t kTotalSizeAfterReset = 2147483647;

  BaseDownloadTask();

  // ---- properties
  DownloadTaskParametersPtr parameters() const;
  void set_parameters(DownloadTaskParametersPtr v);
  std::int64_t TotalSize() const;
  void set_TotalSize(std::int64_t v);
  std::int32_t retryTimes() const;
  void set_retryTimes(std::int32_t v);

  // ---- fields
  // Resume a partial file when the kind can; the scheduler always passes false.
  bool _useContinue = false;
  // Bytes per second; only Reset writes it.
  double downloadSpeedLimit = 0;
  engine::DateTime startTime{};
  engine::DateTime responseTime{};
  engine::DateTime finishTime{};
  // The task has made its one call into DownloadHelper::HandleDownloadUpdate; never cleared.
  bool hasHandledProgress = false;

  // ---- virtual operations, in slot order (Dispose inherited)
  void Cancel(std::string_view reason) override;
  void OnDispose() override;
  void ClearCallback() override;
  virtual void Init(DownloadTaskParametersPtr param, bool useContinue);
  virtual void Reset();
  // Stop and release whatever the worker holds.
  virtual void AbortCurrentWork() = 0;
  // The frame-stepped worker: sets Running and startTime in its first step, ends with
  // OnFinish. Each co_await engine::NextFrame{} waits one frame.
  virtual engine::Routine Start() = 0;
  // Sets the final state and makes the completion report.
  virtual void OnFinish() = 0;
  virtual void ChangeHostAndRestart(std::string_view host);
  virtual void Restart(bool stopRunning);

  // Drops the callback; the download goes on and completes silently. reason is unused.
  void CancelButNotAbort(std::string_view reason);

  // The body of Init without its hotfix check: parameters, resume flag, retries 0, Reset.
  void InitFields(DownloadTaskParametersPtr param, bool useContinue);

  // ---- helpers for the kinds' OnFinish (the common completion pattern)
  // State Completed unless already Completed or Canceled (force: Completed in every case).
  void MarkCompleted(bool force = false);
  // finishTime = now; warns "[Task] {0} finished, and totally costs {1}ms" above warnAfterMs.
  void RecordFinishTime(std::int64_t warnAfterMs);
  // File kinds: {status 200, size, saveFilePath, error "", errorType ""} when error is empty,
  // else {status 500, error, errorType}.
  HttpResultPtr MakeFileReport(const std::string& savedPath) const;
  // External kind: {status 200, error "", errorType "", resultObj} or the failure form.
  HttpResultPtr MakeObjectReport(HttpResult::Value resultObj) const;
  // The failure form alone.
  HttpResultPtr MakeFailureReport() const;
  // Invokes parameters.callback once with the dictionary; false when there is no callback.
  bool InvokeCallback(const HttpResultPtr& result) const;
  // The URL of a resource download: relativePath when host is empty, else host + relativePath.
  std::string RequestUrl() const;

  // Attempt number, raised by every Reset (any thread reads). A worker takes it when it starts
  // and touches its temporary file (write, move, delete) only while IsCurrentAttempt says so,
  // so a stale attempt never spoils the file of a newer one.
  std::uint64_t attempt() const { return attempt_.load(std::memory_order_acquire); }
  bool IsCurrentAttempt(std::uint64_t a) const { return attempt() == a; }

  static inline HotfixSlot<void(BaseDownloadTask*)> c_Hotfix0_ctor;
  static inline HotfixSlot<DownloadTaskParametersPtr(const BaseDownloadTask*)> Hotfix0_get_parameters;
  static inline HotfixSlot<void(BaseDownloadTask*, DownloadTaskParametersPtr)> Hotfix0_set_parameters;
  static inline HotfixSlot<std::int64_t(const BaseDownloadTask*)> Hotfix0_get_TotalSize;
  static inline HotfixSlot<void(BaseDownloadTask*, std::int64_t)> Hotfix0_set_TotalSize;
  static inline HotfixSlot<std::int32_t(const BaseDownloadTask*)> Hotfix0_get_retryTimes;
  static inline HotfixSlot<void(BaseDownloadTask*, std::int32_t)> Hotfix0_set_retryTimes;
  static inline HotfixSlot<void(BaseDownloadTask*, std::string_view)> Hotfix0_Cancel;
  static inline HotfixSlot<void(BaseDownloadTask*)> Hotfix0_OnDispose;
  static inline HotfixSlot<void(BaseDownloadTask*)> Hotfix0_ClearCallback;
  static inline HotfixSlot<void(BaseDownloadTask*, DownloadTaskParametersPtr, bool)> Hotfix0_Init;
  static inline HotfixSlot<void(BaseDownloadTask*)> Hotfix0_Reset;
  static inline HotfixSlot<void(BaseDownloadTask*, std::string_view)> Hotfix0_ChangeHostAndRestart;
  static inline HotfixSlot<void(BaseDownloadTask*, bool)> Hotfix0_Restart;
  static inline HotfixSlot<void(BaseDownloadTask*, std::string_view)> Hotfix0_CancelButNotAbort;
  static inline HotfixSlot<void(BaseDownloadTask*, bool)> Hotfix0_MarkCompleted;
  static inline HotfixSlot<void(BaseDownloadTask*, std::int64_t)> Hotfix0_RecordFinishTime;
  static inline HotfixSlot<HttpResultPtr(const BaseDownloadTask*, const std::string&)> Hotfix0_MakeFileReport;
  static inline HotfixSlot<HttpResultPtr(const BaseDownloadTask*, HttpResult::Value)> Hotfix0_MakeObjectReport;
  static inline HotfixSlot<HttpResultPtr(const BaseDownloadTask*)> Hotfix0_MakeFailureReport;
  static inline HotfixSlot<bool(const BaseDownloadTask*, const HttpResultPtr&)> Hotfix0_InvokeCallback;
  static inline HotfixSlot<std::string(const BaseDownloadTask*)> Hotfix0_RequestUrl;

 private:
  DownloadTaskParametersPtr parameters_;
  std::int64_t TotalSize_ = kTotalSizeAtConstruction;
  std::int32_t retryTimes_ = 0;
  std::atomic<std::uint64_t> attempt_{0};
};

using BaseDownloadTaskPtr = std::shared_ptr<BaseDownloadTask>;

}  // namespace QelGame

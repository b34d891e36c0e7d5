/*
 * Keeps the state, error and progress of a network task and carries a download through its shared
 * life cycle. InitFields stores the parameters and calls Reset, which puts the task in Created
 * under a new attempt number; a kind's own worker then runs, and its completion step can use the
 * helpers here to set the final state, build a result dictionary and pass it to the callback. Each
 * store of state or error also enters the task in the change log, if one is attached. Restarts
 * abort the old work first and then go through Reset again.
 */
#include "net/BaseNetworkTask.h"

#include <filesystem>

#include "foundation/Logger.h"

namespace QelGame {

// ---- BaseNetworkTask

BaseNetworkTask::BaseNetworkTask() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }


BaseNetworkTask::ETaskState BaseNetworkTask::state() const {
  QEL_HOTFIX(Hotfix0_get_state, this);
  return state_.load(std::memory_order_acquire);
}

// The release store pairs with the acquire load in state(). The log entry is made even when the
// value is the same as before.
void BaseNetworkTask::set_state(ETaskState v) {
  QEL_HOTFIX(Hotfix0_set_state, this, v);
  state_.store(v, std::memory_order_release);
  NoteChange();
}

void BaseNetworkTask::NoteChange() {
  // The log is held weakly, so an unset or expired one simply records nothing. Entries are not
  // merged: one Cancel adds the task twice, through set_error and again through set_state.
  if (auto log = changeLog_.lock())
    log->changed.push_back(std::static_pointer_cast<BaseNetworkTask>(shared_from_this()));
}

std::optional<std::string> BaseNetworkTask::errorType() const {
  QEL_HOTFIX(Hotfix0_get_errorType, this);
  return errorType_;
}

// Makes no log entry, so a listener hears of a new type only through a set_error or set_state
// call.
void BaseNetworkTask::set_errorType(std::optional<std::string> v) {
  QEL_HOTFIX(Hotfix0_set_errorType, this, v);
  errorType_ = std::move(v);
}

std::optional<std::string> BaseNetworkTask::error() const {
  QEL_HOTFIX(Hotfix0_get_error, this);
  return error_;
}

void BaseNetworkTask::set_error(std::optional<std::string> v) {
  QEL_HOTFIX(Hotfix0_set_error, this, v);
  error_ = std::move(v);
  NoteChange();
}

float BaseNetworkTask::progress() const {
  QEL_HOTFIX(Hotfix0_get_progress, this);
  return progress_.load(std::memory_order_relaxed);
}

void BaseNetworkTask::set_progress(float v) {
  QEL_HOTFIX(Hotfix0_set_progress, this, v);
  // Relaxed is enough because the number stands alone and publishes no other data.
  progress_.store(v, std::memory_order_relaxed);
}

bool BaseNetworkTask::hasError() const {
  QEL_HOTFIX(Hotfix0_get_hasError, this);
  auto e = error();
  return e && !e->empty();
}

// An error text alone makes a task done, even while its state is still Created or Running.
bool BaseNetworkTask::isDone() const {
  QEL_HOTFIX(Hotfix0_get_isDone, this);
  auto s = state();
  return s == ETaskState::Completed || s == ETaskState::Canceled || hasError();
}

void BaseNetworkTask::Dispose() {
  QEL_HOTFIX(Hotfix0_Dispose, this);
  OnDispose();
}

void BaseNetworkTask::OnDispose() { QEL_HOTFIX(Hotfix0_OnDispose, this); }

void BaseNetworkTask::ClearCallback() { QEL_HOTFIX(Hotfix0_ClearCallback, this); }

// ---- BaseDownloadTask

BaseDownloadTask::BaseDownloadTask() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }


DownloadTaskParametersPtr BaseDownloadTask::parameters() const {
  QEL_HOTFIX(Hotfix0_get_parameters, this);
  return parameters_;
}

void BaseDownloadTask::set_parameters(DownloadTaskParametersPtr v) {
  QEL_HOTFIX(Hotfix0_set_parameters, this, v);
  parameters_ = std::move(v);
}

std::int64_t BaseDownloadTask::TotalSize() const {
  QEL_HOTFIX(Hotfix0_get_TotalSize, this);
  return TotalSize_;
}

void BaseDownloadTask::set_TotalSize(std::int64_t v) {
  QEL_HOTFIX(Hotfix0_set_TotalSize, this, v);
  TotalSize_ = v;
}

std::int32_t BaseDownloadTask::retryTimes() const {
  QEL_HOTFIX(Hotfix0_get_retryTimes, this);
  return retryTimes_;
}

void BaseDownloadTask::set_retryTimes(std::int32_t v) {
  QEL_HOTFIX(Hotfix0_set_retryTimes, this, v);
  retryTimes_ = v;
}

// Does nothing once the task is Completed or Canceled, so the first outcome and its reason stay.
// The reason and type are stored before the state, so code that reacts to Canceled finds them in
// place. This base version does not call AbortCurrentWork.
void BaseDownloadTask::Cancel(std::string_view reason) {
  QEL_HOTFIX(Hotfix0_Cancel, this, reason);
  auto s = state();
  if (s == ETaskState::Completed || s == ETaskState::Canceled) return;
  set_error(std::string(reason.empty() ? HttpErrors::ABORTED_BY_USER : reason));
  set_errorType(std::string(HttpErrors::TYPE_CANCEL));
  set_state(ETaskState::Canceled);
}

void BaseDownloadTask::OnDispose() {
  QEL_HOTFIX(Hotfix0_OnDispose, this);
  // The empty reason becomes ABORTED_BY_USER. On a completed task this changes nothing, and only
  // the callback is dropped.
  Cancel({});
  ClearCallback();
}

void BaseDownloadTask::ClearCallback() {
  QEL_HOTFIX(Hotfix0_ClearCallback, this);
  if (auto p = parameters()) p->ClearCallback();
}

void BaseDownloadTask::Init(DownloadTaskParametersPtr param, bool useContinue) {
  QEL_HOTFIX(Hotfix0_Init, this, param, useContinue);
  InitFields(std::move(param), useContinue);
}

// Reset is virtual and comes last, so an override can already read the new parameters. The retry
// count is zeroed here and not in Reset, so it survives Restart and ChangeHostAndRestart.
void BaseDownloadTask::InitFields(DownloadTaskParametersPtr param, bool useContinue) {
  set_parameters(std::move(param));
  _useContinue = useContinue;
  set_retryTimes(0);
  Reset();
}

void BaseDownloadTask::Reset() {
  QEL_HOTFIX(Hotfix0_Reset, this);
  set_progress(0);
  set_TotalSize(kTotalSizeAfterReset);
  downloadSpeedLimit = 0;
  set_state(ETaskState::Created);
  // isDone looks at the error text too, so a text left from the last attempt would make the new
  // one count as done at once.
  set_error(std::nullopt);
  // A worker of the previous attempt that still runs sees a new attempt and leaves its files.
  attempt_.fetch_add(1, std::memory_order_acq_rel);
}

void BaseDownloadTask::ChangeHostAndRestart(std::string_view host) {
  QEL_HOTFIX(Hotfix0_ChangeHostAndRestart, this, host);
  if (state() == ETaskState::Running) {
    Logger::LogWarning("You can't change url when the task is running!");
    return;
  }
  auto p = parameters();
  if (p) {
    // With an empty host, RequestUrl uses relativePath alone, so the new host is not applied and
    // the task just starts over.
    if (p->host.empty()) {
      Logger::LogFormat("downloading retry {0}", p->relativePath);
    } else {
      Logger::LogFormat("change host from {0} to {1}, and restart for {2}", p->host, host, p->relativePath);
      p->host = std::string(host);
    }
  }
  // Aborting comes before Reset so that any state or error the abort leaves behind is overwritten.
  // The task ends in Created; Start is not called here.
  AbortCurrentWork();
  Reset();
}

void BaseDownloadTask::Restart(bool stopRunning) {
  QEL_HOTFIX(Hotfix0_Restart, this, stopRunning);
  if (state() == ETaskState::Running && !stopRunning) {
    Logger::LogWarning("You can't restart when the task is running!");
    return;
  }
  AbortCurrentWork();
  Reset();
}

void BaseDownloadTask::CancelButNotAbort(std::string_view reason) {
  QEL_HOTFIX(Hotfix0_CancelButNotAbort, this, reason);
  ClearCallback();
}

void BaseDownloadTask::MarkCompleted(bool force) {
  QEL_HOTFIX(Hotfix0_MarkCompleted, this, force);
  auto s = state();
  // An error set earlier is kept, so a failed task can be Completed and still produce a status 500
  // report.
  if (force || (s != ETaskState::Completed && s != ETaskState::Canceled)) set_state(ETaskState::Completed);
}

void BaseDownloadTask::RecordFinishTime(std::int64_t warnAfterMs) {
  QEL_HOTFIX(Hotfix0_RecordFinishTime, this, warnAfterMs);
  finishTime = engine::Time::LocalNow();
  // There are 10000 ticks in a millisecond: a difference of 25000000 ticks gives 2500 ms, which
  // warns at a limit of 2499 but not at 2500.
  const std::int64_t costMs = (finishTime.Ticks() - startTime.Ticks()) / 10000;
  if (costMs > warnAfterMs) {
    auto p = parameters();
    Logger::LogWarningFormat("[Task] {0} finished, and totally costs {1}ms", p ? p->relativePath : std::string(),
                             costMs);
  }
}

HttpResultPtr BaseDownloadTask::MakeFailureReport() const {
  QEL_HOTFIX(Hotfix0_MakeFailureReport, this);
  auto r = std::make_shared<HttpResult>();
  r->Set("status", std::int32_t{500});
  r->Set(HttpErrors::ErrorKey, error().value_or(std::string()));
  r->Set(HttpErrors::ErrorTypeKey, errorType().value_or(std::string()));
  return r;
}

HttpResultPtr BaseDownloadTask::MakeFileReport(const std::string& savedPath) const {
  QEL_HOTFIX(Hotfix0_MakeFileReport, this, savedPath);
  if (hasError()) return MakeFailureReport();
  // A success names a file the requester will use at once; one that is not there is a failure
  // (a move the kind did not notice failing), never a success.
  std::error_code ec;
  // The error_code overload makes a failed file query return false instead of throwing.
  if (!std::filesystem::is_regular_file(savedPath, ec)) {
    // The report is const, yet the failure must be stored on the task: MakeFailureReport reads it
    // from there, and hasError then agrees with the report.
    auto self = const_cast<BaseDownloadTask*>(this);
    self->set_errorType(std::string(HttpErrors::TYPE_UNKNOWN));
    self->set_error("The downloaded file is missing: " + savedPath);
    return MakeFailureReport();
  }
  auto r = std::make_shared<HttpResult>();
  r->Set("status", std::int32_t{200});
  r->Set("size", TotalSize());
  r->Set(SAVE_FILE_PATH_KEY, savedPath);
  r->Set(HttpErrors::ErrorKey, std::string());
  r->Set(HttpErrors::ErrorTypeKey, std::string());
  return r;
}

HttpResultPtr BaseDownloadTask::MakeObjectReport(HttpResult::Value resultObj) const {
  QEL_HOTFIX(Hotfix0_MakeObjectReport, this, resultObj);
  if (hasError()) return MakeFailureReport();
  auto r = std::make_shared<HttpResult>();
  r->Set("status", std::int32_t{200});
  r->Set(HttpErrors::ErrorKey, std::string());
  r->Set(HttpErrors::ErrorTypeKey, std::string());
  r->Set(DOWNLOAD_OBJECT_KEY, std::move(resultObj));
  return r;
}

// Does not clear the callback itself, so a second call can report again.
bool BaseDownloadTask::InvokeCallback(const HttpResultPtr& result) const {
  QEL_HOTFIX(Hotfix0_InvokeCallback, this, result);
  auto p = parameters();
  if (!p || !p->callback) return false;
  HttpCallback cb = p->callback;  // the callback may clear or replace the record's callback
  cb.Invoke(result);
  return true;
}

std::string BaseDownloadTask::RequestUrl() const {
  QEL_HOTFIX(Hotfix0_RequestUrl, this);
  auto p = parameters();
  if (!p) return {};
  // The parts are joined with no separator: "h/" and "a.bin" give "h/a.bin", but "h" and "a.bin"
  // give "ha.bin".
  return p->host.empty() ? p->relativePath : p->host + p->relativePath;
}

}  // namespace QelGame

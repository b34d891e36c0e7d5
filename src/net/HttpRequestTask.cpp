/*
 * Runs one HTTP request as a per-frame coroutine and hands its outcome to HttpClient. Init
 * supplies parameters and, except for downloads, a ready request; Start then sends it, and each
 * frame copies progress until the send ends. OnFinish passes the task to the client, which may
 * return a pool job; in that case the task stays Running until OnComplete. Cancel, Reset and
 * OnDispose all stop the engine request, so the coroutine keeps its own handle on the send.
 */
#include "net/HttpRequestTask.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/Time.h"
#include "foundation/Logger.h"
#include "net/HttpClient.h"

namespace QelGame {

namespace {
using State = BaseNetworkTask::ETaskState;
bool IsActive(State s) { return s == State::Created || s == State::Running; }
}  // namespace

HttpRequestParameters::HttpRequestParameters() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

void HttpRequestParameters::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  callback = nullptr;
}

HttpRequestTask::HttpRequestTask() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

HttpRequestTask::~HttpRequestTask() = default;

HttpRequestParametersPtr HttpRequestTask::parameters() const {
  QEL_HOTFIX(Hotfix0_get_parameters, this);
  return parameters_;
}

HttpRequestTask::RequestPtr HttpRequestTask::request() const {
  QEL_HOTFIX(Hotfix0_get_request, this);
  return request_;
}

HttpRequestTask::JobPtr HttpRequestTask::ioTask() const {
  QEL_HOTFIX(Hotfix0_get_ioTask, this);
  return ioTask_;
}

void HttpRequestTask::set_ioTask(JobPtr v) {
  QEL_HOTFIX(Hotfix0_set_ioTask, this, v);
  ioTask_ = std::move(v);
}

float HttpRequestTask::startTime() const {
  QEL_HOTFIX(Hotfix0_get_startTime, this);
  return startTime_;
}

// A null request is accepted for a download, whose request Run builds later; the Cache-Control
// header is set only on a request passed in here.
void HttpRequestTask::Init(HttpRequestParametersPtr param, RequestPtr request) {
  QEL_HOTFIX(Hotfix0_Init, this, param, request);
  parameters_ = std::move(param);
  request_ = std::move(request);
  if (request_) request_->SetRequestHeader("Cache-Control", "no-cache");
}

engine::Routine HttpRequestTask::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  return Run();
}

// A coroutine cannot contain a plain return, so Start does the hotfix check and this function
// holds the body.
engine::Routine HttpRequestTask::Run() {
  // The caller (HttpClient) keeps the task alive for the whole run.
  set_state(State::Running);
  auto param = parameters_;
  if (!request_) {
    if (!param || !param->isDownload) {
      Logger::LogError("不是下载请求也没有初始化request?");
      set_state(State::Completed);
      co_return;
    }
    request_ = engine::WebRequest::Get(param->url.value_or(""));
    // A timeout of 0 or less leaves the engine request's own setting in place.
    if (param->timeout > 0) request_->set_timeout(param->timeout);
  }
  startTime_ = engine::Time::realtimeSinceStartup();
  // Our own handle on the send: dispose may release request_ while it is in flight.
  auto op = request_->SendWebRequest();
  for (;;) {
    if (op->isDone()) {
      if (request_) set_error(request_->error());
      set_progress(1.0f);
      OnFinish();
      co_return;
    }
    // An error set while the send is still under way, as Cancel does, ends the run without calling
    // OnFinish.
    if (hasError()) co_return;
    float p = 0;
    if (request_) p = request_->method() == "PUT" ? request_->uploadProgress() : request_->downloadProgress();
    // Negative progress is reported as 0.
    set_progress(std::max(0.0f, p));
    co_await engine::NextFrame{};
  }
}

// A failure here is logged and still completes the task; otherwise it would stay Running with no
// job left to finish it.
void HttpRequestTask::OnFinish() {
  QEL_HOTFIX(Hotfix0_OnFinish, this);
  try {
    auto client = HttpClient::instance();
    if (!client) throw std::runtime_error("HttpClient instance is missing");
    auto self = std::static_pointer_cast<HttpRequestTask>(shared_from_this());
    auto work = client->OnRequestTaskComplete(self);
    if (work)
      ioTask_ = std::move(work);
    else
      set_state(State::Completed);
  } catch (const std::exception& e) {
    Logger::LogException(e);
    set_state(State::Completed);
  }
}

void HttpRequestTask::OnComplete() {
  QEL_HOTFIX(Hotfix0_OnComplete, this);
  set_state(State::Completed);
}

// The error is set before the state, so whoever sees Canceled also finds the reason. A task that
// has already ended keeps its error and state.
void HttpRequestTask::Cancel(std::string_view reason) {
  QEL_HOTFIX(Hotfix0_Cancel, this, reason);
  if (IsActive(state())) {
    set_error(std::string(reason.empty() ? HttpErrors::ABORTED_BY_USER : reason));
    set_state(State::Canceled);
  }
  if (request_) request_->Abort();
}

void HttpRequestTask::OnDispose() {
  QEL_HOTFIX(Hotfix0_OnDispose, this);
  if (IsActive(state())) Cancel({});
  ReleaseRequest();
  ioTask_ = nullptr;
  ClearCallback();
}

void HttpRequestTask::ClearCallback() {
  QEL_HOTFIX(Hotfix0_ClearCallback, this);
  if (parameters_) parameters_->Clear();
}

// Keeps parameters_, so a download can be started again and Run makes a fresh request; any other
// task needs Init first.
void HttpRequestTask::Reset() {
  QEL_HOTFIX(Hotfix0_Reset, this);
  set_progress(0);
  set_state(State::Created);
  set_error(std::nullopt);
  ioTask_ = nullptr;
  ReleaseRequest();
}

void HttpRequestTask::ReleaseRequest() {
  if (!request_) return;
  // The member is emptied before Abort, so code reached from Abort finds no request and cannot
  // release it twice.
  auto r = std::move(request_);
  request_ = nullptr;
  r->Abort();
  r->Dispose();
}

}  // namespace QelGame

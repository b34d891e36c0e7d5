// One request of the scripts' HTTP client: its parameters, the engine request that carries it,
// the per-frame step that sends it and follows its progress, and the pending save work of a
// download. Made, started, completed and disposed by HttpClient. Hotfix classes. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Routine.h"
#include "engine/ThreadPool.h"
#include "engine/WebRequest.h"
#include "foundation/Hotfix.h"
#include "net/BaseNetworkTask.h"
#include "net/HttpCallback.h"

namespace QelGame {

class HttpRequestParameters {
 public:
  HttpRequestParameters();

  std::optional<std::string> url;
  // Expected MD5 of the whole body, lower-case hex; empty or none: no check.
  std::optional<std::string> md5;
  std::optional<std::string> saveFileFullPath;
  std::int32_t timeout = 0;
  bool needUnZip = false;
  HttpCallback callback;
  // The engine request is then made when the task starts.
  bool isDownload = false;

  void Clear();

  static inline HotfixSlot<void(HttpRequestParameters*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(HttpRequestParameters*)> Hotfix0_Clear;
};

using HttpRequestParametersPtr = std::shared_ptr<HttpRequestParameters>;

class HttpRequestTask : public BaseNetworkTask {
 public:
  QEL_TYPE(HttpRequestTask, "QelGame.HttpRequestTask", BaseNetworkTask)
  using RequestPtr = std::shared_ptr<engine::WebRequest>;
  using JobPtr = std::shared_ptr<engine::PoolJob>;

  HttpRequestTask();
  ~HttpRequestTask() override;

  HttpRequestParametersPtr parameters() const;
  RequestPtr request() const;
  JobPtr ioTask() const;
  void set_ioTask(JobPtr v);
  float startTime() const;

  void Init(HttpRequestParametersPtr param, RequestPtr request);
  // The step function; HttpClient runs it as a per-frame task of its component.
  engine::Routine Start();
  void OnFinish();
  void OnComplete();
  void Cancel(std::string_view reason) override;
  void OnDispose() override;
  void ClearCallback() override;
  void Reset();

  static inline HotfixSlot<void(HttpRequestTask*)> c_Hotfix0_ctor;
  static inline HotfixSlot<HttpRequestParametersPtr(const HttpRequestTask*)> Hotfix0_get_parameters;
  static inline HotfixSlot<RequestPtr(const HttpRequestTask*)> Hotfix0_get_request;
  static inline HotfixSlot<JobPtr(const HttpRequestTask*)> Hotfix0_get_ioTask;
  static inline HotfixSlot<void(HttpRequestTask*, JobPtr)> Hotfix0_set_ioTask;
  static inline HotfixSlot<float(const HttpRequestTask*)> Hotfix0_get_startTime;
  static inline HotfixSlot<void(HttpRequestTask*, HttpRequestParametersPtr, RequestPtr)> Hotfix0_Init;
  static inline HotfixSlot<engine::Routine(HttpRequestTask*)> Hotfix0_Start;
  static inline HotfixSlot<void(HttpRequestTask*)> Hotfix0_OnFinish;
  static inline HotfixSlot<void(HttpRequestTask*)> Hotfix0_OnComplete;
  static inline HotfixSlot<void(HttpRequestTask*, std::string_view)> Hotfix0_Cancel;
  static inline HotfixSlot<void(HttpRequestTask*)> Hotfix0_OnDispose;
  static inline HotfixSlot<void(HttpRequestTask*)> Hotfix0_ClearCallback;
  static inline HotfixSlot<void(HttpRequestTask*)> Hotfix0_Reset;

 private:
  engine::Routine Run();
  void ReleaseRequest();
  HttpRequestParametersPtr parameters_;
  RequestPtr request_;
  JobPtr ioTask_;
  float startTime_ = 0;
};

using HttpRequestTaskPtr = std::shared_ptr<HttpRequestTask>;

}  // namespace QelGame

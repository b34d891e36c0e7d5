// The scripts' HTTP client: GET, form POST, JSON POST, PUT upload of a file and download into
// a file. Requests wait in a main and a background list; the per-frame tick retires finished
// requests, starts at most one per frame, and feeds background requests only while the main
// list is empty. File work (upload read, download save) runs as IO tasks on the thread pool,
// started and reported by the same tick. Every result reaches its HttpCallback on the main
// thread. A component of the start scene and a manager. Hotfix class.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MonoBehaviour.h"
#include "engine/ThreadPool.h"
#include "engine/WebRequest.h"
#include "foundation/Hotfix.h"
#include "foundation/IManager.h"
#include "net/HttpCallback.h"
#include "net/HttpRequestTask.h"

namespace QelGame {

class HttpClient final : public engine::MonoBehaviour, public IManager {
 public:
  QEL_TYPE(HttpClient, "QelGame.HttpClient", engine::MonoBehaviour)
  using RequestPtr = std::shared_ptr<engine::WebRequest>;
  using JobPtr = std::shared_ptr<engine::PoolJob>;
  using Bytes = std::vector<std::uint8_t>;

  struct IOTask {
    JobPtr task;                              // made, not started; the tick starts it
    std::function<void(std::int32_t)> callback;  // once, main thread, with the completion code
  };

  static constexpr std::int32_t RESULT_SUCCESS = 0;
  static constexpr std::int32_t RESULT_FAIL = -1;
  static constexpr std::string_view SEPARATER = "|{&&}|";
  static constexpr std::int32_t SEPARATER_LEN = 6;

  HttpClient();

  static engine::Ref<HttpClient> instance();

  std::int32_t maxRequestTask = 1;
  std::int32_t maxIOTask = 1;

  // ---- requests of the scripts
  RequestPtr Get(const std::string& url, bool needUnZip, std::int32_t timeout, const HttpCallback& callback,
                 bool inBackground);
  // Throws std::invalid_argument on a duplicate key (no request is made).
  RequestPtr Post(const std::string& url, const std::string& data, bool needUnZip, std::int32_t timeout,
                  const HttpCallback& callback, bool inBackground);
  RequestPtr Post(const std::string& url, const std::map<std::string, std::string>& formFields, bool needUnZip,
                  std::int32_t timeout, const HttpCallback& callback, bool inBackground);
  RequestPtr PostJson(const std::string& url, const std::string& jsonData, bool needUnZip, std::int32_t timeout,
                      const HttpCallback& callback, bool inBackground);
  void UploadFile(const std::string& url, const std::string& fileFullPath, bool needUnZip, std::int32_t timeout,
                  const HttpCallback& callback, bool inBackground);
  HttpRequestTaskPtr DownloadFile(const std::string& url, const std::string& saveFileFullPath, bool needUnZip,
                                  std::int32_t timeout, const HttpCallback& callback, bool topPriority,
                                  const std::optional<std::string>& matchMd5);
  HttpRequestTaskPtr DownloadFileInBackground(const std::string& url, const std::string& saveFileFullPath,
                                              bool needUnZip, std::int32_t timeout, const HttpCallback& callback,
                                              bool topPriority, const std::optional<std::string>& matchMd5);
  void CancelDownload(const HttpRequestTaskPtr& task);

  // ---- used by the request tasks
  HttpRequestTaskPtr AddRequestTask(bool inBackground, RequestPtr request, const std::string& saveFileFullPath,
                                    bool needUnZip, const HttpCallback& callback, bool topPriority,
                                    const std::optional<std::string>& matchMd5);
  HttpRequestTaskPtr CreateRequestTask(RequestPtr request, HttpRequestParametersPtr parameters);
  HttpRequestTaskPtr AddDownloadRequestTask(bool inBackground, const std::string& url,
                                            const std::string& saveFileFullPath, bool needUnZip,
                                            std::int32_t timeout, const HttpCallback& callback, bool topPriority,
                                            const std::optional<std::string>& matchMd5);
  // The save work when the response must still be written (the task keeps it), else null
  // after the callback was called.
  JobPtr OnRequestTaskComplete(const HttpRequestTaskPtr& requestTask);
  // {"code":<code>,"message":"<msg>"}, the message JSON-escaped.
  static std::string GenHttpReturnJson(std::string_view msg, std::int32_t code);
  std::string GetHttpData(const Bytes& bytes, bool needUnZip);
  // 0 on success, -1 on failure (outstring then none).
  std::int32_t HttpDataUnzip(const Bytes& srcData, std::optional<std::string>& outstring);
  // Writes data[offset..] to a temporary file beside fullpath and moves it into place; throws
  // on any failure, leaving a former file untouched.
  void SaveFile(const std::string& fullpath, const Bytes& data, std::int64_t offset);

  // ---- engine and manager life cycle
  void Awake() override;
  void OnDestroy() override;
  void Initialize() override;
  void Tick() override;
  void Clear() override;
  void Destroy() override;

  // ---- inspection (tests)
  const std::vector<HttpRequestTaskPtr>& mainRequestList() const { return m_mainRequestList; }
  const std::vector<HttpRequestTaskPtr>& backgroundRequestList() const { return m_backgroundRequestList; }
  std::size_t ioTaskCount() const { return m_ioTaskList.size(); }

  static inline HotfixSlot<void(HttpClient*)> c_Hotfix0_ctor;
  static inline HotfixSlot<engine::Ref<HttpClient>()> Hotfix0_get_instance;
  static inline HotfixSlot<RequestPtr(HttpClient*, const std::string&, bool, std::int32_t, const HttpCallback&, bool)>
      Hotfix0_Get;
  static inline HotfixSlot<RequestPtr(HttpClient*, const std::string&, const std::string&, bool, std::int32_t,
                                      const HttpCallback&, bool)>
      Hotfix0_Post;
  static inline HotfixSlot<RequestPtr(HttpClient*, const std::string&, const std::map<std::string, std::string>&,
                                      bool, std::int32_t, const HttpCallback&, bool)>
      Hotfix1_Post;
  static inline HotfixSlot<RequestPtr(HttpClient*, const std::string&, const std::string&, bool, std::int32_t,
                                      const HttpCallback&, bool)>
      Hotfix0_PostJson;
  static inline HotfixSlot<void(HttpClient*, const std::string&, const std::string&, bool, std::int32_t,
                                const HttpCallback&, bool)>
      Hotfix0_UploadFile;
  using DownloadSig = HttpRequestTaskPtr(HttpClient*, const std::string&, const std::string&, bool, std::int32_t,
                                         const HttpCallback&, bool, const std::optional<std::string>&);
  static inline HotfixSlot<DownloadSig> Hotfix0_DownloadFile;
  static inline HotfixSlot<DownloadSig> Hotfix0_DownloadFileInBackground;
  static inline HotfixSlot<void(HttpClient*, const HttpRequestTaskPtr&)> Hotfix0_CancelDownload;
  static inline HotfixSlot<HttpRequestTaskPtr(HttpClient*, bool, RequestPtr, const std::string&, bool,
                                              const HttpCallback&, bool, const std::optional<std::string>&)>
      Hotfix0_AddRequestTask;
  static inline HotfixSlot<HttpRequestTaskPtr(HttpClient*, RequestPtr, HttpRequestParametersPtr)>
      Hotfix0_CreateRequestTask;
  static inline HotfixSlot<HttpRequestTaskPtr(HttpClient*, bool, const std::string&, const std::string&, bool,
                                              std::int32_t, const HttpCallback&, bool,
                                              const std::optional<std::string>&)>
      Hotfix0_AddDownloadRequestTask;
  static inline HotfixSlot<JobPtr(HttpClient*, const HttpRequestTaskPtr&)> Hotfix0_OnRequestTaskComplete;
  static inline HotfixSlot<std::string(std::string_view, std::int32_t)> Hotfix0_GenHttpReturnJson;
  static inline HotfixSlot<std::string(HttpClient*, const Bytes&, bool)> Hotfix0_GetHttpData;
  static inline HotfixSlot<std::int32_t(HttpClient*, const Bytes&, std::optional<std::string>&)>
      Hotfix0_HttpDataUnzip;
  static inline HotfixSlot<void(HttpClient*, const std::string&, const Bytes&, std::int64_t)> Hotfix0_SaveFile;
  static inline HotfixSlot<void(HttpClient*)> Hotfix0_Awake;
  static inline HotfixSlot<void(HttpClient*)> Hotfix0_OnDestroy;
  static inline HotfixSlot<void(HttpClient*)> Hotfix0_Initialize;
  static inline HotfixSlot<void(HttpClient*)> Hotfix0_Tick;
  static inline HotfixSlot<void(HttpClient*)> Hotfix0_Clear;
  static inline HotfixSlot<void(HttpClient*)> Hotfix0_Destroy;

 private:
  void AddIOTask(IOTask io);
  void TickIOTasks();
  std::int32_t TickMainList();
  void FeedBackground();
  void StartRequest(const HttpRequestTaskPtr& task);
  void PutInList(std::vector<HttpRequestTaskPtr>& list, const HttpRequestTaskPtr& task, bool topPriority);

  std::vector<IOTask> m_ioTaskList;
  std::mutex m_ioTaskListLock;  // held while adding, as the pool never touches the list
  std::vector<HttpRequestTaskPtr> m_mainRequestList;
  std::vector<HttpRequestTaskPtr> m_backgroundRequestList;
  // Raised by Clear, so a walk in progress stops instead of reading emptied lists.
  std::uint64_t clearGeneration_ = 0;
};

}  // namespace QelGame

/*
 * Runs HTTP requests from a main and a background queue and gives file work to a thread pool. The
 * public calls wrap their arguments in a task and queue it. Each Tick starts at most one pool job
 * and one main task, drops finished ones, and refills an empty main queue from the background.
 * OnRequestTaskComplete turns a finished request into a result dictionary and calls the callback,
 * at once or after a save job. Callbacks run in the middle of these loops and may change the
 * queues, so the loops recheck their indices and clearGeneration_.
 */
#include "net/HttpClient.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <span>
#include <stdexcept>

#include "engine/Time.h"
#include "foundation/Logger.h"
#include "foundation/XFileTools.h"
#include "foundation/XStringTools.h"
#include "foundation/ZipUtil.h"
#include "net/NetworkConfig.h"

namespace QelGame {

namespace {

using State = BaseNetworkTask::ETaskState;
using Bytes = HttpClient::Bytes;
namespace fs = std::filesystem;

engine::Ref<HttpClient> s_instance;

// Keeps the task alive for as long as its step function runs, also after the client disposed
// and dropped it.
engine::Routine KeepTaskAlive(HttpRequestTaskPtr task, engine::Routine step) { co_await std::move(step); }

// Text of white space only gives an empty string. For " a b " the bounds are 1 and 3, which gives
// "a b".
std::string Trim(std::string_view s) {
  const auto ws = " \t\r\n\v\f";
  const auto b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(ws);
  return std::string(s.substr(b, e - b + 1));
}

std::string ErrorTypeOf(engine::WebRequestResult r) {
  switch (r) {
    case engine::WebRequestResult::ProtocolError: return "http";
    case engine::WebRequestResult::ConnectionError: return "network";
    default: return "unknown";
  }
}

// Bodies of scripts' requests may carry tokens: the dump shows a bounded prefix only.
constexpr std::size_t kMaxDumpedBytes = 64;

// The bytes 1 and 2 print as {1,2}. Of 100 bytes the first 64 are printed, followed by the total
// of 100.
std::string DumpBytes(const Bytes& bytes) {
  if (bytes.empty()) return "null";
  std::string out = "{";
  const std::size_t n = std::min(bytes.size(), kMaxDumpedBytes);
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += std::to_string(bytes[i]);
  }
  if (n < bytes.size()) out += ",... (" + std::to_string(bytes.size()) + " bytes)";
  return out + "}";
}

// The body of HttpDataUnzip; off the main thread it logs through the multi-thread calls.
std::int32_t Unzip(const Bytes& src, std::optional<std::string>& out, bool mainThread) {
  try {
    const Bytes inflated = ZipUtil::Decompress_Deflate(src);
    out = std::string(inflated.begin(), inflated.end());
    return 0;
  } catch (const std::exception& e) {
    // A failed inflate shows as -1 with no text; the exception ends here. Callers must test the
    // code before they read out.
    out = std::nullopt;
    if (mainThread) {
      Logger::LogException(e);
      Logger::LogWarningFormat("http bytes = {0}", DumpBytes(src));
    } else {
      Logger::LogException_MultiThread(e);
      Logger::LogConsole_MultiThread("http bytes = {0}", DumpBytes(src));
    }
    return -1;
  }
}

// The result is text in either case: a failed unzip gives an error JSON with code -1 in place of
// the body. The caller sees the failure only in that text.
std::string HttpData(const Bytes& bytes, bool needUnZip, bool mainThread) {
  if (!needUnZip) return std::string(bytes.begin(), bytes.end());
  std::optional<std::string> text;
  if (Unzip(bytes, text, mainThread) == 0) return *text;
  return HttpClient::GenHttpReturnJson("unzip data failed", -1);
}

// Writes data[offset..] beside fullpath and renames it into place, so a failed write never
// truncates a former file nor passes for a success.
void WriteFileAtomically(const std::string& fullpath, const Bytes& data, std::int64_t offset) {
  // An empty path is logged and skipped, not thrown, so a job that saves to it still counts as
  // completed.
  if (fullpath.empty()) {
    Logger::LogConsole_MultiThread("skip to save {0}, coz the bytes to save is null or the save path is empty",
                                   fullpath);
    return;
  }
  // An offset equal to the size is allowed and writes an empty file. The sign is tested first, as
  // a negative value would turn into a huge one in the cast.
  if (offset < 0 || static_cast<std::uint64_t>(offset) > data.size())
    throw std::out_of_range("offset " + std::to_string(offset) + " is beyond the data");
  const fs::path target(fullpath);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  // The counter gives each write its own temporary name, so two jobs saving to the same path at
  // once do not write into one temporary file. It is atomic because pool threads share it.
  static std::atomic<std::uint64_t> counter{0};
  const std::string tmp = fullpath + ".saving" + std::to_string(counter.fetch_add(1));
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot open " + tmp + " for writing");
  const std::size_t n = data.size() - static_cast<std::size_t>(offset);
  bool ok = n == 0 || std::fwrite(data.data() + offset, 1, n, f) == n;
  // The call stands before ok on purpose: with ok first, an earlier failure would skip fflush and
  // fclose and leave the handle open. Buffered data may fail to reach the disk only here, so both
  // results count.
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  std::error_code ec;
  if (!ok) {
    fs::remove(tmp, ec);
    throw std::runtime_error("writing " + fullpath + " failed");
  }
  fs::rename(tmp, target, ec);
  if (ec) {
    // A separate error code for the cleanup keeps the rename's error in ec for the message below.
    std::error_code ignored;
    fs::remove(tmp, ignored);
    throw std::runtime_error("moving the file into " + fullpath + " failed: " + ec.message());
  }
}

// The pool jobs' completion callbacks report through this. A std::exception from a requester is
// logged here and does not cut short the TickIOTasks loop that called it.
void InvokeGuarded(const HttpCallback& cb, const HttpResultPtr& result) {
  try {
    if (cb) cb.Invoke(result);
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
}

HttpResultPtr UploadFailure(std::string_view message) {
  auto r = std::make_shared<HttpResult>();
  r->Set("data", HttpClient::GenHttpReturnJson(message, -1));
  r->Set("status", std::int32_t{-1});
  return r;
}

}  // namespace

HttpClient::HttpClient() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

// Null until Awake has run, and again after the current instance was destroyed.
engine::Ref<HttpClient> HttpClient::instance() {
  QEL_HOTFIX(Hotfix0_get_instance);
  return s_instance;
}

// ---- requests

HttpClient::RequestPtr HttpClient::Get(const std::string& url, bool needUnZip, std::int32_t timeout,
                                       const HttpCallback& callback, bool inBackground) {
  QEL_HOTFIX(Hotfix0_Get, this, url, needUnZip, timeout, callback, inBackground);
  // The request is only queued by this call and started from a later Tick, so the caller can still
  // adjust the returned handle until then.
  auto request = engine::WebRequest::Get(url);
  if (timeout > 0) request->set_timeout(timeout);
  AddRequestTask(inBackground, request, "", needUnZip, callback, false, std::nullopt);
  return request;
}

HttpClient::RequestPtr HttpClient::Post(const std::string& url, const std::string& data, bool needUnZip,
                                        std::int32_t timeout, const HttpCallback& callback, bool inBackground) {
  QEL_HOTFIX(Hotfix0_Post, this, url, data, needUnZip, timeout, callback, inBackground);
  engine::WebRequest::FormFields fields;
  std::size_t begin = 0;
  // The bound includes data.size() so that the last piece sets begin past the end and stops the
  // loop. "a=1&b=2" gives the pieces at 0 and 4, then begin is 8 with a size of 7. Empty data
  // makes one pass with an empty piece.
  while (begin <= data.size()) {
    std::size_t end = data.find('&', begin);
    if (end == std::string::npos) end = data.size();
    const std::string_view piece(data.data() + begin, end - begin);
    begin = end + 1;
    if (piece.empty()) continue;
    // The split is at the first equals sign, so "k=a=b" has the value "a=b" and "k=" an empty one.
    // Pieces without a key or without the sign are logged and left out, while the rest is still
    // sent.
    const std::size_t eq = piece.find('=');
    if (eq == 0 || eq == std::string_view::npos) {
      Logger::LogErrorFormat("Incorrect http param: {0}", std::string(piece));
      continue;
    }
    std::string key = Trim(piece.substr(0, eq));
    std::string value = Trim(piece.substr(eq + 1));
    // Keys are compared after trimming. A duplicate throws before anything is queued, so no
    // request goes out and the callback is not called.
    for (const auto& f : fields)
      if (f.first == key) throw std::invalid_argument("An item with the same key has already been added. Key: " + key);
    fields.emplace_back(std::move(key), std::move(value));
  }
  auto request = engine::WebRequest::Post(url, fields);
  if (timeout > 0) request->set_timeout(timeout);
  AddRequestTask(inBackground, request, "", needUnZip, callback, false, std::nullopt);
  return request;
}

HttpClient::RequestPtr HttpClient::Post(const std::string& url, const std::map<std::string, std::string>& formFields,
                                        bool needUnZip, std::int32_t timeout, const HttpCallback& callback,
                                        bool inBackground) {
  QEL_HOTFIX(Hotfix1_Post, this, url, formFields, needUnZip, timeout, callback, inBackground);
  // A map cannot hold a key twice, so no duplicate check is needed here. The fields go out in key
  // order.
  engine::WebRequest::FormFields fields(formFields.begin(), formFields.end());
  auto request = engine::WebRequest::Post(url, fields);
  if (timeout > 0) request->set_timeout(timeout);
  AddRequestTask(inBackground, request, "", needUnZip, callback, false, std::nullopt);
  return request;
}

HttpClient::RequestPtr HttpClient::PostJson(const std::string& url, const std::string& jsonData, bool needUnZip,
                                            std::int32_t timeout, const HttpCallback& callback, bool inBackground) {
  QEL_HOTFIX(Hotfix0_PostJson, this, url, jsonData, needUnZip, timeout, callback, inBackground);
  auto request = engine::WebRequest::Post(url, Bytes(jsonData.begin(), jsonData.end()),
                                          "application/json;charset=utf-8");
  request->SetRequestHeader("Content-Type", "application/json;charset=utf-8");
  if (timeout > 0) request->set_timeout(timeout);
  AddRequestTask(inBackground, request, "", needUnZip, callback, false, std::nullopt);
  return request;
}

void HttpClient::UploadFile(const std::string& url, const std::string& fileFullPath, bool needUnZip,
                            std::int32_t timeout, const HttpCallback& callback, bool inBackground) {
  QEL_HOTFIX(Hotfix0_UploadFile, this, url, fileFullPath, needUnZip, timeout, callback, inBackground);
  // A missing file is reported before UploadFile returns, other failures from a later Tick. The
  // callback must be ready to run inside this call.
  if (!XFileTools::Exists(fileFullPath)) {
    if (callback) callback.Invoke(UploadFailure("file not exists!"));
    return;
  }
  // The buffer is shared by both lambdas: the job fills it, and done reads it only after the job
  // has finished.
  auto bytes = std::make_shared<Bytes>();
  auto work = [bytes, path = fileFullPath] {
    try {
      // Opening at the end makes tellg give the length, and seekg goes back before the read. A
      // length of 0 leaves the buffer empty, so an empty file is reported as a failure and not
      // uploaded.
      std::ifstream in(path, std::ios::binary | std::ios::ate);
      if (!in) throw std::runtime_error("cannot open the file");
      const std::streamoff length = in.tellg();
      if (length > 0) {
        Bytes read(static_cast<std::size_t>(length));
        in.seekg(0);
        if (!in.read(reinterpret_cast<char*>(read.data()), length)) throw std::runtime_error("reading the file failed");
        *bytes = std::move(read);
      }
    } catch (const std::exception& e) {
      bytes->clear();
      Logger::LogConsole_MultiThread("{0}==> while reading {1}", std::string(e.what()), path);
    }
  };
  // The job's code is ignored because the job catches its own exceptions and shows failure by an
  // empty buffer.
  auto done = [this, bytes, url, timeout, needUnZip, callback, inBackground](std::int32_t) {
    if (bytes->empty()) {
      InvokeGuarded(callback, UploadFailure("file data is null or reading it failed!"));
      return;
    }
    auto request = engine::WebRequest::Put(url, std::move(*bytes));
    if (timeout > 0) request->set_timeout(timeout);
    AddRequestTask(inBackground, request, "", needUnZip, callback, false, std::nullopt);
  };
  // The job is only created here. TickIOTasks starts it when the limit allows, and calls done once
  // it has finished.
  AddIOTask({engine::ThreadPool::Make(std::move(work)), std::move(done)});
}

HttpRequestTaskPtr HttpClient::DownloadFile(const std::string& url, const std::string& saveFileFullPath,
                                            bool needUnZip, std::int32_t timeout, const HttpCallback& callback,
                                            bool topPriority, const std::optional<std::string>& matchMd5) {
  QEL_HOTFIX(Hotfix0_DownloadFile, this, url, saveFileFullPath, needUnZip, timeout, callback, topPriority, matchMd5);
  return AddDownloadRequestTask(false, url, saveFileFullPath, needUnZip, timeout, callback, topPriority, matchMd5);
}

HttpRequestTaskPtr HttpClient::DownloadFileInBackground(const std::string& url, const std::string& saveFileFullPath,
                                                        bool needUnZip, std::int32_t timeout,
                                                        const HttpCallback& callback, bool topPriority,
                                                        const std::optional<std::string>& matchMd5) {
  QEL_HOTFIX(Hotfix0_DownloadFileInBackground, this, url, saveFileFullPath, needUnZip, timeout, callback, topPriority,
             matchMd5);
  return AddDownloadRequestTask(true, url, saveFileFullPath, needUnZip, timeout, callback, topPriority, matchMd5);
}

void HttpClient::CancelDownload(const HttpRequestTaskPtr& task) {
  QEL_HOTFIX(Hotfix0_CancelDownload, this, task);
  // Null and finished tasks are ignored. The queues are not touched here; the tick removes the
  // task when it comes across it as done.
  if (task && !task->isDone()) task->Cancel({});
}

// ---- lists

void HttpClient::PutInList(std::vector<HttpRequestTaskPtr>& list, const HttpRequestTaskPtr& task, bool topPriority) {
  if (topPriority)
    list.insert(list.begin(), task);
  else
    list.push_back(task);
}

HttpRequestTaskPtr HttpClient::AddRequestTask(bool inBackground, RequestPtr request,
                                              const std::string& saveFileFullPath, bool needUnZip,
                                              const HttpCallback& callback, bool topPriority,
                                              const std::optional<std::string>& matchMd5) {
  QEL_HOTFIX(Hotfix0_AddRequestTask, this, inBackground, request, saveFileFullPath, needUnZip, callback, topPriority,
             matchMd5);
  // No url is set for these tasks. AddDownloadRequestTask sets one and uses it to find a download
  // that is already queued.
  auto param = std::make_shared<HttpRequestParameters>();
  param->saveFileFullPath = saveFileFullPath;
  param->needUnZip = needUnZip;
  param->callback = callback;
  param->md5 = matchMd5;
  auto task = CreateRequestTask(std::move(request), param);
  PutInList(inBackground ? m_backgroundRequestList : m_mainRequestList, task, topPriority);
  return task;
}

HttpRequestTaskPtr HttpClient::CreateRequestTask(RequestPtr request, HttpRequestParametersPtr parameters) {
  QEL_HOTFIX(Hotfix0_CreateRequestTask, this, request, parameters);
  auto task = std::make_shared<HttpRequestTask>();
  task->Init(std::move(parameters), std::move(request));
  return task;
}

HttpRequestTaskPtr HttpClient::AddDownloadRequestTask(bool inBackground, const std::string& url,
                                                      const std::string& saveFileFullPath, bool needUnZip,
                                                      std::int32_t timeout, const HttpCallback& callback,
                                                      bool topPriority, const std::optional<std::string>& matchMd5) {
  QEL_HOTFIX(Hotfix0_AddDownloadRequestTask, this, inBackground, url, saveFileFullPath, needUnZip, timeout, callback,
             topPriority, matchMd5);
  auto urlOf = [](const HttpRequestTaskPtr& t) {
    auto p = t->parameters();
    return p ? p->url : std::nullopt;
  };
  // A URL already in the main queue gets no second task. The caller receives the existing one,
  // which keeps the save path, timeout and MD5 of the first call.
  for (std::size_t i = 0; i < m_mainRequestList.size(); ++i) {
    auto task = m_mainRequestList[i];
    if (urlOf(task) != url) continue;
    // Removing before combining keeps a callback from being called twice when the same requester
    // asks again: with A, B in the list, adding A gives B, A.
    if (auto p = task->parameters()) p->callback = HttpCallback::Combine(HttpCallback::Remove(p->callback, callback), callback);
    if (inBackground) {
      Logger::Log("主队列中的请求想移动到后台队列？");
    } else if (topPriority) {
      m_mainRequestList.erase(m_mainRequestList.begin() + static_cast<std::ptrdiff_t>(i));
      m_mainRequestList.insert(m_mainRequestList.begin(), task);
      Logger::LogFormat("request in main queue move from {0} to 0", static_cast<std::int32_t>(i));
    }
    return task;
  }
  for (std::size_t i = 0; i < m_backgroundRequestList.size(); ++i) {
    auto task = m_backgroundRequestList[i];
    if (urlOf(task) != url) continue;
    if (!inBackground) {
      m_backgroundRequestList.erase(m_backgroundRequestList.begin() + static_cast<std::ptrdiff_t>(i));
      Logger::LogFormat("request in background queue is removed {0}", static_cast<std::int32_t>(i));
    }
    PutInList(inBackground ? m_backgroundRequestList : m_mainRequestList, task, topPriority);
    return task;
  }
  auto param = std::make_shared<HttpRequestParameters>();
  param->url = url;
  param->saveFileFullPath = saveFileFullPath;
  param->needUnZip = needUnZip;
  param->callback = callback;
  param->md5 = matchMd5;
  param->timeout = timeout;
  param->isDownload = true;
  // No request object exists yet. The task is given the URL and timeout in its parameters.
  auto task = CreateRequestTask(nullptr, param);
  if (saveFileFullPath.empty()) Logger::LogWarningFormat("不保存为什么还要用DownloadFile()??? （url={0}）", url);
  PutInList(inBackground ? m_backgroundRequestList : m_mainRequestList, task, topPriority);
  return task;
}

void HttpClient::AddIOTask(IOTask io) {
  std::lock_guard<std::mutex> lock(m_ioTaskListLock);
  m_ioTaskList.push_back(std::move(io));
}

// ---- results

HttpClient::JobPtr HttpClient::OnRequestTaskComplete(const HttpRequestTaskPtr& requestTask) {
  QEL_HOTFIX(Hotfix0_OnRequestTaskComplete, this, requestTask);
  // Own handles: a callback may dispose the task or clear the client.
  const auto request = requestTask ? requestTask->request() : nullptr;
  // A null return means there is no save job to wait for. On the paths below the callback has then
  // already been called.
  if (!request) return nullptr;
  const float startTime = requestTask->startTime();
  const auto param = requestTask->parameters();
  const bool needUnZip = param && param->needUnZip;
  const HttpCallback callback = param ? param->callback : HttpCallback();
  const bool isDownload = param && param->isDownload;
  const std::string savePath = param ? param->saveFileFullPath.value_or("") : std::string();
  const std::string md5 = param ? param->md5.value_or("") : std::string();

  auto result = std::make_shared<HttpResult>();
  result->Set("status", static_cast<std::int32_t>(request->responseCode()));
  Bytes bytes;
  if (const auto& handler = request->downloadHandler()) bytes = handler->data();

  if (request->result() == engine::WebRequestResult::Success) {
    result->Set("size", static_cast<std::uint64_t>(bytes.size()));
    // The floor of one millisecond avoids a division by zero when no time was measured: 2048 bytes
    // in 0 seconds count as 2048000 bytes per second.
    const double elapsed =
        std::max(1e-3, engine::Time::realtimeSinceStartupAsDouble() - static_cast<double>(startTime));
    result->Set("speed", static_cast<float>(static_cast<double>(bytes.size()) / elapsed));
    // A download without a save path is delivered like a plain request, with its body as "data".
    if (!isDownload || savePath.empty()) {
      result->Set("data", GetHttpData(bytes, needUnZip));
      if (callback) callback.Invoke(result);
      return nullptr;
    }
    // An empty MD5 skips the check. The hash covers the bytes as received, before any unzip, and
    // the texts must match exactly.
    if (md5.empty() || XStringTools::ToMD5(std::span<const std::uint8_t>(bytes)) == md5) {
      struct SaveState {
        Bytes bytes;
        bool needUnZip;
        std::string path;
        std::string data;
      };
      // The save runs on a pool thread, so the work touches only this state. The result and the
      // callback are left to done. The local bytes are moved out and must not be read after this.
      auto st = std::make_shared<SaveState>(SaveState{std::move(bytes), needUnZip, savePath, ""});
      auto work = [st] {
        std::int64_t offset = 0;
        if (!st->needUnZip) {
          // On the bytes, so a head of any text never shifts the saved body.
          const auto sep = std::search(st->bytes.begin(), st->bytes.end(), SEPARATER.begin(), SEPARATER.end());
          // The text before the separator goes to the callback and only what follows it is saved.
          // With a head of 4 bytes, offset is 4 + SEPARATER_LEN. Without a separator data stays
          // empty and the whole body is saved.
          if (sep != st->bytes.end()) {
            st->data.assign(st->bytes.begin(), sep);
            offset = (sep - st->bytes.begin()) + SEPARATER_LEN;
          }
        } else {
          const std::string text = HttpData(st->bytes, true, false);
          const auto i = text.find(SEPARATER);
          if (i != std::string::npos) {
            st->data = text.substr(0, i);
            offset = static_cast<std::int64_t>(i) + SEPARATER_LEN;
          }
        }
        WriteFileAtomically(st->path, st->bytes, offset);
      };
      auto job = engine::ThreadPool::Make(std::move(work));
      std::weak_ptr<engine::PoolJob> weakJob = job;
      auto done = [st, result, callback, weakJob](std::int32_t code) {
        if (code == RESULT_FAIL) {
          // TickIOTasks holds the job while it calls done, so the lock finds it and its error text
          // can be read.
          const auto j = weakJob.lock();
          st->data = GenHttpReturnJson((j ? j->error() : std::string()) + "\n", -1);
          Logger::LogError(st->data);
        }
        // "status" keeps the HTTP code even when saving failed; the failure shows only in the JSON
        // stored here.
        result->Set("data", st->data);
        InvokeGuarded(callback, result);
      };
      // The job is queued but not started. It is also returned, so that the caller can follow its
      // progress; TickMainList looks at the task's ioTask for this.
      AddIOTask({job, std::move(done)});
      return job;
    }
    // On a mismatch nothing is written, so a former file at the save path stays as it was.
    result->Set("data", GenHttpReturnJson("md5 not match", -1));
    if (callback) callback.Invoke(result);
    return nullptr;
  }

  const std::string& error = request->error();
  std::string data;
  // The request's error text wins over a body, so a body sent along with an error is not passed
  // on. The body is used only when there is no error text.
  if (!error.empty())
    data = GenHttpReturnJson(error, -1);
  else if (!bytes.empty())
    data = GetHttpData(bytes, needUnZip);
  else
    data = GenHttpReturnJson("request error", -1);
  result->Set("data", data);
  if (!error.empty()) result->Set("error", error);
  result->Set("errorType", ErrorTypeOf(request->result()));
  if (callback) callback.Invoke(result);
  return nullptr;
}

std::string HttpClient::GenHttpReturnJson(std::string_view msg, std::int32_t code) {
  QEL_HOTFIX(Hotfix0_GenHttpReturnJson, msg, code);
  // Dumping through the JSON library quotes and escapes the text. The replace handler swaps
  // invalid UTF-8 for a replacement character, where the default would throw in the middle of
  // error handling. "md5 not match" with -1 gives {"code":-1,"message":"md5 not match"}.
  const std::string message =
      nlohmann::json(std::string(msg)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return "{\"code\":" + std::to_string(code) + ",\"message\":" + message + "}";
}

std::string HttpClient::GetHttpData(const Bytes& bytes, bool needUnZip) {
  QEL_HOTFIX(Hotfix0_GetHttpData, this, bytes, needUnZip);
  // The flag selects main-thread logging. The save job calls HttpData directly, so the slot of
  // this method has no effect there.
  return HttpData(bytes, needUnZip, true);
}

std::int32_t HttpClient::HttpDataUnzip(const Bytes& srcData, std::optional<std::string>& outstring) {
  QEL_HOTFIX(Hotfix0_HttpDataUnzip, this, srcData, outstring);
  return Unzip(srcData, outstring, true);
}

void HttpClient::SaveFile(const std::string& fullpath, const Bytes& data, std::int64_t offset) {
  QEL_HOTFIX(Hotfix0_SaveFile, this, fullpath, data, offset);
  // The save job uses the same function without coming through here, so a hotfix of SaveFile does
  // not change how downloads are saved.
  WriteFileAtomically(fullpath, data, offset);
}

// ---- life cycle

void HttpClient::Awake() {
  QEL_HOTFIX(Hotfix0_Awake, this);
  s_instance = engine::RefOf(this);
}

void HttpClient::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  // Only the current instance clears the handle. If a newer client has run Awake in the meantime,
  // destroying the older one must not take it away.
  if (s_instance.get() == this) s_instance = nullptr;
}

void HttpClient::Initialize() {
  QEL_HOTFIX(Hotfix0_Initialize, this);
  // Both limits get the same number. It is read only here, so a later change of the configuration
  // needs another Initialize.
  maxIOTask = maxRequestTask = NetworkConfig::GetMaxHttpTaskCount();
}

void HttpClient::Tick() {
  QEL_HOTFIX(Hotfix0_Tick, this);
  const auto generation = clearGeneration_;
  TickIOTasks();
  // A pool callback may have called Clear. The rest of this tick is then dropped, and nothing new
  // starts until the next one.
  if (generation != clearGeneration_) return;
  const std::int32_t running = TickMainList();
  // The main queue must be empty, not just below the limit, so a background task gives way to all
  // queued main work and the next one follows only when it has left the queue. TickMainList has
  // already run, so the moved task starts in a later Tick.
  if (running < maxRequestTask && m_mainRequestList.empty()) FeedBackground();
}

void HttpClient::TickIOTasks() {
  const auto generation = clearGeneration_;
  std::int32_t running = 0;
  JobPtr waiting;
  // Callbacks may append (later indices) or clear; entries before i never move.
  for (std::size_t i = m_ioTaskList.size(); i-- > 0;) {
    // After a Clear the remaining indices mean nothing, even if new entries have been added since,
    // so the walk ends here.
    if (generation != clearGeneration_ || i >= m_ioTaskList.size()) return;
    const JobPtr job = m_ioTaskList[i].task;
    if (job->isFinished()) {
      // The callback is moved out and the entry erased before the call. A callback that changes
      // the list or ticks again cannot meet its own entry a second time.
      auto callback = std::move(m_ioTaskList[i].callback);
      m_ioTaskList.erase(m_ioTaskList.begin() + static_cast<std::ptrdiff_t>(i));
      if (callback) callback(job->isCompleted() ? RESULT_SUCCESS : RESULT_FAIL);
    } else if (job->state() != engine::PoolJobState::Created) {
      ++running;
    } else if (!waiting) {
      waiting = job;
    }
  }
  // One job at most starts per call. With maxIOTask at 2, one running job lets it start and two
  // make it wait.
  if (generation == clearGeneration_ && waiting && running < maxIOTask) waiting->Start();
}

std::int32_t HttpClient::TickMainList() {
  std::int32_t running = 0;
  HttpRequestTaskPtr candidate;
  // Going backwards, an erase at i does not shift the entries still to be visited.
  for (std::size_t i = m_mainRequestList.size(); i-- > 0;) {
    // A callback inside OnComplete or Dispose may have shortened the list, so the index is checked
    // again before use.
    if (i >= m_mainRequestList.size()) continue;
    // This copy of the handle keeps the task alive through the erase and Dispose below.
    const HttpRequestTaskPtr task = m_mainRequestList[i];
    if (task->isDone()) {
      m_mainRequestList.erase(m_mainRequestList.begin() + static_cast<std::ptrdiff_t>(i));
      task->Dispose();
    } else if (task->state() != State::Running) {
      if (!candidate) candidate = task;
    } else if (auto io = task->ioTask(); io && io->isFinished()) {
      task->OnComplete();
    } else {
      ++running;
    }
  }
  if (candidate && running < maxRequestTask) StartRequest(candidate);
  return running;
}

void HttpClient::FeedBackground() {
  // Tasks that ended while waiting, for instance by CancelDownload, are disposed and passed over,
  // so the loop goes on until one live task has moved or the queue is empty.
  while (!m_backgroundRequestList.empty()) {
    const HttpRequestTaskPtr task = m_backgroundRequestList.front();
    m_backgroundRequestList.erase(m_backgroundRequestList.begin());
    if (task->isDone()) {
      task->Dispose();
      continue;
    }
    m_mainRequestList.push_back(task);
    return;
  }
}

void HttpClient::StartRequest(const HttpRequestTaskPtr& task) { StartCoroutine(KeepTaskAlive(task, task->Start())); }

void HttpClient::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  // Raised before anything is disposed, so a Tick or TickIOTasks further up the call stack sees
  // the change and stops.
  ++clearGeneration_;
  // Emptied before disposing, so nothing disposed can be met again by a nested call.
  auto main = std::move(m_mainRequestList);
  m_mainRequestList.clear();
  for (const auto& t : main) t->Dispose();
  auto background = std::move(m_backgroundRequestList);
  m_backgroundRequestList.clear();
  for (const auto& t : background) t->Dispose();
  // Running pool work ends on its own; its outcome is never reported.
  m_ioTaskList.clear();
}

void HttpClient::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  Clear();
}

}  // namespace QelGame

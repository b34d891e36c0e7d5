#include "net/DownloadTask.h"

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <limits>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "engine/Time.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "foundation/XStringTools.h"
#include "net/DownloadDigest.h"
#include "net/DownloadHelper.h"
#include "net/ResponseChecks.h"

namespace QelGame {
namespace fs = std::filesystem;

struct DownloadTask::Attempt {
  DownloadAttempt files;
  TransferReport report;
  std::string url;
  std::string md5;
  std::string tmpPath;
  std::string target;
  std::int64_t expectedSize = 0;
  std::int32_t timeoutSec = 0;
  bool useContinue = false;
  // Mirrors of task fields for the worker (the step writes them each frame) ...
  std::atomic<double> speedLimit{0};
  // ... and results of the worker for the step to copy into the task.
  std::atomic<bool> hasTotalSize{false};
  std::atomic<std::int64_t> totalSize{0};
  std::atomic<std::int64_t> responseTicks{0};

  std::mutex requestMutex;
  std::shared_ptr<engine::BlockingHttpRequest> request;

  bool TaskDone() const { return files.taskDone.load(); }
};

namespace {

// Failures of the blocking request, sorted as the report needs them.
struct ResponseFailure {
  int status;
};
struct TransportFailure {
  engine::HttpTransportStatus status;
};

[[noreturn]] void ThrowRequestFailure(const engine::BlockingHttpRequest& req) {
  switch (req.failure()) {
    case engine::BlockingHttpFailure::WithResponse:
      throw ResponseFailure{req.statusCode()};
    case engine::BlockingHttpFailure::Aborted:
      throw CancelException("[Thread] The request was aborted");
    default:
      throw TransportFailure{req.transportStatus()};
  }
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
  std::FILE* f = std::fopen(path.c_str(), mode);
  if (!f) throw fs::filesystem_error("Could not open the file", path, std::error_code(errno, std::generic_category()));
  return f;
}

void WriteAll(std::FILE* f, const std::uint8_t* data, std::size_t n, const std::string& path) {
  if (std::fwrite(data, 1, n, f) != n)
    throw fs::filesystem_error("Could not write the file", path, std::error_code(errno, std::generic_category()));
}

// One rename: a failed move keeps the old target.
void MoveInto(const std::string& tmpPath, const std::string& target) {
  std::error_code ec;
  if (!fs::exists(tmpPath, ec)) throw std::runtime_error("The downloaded file is missing: " + tmpPath);
  fs::rename(tmpPath, target, ec);
  if (ec) throw fs::filesystem_error("Could not move the downloaded file", tmpPath, target, ec);
}

// Runs file work of the attempt; a retired attempt ends as a cancel (nobody observes it).
template <class F>
void AttemptFiles(DownloadAttempt& files, F&& fn) {
  if (!files.WithFiles(std::forward<F>(fn))) throw CancelException("[Thread] A newer attempt owns the file");
}

// The temporary file to write and the bytes already in it.
std::FILE* ChooseTempFile(DownloadTask::Attempt& a, std::int64_t& written) {
  std::FILE* file = nullptr;
  bool resumed = false;
  AttemptFiles(a.files, [&] {
    std::error_code ec;
    if (a.useContinue && fs::exists(a.tmpPath, ec)) {
      const auto age = fs::file_time_type::clock::now() - fs::last_write_time(a.tmpPath);
      const double days = std::chrono::duration<double, std::ratio<86400>>(age).count();
      if (days <= static_cast<double>(DownloadTask::ExpireDays)) {
        file = OpenFile(a.tmpPath, "r+b");
        if (std::fseek(file, 0, SEEK_END) != 0) {
          std::fclose(file);
          throw std::runtime_error("Could not seek the temporary file");
        }
        written = static_cast<std::int64_t>(std::ftell(file));
        resumed = true;
        return;
      }
      fs::remove(a.tmpPath);
    }
    file = OpenFile(a.tmpPath, "wb");
  });
  if (resumed) Logger::LogConsole_MultiThread("[Thread] Resume.... from {0}", written);
  return file;
}

// A body of another size than the expected one.
struct SizeNotMatch : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// An answer that is not the part of the file asked for.
struct PartialAnswer : std::runtime_error {
  using std::runtime_error::runtime_error;
};
// A connection that failed before the end of the body.
struct BodyCutShort : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Seconds to the request's milliseconds, wide and clamped (<= 0 stays "no limit").
std::int32_t TimeoutMilliseconds(std::int32_t seconds) {
  const std::int64_t ms = static_cast<std::int64_t>(seconds) * 1000;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(ms, 0, std::numeric_limits<std::int32_t>::max()));
}

// Feeds the first n bytes of the file at path into md5.
void HashFilePrefix(const std::string& path, std::int64_t n, Md5Stream& md5) {
  std::FILE* f = OpenFile(path, "rb");
  std::vector<std::uint8_t> buf(1 << 18);
  while (n > 0) {
    const std::size_t got = std::fread(buf.data(), 1, static_cast<std::size_t>(std::min<std::int64_t>(n, buf.size())), f);
    if (got == 0) break;
    md5.Update(buf.data(), got);
    n -= static_cast<std::int64_t>(got);
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) throw std::runtime_error("Could not read the temporary file to hash");
}

void Sleep(std::int32_t ms) {
  if (DownloadTask::throttleSleeper)
    DownloadTask::throttleSleeper(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

DownloadTask::DownloadTask() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }


void DownloadTask::Init(DownloadTaskParametersPtr param, bool useContinue) {
  QEL_HOTFIX(Hotfix0_Init, this, param, useContinue);
  SaveFileFullPath = param ? param->saveFileFullPath : std::string();
  TmpDownloadPath = SaveFileFullPath + std::string(DOWNLOADING_TEMP_FILE_EXTENSION);
  InitFields(std::move(param), useContinue);
}

void DownloadTask::AbortCurrentWork() {
  QEL_HOTFIX(Hotfix0_AbortCurrentWork, this);
  try {
    std::lock_guard lock(m_locker);
    if (!m_attempt) return;
    auto a = std::move(m_attempt);
    m_attempt = nullptr;
    // The worker closes its own file; after Retire it writes and moves nothing.
    a->files.Retire();
    std::lock_guard requestLock(a->requestMutex);
    if (a->request) a->request->Abort();
  } catch (const std::exception& e) {
    Logger::LogConsole_MultiThread("{0}", e.what());
  }
}

engine::Routine DownloadTask::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  return Run();
}

engine::Routine DownloadTask::Run() {
  const std::uint64_t myAttempt = attempt();
  set_state(ETaskState::Running);
  startTime = engine::Time::LocalNow();
  auto param = parameters();
  const std::string url = RequestUrl();
  const std::int32_t timeoutSec = param ? param->timeout : 0;
  {
    std::error_code ec;
    const fs::path folder = fs::path(SaveFileFullPath).parent_path();
    if (!folder.empty()) fs::create_directories(folder, ec);
  }

  AbortCurrentWork();  // an earlier attempt leaves its request and files
  auto a = std::make_shared<Attempt>();
  a->url = url;
  a->md5 = param ? param->md5 : std::string();
  a->tmpPath = TmpDownloadPath;
  a->target = SaveFileFullPath;
  a->expectedSize = param ? param->size : 0;
  a->timeoutSec = timeoutSec;
  a->useContinue = _useContinue;
  a->speedLimit.store(downloadSpeedLimit);
  a->files.taskDone.store(isDone());
  {
    std::lock_guard lock(m_locker);
    m_attempt = a;
  }
  engine::ThreadPool::QueueLongRunning([a] { DownloadInThread(a); });
  const double deadline = engine::Time::time() + timeoutSec;

  TransferReport& r = a->report;
  while (!r.isThreadFinish.load() && !r.isThreadError.load()) {
    if (!IsCurrentAttempt(myAttempt)) co_return;
    a->files.taskDone.store(isDone());
    a->speedLimit.store(downloadSpeedLimit);
    if (a->hasTotalSize.load()) set_TotalSize(a->totalSize.load());
    if (r.isThreadStart.load() || engine::Time::time() < deadline) {
      set_progress(r.Progress());
      if (!hasHandledProgress) hasHandledProgress = DownloadHelper::HandleDownloadUpdate(progress());
      co_await engine::NextFrame{};
      continue;
    }
    // No sign of life: give the attempt up (its partial file stays for a resume), unless the
    // worker has just ended it: its own outcome then stands. The verdict is taken under the
    // attempt's file lock, where the worker also moves its file and says it finished.
    bool timedOut = false;
    a->files.WithFiles([&] {
      timedOut = r.SetError(std::string(HttpErrors::TYPE_NETWORK), std::string(HttpErrors::TIMEOUT));
    });
    if (!timedOut) continue;
    AbortCurrentWork();
    break;
  }
  if (!IsCurrentAttempt(myAttempt)) co_return;
  if (a->hasTotalSize.load()) set_TotalSize(a->totalSize.load());
  if (const auto ticks = a->responseTicks.load()) responseTime = engine::DateTime::FromTicks(ticks);

  std::string type = r.threadErrorType();
  std::optional<std::string> text = r.threadError();
  if (text && !text->empty() && !DownloadHelper::isNetworkEnable() && type != HttpErrors::TYPE_UNKNOWN) {
    type = std::string(HttpErrors::TYPE_NETWORK);
    text = std::string(HttpErrors::NETWORK_UNAVAILABLE);
  }
  if (!type.empty()) set_errorType(type);
  if (text && !text->empty()) set_error(*text);
  if (r.isThreadError.load()) {
    Logger::LogErrorFormat("{0} when downloading {1}", error().value_or(""), url);
    if (type != HttpErrors::TYPE_NETWORK && type != HttpErrors::TYPE_CANCEL) a->files.WithFiles([this] { DeleteTempFile(); });
  }
  set_progress(1);
  OnFinish();
}

void DownloadTask::DownloadInThread(const std::shared_ptr<Attempt>& attempt) {
  Attempt& a = *attempt;
  TransferReport& r = a.report;
  std::FILE* file = nullptr;
  try {
    std::int64_t written = 0;
    file = ChooseTempFile(a, written);

    auto req = std::make_shared<engine::BlockingHttpRequest>(a.url);
    // The range start is the file length itself (a 32-bit value would break past 2 GiB).
    req->set_rangeFrom(written);
    req->set_responseTimeoutMs(TimeoutMilliseconds(a.timeoutSec));
    req->set_readWriteTimeoutMs(TimeoutMilliseconds(a.timeoutSec));
    {
      std::lock_guard lock(a.requestMutex);
      a.request = req;
      if (a.files.retired()) req->Abort();
    }
    if (!req->GetResponse()) ThrowRequestFailure(*req);
    a.responseTicks.store(engine::Time::LocalTicks());
    // A partial answer must be the rest of the file from the resume offset; anything else would
    // be saved as a file it is not (the failure deletes the part, so a retry starts from 0).
    if (auto fault =
            PartialAnswerFault(req->statusCode(), req->GetResponseHeader("Content-Range"), written, req->contentLength()))
      throw PartialAnswer(*fault);
    if (written > 0 && req->statusCode() != 206) {
      // The server sent the whole resource: start the file again instead of appending.
      Logger::LogConsole_MultiThread("[Thread] Range ignored by the server, restarting from 0 ({0})",
                                     req->statusCode());
      AttemptFiles(a.files, [&] {
        std::fflush(file);
        if (::ftruncate(::fileno(file), 0) != 0 || std::fseek(file, 0, SEEK_SET) != 0)
          throw std::runtime_error("Could not truncate the temporary file");
      });
      written = 0;
    }
    const std::int64_t total = req->contentLength();  // 64 bits: a length past 2 GiB stays what it is
    a.totalSize.store(total);
    a.hasTotalSize.store(true);
    if (a.TaskDone()) throw CancelException("[Thread] Getting Response ok, but the downlod task finished");

    // The digest is taken as the file is written (a resumed file's part on disk first), so the
    // check needs no second read of the whole file.
    std::optional<Md5Stream> md5;
    if (!a.md5.empty()) {
      md5.emplace();
      if (written > 0) HashFilePrefix(a.tmpPath, written, *md5);
    }
    const std::int64_t bodyStart = written;
    const double limitAtStart = a.speedLimit.load();
    std::vector<std::uint8_t> buffer(READ_STREAM_CHUNK_SIZE);
    for (;;) {
      if (a.TaskDone()) throw CancelException("[Thread] When reading response stream, the downlod task finished!");
      const bool limited = a.speedLimit.load() > 0;
      const auto t0 = std::chrono::steady_clock::now();
      const std::int64_t n = req->Read(buffer.data(), buffer.size());
      if (n < 0 && req->failure() == engine::BlockingHttpFailure::WithoutResponse &&
          req->transportStatus() == engine::HttpTransportStatus::ReceiveFailure)
        throw BodyCutShort(BodyCutShortText(written - bodyStart, total));
      if (n < 0) ThrowRequestFailure(*req);
      if (n < 1) break;
      AttemptFiles(a.files, [&] { WriteAll(file, buffer.data(), static_cast<std::size_t>(n), a.tmpPath); });
      if (md5) md5->Update(buffer.data(), static_cast<std::size_t>(n));
      written += n;
      r.OnProgress(total, written);
      if (limited) {
        const double elapsedMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        const std::int64_t ms = ThrottleSleepMilliseconds(limitAtStart, elapsedMs);
        if (ms > 0 && ms < 2147483647) Sleep(static_cast<std::int32_t>(ms));
      }
    }
    r.OnProgress(total, total);

    if (std::fflush(file) != 0) throw std::runtime_error("Could not write the temporary file");
    if (auto wrongSize = SizeMismatch(a.tmpPath, a.expectedSize)) {
      AttemptFiles(a.files, [&] {
        std::error_code ec;
        fs::remove(a.tmpPath, ec);
      });
      throw SizeNotMatch(*wrongSize);
    }
    // The move and the end are one step for the task's timeout (it decides under the same lock).
    auto moveAndFinish = [&] {
      MoveInto(a.tmpPath, a.target);
      r.OnFinish();
    };
    if (a.md5.empty()) {
      std::fclose(std::exchange(file, nullptr));
      AttemptFiles(a.files, moveAndFinish);
    } else {
      const std::string current = md5->Final();
      if (current != a.md5) {
        AttemptFiles(a.files, [&] {
          std::error_code ec;
          fs::remove(a.tmpPath, ec);
        });
        throw Md5NotMatchException(Format("Expected {0}, but current is {1}", a.md5, current));
      }
      std::fclose(std::exchange(file, nullptr));
      AttemptFiles(a.files, moveAndFinish);
    }
  } catch (const CancelException& e) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误:  Exception:{0}", Format("CancelException: {0}", e.what()));
    r.OnError(std::string(HttpErrors::TYPE_CANCEL), std::nullopt);
  } catch (const ResponseFailure& f) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: WebExceptionStatus={0}, HttpStatusCode={1}",
                                   engine::TransportStatusName(engine::HttpTransportStatus::ProtocolError),
                                   engine::HttpStatusName(f.status));
    r.OnError(std::string(HttpErrors::TYPE_HTTP), Format("Http StatusCode {0}", f.status));
  } catch (const TransportFailure& f) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: WebExceptionStatus={0}",
                                   engine::TransportStatusName(f.status));
    r.OnError(std::string(HttpErrors::TYPE_WEB), Format("Web Status {0}", static_cast<int>(f.status)));
  } catch (const PartialAnswer& e) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: {0}", e.what());
    r.OnError(std::string(HttpErrors::TYPE_HTTP), std::string(e.what()));
  } catch (const BodyCutShort& e) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: {0}", e.what());
    r.OnError(std::string(HttpErrors::TYPE_WEB), std::string(e.what()));
  } catch (const SizeNotMatch& e) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: {0}", e.what());
    r.OnError(std::string(HttpErrors::TYPE_CHECKMD5), std::string(e.what()));
  } catch (const Md5NotMatchException& e) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: {0}", e.what());
    r.OnError(std::string(HttpErrors::TYPE_CHECKMD5), std::string(HttpErrors::MD5_NOT_MATCH));
  } catch (const std::exception& e) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误:  Exception:{0}", e.what());
    r.OnError(std::string(HttpErrors::TYPE_UNKNOWN), std::string(e.what()));
  }
  if (file) std::fclose(file);
  {
    std::lock_guard lock(a.requestMutex);
    a.request = nullptr;
  }
  r.OnFinish();
}

void DownloadTask::OnFinish() {
  QEL_HOTFIX(Hotfix0_OnFinish, this);
  MarkCompleted(true);
  RecordFinishTime(5000);
  auto param = parameters();
  if (!param || !param->callback) {
    Logger::LogWarningFormat("回调为空，跳过, error: {0}", error().value_or(""));
    return;
  }
  InvokeCallback(MakeFileReport(SaveFileFullPath));
}

void DownloadTask::SettingHttpWebRequest(engine::BlockingHttpRequest* request) {
  QEL_HOTFIX(Hotfix0_SettingHttpWebRequest, this, request);
  // The blocking request carries these settings itself; nothing is left to set per request.
  (void)request;
}

void DownloadTask::MoveTempFile() {
  QEL_HOTFIX(Hotfix0_MoveTempFile, this);
  try {
    MoveInto(TmpDownloadPath, SaveFileFullPath);
  } catch (const std::exception& e) {
    Logger::LogConsole_MultiThread("{0}", e.what());
  }
}

void DownloadTask::DeleteTempFile() {
  QEL_HOTFIX(Hotfix0_DeleteTempFile, this);
  std::error_code ec;
  fs::remove(TmpDownloadPath, ec);
  if (ec) Logger::LogConsole_MultiThread("{0}", ec.message());
}

void DownloadTask::DeleteFile() {
  QEL_HOTFIX(Hotfix0_DeleteFile, this);
  std::error_code ec;
  fs::remove(SaveFileFullPath, ec);
  if (ec) Logger::LogConsole_MultiThread("{0}", ec.message());
}

std::int64_t DownloadTask::ThrottleSleepMilliseconds(double limit, double elapsedMs) {
  QEL_HOTFIX(Hotfix0_ThrottleSleepMilliseconds, limit, elapsedMs);
  if (!(limit > 0)) return 0;
  const double msPerChunk = 1.048576e9 / limit;
  const double wait = std::nearbyint(msPerChunk - elapsedMs);  // default rounding: halves to even
  if (!(wait > 0)) return 0;
  if (wait >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(wait);
}

}  // namespace QelGame

#include "net/DownloadTaskEnnixWebRequest.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>

#include "engine/Debug.h"
#include "engine/Threading.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "foundation/XStringTools.h"
#include "net/DownloadDigest.h"
#include "net/DownloadHelper.h"
#include "net/ResponseChecks.h"

namespace QelGame {
namespace fs = std::filesystem;

namespace {

// One rename: the target is replaced only when the move succeeds. The file is looked for only
// when the rename fails.
void MoveInto(const std::string& tmpPath, const std::string& target) {
  std::error_code ec;
  fs::rename(tmpPath, target, ec);
  if (!ec) return;
  std::error_code missing;
  if (!fs::exists(tmpPath, missing)) throw std::runtime_error("The downloaded file is missing: " + tmpPath);
  throw fs::filesystem_error("Could not move the downloaded file", tmpPath, target, ec);
}

void DeleteIfExists(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) throw fs::filesystem_error("Could not delete the file", path, ec);
}

// What a download handed over while it wrote its file: the bytes written, and their digest when
// one was taken. Without it the check measures and hashes the file itself.
struct Written {
  std::int64_t bytes = 0;
  std::optional<std::string> md5;
};

// The pool job's work; values are copies so nothing of the task is shared with the pool thread.
std::string CheckAndMove(const std::string& dstMd5, std::int64_t expectedSize, const std::optional<Written>& written,
                         const std::string& tmpPath, const std::string& target, DownloadAttempt& attempt) {
  try {
    const auto wrongSize =
        written ? SizeMismatchOf(written->bytes, expectedSize) : SizeMismatch(tmpPath, expectedSize);
    if (wrongSize) {
      attempt.WithFiles([&] { DeleteIfExists(tmpPath); });
      return *wrongSize;
    }
    if (!dstMd5.empty()) {
      const std::string md5 = written && written->md5 ? *written->md5 : XStringTools::FileToMd5(tmpPath);
      if (md5 != dstMd5) {
        attempt.WithFiles([&] { DeleteIfExists(tmpPath); });
        return Format("Md5 Not Match: Expected {0}, but current is {1}", dstMd5, md5);
      }
    }
    attempt.WithFiles([&] { MoveInto(tmpPath, target); });
    return "ok";
  } catch (const std::exception& e) {
    engine::Debug::LogError(e.what());
    return e.what();
  }
}

// The file handler of this kind: the bytes it writes are also handed to the digest (never read
// back), and once the network thread has closed a finished body the check and move run at once
// (they still move nothing for an attempt retired meanwhile): in place or queued on the pool
// (see kCheckInPlaceCpus), so a frame that sees the request end usually finds them done as well.
class CheckingFileHandler final : public WholeAnswerHandler<engine::DownloadHandlerFile> {
 public:
  CheckingFileHandler(std::string path, std::shared_ptr<WrittenBytesMd5> digest,
                      std::function<void(std::int64_t)> onBodyEnd)
      : WholeAnswerHandler(std::move(path)), digest_(std::move(digest)), onBodyEnd_(std::move(onBodyEnd)) {}

 protected:
  bool Receive(const std::uint8_t* bytes, std::size_t n) override {
    const std::uint64_t before = writtenBytes();
    if (!DownloadHandlerFile::Receive(bytes, n)) return false;
    if (digest_ && writtenBytes() != before) digest_->Add(bytes, n);  // an error page is not written
    return true;
  }
  bool EndBody() override {
    if (!DownloadHandlerFile::EndBody()) return false;
    onBodyEnd_(static_cast<std::int64_t>(writtenBytes()));
    return true;
  }

 private:
  std::shared_ptr<WrittenBytesMd5> digest_;
  std::function<void(std::int64_t)> onBodyEnd_;
};

// The check of one attempt, started once by whichever thread comes first: a pool job, or none
// when the network thread ran it in place (the result is then set once call_once returns).
struct CheckJob {
  std::once_flag once;
  std::shared_ptr<engine::PoolJob> job;
  std::shared_ptr<std::string> result = std::make_shared<std::string>();  // the work's, not the job's
};

// Where the process may run on at most this many CPUs, a small body is hashed, checked and moved
// on the network thread as it arrives and closes: the main and network threads already fill
// them, and a pool job would cost more in wake-ups and hand-offs than the work it takes over.
// With more CPUs the pool hashes beside the receiving, which then runs faster.
constexpr int kCheckInPlaceCpus = 2;
constexpr std::int64_t kCheckInPlaceBytes = static_cast<std::int64_t>(WrittenBytesMd5::kInlineBytes);

}  // namespace

DownloadTaskEnnixWebRequest::DownloadTaskEnnixWebRequest() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }

DownloadTaskEnnixWebRequest::DownloadTaskEnnixWebRequest(bool checkMd5Value) {
  QEL_HOTFIX_CTOR(c_Hotfix1_ctor, this, checkMd5Value);
  checkMd5 = checkMd5Value;
}

void DownloadTaskEnnixWebRequest::Init(DownloadTaskParametersPtr param, bool useContinue) {
  QEL_HOTFIX(Hotfix0_Init, this, param, useContinue);
  SaveFileFullPath = param ? param->saveFileFullPath : std::string();
  TmpDownloadPath = SaveFileFullPath + std::string(DOWNLOADING_TEMP_FILE_EXTENSION);
  InitFields(std::move(param), useContinue);
}

void DownloadTaskEnnixWebRequest::AbortCurrentWork() {
  QEL_HOTFIX(Hotfix0_AbortCurrentWork, this);
  if (m_attempt) m_attempt->Retire();
  if (ennixWebRequest) {
    auto request = std::move(ennixWebRequest);
    ennixWebRequest = nullptr;
    if (!request->isDone()) request->Abort();
    request->Dispose();
  }
}

engine::Routine DownloadTaskEnnixWebRequest::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  return Run();
}

engine::Routine DownloadTaskEnnixWebRequest::Run() {
  // The scheduler keeps the task alive while this runs; a stale worker (the task was reset for
  // a new attempt) ends without touching the task.
  const std::uint64_t myAttempt = attempt();
  set_state(ETaskState::Running);
  startTime = engine::Time::LocalNow();
  const std::string url = RequestUrl();
  auto param = parameters();

  if (m_attempt) m_attempt->Retire();
  auto files = std::make_shared<DownloadAttempt>();
  m_attempt = files;

  // The check (when asked) and the move run as soon as the body is complete: where CPUs are
  // scarce, on the network thread for a small body, hashed there as it arrives; otherwise queued
  // on a pool thread, the body hashed on pool threads while it arrives, so little is left to
  // hash at the end. Both from the bytes the handler writes. Always the temporary file: the
  // target is replaced only by a finished download.
  const std::string md5 = checkMd5 && param ? param->md5 : std::string();
  const std::int64_t size = param ? param->size : 0;
  const bool inPlace = engine::UsableCpuCount() <= kCheckInPlaceCpus;
  auto digest = md5.empty() ? nullptr : std::make_shared<WrittenBytesMd5>(inPlace ? WrittenBytesMd5::kInlineBytes : 0);
  auto check = std::make_shared<CheckJob>();
  // First called by the network thread as it closes the body.
  auto startCheck = [check, md5, size, digest, files, inPlace, tmp = TmpDownloadPath,
                     target = SaveFileFullPath](std::int64_t written) {
    std::call_once(check->once, [&] {
      auto result = check->result;
      if (!digest) {
        if (inPlace && written <= kCheckInPlaceBytes) {
          *result = CheckAndMove(md5, size, Written{written, std::nullopt}, tmp, target, *files);
          return;
        }
        check->job = engine::ThreadPool::Queue([result, md5, size, written, files, tmp, target] {
          *result = CheckAndMove(md5, size, Written{written, std::nullopt}, tmp, target, *files);
        });
        return;
      }
      check->job = digest->Finish([result, md5, size, written, files, tmp, target](
                                      std::optional<std::string> digestMd5, const std::string& failure) {
        *result = digestMd5 ? CheckAndMove(md5, size, Written{written, std::move(digestMd5)}, tmp, target, *files)
                            : failure;
      });
    });
  };
  auto handler = std::make_shared<CheckingFileHandler>(TmpDownloadPath, digest, startCheck);
  handler->set_removeFileOnAbort(true);
  auto request = std::make_shared<engine::WebRequest>("GET", url);
  request->set_downloadHandler(handler);
  request->SetRequestHeader("Accept-Encoding", "deflate, gzip");
  if (param && param->timeout > 0) request->set_timeout(param->timeout);
  ennixWebRequest = request;
  request->SendWebRequest();

  while (!request->isDone()) {
    if (!IsCurrentAttempt(myAttempt)) co_return;
    if (isDone()) {
      Logger::LogWarningFormat("请求还没结束就终止了？ {0} ({1})", param ? param->relativePath : std::string(),
                               param ? param->key : std::string());
      AbortCurrentWork();
      OnFinish();
      co_return;
    }
    // The request says -1 while the length is unknown; the task's progress stays in 0..1.
    set_progress(std::clamp(request->downloadProgress(), 0.0f, 1.0f));
    if (!hasHandledProgress) hasHandledProgress = DownloadHelper::HandleDownloadUpdate(progress());
    co_await engine::NextFrame{};
  }
  if (!IsCurrentAttempt(myAttempt)) co_return;

  if (request->result() != engine::WebRequestResult::Success) {
    auto [text, type] = RequestFailure(*request);
    set_error(std::move(text));
    set_errorType(std::string(type));
    Logger::LogErrorFormat("Requesting {0} failed: {1}", url, error().value_or(""));
    request->Dispose();
    if (ennixWebRequest == request) ennixWebRequest = nullptr;
    OnFinish();
    co_return;
  }
  request->Dispose();
  if (ennixWebRequest == request) ennixWebRequest = nullptr;

  startCheck(static_cast<std::int64_t>(handler->writtenBytes()));
  const auto job = check->job;
  if (job) {
    while (!job->isFinished()) co_await engine::NextFrame{};
    if (!IsCurrentAttempt(myAttempt)) co_return;
  }

  std::string outcome =
      !job || job->isCompleted() ? *check->result : (job->error().empty() ? "canceled" : job->error());
  if (files->retired() && outcome == "ok") outcome = "The download was aborted before its file was moved";
  if (!outcome.empty() && outcome != "ok") {
    set_error(outcome);
    set_errorType(std::string(HttpErrors::TYPE_CHECKMD5));
    Logger::LogErrorFormat("DoCheckMd5 {0} failed: {1}", url, outcome);
  }
  OnFinish();
}

void DownloadTaskEnnixWebRequest::OnFinish() {
  QEL_HOTFIX(Hotfix0_OnFinish, this);
  MarkCompleted();
  RecordFinishTime(3000);
  auto param = parameters();
  if (hasError()) {
    Logger::LogErrorFormat("下载出错, error: {0} ({1})", error().value_or(""), param ? param->key : std::string());
  }
  if (!param || !param->callback) {
    Logger::LogWarningFormat("回调为空，跳过, error: {0}", error().value_or(""));
    return;
  }
  InvokeCallback(MakeFileReport(SaveFileFullPath));
}

std::string DownloadTaskEnnixWebRequest::DoCheckMd5Directly(const std::string& dstMd5, const std::string& filePath,
                                                            const std::string& relativePath) {
  QEL_HOTFIX(Hotfix0_DoCheckMd5Directly, this, dstMd5, filePath, relativePath);
  auto files = m_attempt ? m_attempt : std::make_shared<DownloadAttempt>();
  auto param = parameters();
  return CheckAndMove(dstMd5, param ? param->size : 0, std::nullopt, filePath, SaveFileFullPath, *files);
}

void DownloadTaskEnnixWebRequest::MoveTempFile() {
  QEL_HOTFIX(Hotfix0_MoveTempFile, this);
  MoveInto(TmpDownloadPath, SaveFileFullPath);
}

void DownloadTaskEnnixWebRequest::DeleteTempFile() {
  QEL_HOTFIX(Hotfix0_DeleteTempFile, this);
  DeleteIfExists(TmpDownloadPath);
}

}  // namespace QelGame

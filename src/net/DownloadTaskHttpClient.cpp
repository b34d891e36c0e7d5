/*
 * Downloads one file with two cooperating coroutines and a pool job. Run watches a shared
 * TransferReport once per frame, while Transfer sends the request, writes the body to the
 * temporary file and queues CheckAndMove, which hashes that file and renames it over the target.
 * Outcomes travel back through the report's callbacks, and Run turns them into the task's error
 * fields before OnFinish calls the owner. File work goes through the attempt's WithFiles, which
 * refuses once the attempt is retired, so an old transfer cannot disturb a newer one.
 */
#include "net/DownloadTaskHttpClient.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "engine/Debug.h"
#include "engine/Routine.h"
#include "engine/ThreadPool.h"
#include "engine/Time.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "net/DownloadDigest.h"
#include "net/DownloadHelper.h"
#include "net/DownloadManager.h"
#include "net/NetworkConfig.h"
#include "net/ResponseChecks.h"

namespace QelGame {
namespace fs = std::filesystem;

namespace {

// A failed request or read of the async client, sorted by how it failed.
struct AsyncFailure {
  // Thrown by value inside Transfer and not derived from std::exception, so it reaches its own
  // handler with kind, status and transport result intact.
  engine::AsyncHttpFailure kind;
  int status;
  engine::HttpTransportStatus transport;
  std::string fullText;
};

AsyncFailure FailureOf(const engine::AsyncHttpResponse& r) {
  return AsyncFailure{r.failure(), r.statusCode(), r.transportStatus(),
                      r.fullText().empty() ? r.message() : r.fullText()};
}

// A partial answer to a request for the whole file.
struct PartialAnswer {
  // A separate type so that Transfer reports it as TYPE_HTTP with this text; as a std::exception
  // it would end up as TYPE_UNKNOWN.
  std::string text;
};

// One pending read of the response body.
struct ReadState {
  // n holds a byte count when positive, the end of the body when 0 and a failure when negative. It
  // means nothing until done is true.
  bool done = false;
  std::int64_t n = 0;
};

// The attempt's open temporary file; shared by the transfer and its MD5 job.
struct AttemptFile {
  std::FILE* file = nullptr;
  ~AttemptFile() { Close(); }
  void Close() {
    // The pointer is cleared as it is closed, so the destructor's second Close does nothing. An
    // attempt that ends by an exception still closes its file when the last holder lets go.
    if (file) std::fclose(std::exchange(file, nullptr));
  }
};

// The existence test gives a missing download its own message. The rename replaces an existing
// target in one step, so a failure leaves the old file in place.
void MoveInto(const std::string& tmpPath, const std::string& target) {
  std::error_code ec;
  if (!fs::exists(tmpPath, ec)) throw std::runtime_error("The downloaded file is missing: " + tmpPath);
  fs::rename(tmpPath, target, ec);
  if (ec) throw fs::filesystem_error("Could not move the downloaded file", tmpPath, target, ec);
}

// The MD5 step on the pool thread. A failure to hash or move is reported, so a file that was
// not verified and moved is never reported as a success.
void CheckAndMove(AttemptFile& f, DownloadAttempt& files, const std::string& md5, std::int64_t expectedSize,
                  const std::string& tmpPath, const std::string& target,
                  const DownloadTaskHttpClient::ErrorCall& error) {
  try {
    // The size is checked first because it is cheap and spares hashing a file that is already
    // known to be wrong.
    if (auto wrongSize = SizeMismatch(tmpPath, expectedSize)) {
      // The handle is closed before the file is removed or renamed, since some platforms refuse
      // both on an open file.
      f.Close();
      files.WithFiles([&] {
        std::error_code ec;
        fs::remove(tmpPath, ec);
      });
      Logger::LogError(*wrongSize);
      error(std::string(HttpErrors::TYPE_CHECKMD5), *wrongSize);
      return;
    }
    if (md5.empty()) {
      f.Close();
      // A false result means the attempt was retired while the job waited or hashed. Throwing
      // turns that into a cancel report, because nothing was moved.
      if (!files.WithFiles([&] { MoveInto(tmpPath, target); })) throw CancelException("retired");
      return;
    }
    if (!f.file) throw std::runtime_error("The temporary file is closed");
    // Writing left the position at the end. The seek yields the length, used only in the mismatch
    // text, and the rewind is essential: without it ToMD5 would read no bytes and hash an empty
    // stream.
    if (std::fseek(f.file, 0, SEEK_END) != 0) throw std::runtime_error("Could not seek the temporary file");
    const long length = std::ftell(f.file);
    std::rewind(f.file);
    const std::string current = DownloadTaskHttpClient::ToMD5(f.file);
    f.Close();
    // A plain text comparison: ToMD5 gives lower-case hex, so the expected value must be in lower
    // case too.
    if (current == md5) {
      if (!files.WithFiles([&] { MoveInto(tmpPath, target); })) throw CancelException("retired");
      return;
    }
    files.WithFiles([&] {
      std::error_code ec;
      fs::remove(tmpPath, ec);
    });
    const std::string text = Format("Md5 Not Match: Expected {0}, but current is {1}(len={2})", md5, current,
                                    static_cast<std::int64_t>(length));
    Logger::LogError(text);
    error(std::string(HttpErrors::TYPE_CHECKMD5), text);
  } catch (const CancelException&) {
    error(std::string(HttpErrors::TYPE_CANCEL), std::nullopt);  // a retired attempt; nobody observes it
  } catch (const std::exception& e) {
    Logger::LogError(e.what());
    error(std::string(HttpErrors::TYPE_CHECKMD5), std::string(e.what()));
  }
}

}  // namespace

DownloadTaskHttpClient::DownloadTaskHttpClient() { QEL_HOTFIX_CTOR(c_Hotfix0_ctor, this); }


std::shared_ptr<engine::AsyncHttpClient> DownloadTaskHttpClient::httpClient() {
  QEL_HOTFIX(Hotfix0_get_httpClient);
  return s_httpClient ? s_httpClient : CreateHttpClient();
}

// Returns the existing client if there is one, so repeated calls are harmless. The mutex covers
// only the buffer pool; the client pointer is read and set without it, which is why making and
// disposing the client belong to the main thread.
std::shared_ptr<engine::AsyncHttpClient> DownloadTaskHttpClient::CreateHttpClient() {
  QEL_HOTFIX(Hotfix0_CreateHttpClient);
  if (s_httpClient) return s_httpClient;
  // Cookies, proxy and redirects off, gzip decoded, TLS 1.2 with normal validation and
  // "Connection: keep-alive" are the client's own settings.
  auto client = engine::AsyncHttpClient::Create(NetworkConfig::GetTimeoutSeconds(0));
  client->SetDefaultRequestHeader("Connection", "keep-alive");
  s_httpClient = client;
  std::lock_guard lock(s_poolMutex);
  if (!s_readChunkPool) s_readChunkPool.emplace();
  return client;
}

// Dropping the pool frees its idle buffers. A buffer still in use lives on through its shared
// pointer and is discarded on return, unless a new client has made a new pool by then.
void DownloadTaskHttpClient::DisposeHttpClient() {
  QEL_HOTFIX(Hotfix0_DisposeHttpClient);
  s_httpClient = nullptr;
  std::lock_guard lock(s_poolMutex);
  s_readChunkPool.reset();
}

DownloadTaskHttpClient::Chunk DownloadTaskHttpClient::GetReadChunk() {
  QEL_HOTFIX(Hotfix0_GetReadChunk);
  {
    std::lock_guard lock(s_poolMutex);
    if (s_readChunkPool && !s_readChunkPool->empty()) {
      Chunk c = std::move(s_readChunkPool->back());
      s_readChunkPool->pop_back();
      return c;
    }
  }
  // Allocated outside the lock, so other users of the pool do not wait for a large allocation.
  return std::make_shared<std::vector<std::uint8_t>>(READ_STREAM_CHUNK_SIZE);
}

void DownloadTaskHttpClient::ReturnReadChunk(Chunk chunk) {
  QEL_HOTFIX(Hotfix0_ReturnReadChunk, chunk);
  if (!chunk) return;
  auto manager = DownloadManager::instance();
  // Without a manager the limit is 0 and the buffer is dropped. Clamping matters because a
  // negative count cast to size_t would become a huge limit. With a limit of 3, a pool holding 2
  // buffers accepts one more and then refuses.
  const std::size_t limit = manager ? static_cast<std::size_t>(std::max(manager->maxTaskCount(), 0)) : 0;
  std::lock_guard lock(s_poolMutex);
  if (s_readChunkPool && s_readChunkPool->size() < limit) s_readChunkPool->push_back(std::move(chunk));
}

std::size_t DownloadTaskHttpClient::readChunkPoolSize() {
  QEL_HOTFIX(Hotfix0_get_readChunkPoolSize);
  std::lock_guard lock(s_poolMutex);
  return s_readChunkPool ? s_readChunkPool->size() : 0;
}

std::string DownloadTaskHttpClient::ToMD5(std::FILE* stream) {
  QEL_HOTFIX(Hotfix0_ToMD5, stream);
  if (!stream) throw std::invalid_argument("ToMD5: no stream");
  Md5Stream md5;
  std::vector<unsigned char> buf(1 << 16);
  for (;;) {
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), stream);
    md5.Update(buf.data(), n);
    // A short read means end of file or an error, and ferror tells them apart. A file of 150000
    // bytes is read as 65536, 65536 and 18928; one of exactly 131072 needs a third read that
    // returns 0.
    if (n < buf.size()) {
      if (std::ferror(stream)) throw std::runtime_error("Could not read the file to hash");
      break;
    }
  }
  return md5.Final();
}

void DownloadTaskHttpClient::Init(DownloadTaskParametersPtr param, bool useContinue) {
  QEL_HOTFIX(Hotfix0_Init, this, param, useContinue);
  // The paths are taken before param is moved into InitFields; afterwards it could no longer be
  // read here.
  SaveFileFullPath = param ? param->saveFileFullPath : std::string();
  TmpDownloadPath = SaveFileFullPath + std::string(DOWNLOADING_TEMP_FILE_EXTENSION);
  InitFields(std::move(param), useContinue);
}

void DownloadTaskHttpClient::AbortCurrentWork() {
  QEL_HOTFIX(Hotfix0_AbortCurrentWork, this);
  // Retiring comes before cancelling, so file work is already refused when the transfer wakes up.
  // The response is held weakly, so this task does not prolong a request that has ended.
  if (m_attempt) std::exchange(m_attempt, nullptr)->Retire();
  if (auto response = m_response.lock()) response->Cancel();
  m_response.reset();
}

engine::Routine DownloadTaskHttpClient::Start() {
  QEL_HOTFIX(Hotfix0_Start, this);
  return Run();
}

engine::Routine DownloadTaskHttpClient::Run() {
  // The number identifies this run. After each wait it is compared again, and a run that has been
  // superseded leaves without touching state or calling back.
  const std::uint64_t myAttempt = attempt();
  set_state(ETaskState::Running);
  startTime = engine::Time::LocalNow();
  auto param = parameters();
  const std::string url = RequestUrl();
  const std::int32_t timeoutSec = NetworkConfig::GetTimeoutSeconds(param ? param->timeout : 0);
  {
    std::error_code ec;
    const fs::path folder = fs::path(SaveFileFullPath).parent_path();
    // The error code is not examined here: if the folder is still missing, opening the temporary
    // file in Transfer fails and is reported from there.
    if (!folder.empty()) fs::create_directories(folder, ec);
  }

  // Shared because the callbacks may outlive this coroutine, which returns early when a newer
  // attempt takes over.
  auto report = std::make_shared<TransferReport>();
  Chunk chunk = GetReadChunk();
  AbortCurrentWork();  // an earlier attempt leaves its transfer and files
  auto files = std::make_shared<DownloadAttempt>();
  // Stored only after AbortCurrentWork, which would otherwise retire the new attempt instead of
  // the previous one.
  m_attempt = files;
  DownloadAsync(
      url, timeoutSec, param ? param->md5 : std::string(), chunk,
      [report](std::int64_t total, std::int64_t written) { report->OnProgress(total, written); },
      [report](std::string type, std::optional<std::string> text) { report->OnError(std::move(type), std::move(text)); },
      [report, chunk]() mutable {
        report->OnFinish();
        // Transfer calls this last, after waiting for its final read to complete, so no read can
        // still be writing into a buffer that another task takes from the pool.
        ReturnReadChunk(std::move(chunk));
      },
      files);
  chunk = nullptr;
  // Limits only the wait for the first sign of life. Started at time 100 with a timeout of 30, the
  // attempt is given up at 130 if isThreadStart is still false; once that is set, this loop no
  // longer limits the duration.
  const double deadline = engine::Time::time() + timeoutSec;

  while (!report->isThreadFinish.load() && !report->isThreadError.load()) {
    if (!IsCurrentAttempt(myAttempt)) co_return;
    if (report->isThreadStart.load() || engine::Time::time() < deadline) {
      set_progress(report->Progress());
      // Called each frame until it returns true, then not again.
      if (!hasHandledProgress) hasHandledProgress = DownloadHelper::HandleDownloadUpdate(progress());
      co_await engine::NextFrame{};
      continue;
    }
    // No sign of life before the deadline: the attempt is given up (its partial file stays),
    // unless the transfer has just ended it: its own outcome then stands.
    bool timedOut = false;
    files->WithFiles([&] {
      timedOut = report->SetError(std::string(HttpErrors::TYPE_NETWORK), std::string(HttpErrors::TIMEOUT));
    });
    if (!timedOut) continue;
    // Follows SetError, so the timeout is recorded before the cancelled transfer can report its
    // own end.
    AbortCurrentWork();
    break;
  }
  // Needed again after the loop: the report may have finished during the same wait in which a
  // newer attempt began, and then the check inside the loop is not reached.
  if (!IsCurrentAttempt(myAttempt)) co_return;

  std::string type = report->threadErrorType();
  std::optional<std::string> text = report->threadError();
  // With the network down, a failure that has a text is reported as NETWORK_UNAVAILABLE, except
  // TYPE_UNKNOWN. Cancels carry no text and stay as they are. The changed type also affects the
  // cleanup below, which leaves the partial file for TYPE_NETWORK.
  if (text && !text->empty() && !DownloadHelper::isNetworkEnable() && type != HttpErrors::TYPE_UNKNOWN) {
    type = std::string(HttpErrors::TYPE_NETWORK);
    text = std::string(HttpErrors::NETWORK_UNAVAILABLE);
  }
  if (!type.empty()) set_errorType(type);
  if (text && !text->empty()) set_error(*text);
  if (report->isThreadError.load()) {
    Logger::LogErrorFormat("{0} when downloading {1}", error().value_or(""), url);
    if (type != HttpErrors::TYPE_NETWORK && type != HttpErrors::TYPE_CANCEL) files->WithFiles([this] { DeleteTempFile(); });
  }
  // Progress becomes 1 after a failure too; it says that the task has ended, not that it
  // succeeded.
  set_progress(1);
  OnFinish();
}

engine::TaskHandle DownloadTaskHttpClient::DownloadAsync(const std::string& url, std::int32_t timeoutSec,
                                                         const std::string& md5, Chunk nbytes, ProgressCall progress,
                                                         ErrorCall error, FinishCall finish,
                                                         std::shared_ptr<DownloadAttempt> files) {
  QEL_HOTFIX(Hotfix0_DownloadAsync, this, url, timeoutSec, md5, nbytes, progress, error, finish, files);
  // The client's own header timeout bounds the wait for the response; timeoutSec is the step's.
  (void)timeoutSec;
  // Requires that a shared_ptr already owns the task; shared_from_this throws otherwise.
  auto self = std::static_pointer_cast<DownloadTaskHttpClient>(shared_from_this());
  return engine::TaskScheduler::Start(self->Transfer(url, md5, std::move(nbytes), std::move(progress),
                                                     std::move(error), std::move(finish), std::move(files)));
}

// Parameters are taken by value because the coroutine outlives the call that started it, and
// references would dangle at the first wait. Success is finish without a preceding error.
engine::Routine DownloadTaskHttpClient::Transfer(std::string url, std::string md5, Chunk nbytes,
                                                 ProgressCall progress, ErrorCall error, FinishCall finish,
                                                 std::shared_ptr<DownloadAttempt> files) {
  // Holds the task for as long as the transfer runs (the scheduler may unlink it meanwhile).
  auto keepTask = shared_from_this();
  auto file = std::make_shared<AttemptFile>();
  // Both paths are copied once, so this attempt and its pool job keep the same names even if Init
  // runs again.
  const std::string tmpPath = TmpDownloadPath;
  const std::string target = SaveFileFullPath;
  const std::int64_t size = parameters() ? parameters()->size : 0;
  std::shared_ptr<engine::AsyncHttpResponse> response;
  std::int64_t written = 0;
  try {
    if (files->retired()) throw CancelException("[Thread] A newer attempt owns the task");
    // The completion callback is empty because the loop below polls the response once per frame
    // instead.
    response = httpClient()->GetAsync(url, [](const std::shared_ptr<engine::AsyncHttpResponse>&) {});
    m_response = response;
    // Plain frame waits: every wait of this coroutine is a trivial awaiter.
    while (!response->headersReceived() && !response->failed()) co_await engine::NextFrame{};
    // A failure after the headers shows at the read that meets it, after the bytes before it.
    if (!response->headersReceived()) throw FailureOf(*response);
    if (files->retired()) throw CancelException("[Thread] A newer attempt owns the task");
    responseTime = engine::Time::LocalNow();
    const int status = response->statusCode();
    // Takes the same route as a transport failure: a 404 becomes WithResponse with ProtocolError
    // and is reported as "Http StatusCode 404".
    if (status < 200 || status > 299)
      throw AsyncFailure{engine::AsyncHttpFailure::WithResponse, status, engine::HttpTransportStatus::ProtocolError, ""};
    // This kind asks for whole files: a partial answer is no file.
    if (auto fault = PartialAnswerFault(status, response->GetHeader("Content-Range"), 0, -1))
      throw PartialAnswer{*fault};
    if (files->retired()) throw CancelException("[Thread] A newer attempt owns the file");
    if (auto length = response->contentLength()) set_TotalSize(*length);

    // A fresh file per attempt: an earlier, longer one never spoils the MD5.
    if (!files->WithFiles([&] {
          // Mode "w+b" empties an old file and also allows reading, so the pool job can hash
          // through this same handle.
          file->file = std::fopen(tmpPath.c_str(), "w+b");
          if (!file->file)
            throw fs::filesystem_error("Could not create the file", tmpPath,
                                       std::error_code(errno, std::generic_category()));
        }))
      throw CancelException("[Thread] A newer attempt owns the file");
    std::shared_ptr<ReadState> read;
    for (;;) {
      // Each read has its own state, which the callback owns together with the buffer, so both
      // stay alive until the read completes.
      read = std::make_shared<ReadState>();
      response->Read(nbytes->data(), nbytes->size(), [read, nbytes](std::int64_t n) {
        read->n = n;
        read->done = true;
      });
      while (!read->done) co_await engine::NextFrame{};
      if (read->n < 0) throw FailureOf(*response);
      if (read->n == 0) break;
      if (isDone()) throw CancelException("[Thread] When reading response stream, the downlod task finished!");
      // Main thread: a retired attempt stops writing at once (no other thread writes here).
      if (files->retired() || !file->file) throw std::runtime_error("Cannot access a closed file.");
      // A read may deliver less than the buffer holds, so only n bytes are written; the rest is
      // left over from earlier reads.
      if (std::fwrite(nbytes->data(), 1, static_cast<std::size_t>(read->n), file->file) !=
          static_cast<std::size_t>(read->n))
        throw fs::filesystem_error("Could not write the file", tmpPath,
                                   std::error_code(errno, std::generic_category()));
      written += read->n;
      progress(TotalSize(), written);
    }
    progress(TotalSize(), TotalSize());
    // The size check looks at the file by path and would miss bytes still in the stdio buffer. The
    // flush also exposes a late write failure, such as a full disk, before hashing.
    if (std::fflush(file->file) != 0) throw std::runtime_error("Could not write the temporary file");

    // Everything is captured by value, so the job never reads the task's fields. It may call error
    // on the pool thread, which is why Run reads the report's flags with load.
    auto job = engine::ThreadPool::Queue(
        [file, files, md5, size, tmpPath, target, error] {
          CheckAndMove(*file, *files, md5, size, tmpPath, target, error);
        });
    while (!job->isFinished()) co_await engine::NextFrame{};
    // CheckAndMove reports standard exceptions itself; this covers a job that did not complete for
    // another reason.
    if (!job->isCompleted()) error(std::string(HttpErrors::TYPE_CHECKMD5), job->error());
  } catch (const CancelException& e) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误:  Exception:{0}", Format("CancelException: {0}", e.what()));
    error(std::string(HttpErrors::TYPE_CANCEL), std::nullopt);
  } catch (const PartialAnswer& p) {
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: {0}", p.text);
    error(std::string(HttpErrors::TYPE_HTTP), p.text);
  } catch (const AsyncFailure& f) {
    // A connection lost after good headers still has status 200, and "Http StatusCode 200" would
    // mislead. If 4096 of 10000 bytes arrived, the text is made from those two numbers, with -1
    // for an unknown length, and the type is TYPE_WEB.
    const bool cutShort = f.kind == engine::AsyncHttpFailure::WithResponse && f.status >= 200 && f.status <= 299 &&
                          f.transport == engine::HttpTransportStatus::ReceiveFailure;
    if (cutShort) {
      const std::string text = BodyCutShortText(written, response && response->contentLength() ? *response->contentLength() : -1);
      Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: {0}", text);
      error(std::string(HttpErrors::TYPE_WEB), text);
    } else if (f.kind == engine::AsyncHttpFailure::WithResponse) {
      Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: WebExceptionStatus={0}, HttpStatusCode={1}",
                                     engine::TransportStatusName(f.transport), engine::HttpStatusName(f.status));
      error(std::string(HttpErrors::TYPE_HTTP), Format("Http StatusCode {0}", f.status));
    } else if (f.kind == engine::AsyncHttpFailure::WithoutResponse) {
      Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误: WebExceptionStatus={0}",
                                     engine::TransportStatusName(f.transport));
      error(std::string(HttpErrors::TYPE_WEB), Format("Web Status {0}", static_cast<int>(f.transport)));
    } else {
      Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误:  Exception:{0}", f.fullText);
      error(std::string(HttpErrors::TYPE_UNKNOWN), f.fullText);
    }
  } catch (const std::exception& e) {
    const std::string text = Format("{0}: {1}", "Exception", e.what());
    Logger::LogConsole_MultiThread("[Thread] 下载过程中出现错误:  Exception:{0}", text);
    error(std::string(HttpErrors::TYPE_UNKNOWN), text);
  }
  // Every way out lets the transport drop the request: an error page or a failed write leaves
  // its body unread, which the transport would otherwise keep and visit at every frame.
  if (response) response->Cancel();
  // Runs after the handled failures too, since it returns the read buffer and lets Run's loop end.
  finish();
}

void DownloadTaskHttpClient::OnFinish() {
  QEL_HOTFIX(Hotfix0_OnFinish, this);
  // The task is marked completed before the callback, so the owner already sees it as done when
  // called. Without a callback the outcome is only logged.
  MarkCompleted();
  RecordFinishTime(3000);
  auto param = parameters();
  if (!param || !param->callback) {
    Logger::LogWarningFormat("回调为空，跳过, error: {0}", error().value_or(""));
    return;
  }
  InvokeCallback(MakeFileReport(SaveFileFullPath));
}

// Does not consult the attempt, and a failure reaches only the log, so a caller cannot tell from
// it whether the target was replaced.
void DownloadTaskHttpClient::MoveTempFile() {
  QEL_HOTFIX(Hotfix0_MoveTempFile, this);
  try {
    MoveInto(TmpDownloadPath, SaveFileFullPath);
  } catch (const std::exception& e) {
    Logger::LogError(e.what());
  }
}

void DownloadTaskHttpClient::DeleteTempFile() {
  QEL_HOTFIX(Hotfix0_DeleteTempFile, this);
  std::error_code ec;
  // Removing a file that is not there sets no error, so Run may call this after CheckAndMove has
  // already deleted the file on a mismatch.
  fs::remove(TmpDownloadPath, ec);
  if (ec) Logger::LogError(ec.message());
}

}  // namespace QelGame

// The async-HTTP download kind: one file through the asynchronous HTTP client shared by every
// task of this kind.
//
// The transfer (DownloadAsync) runs on the main thread between its waits: it streams the body
// in 1 MiB reads into "<target>.downloading", then a pool job verifies the MD5 and moves the file
// over the target. The per-frame step watches the transfer report, applies the start timeout
// (game time, until the first sign of life) and makes the report. Each attempt owns its file:
// an aborted or timed-out transfer is cancelled and can neither write into nor move the file of
// a later attempt. A hash or move that fails is a failure report, never a success. Every way
// out of the transfer cancels its request, so the client lets it go also when its body was not
// read (an error page, a failed write, a partial answer, which this kind refuses).
// Hotfix class. Main thread, except the MD5 job.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/AsyncHttp.h"
#include "engine/TaskScheduler.h"
#include "foundation/Hotfix.h"
#include "net/BaseNetworkTask.h"
#include "net/DownloadAttempt.h"

namespace QelGame {

class DownloadTaskHttpClient : public BaseDownloadTask {
 public:
  QEL_TYPE(DownloadTaskHttpClient, "QelGame.DownloadTaskHttpClient", BaseDownloadTask)

  using Chunk = std::shared_ptr<std::vector<std::uint8_t>>;
  using ProgressCall = std::function<void(std::int64_t total, std::int64_t written)>;
  using ErrorCall = std::function<void(std::string type, std::optional<std::string> text)>;
  using FinishCall = std::function<void()>;

  static constexpr std::int32_t READ_STREAM_CHUNK_SIZE = 1048576;

  DownloadTaskHttpClient();

  std::string SaveFileFullPath;
  std::string TmpDownloadPath;

  // The shared client, made when there is none.
  static std::shared_ptr<engine::AsyncHttpClient> httpClient();
  static std::shared_ptr<engine::AsyncHttpClient> CreateHttpClient();
  static void DisposeHttpClient();
  // A read buffer from the pool, or a new one of READ_STREAM_CHUNK_SIZE bytes.
  static Chunk GetReadChunk();
  // Kept while the pool holds fewer than the scheduler's running-task limit; dropped otherwise.
  static void ReturnReadChunk(Chunk chunk);
  // Buffers in the pool (tests).
  static std::size_t readChunkPoolSize();
  // MD5 of the stream from its position to its end, 32 lower-case hex digits. Throws on a
  // read failure.
  static std::string ToMD5(std::FILE* stream);

  void Init(DownloadTaskParametersPtr param, bool useContinue) override;
  // Retires the current attempt and cancels its transfer (it then touches no file).
  void AbortCurrentWork() override;
  engine::Routine Start() override;
  void OnFinish() override;

  // The transfer of one attempt, run as a frame-stepped task; files guards its file work.
  engine::TaskHandle DownloadAsync(const std::string& url, std::int32_t timeoutSec, const std::string& md5,
                                   Chunk nbytes, ProgressCall progress, ErrorCall error, FinishCall finish,
                                   std::shared_ptr<DownloadAttempt> files);
  // Main thread, by path; failures are logged.
  void MoveTempFile();
  void DeleteTempFile();

  static inline HotfixSlot<void(DownloadTaskHttpClient*)> c_Hotfix0_ctor;
  static inline HotfixSlot<std::shared_ptr<engine::AsyncHttpClient>()> Hotfix0_get_httpClient;
  static inline HotfixSlot<std::shared_ptr<engine::AsyncHttpClient>()> Hotfix0_CreateHttpClient;
  static inline HotfixSlot<void()> Hotfix0_DisposeHttpClient;
  static inline HotfixSlot<Chunk()> Hotfix0_GetReadChunk;
  static inline HotfixSlot<void(Chunk)> Hotfix0_ReturnReadChunk;
  static inline HotfixSlot<std::size_t()> Hotfix0_get_readChunkPoolSize;
  static inline HotfixSlot<std::string(std::FILE*)> Hotfix0_ToMD5;
  static inline HotfixSlot<void(DownloadTaskHttpClient*, DownloadTaskParametersPtr, bool)> Hotfix0_Init;
  static inline HotfixSlot<void(DownloadTaskHttpClient*)> Hotfix0_AbortCurrentWork;
  static inline HotfixSlot<engine::Routine(DownloadTaskHttpClient*)> Hotfix0_Start;
  static inline HotfixSlot<void(DownloadTaskHttpClient*)> Hotfix0_OnFinish;
  static inline HotfixSlot<engine::TaskHandle(DownloadTaskHttpClient*, const std::string&, std::int32_t,
                                              const std::string&, Chunk, ProgressCall, ErrorCall, FinishCall,
                                              std::shared_ptr<DownloadAttempt>)>
      Hotfix0_DownloadAsync;
  static inline HotfixSlot<void(DownloadTaskHttpClient*)> Hotfix0_MoveTempFile;
  static inline HotfixSlot<void(DownloadTaskHttpClient*)> Hotfix0_DeleteTempFile;

 private:
  engine::Routine Run();
  engine::Routine Transfer(std::string url, std::string md5, Chunk nbytes, ProgressCall progress, ErrorCall error,
                           FinishCall finish, std::shared_ptr<DownloadAttempt> files);

  static inline std::shared_ptr<engine::AsyncHttpClient> s_httpClient;
  static inline std::mutex s_poolMutex;
  static inline std::optional<std::vector<Chunk>> s_readChunkPool;

  std::shared_ptr<DownloadAttempt> m_attempt;            // the current attempt's file rights
  std::weak_ptr<engine::AsyncHttpResponse> m_response;  // its request, cancelled by aborts
};

}  // namespace QelGame

// The blocking ranged download kind: one file by a blocking HTTP GET on a pool thread.
//
// The worker writes "<target>.downloading", resuming a temporary file up to ExpireDays old with
// "Range: bytes=N-" when the task was initialised with useContinue, throttles itself to
// downloadSpeedLimit bytes per second, verifies the MD5 and moves the file over the target. The
// per-frame step watches the worker's transfer report and makes the report. A server that
// ignores the range (200 instead of 206) restarts the file from byte 0, so a resumed download
// never appends a whole body to a partial one; a 206 that is not the rest of the file from the
// resume offset (or answers a request without a range) is an "Http" failure that deletes the
// part. A failed move is a failure report.
// Hotfix class. Main thread, except the worker.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "engine/BlockingHttp.h"
#include "engine/ThreadPool.h"
#include "foundation/Hotfix.h"
#include "net/BaseNetworkTask.h"
#include "net/DownloadAttempt.h"

namespace QelGame {

class DownloadTask : public BaseDownloadTask {
 public:
  QEL_TYPE(DownloadTask, "QelGame.DownloadTask", BaseDownloadTask)

  // Age in days up to which a temporary file is resumed.
  static inline std::uint32_t ExpireDays = 5;
  static constexpr std::int32_t READ_STREAM_CHUNK_SIZE = 1048576;
  // How the throttled worker sleeps (milliseconds); tests may replace it.
  static inline std::function<void(std::int32_t)> throttleSleeper;

  DownloadTask();

  std::string SaveFileFullPath;
  std::string TmpDownloadPath;

  void Init(DownloadTaskParametersPtr param, bool useContinue) override;
  // Holding m_locker: retires the running attempt (it then neither writes nor moves its file)
  // and aborts its request.
  void AbortCurrentWork() override;
  engine::Routine Start() override;
  // Completed in every case, also after a cancel; the cost warning above 5000 ms.
  void OnFinish() override;

  // The connection settings of one request (nothing for null). The blocking request applies
  // them itself: keep-alive, proxy, credentials and 100-continue off, no-delay, 128 connections.
  void SettingHttpWebRequest(engine::BlockingHttpRequest* request);
  void MoveTempFile();
  void DeleteTempFile();
  void DeleteFile();

  // Milliseconds the throttled worker sleeps after a read that took elapsedMs under the limit
  // (bytes per second): one full chunk's time minus elapsedMs, rounded half to even; 0 when
  // there is nothing to wait.
  static std::int64_t ThrottleSleepMilliseconds(double limit, double elapsedMs);

  // One attempt's state, shared by the step and the pool worker.
  struct Attempt;

  static inline HotfixSlot<void(DownloadTask*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(DownloadTask*, DownloadTaskParametersPtr, bool)> Hotfix0_Init;
  static inline HotfixSlot<void(DownloadTask*)> Hotfix0_AbortCurrentWork;
  static inline HotfixSlot<engine::Routine(DownloadTask*)> Hotfix0_Start;
  static inline HotfixSlot<void(DownloadTask*)> Hotfix0_OnFinish;
  static inline HotfixSlot<void(DownloadTask*, engine::BlockingHttpRequest*)> Hotfix0_SettingHttpWebRequest;
  static inline HotfixSlot<void(DownloadTask*)> Hotfix0_MoveTempFile;
  static inline HotfixSlot<void(DownloadTask*)> Hotfix0_DeleteTempFile;
  static inline HotfixSlot<void(DownloadTask*)> Hotfix0_DeleteFile;
  static inline HotfixSlot<std::int64_t(double, double)> Hotfix0_ThrottleSleepMilliseconds;

 private:
  engine::Routine Run();
  static void DownloadInThread(const std::shared_ptr<Attempt>& attempt);

  std::mutex m_locker;
  std::shared_ptr<Attempt> m_attempt;  // the running attempt (its request and temporary file)
};

}  // namespace QelGame

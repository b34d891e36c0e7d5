// The default download kind: one resource file through the engine's web request.
//
// The body streams into "<target>.downloading" on the transport's network thread (a file handler
// that deletes its file when the request is aborted); then the size is checked (when one is
// expected) and the MD5 (when checkMd5) and the file is moved over the target, so the target is
// replaced only by a complete, verified download. The check runs as soon as the network thread
// has closed the finished file: where the process may use at most two CPUs, in place for a
// small file (hashed on the network thread as it arrives), else as a pool job (the file hashed
// on pool threads while it arrives), so the frame that sees the request end usually finds the
// check done as well. With
// checkMd5 off the download still goes to the temporary file and only the comparison is skipped:
// an aborted re-download never destroys the good copy. A failed move is a failure report.
// Hotfix class. Main thread, except the pool jobs and the file handler's body hooks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/ThreadPool.h"
#include "engine/WebRequest.h"
#include "foundation/Hotfix.h"
#include "net/BaseNetworkTask.h"
#include "net/DownloadAttempt.h"

namespace QelGame {

class DownloadTaskEnnixWebRequest : public BaseDownloadTask {
 public:
  QEL_TYPE(DownloadTaskEnnixWebRequest, "QelGame.DownloadTaskEnnixWebRequest", BaseDownloadTask)

  // MD5 check on.
  DownloadTaskEnnixWebRequest();
  explicit DownloadTaskEnnixWebRequest(bool checkMd5);

  // The request in flight (between the first step and the end of the download phase).
  std::shared_ptr<engine::WebRequest> ennixWebRequest;
  std::string SaveFileFullPath;
  std::string TmpDownloadPath;
  // Verify the MD5 before moving the file into place.
  bool checkMd5 = true;

  // useContinue has no effect on this kind.
  void Init(DownloadTaskParametersPtr param, bool useContinue) override;
  // Aborts and releases the request (its handler deletes the partial file) and retires the
  // current attempt, so its pool job leaves the files alone.
  void AbortCurrentWork() override;
  engine::Routine Start() override;
  void OnFinish() override;

  // Pool thread: verifies filePath against dstMd5 (skipped when empty) and moves it over the
  // target. "ok", or the failure text. File work runs only while the attempt is current.
  std::string DoCheckMd5Directly(const std::string& dstMd5, const std::string& filePath,
                                 const std::string& relativePath);
  // Replaces the target with the temporary file (one rename, so a failure keeps the old
  // target); throws when the temporary file is missing or cannot be moved.
  void MoveTempFile();
  void DeleteTempFile();

  static inline HotfixSlot<void(DownloadTaskEnnixWebRequest*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(DownloadTaskEnnixWebRequest*, bool)> c_Hotfix1_ctor;
  static inline HotfixSlot<void(DownloadTaskEnnixWebRequest*, DownloadTaskParametersPtr, bool)> Hotfix0_Init;
  static inline HotfixSlot<void(DownloadTaskEnnixWebRequest*)> Hotfix0_AbortCurrentWork;
  static inline HotfixSlot<engine::Routine(DownloadTaskEnnixWebRequest*)> Hotfix0_Start;
  static inline HotfixSlot<void(DownloadTaskEnnixWebRequest*)> Hotfix0_OnFinish;
  static inline HotfixSlot<std::string(DownloadTaskEnnixWebRequest*, const std::string&, const std::string&,
                                       const std::string&)>
      Hotfix0_DoCheckMd5Directly;
  static inline HotfixSlot<void(DownloadTaskEnnixWebRequest*)> Hotfix0_MoveTempFile;
  static inline HotfixSlot<void(DownloadTaskEnnixWebRequest*)> Hotfix0_DeleteTempFile;

 private:
  engine::Routine Run();
  // The attempt whose files the pool job may touch; replaced by each start, retired by aborts.
  std::shared_ptr<DownloadAttempt> m_attempt;
  std::uint64_t m_attemptId = 0;
};

}  // namespace QelGame

// The front door of file downloads: content hosts with failure counts, the host pick with a
// random draw when every host is at its limit, resource downloads saved under the save root
// (never outside it), a completion wrapper that restarts a failed task on the next host before
// the requester hears of it, the progress rule that raises the scheduler's limit, and the
// network log. Static; main thread. Hotfix class.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"
#include "foundation/Hotfix.h"
#include "net/BaseNetworkTask.h"
#include "net/HttpCallback.h"

namespace QelGame {

// Every member is static, so hosts, limits and log writer are one process-wide set that no
// object's end resets; a test that changes them has to call ResetForTests. The inline definitions
// let the header be included in many sources and still give one copy of each value.
class DownloadHelper {
 public:
  enum class LogLevel : std::int32_t { None = 0, OnlyFail = 1, All = 2 };

  // ---- state
  static inline std::vector<std::string> s_allHost;
  // A map sorted by host string cannot hold the order in which hosts were added, so the list above
  // carries the order and this one carries the numbers. Reading with operator[] would insert a
  // zero entry for an unknown host; use find where that matters.
  static inline std::map<std::string, std::int32_t> s_hostInfo;
  static inline std::int32_t s_maxFailTimes = 10;
  static inline bool s_allHostDisable = false;
  static inline std::string s_fileSaveRoot;
  static inline std::int32_t s_maxRetryTimes = 1;
  static inline std::int32_t s_lastHostRejoinChance = 30;
  static inline LogLevel logLevel = LogLevel::OnlyFail;
  // A double, so a part of a day can be set: 0.5 stands for twelve hours.
  static inline double logExpireDays = 30;

  // Uniform integer in [minInclusive, maxExclusive); tests install a fixed source (empty: a
  // seeded engine).
  static inline std::function<std::int32_t(std::int32_t minInclusive, std::int32_t maxExclusive)> s_random;

  // ---- exported to scripts
  static void AddDownloadHost(const std::string& hostUrl);
  static void ClearDownloadHost();
  static void SetGlobalRetryTimes(std::int32_t times);
  static void SetMaxFailTimes(std::int32_t times);
  static void SetLastHostRejoinChance(std::int32_t chance);
  static bool HasNextHost(std::int32_t index);
  static bool isNetworkEnable();
  // Takes 64 bits although the download calls below carry 32-bit sizes, so a caller can test the
  // sum of many files at once: three files of 1,000,000,000 bytes would already overflow an int32.
  static bool CheckEnableDownload(std::int64_t downloadFileSize);
  // The order differs from DownloadFile: here the optional save path comes last, after the
  // callback, and there is no timeout and no head-of-queue flag. The paths and the md5 are
  // neighbouring strings, so the compiler accepts them swapped.
  static BaseDownloadTaskPtr DownloadFileAuto(std::int32_t taskPriority, const std::string& relativePath,
                                              const std::string& md5Path, const std::string& md5, std::int32_t size,
                                              const HttpCallback& callback,
                                              const std::optional<std::string>& saveFileRelativePath);
  // The save path stands before md5 here. A plain string converts to the optional, so an argument
  // list in the wrong order still compiles. The Lua export names parameters 2, 3 and 4 by
  // position, so moving one of them means changing the export too.
  static BaseDownloadTaskPtr DownloadFile(std::int32_t taskPriority, bool add2first, const std::string& relativePath,
                                          const std::string& md5Path,
                                          const std::optional<std::string>& saveFileRelativePath,
                                          const std::string& md5, std::int32_t size, std::int32_t timeout,
                                          const HttpCallback& callback);
  static BaseDownloadTaskPtr DownloadExternelFile(const std::string& url, const engine::TypeInfo* assetType,
                                                  std::int32_t timeout, const HttpCallback& callback);
  // DownloadManager has operations of the same three names, and they differ in what the requester
  // hears: its cancel sends one failure report for a running task and none for a waiting one, the
  // detaching cancel passes the request on to the task without making a report itself, and dispose
  // acts on the task whatever its state.
  static void CancelDownloadTask(const BaseDownloadTaskPtr& task);
  static void CancelButNotAbortDownloadTask(const BaseDownloadTaskPtr& task);
  static void DisposeDownloadTask(const BaseDownloadTaskPtr& task);

  // ---- inside the system
  static void SetFileSaveRoot(const std::string& fileSaveRoot);
  // GetAvailableHost(index) with index -1; null (nullopt) when there is no host.
  static std::optional<std::string> GetAvailableHost();
  // The index is both input and output, so a caller has to pass a variable; a literal -1 cannot
  // bind to this reference, which is what the overload without arguments spares its callers.
  static std::optional<std::string> GetAvailableHost(std::int32_t& index);
  static bool isHostAvailable(const std::string& hostUrl);
  // DownloadManager calls this right before a waiting task starts and stores the answer in the
  // task, because the host chosen at request time may be a poor choice after a long wait in the
  // queue.
  static std::string CheckHost(const std::string& hostUrl);
  // DownloadManager::CreateDownloadTask asks this about the relative path: when that is already a
  // full URL, the host is emptied so that it is not put in front.
  static bool isUrl(std::string_view url);
  // The progress rule; true once the task need not call again.
  static bool HandleDownloadUpdate(float progress);
  // DownloadManager::Clear calls this before it takes its tasks out and disposes them, so code
  // here can still meet queued tasks.
  static void Clear();
  // Called by the manager's Destroy after its Clear, when the tasks queued until then have been
  // disposed.
  static void Destroy();
  static void LogToFile(bool result, const std::string& key, const std::string& hostUrl,
                        const std::string& errorType, const std::string& error, const std::string& relativePath);
  static std::string GetLogPath();
  static void CloseLogger();

  // ---- parts (hotfix points)
  static BaseDownloadTaskPtr DoDownload(std::int32_t taskPriority, bool add2first, const std::string& relativePath,
                                        const std::string& md5Path,
                                        const std::optional<std::string>& saveFileRelativePath,
                                        const std::string& md5, std::int32_t size, std::int32_t timeout,
                                        const HttpCallback& callback);
  // The save root joined with a relative save path; nullopt when the result would lie outside
  // the root (rooted paths, ".." escapes, NUL bytes).
  static std::optional<std::string> ResolveSavePath(const std::string& saveRelativePath);
  // True when the report was kept back because the task was restarted.
  static bool HandleDownloadResult(const BaseDownloadTaskPtr& task, std::int32_t& hostIndex,
                                   const HttpResultPtr& dict);
  static bool IsSuccessResult(const HttpResultPtr& dict);
  // Five strings in a row, and in another order than LogToFile takes them: here host, path, error
  // type, error, key; there key, host, error type, error, path. A mix-up compiles, so match the
  // arguments by name when passing them on.
  static void OnHostDownloadFinish(bool result, const std::string& host, const std::string& path,
                                   const std::string& errorType, const std::string& error, const std::string& key);

  // Tests: initial state back (closes the log).
  static void ResetForTests();

  // Hotfix slots.
  static inline HotfixSlot<void(const std::string&)> Hotfix0_AddDownloadHost;
  // A slot's signature repeats that of its method, reference parameters included, so a change to a
  // method's parameters has to be made here as well.
  static inline HotfixSlot<void()> Hotfix0_ClearDownloadHost;
  static inline HotfixSlot<void(std::int32_t)> Hotfix0_SetGlobalRetryTimes;
  static inline HotfixSlot<void(std::int32_t)> Hotfix0_SetMaxFailTimes;
  static inline HotfixSlot<void(std::int32_t)> Hotfix0_SetLastHostRejoinChance;
  static inline HotfixSlot<bool(std::int32_t)> Hotfix0_HasNextHost;
  static inline HotfixSlot<bool()> Hotfix0_isNetworkEnable;
  static inline HotfixSlot<bool(std::int64_t)> Hotfix0_CheckEnableDownload;
  static inline HotfixSlot<BaseDownloadTaskPtr(std::int32_t, const std::string&, const std::string&, const std::string&,
                                               std::int32_t, const HttpCallback&, const std::optional<std::string>&)>
      Hotfix0_DownloadFileAuto;
  static inline HotfixSlot<BaseDownloadTaskPtr(std::int32_t, bool, const std::string&, const std::string&,
                                               const std::optional<std::string>&, const std::string&, std::int32_t,
                                               std::int32_t, const HttpCallback&)>
      Hotfix0_DownloadFile;
  static inline HotfixSlot<BaseDownloadTaskPtr(const std::string&, const engine::TypeInfo*, std::int32_t,
                                               const HttpCallback&)>
      Hotfix0_DownloadExternelFile;
  static inline HotfixSlot<void(const BaseDownloadTaskPtr&)> Hotfix0_CancelDownloadTask;
  static inline HotfixSlot<void(const BaseDownloadTaskPtr&)> Hotfix0_CancelButNotAbortDownloadTask;
  static inline HotfixSlot<void(const BaseDownloadTaskPtr&)> Hotfix0_DisposeDownloadTask;
  static inline HotfixSlot<void(const std::string&)> Hotfix0_SetFileSaveRoot;
  static inline HotfixSlot<std::optional<std::string>()> Hotfix0_GetAvailableHost;
  // The digit counts overloads: 0 is GetAvailableHost without arguments, 1 is the form with the
  // index. The index stays a reference in the slot, so a replacement can write it back too.
  static inline HotfixSlot<std::optional<std::string>(std::int32_t&)> Hotfix1_GetAvailableHost;
  static inline HotfixSlot<bool(const std::string&)> Hotfix0_isHostAvailable;
  static inline HotfixSlot<std::string(const std::string&)> Hotfix0_CheckHost;
  static inline HotfixSlot<bool(std::string_view)> Hotfix0_isUrl;
  static inline HotfixSlot<bool(float)> Hotfix0_HandleDownloadUpdate;
  static inline HotfixSlot<void()> Hotfix0_Clear;
  static inline HotfixSlot<void()> Hotfix0_Destroy;
  static inline HotfixSlot<void(bool, const std::string&, const std::string&, const std::string&, const std::string&,
                                const std::string&)>
      Hotfix0_LogToFile;
  static inline HotfixSlot<std::string()> Hotfix0_GetLogPath;
  static inline HotfixSlot<void()> Hotfix0_CloseLogger;
  static inline HotfixSlot<BaseDownloadTaskPtr(std::int32_t, bool, const std::string&, const std::string&,
                                               const std::optional<std::string>&, const std::string&, std::int32_t,
                                               std::int32_t, const HttpCallback&)>
      Hotfix0_DoDownload;
  static inline HotfixSlot<std::optional<std::string>(const std::string&)> Hotfix0_ResolveSavePath;
  static inline HotfixSlot<bool(const BaseDownloadTaskPtr&, std::int32_t&, const HttpResultPtr&)>
      Hotfix0_HandleDownloadResult;
  static inline HotfixSlot<bool(const HttpResultPtr&)> Hotfix0_IsSuccessResult;
  static inline HotfixSlot<void(bool, const std::string&, const std::string&, const std::string&, const std::string&,
                                const std::string&)>
      Hotfix0_OnHostDownloadFinish;

 private:
  // The upper bound is excluded, so RandomInt(0, 3) yields 0, 1 or 2, and a list's size can be
  // passed as it is. Neither this nor the next method has a hotfix slot.
  static std::int32_t RandomInt(std::int32_t minInclusive, std::int32_t maxExclusive);
  static std::optional<std::string> PickWhenAllDisabled(std::int32_t& index);

  static inline std::string _logFilePath;
  // A pointer, so that null can stand for no open log. Resetting it destroys the stream, which
  // flushes and closes the file.
  static inline std::unique_ptr<std::ofstream> _logWriter;
};

}  // namespace QelGame

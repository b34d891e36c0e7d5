/*
 * Turns a request for a resource path or a URL into a task of the DownloadManager and decides,
 * when the task reports, whether it runs again or the requester hears the result. The caller's
 * callback is wrapped: the wrapper either restarts the task and keeps the report back, or invokes
 * the callback and lets the manager check its tasks. Resource downloads share a static host list
 * with failure counts; results change the counts, and the next choice of a host reads them. Hosts
 * and the save root must therefore be set before relative paths are requested. The rest is
 * settings and a lazily opened network log.
 */
#include "net/DownloadHelper.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <random>

#include <fmt/format.h>

#include "engine/Application.h"
#include "engine/Time.h"
#include "foundation/Format.h"
#include "foundation/Logger.h"
#include "foundation/SafePath.h"
#include "foundation/XPath.h"
#include "net/DownloadManager.h"
#include "net/NetworkConfig.h"

namespace QelGame {
namespace {

namespace fs = std::filesystem;

// What a resource download's completion wrapper carries between the request and the report.
struct FileWrapperState {
  HttpCallback callback;
  // Position in s_allHost of the host last picked. HandleDownloadResult changes it through a
  // reference, so a second failure moves on from the host of the first retry.
  std::int32_t hostIndex = 0;
  std::weak_ptr<BaseDownloadTask> task;  // weak: the task's parameters hold this wrapper
};

// There is no host index here, because a retry of an external download restarts the task without
// choosing a host.
struct ExternalWrapperState {
  HttpCallback callback;
  std::weak_ptr<BaseDownloadTask> task;
};

// The lock fails when the task is gone, and also when a report comes before DoDownload has stored
// the task. Then nothing is retried or counted, and the report goes straight to the requester.
void OnFileReport(const std::shared_ptr<FileWrapperState>& state, const HttpResultPtr& dict) {
  if (auto task = state->task.lock())
    if (DownloadHelper::HandleDownloadResult(task, state->hostIndex, dict)) return;
  // The callback runs before CheckTasks, so a download it requests is already with the manager
  // when the tasks are checked.
  if (state->callback) state->callback.Invoke(dict);
  if (auto dm = DownloadManager::instance()) dm->CheckTasks();
}

// A cancellation ends a download: its failure is delivered, never restarted.
bool IsCancelResult(const HttpResultPtr& dict) {
  // GetString gives an optional, and an empty one never equals a string: a report without an error
  // type is no cancellation.
  return dict && dict->GetString(HttpErrors::ErrorTypeKey) == std::string(HttpErrors::TYPE_CANCEL);
}

void OnExternalReport(const std::shared_ptr<ExternalWrapperState>& state, const HttpResultPtr& dict) {
  if (auto task = state->task.lock()) {
    // With s_maxRetryTimes at 1 and a count of 0, the first failure raises the count to 1 and
    // restarts; at the second, 1 < 1 fails and the report is delivered.
    if (!DownloadHelper::IsSuccessResult(dict) && !IsCancelResult(dict) &&
        task->retryTimes() < DownloadHelper::s_maxRetryTimes) {
      // Counted before the restart, so a report raised from inside Restart already sees the
      // used-up try.
      task->set_retryTimes(task->retryTimes() + 1);
      task->Restart(false);
      // A restart that did not happen must not swallow the report.
      if (task->state() == BaseNetworkTask::ETaskState::Created) return;
    }
  }
  if (state->callback) state->callback.Invoke(dict);
  if (auto dm = DownloadManager::instance()) dm->CheckExternelTasks();
}

std::int32_t FailCount(const std::string& host) {
  // Uses find because operator[] would insert an entry for a host that was never added. An unknown
  // host counts as having no failures.
  auto it = DownloadHelper::s_hostInfo.find(host);
  return it == DownloadHelper::s_hostInfo.end() ? 0 : it->second;
}

std::string LocalTimeText() {
  auto t = engine::Time::LocalNow();
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02}", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

}  // namespace

// ---- hosts

void DownloadHelper::AddDownloadHost(const std::string& hostUrl) {
  QEL_HOTFIX(Hotfix0_AddDownloadHost, hostUrl);
  std::string host = hostUrl;
  // The closing slash gives each host one spelling, so "a" and "a/" become one entry. The empty
  // test comes first because back() on an empty string is undefined.
  if (host.empty() || host.back() != '/') host += '/';
  // A host added twice keeps its place and its failure count; going on would set the count back to
  // 0.
  if (std::find(s_allHost.begin(), s_allHost.end(), host) != s_allHost.end()) return;
  s_allHost.push_back(host);
  s_hostInfo[host] = 0;
}

void DownloadHelper::ClearDownloadHost() {
  QEL_HOTFIX(Hotfix0_ClearDownloadHost);
  s_allHost.clear();
  s_hostInfo.clear();
  // Without this, hosts added later would be picked by PickWhenAllDisabled although none of them
  // has failed yet.
  s_allHostDisable = false;
}

void DownloadHelper::SetGlobalRetryTimes(std::int32_t times) {
  QEL_HOTFIX(Hotfix0_SetGlobalRetryTimes, times);
  // The limit is read when a report arrives, so a change also applies to tasks already running. At
  // 0 or less, no failed download is retried.
  s_maxRetryTimes = times;
}

void DownloadHelper::SetMaxFailTimes(std::int32_t times) {
  QEL_HOTFIX(Hotfix0_SetMaxFailTimes, times);
  // A host is passed over once its count reaches this number. Counts gathered so far are kept and
  // are measured against the new limit.
  s_maxFailTimes = times;
}

void DownloadHelper::SetLastHostRejoinChance(std::int32_t chance) {
  QEL_HOTFIX(Hotfix0_SetLastHostRejoinChance, chance);
  // A percentage, which matters only with three or more hosts.
  s_lastHostRejoinChance = std::clamp(chance, 0, 100);
}

bool DownloadHelper::HasNextHost(std::int32_t index) {
  QEL_HOTFIX(Hotfix0_HasNextHost, index);
  // Tests the index itself, not the one after it: with 3 hosts, 2 gives true and 3 gives false.
  // The cast keeps the comparison signed; against an unsigned size, -1 would turn into a huge
  // number and give false.
  return index < static_cast<std::int64_t>(s_allHost.size());
}

bool DownloadHelper::isNetworkEnable() {
  QEL_HOTFIX(Hotfix0_isNetworkEnable);
  auto r = engine::Application::internetReachability();
  return r == engine::NetworkReachability::ReachableViaCarrierDataNetwork ||
         r == engine::NetworkReachability::ReachableViaLocalAreaNetwork;
}

bool DownloadHelper::CheckEnableDownload(std::int64_t downloadFileSize) {
  QEL_HOTFIX(Hotfix0_CheckEnableDownload, downloadFileSize);
  auto dm = DownloadManager::instance();
  // With no manager there is no one to object, so the answer is true.
  return !dm || dm->CheckEnableDownload(downloadFileSize);
}

std::optional<std::string> DownloadHelper::GetAvailableHost() {
  QEL_HOTFIX(Hotfix0_GetAvailableHost);
  // -1 starts the search at the first host; the index found is dropped.
  std::int32_t index = -1;
  return GetAvailableHost(index);
}

// On entry index is where the search starts, on return the place of the host picked; with no value
// returned it is left as it was. With counts 10, 0, 0, a limit of 10 and index 0, host 1 is
// picked. Once s_allHostDisable is set, the starting index is no longer looked at.
std::optional<std::string> DownloadHelper::GetAvailableHost(std::int32_t& index) {
  QEL_HOTFIX(Hotfix1_GetAvailableHost, index);
  const auto n = static_cast<std::int32_t>(s_allHost.size());
  if (n == 0) return std::nullopt;
  if (s_allHostDisable) return PickWhenAllDisabled(index);
  if (index >= n) return std::nullopt;
  if (index < 0) index = 0;
  const std::int32_t start = index;
  for (std::int32_t i = start; i < n; ++i) {
    if (FailCount(s_allHost[i]) < s_maxFailTimes) {
      index = i;
      return s_allHost[i];
    }
  }
  // Wraps round to the hosts before the start, so the two loops together test each host once.
  for (std::int32_t i = 0; i < start; ++i) {
    if (FailCount(s_allHost[i]) < s_maxFailTimes) {
      index = i;
      return s_allHost[i];
    }
  }
  // Remembered so that later calls skip the search. It stays set until a download from a listed
  // host succeeds or the list is cleared.
  s_allHostDisable = true;
  return PickWhenAllDisabled(index);
}

// Needs a list that is not empty, since the clamp and the indexing below have no valid range
// otherwise; GetAvailableHost returns earlier in that case.
std::optional<std::string> DownloadHelper::PickWhenAllDisabled(std::int32_t& index) {
  const auto n = static_cast<std::int32_t>(s_allHost.size());
  if (n == 1) {
    index = 0;
  } else if (n == 2) {
    index = RandomInt(0, 2);
  } else {
    bool lastJoins;
    // The two ends are settled without a draw. A chance of 0 needs this: a draw of 0 would pass
    // the <= below and let the last host in.
    if (s_lastHostRejoinChance > 99)
      lastJoins = true;
    else if (s_lastHostRejoinChance < 1)
      lastJoins = false;
    else
      lastJoins = RandomInt(0, 100) <= s_lastHostRejoinChance;
    // With 4 hosts the range is 0 to 3 when the last one joins and 0 to 2 when it does not.
    index = RandomInt(0, lastJoins ? n : n - 1);
  }
  index = std::clamp(index, 0, n - 1);  // an injected source out of range stays inside the list
  return s_allHost[index];
}

std::int32_t DownloadHelper::RandomInt(std::int32_t minInclusive, std::int32_t maxExclusive) {
  // An injected source replaces the generator and is given the same half-open range.
  if (s_random) return s_random(minInclusive, maxExclusive);
  static std::mt19937 engine{std::random_device{}()};
  // The distribution includes both ends, hence the - 1: RandomInt(0, 2) gives 0 or 1. maxExclusive
  // must be greater than minInclusive. The engine is static, so it is seeded once and goes on from
  // call to call.
  return std::uniform_int_distribution<std::int32_t>(minInclusive, maxExclusive - 1)(engine);
}

bool DownloadHelper::isHostAvailable(const std::string& hostUrl) {
  QEL_HOTFIX(Hotfix0_isHostAvailable, hostUrl);
  // Looks for the spelling AddDownloadHost stored, with the closing slash. A host that is not
  // listed counts as available.
  auto it = s_hostInfo.find(hostUrl);
  return it == s_hostInfo.end() || it->second < s_maxFailTimes;
}

std::string DownloadHelper::CheckHost(const std::string& hostUrl) {
  QEL_HOTFIX(Hotfix0_CheckHost, hostUrl);
  if (isHostAvailable(hostUrl)) return hostUrl;
  // When every listed host has reached the limit this still yields one of them, so the result is
  // not sure to be below it. The given host comes back only if the list is empty.
  auto other = GetAvailableHost();
  return other && !other->empty() ? *other : hostUrl;
}

bool DownloadHelper::isUrl(std::string_view url) {
  QEL_HOTFIX(Hotfix0_isUrl, url);
  return !url.empty() && url.find("://") != std::string_view::npos;
}

// ---- downloads

BaseDownloadTaskPtr DownloadHelper::DownloadFileAuto(std::int32_t taskPriority, const std::string& relativePath,
                                                     const std::string& md5Path, const std::string& md5,
                                                     std::int32_t size, const HttpCallback& callback,
                                                     const std::optional<std::string>& saveFileRelativePath) {
  QEL_HOTFIX(Hotfix0_DownloadFileAuto, taskPriority, relativePath, md5Path, md5, size, callback, saveFileRelativePath);
  // Fixes add2first to true and timeout to 0. Mind the order: the save path is last here but
  // stands before md5 in DoDownload.
  return DoDownload(taskPriority, true, relativePath, md5Path, saveFileRelativePath, md5, size, 0, callback);
}

BaseDownloadTaskPtr DownloadHelper::DownloadFile(std::int32_t taskPriority, bool add2first,
                                                 const std::string& relativePath, const std::string& md5Path,
                                                 const std::optional<std::string>& saveFileRelativePath,
                                                 const std::string& md5, std::int32_t size, std::int32_t timeout,
                                                 const HttpCallback& callback) {
  QEL_HOTFIX(Hotfix0_DownloadFile, taskPriority, add2first, relativePath, md5Path, saveFileRelativePath, md5, size,
             timeout, callback);
  return DoDownload(taskPriority, add2first, relativePath, md5Path, saveFileRelativePath, md5, size, timeout, callback);
}

BaseDownloadTaskPtr DownloadHelper::DoDownload(std::int32_t taskPriority, bool add2first,
                                               const std::string& relativePath, const std::string& md5Path,
                                               const std::optional<std::string>& saveFileRelativePath,
                                               const std::string& md5, std::int32_t size, std::int32_t timeout,
                                               const HttpCallback& callback) {
  QEL_HOTFIX(Hotfix0_DoDownload, taskPriority, add2first, relativePath, md5Path, saveFileRelativePath, md5, size,
             timeout, callback);
  // md5Path is the path that must be present; it also serves as the save path when none is given.
  // Each refusal below logs, returns null and leaves the callback uncalled, so callers have to
  // test the result.
  if (md5Path.empty()) {
    Logger::LogError("no relativePath to download");
    return nullptr;
  }
  std::int32_t hostIndex = 0;
  auto host = GetAvailableHost(hostIndex);
  // A path holding "://" names its own server and can go on without a host.
  if ((!host || host->empty()) && md5Path.find("://") == std::string::npos) {
    Logger::LogErrorFormat("The download host is not initialized yet, but you are trying to download {0}", md5Path);
    return nullptr;
  }
  // An absent save path falls back to md5Path, while one that is present but empty is refused
  // below.
  const std::string& savePath = saveFileRelativePath ? *saveFileRelativePath : md5Path;
  if (savePath.empty()) {
    Logger::LogErrorFormat("no saveFileRelativePath to save {0}", md5Path);
    return nullptr;
  }
  auto target = ResolveSavePath(savePath);
  if (!target) {
    Logger::LogErrorFormat("refused to save {0} outside the download folder: {1}", md5Path, savePath);
    return nullptr;
  }
  auto dm = DownloadManager::instance();
  if (!dm) {
    Logger::LogErrorFormat("no download scheduler to download {0}", md5Path);
    return nullptr;
  }
  // The state has to exist before the task, because the wrapper handed to AddDownloadTask captures
  // it; the task is filled in once that call returns.
  auto state = std::make_shared<FileWrapperState>();
  state->callback = callback;
  state->hostIndex = hostIndex;
  HttpCallback wrapper([state](HttpResultPtr dict) { OnFileReport(state, dict); });
  auto task = dm->AddDownloadTask(taskPriority, add2first, host.value_or(std::string()), md5Path, *target,
                                  relativePath, md5, size, timeout, wrapper);
  state->task = task;
  return task;
}

std::optional<std::string> DownloadHelper::ResolveSavePath(const std::string& saveRelativePath) {
  QEL_HOTFIX(Hotfix0_ResolveSavePath, saveRelativePath);
  return JoinUnderRoot(s_fileSaveRoot, saveRelativePath);
}

BaseDownloadTaskPtr DownloadHelper::DownloadExternelFile(const std::string& url, const engine::TypeInfo* assetType,
                                                         std::int32_t timeout, const HttpCallback& callback) {
  // No host, save path or root is involved, so a missing manager is the one reason for a null
  // result, again without a call of the callback.
  QEL_HOTFIX(Hotfix0_DownloadExternelFile, url, assetType, timeout, callback);
  auto dm = DownloadManager::instance();
  if (!dm) {
    Logger::LogErrorFormat("no download scheduler to download {0}", url);
    return nullptr;
  }
  auto state = std::make_shared<ExternalWrapperState>();
  state->callback = callback;
  HttpCallback wrapper([state](HttpResultPtr dict) { OnExternalReport(state, dict); });
  auto task = dm->AddExternelTask(url, assetType, timeout, wrapper);
  state->task = task;
  return task;
}

void DownloadHelper::CancelDownloadTask(const BaseDownloadTaskPtr& task) {
  QEL_HOTFIX(Hotfix0_CancelDownloadTask, task);
  if (auto dm = DownloadManager::instance()) dm->CancelDownloadTask(task);
}

void DownloadHelper::CancelButNotAbortDownloadTask(const BaseDownloadTaskPtr& task) {
  QEL_HOTFIX(Hotfix0_CancelButNotAbortDownloadTask, task);
  if (auto dm = DownloadManager::instance()) dm->CancelButNotAbortDownloadTask(task);
}

void DownloadHelper::DisposeDownloadTask(const BaseDownloadTaskPtr& task) {
  QEL_HOTFIX(Hotfix0_DisposeDownloadTask, task);
  if (auto dm = DownloadManager::instance()) dm->DisposeDownloadTask(task);
}

// ---- results

bool DownloadHelper::IsSuccessResult(const HttpResultPtr& dict) {
  QEL_HOTFIX(Hotfix0_IsSuccessResult, dict);
  if (!dict) return false;
  auto status = dict->GetInt32("status");
  // Status 200 alone is not enough: the report must also say where the result is, as a saved file
  // or an object. A 200 with neither is handled as a failure and may be retried.
  return status && *status == 200 &&
         (dict->ContainsKey(BaseDownloadTask::SAVE_FILE_PATH_KEY) || dict->ContainsKey(BaseDownloadTask::DOWNLOAD_OBJECT_KEY));
}

// True means the task is waiting again and the report must be held back; false means the requester
// should get it, be it a success, a cancellation or a final failure.
bool DownloadHelper::HandleDownloadResult(const BaseDownloadTaskPtr& task, std::int32_t& hostIndex,
                                          const HttpResultPtr& dict) {
  QEL_HOTFIX(Hotfix0_HandleDownloadResult, task, hostIndex, dict);
  auto p = task->parameters();
  const std::string host = p ? p->host : std::string();
  const std::string path = p ? p->relativePath : std::string();
  const std::string key = p ? p->key : std::string();
  if (IsSuccessResult(dict)) {
    OnHostDownloadFinish(true, host, path, "", "", key);
    return false;
  }
  const std::string errorType =
      (dict ? dict->GetString(HttpErrors::ErrorTypeKey) : std::nullopt).value_or(std::string(HttpErrors::TYPE_UNKNOWN));
  const std::string error = (dict ? dict->GetString(HttpErrors::ErrorKey) : std::nullopt).value_or(std::string());
  // Comes before the choice of the next host, so that the choice already sees this failure in the
  // count.
  OnHostDownloadFinish(false, host, path, errorType, error, key);
  if (errorType == HttpErrors::TYPE_CANCEL) return false;
  if (task->retryTimes() >= s_maxRetryTimes) return false;
  task->set_retryTimes(task->retryTimes() + 1);
  const auto n = static_cast<std::int32_t>(s_allHost.size());
  // Moves on even if the failed host is still below its limit. Of 3 hosts, index 0 becomes 1,
  // while index 2 becomes -1, which GetAvailableHost reads as the first host. A single host is
  // simply tried again.
  hostIndex = hostIndex + 1 < n ? hostIndex + 1 : -1;
  auto next = GetAvailableHost(hostIndex);
  if (!next) return false;
  task->ChangeHostAndRestart(*next);
  // Only a task that is waiting again keeps the report back; otherwise the requester hears it.
  return task->state() == BaseNetworkTask::ETaskState::Created;
}

void DownloadHelper::OnHostDownloadFinish(bool result, const std::string& host, const std::string& path,
                                          const std::string& errorType, const std::string& error,
                                          const std::string& key) {
  QEL_HOTFIX(Hotfix0_OnHostDownloadFinish, result, host, path, errorType, error, key);
  // Downloads from a full URL may carry no host, and a host may have left the list while its
  // download ran; neither has a count to change.
  if (host.empty()) return;
  auto it = s_hostInfo.find(host);
  if (it == s_hostInfo.end()) return;
  if (result) {
    it->second = 0;
    // This host now has a count of 0, so the normal search can find one again.
    s_allHostDisable = false;
    return;
  }
  Logger::LogErrorFormat("{0}{1}: ({2}){3}", host, path, errorType, error);
  // Only these two error types count against the host; others, such as a cancellation, are just
  // logged. The bound stops the signed counter from overflowing.
  if ((errorType == HttpErrors::TYPE_WEB || errorType == HttpErrors::TYPE_HTTP) &&
      it->second < std::numeric_limits<std::int32_t>::max())
    ++it->second;
}

// ---- progress rule

bool DownloadHelper::HandleDownloadUpdate(float progress) {
  // False means the caller has reason to ask again: there is still room below the cap, but
  // progress is under 0.3. At 0.4, with a cap of 5 and a limit of 2, the limit becomes 3 and the
  // answer is true.
  QEL_HOTFIX(Hotfix0_HandleDownloadUpdate, progress);
  auto dm = DownloadManager::instance();
  if (!dm) return true;
  const std::int32_t cap = NetworkConfig::GetMaxDownloadTaskCount();
  if (dm->maxTaskCount() >= cap) return true;
  if (progress < 0.3f) return false;
  dm->SetMaxTaskCount(std::min(cap, dm->maxTaskCount() + 1));
  return true;
}

// ---- life cycle

void DownloadHelper::SetFileSaveRoot(const std::string& fileSaveRoot) {
  QEL_HOTFIX(Hotfix0_SetFileSaveRoot, fileSaveRoot);
  // Applies to paths resolved from now on; targets already resolved keep the old root.
  s_fileSaveRoot = fileSaveRoot;
}

void DownloadHelper::Clear() {
  QEL_HOTFIX(Hotfix0_Clear);
  // Drops the hosts only; retry limits, save root and log settings stay.
  ClearDownloadHost();
}

void DownloadHelper::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy);
  Clear();
  CloseLogger();
}

// ---- network log

std::string DownloadHelper::GetLogPath() {
  QEL_HOTFIX(Hotfix0_GetLogPath);
  // Worked out once and then kept. A failure to create the folder goes into ec and is ignored, so
  // the path is returned even then.
  if (_logFilePath.empty()) {
    const std::string folder = XPath::Combine(XPath::GetFullPath(engine::Application::persistentDataPath()), "logs/network/");
    std::error_code ec;
    fs::create_directories(folder, ec);
    _logFilePath = folder + "download.txt";
  }
  return _logFilePath;
}

void DownloadHelper::LogToFile(bool result, const std::string& key, const std::string& hostUrl,
                               const std::string& errorType, const std::string& error,
                               const std::string& relativePath) {
  QEL_HOTFIX(Hotfix0_LogToFile, result, key, hostUrl, errorType, error, relativePath);
  // Tested before the writer is opened, so a level that writes nothing creates no file.
  if (logLevel == LogLevel::None || (logLevel == LogLevel::OnlyFail && result)) return;
  if (!_logWriter) {
    const std::string path = GetLogPath();
    std::error_code ec;
    if (fs::exists(path, ec)) {
      auto age = fs::file_time_type::clock::now() - fs::last_write_time(path, ec);
      const double days = std::chrono::duration<double>(age).count() / 86400.0;
      // Age is checked only when the log is opened, not at each line. If the write time could not
      // be read, ec is set and the file is kept, since its age means nothing. With logExpireDays
      // at 30, a file of 31 days goes and one of exactly 30 stays.
      if (!ec && days > logExpireDays) fs::remove(path, ec);
    }
    _logWriter = std::make_unique<std::ofstream>(path, std::ios::out | std::ios::app | std::ios::binary);
  }
  *_logWriter << Format("{0}  {1}={2},  host:{3},  errorType:{4},  error:{5}\n", LocalTimeText(), key, relativePath,
                        hostUrl, errorType, error);
  // Flushed line by line, so that lines already written do not wait in the stream's buffer if the
  // program dies.
  _logWriter->flush();
}

void DownloadHelper::CloseLogger() {
  QEL_HOTFIX(Hotfix0_CloseLogger);
  if (_logWriter) _logWriter->close();
  // The empty pointer makes the next LogToFile open the file again.
  _logWriter.reset();
}

void DownloadHelper::ResetForTests() {
  // The writer must go as well as the cached path below; an open one would go on writing to the
  // old file.
  CloseLogger();
  ClearDownloadHost();
  s_maxFailTimes = 10;
  s_fileSaveRoot.clear();
  s_maxRetryTimes = 1;
  s_lastHostRejoinChance = 30;
  logLevel = LogLevel::OnlyFail;
  logExpireDays = 30;
  _logFilePath.clear();
  s_random = nullptr;
}

}  // namespace QelGame

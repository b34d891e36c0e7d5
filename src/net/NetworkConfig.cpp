/*
 * Holds the download switches and derives task caps and timeouts from them, the processor count
 * and the emulator test. The getters call one another, so a hotfix of one also changes the results
 * built on it.
 */
#include "net/NetworkConfig.h"

#include <algorithm>

#include "engine/Application.h"
#include "net/DownloadManager.h"
#include "platform/SDKManager.h"

namespace QelGame {

bool NetworkConfig::useEnnixWebRequestToDownload() {
  QEL_HOTFIX(Hotfix0_get_useEnnixWebRequestToDownload);
  return s_useEnnixWebRequestToDownload.load();
}

void NetworkConfig::set_useEnnixWebRequestToDownload(bool value) {
  QEL_HOTFIX(Hotfix0_set_useEnnixWebRequestToDownload, value);
  // The exchange returns the old value, so setting the same value again leaves the scheduler
  // alone.
  if (s_useEnnixWebRequestToDownload.exchange(value) == value) return;
  // Before the scheduler exists the new kind's limits apply at its Initialize.
  if (auto dm = DownloadManager::instance()) dm->UnlimitConnectionCount(512);
}

std::int32_t NetworkConfig::GetProcessorCount() {
  QEL_HOTFIX(Hotfix0_GetProcessorCount);
  return engine::Application::processorCount();
}

std::int32_t NetworkConfig::GetMaxDownloadTaskCount() {
  QEL_HOTFIX(Hotfix0_GetMaxDownloadTaskCount);
  const std::int32_t cores = GetProcessorCount();
  const bool engineKind = useEnnixWebRequestToDownload();
  // With the switch off, 4 cores give 8 and 32 give 16 on a device; an emulator with 2 cores gives
  // 4, and has no upper limit.
  if (IsRunningInEmulator()) return std::max(cores, engineKind ? 8 : 4);
  return engineKind ? s_DOWNLOAD_TASK_MAX_COUNT : std::clamp(cores, 8, 16);
}

std::int32_t NetworkConfig::GetMaxHttpTaskCount() {
  QEL_HOTFIX(Hotfix0_GetMaxHttpTaskCount);
  return GetMaxDownloadTaskCount() < 5 ? 1 : 2;
}

std::int32_t NetworkConfig::GetTimeoutSeconds(std::int32_t timeout) {
  QEL_HOTFIX(Hotfix0_GetTimeoutSeconds, timeout);
  // An emulator gets 30 even when the caller passed its own timeout.
  if (IsRunningInEmulator()) return 30;
  return timeout != 0 ? timeout : s_DEFAULT_TIMEOUT.load();
}

bool NetworkConfig::IsRunningInEmulator() {
  QEL_HOTFIX(Hotfix0_IsRunningInEmulator);
  auto facade = SDKManager::instance();
  return facade && facade->IsRunningInEmulator();
}

// Stores directly, without the setter, so a running scheduler is not touched.
void NetworkConfig::ResetForTests() {
  s_useEnnixWebRequestToDownload.store(true);
  checkMd5AfterDownload.store(true);
  s_DEFAULT_TIMEOUT.store(20);
}

}  // namespace QelGame

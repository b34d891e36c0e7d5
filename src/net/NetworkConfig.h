// Settings of the download layer: which kind downloads resource files, MD5 verification, the
// default timeout, and the task caps derived from the device. Hotfix class.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "foundation/Hotfix.h"

namespace QelGame {

class NetworkConfig {
 public:
  static constexpr std::int32_t s_DOWNLOAD_TASK_MAX_COUNT = 16;
  // New engine-request tasks verify the MD5 before moving the file into place.
  static inline std::atomic<bool> checkMd5AfterDownload{true};
  // Seconds: the initial timeout of every DownloadTaskParameters, fallback of GetTimeoutSeconds.
  static inline std::atomic<std::int32_t> s_DEFAULT_TIMEOUT{20};

  // true: the engine-request kind; false: the async-HTTP kind. Switching re-applies the
  // scheduler's connection settings and limits at once.
  static bool useEnnixWebRequestToDownload();
  static void set_useEnnixWebRequestToDownload(bool value);

  static std::int32_t GetProcessorCount();
  static std::int32_t GetMaxDownloadTaskCount();
  // 1 when the download cap is below 5, else 2.
  static std::int32_t GetMaxHttpTaskCount();
  // 30 on an emulator; else timeout when not 0, else s_DEFAULT_TIMEOUT.
  static std::int32_t GetTimeoutSeconds(std::int32_t timeout);
  // The platform facade's emulator test (false without a facade).
  static bool IsRunningInEmulator();

  // Tests: initial values back.
  static void ResetForTests();

  static inline HotfixSlot<bool()> Hotfix0_get_useEnnixWebRequestToDownload;
  static inline HotfixSlot<void(bool)> Hotfix0_set_useEnnixWebRequestToDownload;
  static inline HotfixSlot<std::int32_t()> Hotfix0_GetProcessorCount;
  static inline HotfixSlot<std::int32_t()> Hotfix0_GetMaxDownloadTaskCount;
  static inline HotfixSlot<std::int32_t()> Hotfix0_GetMaxHttpTaskCount;
  static inline HotfixSlot<std::int32_t(std::int32_t)> Hotfix0_GetTimeoutSeconds;
  static inline HotfixSlot<bool()> Hotfix0_IsRunningInEmulator;

 private:
  static inline std::atomic<bool> s_useEnnixWebRequestToDownload{true};
};

}  // namespace QelGame

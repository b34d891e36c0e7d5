// What one download fetches and where it goes. All fields are public and scripts read and
// write them. Hotfix class.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "foundation/Hotfix.h"
#include "net/HttpCallback.h"

namespace QelGame {

class DownloadTaskParameters {
 public:
  // timeout takes NetworkConfig::s_DEFAULT_TIMEOUT as it is now.
  DownloadTaskParameters();

  // Identity of the requester's resource: the logical path, or the URL of an external download.
  std::string key;
  // Content host prefix ending in "/", or "" when relativePath is a full URL.
  std::string host;
  // Path below the host (the MD5-named physical path), or a full URL; the scheduler's identity.
  std::string relativePath;
  // Full URL of an external download.
  std::string url;
  // Expected MD5, 32 lower-case hexadecimal characters.
  std::string md5;
  std::string saveFileFullPath;
  // Expected byte count; 0 or less: not given.
  std::int32_t size = 0;
  // Seconds.
  std::int32_t timeout = 20;
  HttpCallback callback;
  // Free slot for scripts; the system never reads it.
  engine::ObjectPtr ext;

  void ClearCallback();

  static inline HotfixSlot<void(DownloadTaskParameters*)> c_Hotfix0_ctor;
  static inline HotfixSlot<void(DownloadTaskParameters*)> Hotfix0_ClearCallback;
};

using DownloadTaskParametersPtr = std::shared_ptr<DownloadTaskParameters>;

}  // namespace QelGame

// The simulated Android host, registered in the Jvm (Jvm.h) from the start of the process:
//
// - "com.qelworks.kvn.BaseActivity" with the static field "sdkApi": the bridge object, an
//   instance of "com.qelworks.kvn.SdkApi" with the 54 methods the platform bridge calls (see
//   SdkApiHost.cpp for the list). Answers come from the HostConfig; every call is recorded
//   (method name and arguments) in the call log; void requests only record.
// - "com.qelworks.kvn.utils.ResourceLoader" with four static methods over the package folder:
//   isAssetExists (Ljava/lang/String;)Z, getAssetString (Ljava/lang/String;)Ljava/lang/String;,
//   getAssetBytes (Ljava/lang/String;)[B and readByEmptyLines (Ljava/lang/String;I)Ljava/lang/String;.
//   Paths are relative to the package root; an empty or absolute path, a ".." component or a
//   backslash is refused and treated as missing (false or null), as is a path whose real
//   location leaves the root through a link.
//   readByEmptyLines(path, n): the file's lines before its n-th empty (blank) line, joined with
//   "\n" ("\r\n" read as "\n"); all its lines when n <= 0 or the file has fewer empty lines.
// - Answers to the game: Deliver posts to the answer object's operation through
//   engine::HostMessages, drained on the main thread at the next frame. In-process only.
//
// Thread-safe. Tests reset the host with ResetForTests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/HostConfig.h"
#include "host/Jvm.h"

namespace host {

inline constexpr const char* kBaseActivityClass = "com.qelworks.kvn.BaseActivity";
inline constexpr const char* kSdkApiClass = "com.qelworks.kvn.SdkApi";
inline constexpr const char* kResourceLoaderClass = "com.qelworks.kvn.utils.ResourceLoader";
inline constexpr const char* kSdkApiField = "sdkApi";

// One request the bridge object received.
struct HostCall {
  std::string method;  // Java method name, e.g. "quitGame"
  std::vector<JValue> args;
};

// The bridge's requests, oldest first; bounded (oldest dropped). Thread-safe.
class HostCallLog {
 public:
  static constexpr std::size_t kCapacity = 10000;

  void Record(HostCall call);
  std::vector<HostCall> calls() const;
  std::vector<HostCall> CallsTo(std::string_view method) const;
  std::size_t Count(std::string_view method) const;
  std::optional<HostCall> Last(std::string_view method) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<HostCall> calls_;
};

class AndroidHost {
 public:
  // (Re)registers the three classes with a fresh bridge object in BaseActivity.sdkApi, under
  // `config`; clears the call log, failures and opened sensors.
  static void Install(HostConfig config = {});
  // Removes the three classes: FindClass then fails.
  static void Uninstall();
  // Leaves BaseActivity.sdkApi null on purpose (or puts a bridge object back).
  static void SetSdkApiNull(bool null = true);

  // A copy of the answers in use, and changes to them (any thread). `change` runs under the
  // host's lock: it must not call AndroidHost or the bridge.
  static HostConfig config();
  static void SetConfig(HostConfig config);
  static void UpdateConfig(const std::function<void(HostConfig&)>& change);

  static HostCallLog& callLog();

  // Makes every later call of the bridge method `method` throw JavaException(javaClass, message)
  // (recorded first). Cleared by ClearMethodFailures and Install.
  static void SetMethodFailure(const std::string& method, const std::string& javaClass = java::kRuntimeException,
                               const std::string& message = "host failure");
  static void ClearMethodFailures();

  // The package root in use (config.packageRoot, or the streaming-assets path when empty).
  static std::string packageRoot();

  // Answers to the answer object (config.answerObject), from any thread.
  static void Deliver(const std::string& method, const std::string& text = "");
  static void DeliverLowMemery(double level);
  static void DeliverGeneralCallback(std::int32_t type, const std::string& data);

  // Install() with defaults unless Install or Uninstall ran before (the Jvm calls it first).
  static void EnsureInstalled();

  // Install() with defaults.
  static void ResetForTests();
};

}  // namespace host

// What the simulated Android host answers. The defaults let a launch start; tests set fields,
// files (docs/formats.md, "Host configuration") override the fields they name.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <string_view>

namespace host {

struct HostConfig {
  // ---- texts
  std::string defaultLanguage = "cn";
  // getConfigValue: a key not listed answers "".
  std::map<std::string, std::string> configValues{{"QEL_BRANCH", "Base"}};
  // getExtraKey: a flag not listed answers "". 1010 is the publishing SDK's version.
  std::map<std::int32_t, std::string> extraKeys{{1010, "1.0.0"}};
  // checkFunc / invokeFunc / getObbPath by argument: not listed answers "".
  std::map<std::string, std::string> checkFuncAnswers;
  std::map<std::string, std::string> invokeFuncAnswers;
  std::map<std::string, std::string> obbPaths;
  std::string packageName = "com.qelworks.kvn";
  std::string versionName = "1.0.0";
  std::string versionCode = "100";
  std::string buildTime = "20240101000000";
  std::string channel;
  std::string osVersion = "Android 13";
  std::string deviceUID = "qel-headless-device";
  std::string deviceId = "qel-headless-device";
  std::string deviceIMEI;
  std::string macAddress = "020000000000";
  std::string clipboard;  // copyToClipboard writes it, getClipboardString reads it

  // ---- numbers and flags
  std::int64_t freeDiskSpace = std::int64_t{64} << 30;  // bytes
  bool runningInEmulator = false;
  bool inited = true;
  std::int32_t networkType = 2;    // host's encoding; 2 = local network
  std::int32_t networkStatus = 2;  // 0 none, 1 carrier, 2 local network
  float batteryLevel = 1.0f;
  std::int32_t batteryState = 0;
  std::int32_t screenOri = 0;
  float screenBrightness = 0.5f;  // setScreenBrightness writes it
  std::int32_t simOperator = 0;

  // Java method names whose String answer is null instead of the configured text.
  std::set<std::string> nullAnswers;

  // ---- host setup
  // Root folder of the package files; empty = engine::Application::streamingAssetsPath().
  std::string packageRoot;
  // Scene object that the host's answers are addressed to.
  std::string answerObject = "SDKManager";
  // The user's answers to the launch alerts, in order (the button names; `qel run` reads them).
  std::vector<std::string> alertAnswers;

  // Defaults, then every key of the JSON object. Unknown keys, wrong value types or bad JSON
  // throw std::runtime_error naming the problem; LoadFile also throws when the file is unreadable.
  static HostConfig Parse(std::string_view jsonText);
  static HostConfig LoadFile(const std::string& path);
};

}  // namespace host

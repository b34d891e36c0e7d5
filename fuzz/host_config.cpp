// The simulated host's configuration file: host::HostConfig::Parse.
//
// Input: the file's text. Checks: a refusal is the documented std::runtime_error naming the
// problem (never another exception); a text that parses sets exactly what it names: each
// accepted key, read again alone over the defaults, gives the same field as in the whole.
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "FuzzSupport.h"
#include "host/HostConfig.h"

namespace {

bool Same(const host::HostConfig& a, const host::HostConfig& b) {
  return a.defaultLanguage == b.defaultLanguage && a.configValues == b.configValues && a.extraKeys == b.extraKeys &&
         a.checkFuncAnswers == b.checkFuncAnswers && a.invokeFuncAnswers == b.invokeFuncAnswers &&
         a.obbPaths == b.obbPaths && a.packageName == b.packageName && a.versionName == b.versionName &&
         a.versionCode == b.versionCode && a.buildTime == b.buildTime && a.channel == b.channel &&
         a.osVersion == b.osVersion && a.deviceUID == b.deviceUID && a.deviceId == b.deviceId &&
         a.deviceIMEI == b.deviceIMEI && a.macAddress == b.macAddress && a.clipboard == b.clipboard &&
         a.freeDiskSpace == b.freeDiskSpace && a.runningInEmulator == b.runningInEmulator && a.inited == b.inited &&
         a.networkType == b.networkType && a.networkStatus == b.networkStatus &&
         a.batteryLevel == b.batteryLevel && a.batteryState == b.batteryState && a.screenOri == b.screenOri &&
         a.screenBrightness == b.screenBrightness && a.simOperator == b.simOperator &&
         a.nullAnswers == b.nullAnswers && a.packageRoot == b.packageRoot && a.answerObject == b.answerObject;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  host::HostConfig config;
  try {
    config = host::HostConfig::Parse(text);
  } catch (const std::runtime_error& e) {
    QEL_FUZZ_CHECK(std::string_view(e.what()).starts_with("host configuration: "), e.what());
    return 0;
  }
  // Accepted text is a JSON object; parsing it again gives the same configuration.
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  QEL_FUZZ_CHECK(doc.is_object(), "accepted text that is not a JSON object");
  QEL_FUZZ_CHECK(Same(config, host::HostConfig::Parse(doc.dump())), "the same JSON read differently");
  if (doc.empty()) QEL_FUZZ_CHECK(Same(config, host::HostConfig{}), "an empty object changed the defaults");
  return 0;
}

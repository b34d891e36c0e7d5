/*
 * Answers platform requests on a desktop from the engine, a key=value settings file and fixed
 * defaults. The settings getters go through ConfigOrNone, which has LoadAppConfig read and parse
 * the file on first use and then serves from the map. Tick compares the engine's reachability with
 * the stored status and reports a change through Callback(), the same route QuitGame takes for an
 * unforced exit. The construction time is kept until OnGameLaunched has logged the start-up
 * duration once.
 */
#include "platform/SdkPC.h"

#include <string_view>
#include <vector>

#include "engine/Application.h"
#include "engine/Device.h"
#include "engine/Resources.h"
#include "engine/Time.h"
#include "foundation/Logger.h"
#include "foundation/XFile.h"
#include "platform/SDKManager.h"

namespace QelGame {
namespace {

constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

std::string Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return "";
  const auto last = s.find_last_not_of(kWhiteSpace);
  return std::string(s.substr(first, last - first + 1));
}

// The pieces are views into s, so its text must outlive them. There is always at least one piece,
// and a trailing separator adds an empty one: "a=" gives "a" and "".
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

std::string ReplaceCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

}  // namespace

SdkPC::SdkPC(ISdkCallback* callback) : callback_(callback), _launchTicks(engine::Time::LocalTicks()) {}

ISdkCallback* SdkPC::Callback() const {
  if (callback_) return callback_;
  // Looked up on each call, so a facade created after this object is still found; with none the
  // result is null, which the callers test.
  auto facade = SDKManager::instance();
  return facade ? facade.get() : nullptr;
}

std::string SdkPC::AppConfigPath() {
  std::string folder = engine::Application::workingFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + kAppConfigFile;
}

void SdkPC::ParseAppConfig(const std::string& text, std::map<std::string, std::string>& configs) {
  const std::string normalised = ReplaceCrLf(text);
  for (std::string_view line : Split(normalised, '\n')) {
    // Only a "#" in the very first column makes a comment.
    if (line.empty() || line.front() == '#') continue;
    const std::vector<std::string_view> parts = Split(line, '=');
    // A line without "=" is skipped, but "name=" has two parts and stores an empty value.
    if (parts.size() < 2) continue;
    std::string key = Trim(parts[0]);
    if (key.empty()) continue;
    configs[std::move(key)] = Trim(parts[1]);  // anything from a second "=" on is dropped
  }
}

void SdkPC::LoadAppConfig() {
  if (appConfigs) return;
  // Creating the map before looking for the file marks the load as done, so a missing file is
  // logged once and not searched for again.
  appConfigs.emplace();
  const std::string path = AppConfigPath();
  if (!XFile::Exists(path)) {
    Logger::LogFormat("appConfigFile should be placed in {0}", path);
    return;
  }
  ParseAppConfig(XFile::ReadAllText(path).value_or(""), *appConfigs);
}

std::optional<std::string> SdkPC::ConfigOrNone(const std::string& key) {
  LoadAppConfig();
  auto it = appConfigs->find(key);
  // Absence is kept apart from an empty value, so the callers' defaults apply only to a missing
  // key: "defaultLanguage=" gives "" and not "cn".
  if (it == appConfigs->end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> SdkPC::GetConfigValue(const std::string& key) {
  if (auto value = ConfigOrNone(key)) return value;
  return key == "QEL_BRANCH" ? "Base" : "";
}

std::optional<std::string> SdkPC::GetDefaultLanguage() { return ConfigOrNone("defaultLanguage").value_or("cn"); }

std::optional<std::string> SdkPC::GetPackageName() { return ConfigOrNone("packageName").value_or(""); }

std::optional<std::string> SdkPC::GetBuildTime() {
  if (!_buildTime || _buildTime->empty()) {
    if (auto asset = engine::Resources::LoadTextAsset("BuildTime")) {
      _buildTime = Trim(asset->text());
      engine::Resources::UnloadAsset(asset);
    }
  }
  // The fallback is not stored, so while no asset has been found each call tries to load it again.
  return _buildTime ? *_buildTime : "20200202000000";
}

void SdkPC::OnGameLaunched() {
  // Zero marks the duration as already logged, so later calls stop here. Ten thousand ticks make
  // one millisecond: 25,000,000 elapsed ticks are logged as 2500 ms.
  if (_launchTicks <= 0) return;
  const std::int64_t elapsedMs = (engine::Time::LocalTicks() - _launchTicks) / 10000;
  _launchTicks = 0;
  Logger::LogFormat("Game is launched in {0} ms", elapsedMs);
}

void SdkPC::LogToNative(const std::string& msg, engine::LogType type) {
  switch (type) {
    case engine::LogType::Error:
    case engine::LogType::Assert:
    case engine::LogType::Exception: engine::Debug::LogError(msg); break;
    case engine::LogType::Warning: engine::Debug::LogWarning(msg); break;
    default: engine::Debug::Log(msg); break;
  }
}

std::optional<std::string> SdkPC::GetRealPlatform() {
  switch (engine::Application::platform()) {
    case engine::RuntimePlatform::WindowsPlayer:
    case engine::RuntimePlatform::WindowsEditor: return "windows";
    case engine::RuntimePlatform::OSXPlayer:
    case engine::RuntimePlatform::OSXEditor: return "mac";
    default: return "pc";
  }
}

void SdkPC::CopyToClipboard(const std::string& str) { engine::Clipboard::set_text(str); }

std::optional<std::string> SdkPC::GetClipboardStr() { return engine::Clipboard::text(); }

std::optional<std::string> SdkPC::GetDeviceUID() { return engine::SystemInfo::deviceUniqueIdentifier(); }

std::optional<std::string> SdkPC::GetDeviceId() { return engine::SystemInfo::deviceUniqueIdentifier(); }

std::optional<std::string> SdkPC::GetDeviceIDFA() { return "pc_" + engine::SystemInfo::deviceUniqueIdentifier(); }

std::optional<std::string> SdkPC::GetDeviceIMEI() { return "pc_" + engine::SystemInfo::deviceUniqueIdentifier(); }

std::optional<std::string> SdkPC::GetOSVersion() { return engine::SystemInfo::operatingSystem(); }

std::optional<std::string> SdkPC::GetMacAddress() {
  for (const engine::NetworkInterface& ni : engine::NetworkInterfaces::GetAllNetworkInterfaces()) {
    const bool wiredOrWireless = ni.type == engine::NetworkInterfaceType::Wireless80211 ||
                                 ni.type == engine::NetworkInterfaceType::Ethernet;
    // The first match in the engine's order wins, so the answer can change when an interface goes
    // up or down.
    if (wiredOrWireless && ni.operationalStatus == engine::OperationalStatus::Up) return ni.PhysicalAddressText();
  }
  return "";
}

std::int32_t SdkPC::Internel_GetNetworkStatus() {
  switch (engine::Application::internetReachability()) {
    case engine::NetworkReachability::NotReachable: return 0;
    case engine::NetworkReachability::ReachableViaCarrierDataNetwork: return 1;
    case engine::NetworkReachability::ReachableViaLocalAreaNetwork: return 2;
  }
  return -1;
}

// Before the first Tick the stored status is the "not read" mark, which scripts must not see:
// answer the current reachability then (still without storing it, so the first Tick stays
// silent).
std::int32_t SdkPC::GetNetworkStatus() {
  // Loaded once, so the value tested is the value returned even if Tick stores a new one in
  // between.
  const std::int32_t status = _networkStatus.load(std::memory_order_relaxed);
  return status == kNetworkNotRead ? Internel_GetNetworkStatus() : status;
}

std::int32_t SdkPC::GetNetworkType() { return GetNetworkStatus(); }

void SdkPC::Tick() {
  const std::int32_t status = Internel_GetNetworkStatus();
  const std::int32_t previous = _networkStatus.load(std::memory_order_relaxed);
  if (previous == kNetworkNotRead) {
    _networkStatus.store(status, std::memory_order_relaxed);
    return;
  }
  if (status == previous) return;
  // Stored before the callback runs, so a callback that asks GetNetworkStatus sees the new value
  // and one that throws does not cause a second report. Readings of 2, 2, 0 and 0 produce one
  // answer, "0".
  _networkStatus.store(status, std::memory_order_relaxed);
  if (ISdkCallback* cb = Callback()) cb->OnNetworkChanged(std::to_string(status));
}

void SdkPC::QuitGame(bool force) {
  if (force) {
    engine::Application::Quit();
    return;
  }
  // An unforced quit does not end the application here; it hands the exit to the receiver with
  // empty text, and without a receiver nothing happens.
  if (ISdkCallback* cb = Callback()) cb->OnExitNoUI("");
}

void SdkPC::OpenURL(const std::string& url) { engine::Application::OpenURL(url); }

std::optional<std::string> SdkPC::GetExtraKey(std::int32_t flag) { return flag == 1011 ? "1" : ""; }

}  // namespace QelGame

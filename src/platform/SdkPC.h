// The platform implementation for desktop systems, where there is no host bridge: settings
// and the default language come from "appconfig.txt" in the working folder, device queries
// answer from the engine or with fixed values, account, payment, notification, capture and
// recording requests do nothing, and network reachability is watched every frame so that
// the scripts still receive network-change answers.
//
// The facade of this build always creates the Android bridge; this class is complete but
// never created there. Main thread, except LogToNative (any thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/ISdkApi.h"
#include "platform/ISdkCallback.h"

namespace QelGame {

class SdkPC final : public ISdkApi {
 public:
  static constexpr const char* kAppConfigFile = "appconfig.txt";
  static constexpr std::int32_t kNetworkNotRead = INT32_MIN;

  // `callback` receives the network-change and exit answers (the facade); null: the facade's
  // instance at the time of the answer.
  explicit SdkPC(ISdkCallback* callback = nullptr);

  // ---- INativeApi
  void Tick() override;
  std::optional<std::string> GetBuildTime() override;
  std::optional<std::string> GetDefaultLanguage() override;
  void OnGameLaunched() override;
  void ShowSplash() override {}
  void RelaunchGame() override {}
  void LogToNative(const std::string& msg, engine::LogType type) override;
  std::optional<std::string> GetConfigValue(const std::string& key) override;
  std::optional<std::string> CheckFunc(const std::string&) override { return ""; }
  std::optional<std::string> InvokeFunc(const std::string&) override { return ""; }
  std::optional<std::string> GetRealPlatform() override;
  bool IsRunningInEmulator() override { return false; }
  void OpenCamera(const std::string&, std::int32_t, std::int32_t) override {}
  void OpenAlbum(const std::string&, std::int32_t, std::int32_t) override {}
  void CaptureScreen(const std::string&, std::int32_t, std::int32_t) override {}
  std::int64_t GetFreeDiskSpace(const std::string&) override { return INT64_MAX; }
  void GoToCleanDisk() override {}
  void CopyToClipboard(const std::string& str) override;
  std::optional<std::string> GetClipboardStr() override;
  std::optional<std::string> GetDeviceUID() override;
  float GetBatteryLevel() override { return 1; }
  std::int32_t GetBatteryState() override { return 0; }
  std::int32_t GetScreenOri() override { return 0; }
  void SetScreenBrightness(float) override {}
  float GetScreenBrightness() override { return 1; }
  std::int32_t GetNetworkStatus() override;
  std::int32_t GetNetworkType() override;
  std::int32_t GetSIMOperator() override { return 0; }
  std::optional<std::string> GetOSVersion() override;
  std::optional<std::string> GetDeviceIDFA() override;
  std::optional<std::string> GetDeviceIMEI() override;
  std::optional<std::string> GetDeviceId() override;
  std::optional<std::string> GetPackageName() override;
  std::optional<std::string> GetMacAddress() override;
  std::optional<std::string> GetVersionCode() override { return "100"; }
  std::optional<std::string> GetVersionName() override { return "1.0.0"; }
  std::optional<std::string> GetObbPath(const std::string&) override { return std::nullopt; }
  bool IsSensorOpened(std::int32_t) override { return false; }
  void OpenSensor(std::int32_t) override {}
  void CloseSensor(std::int32_t) override {}
  void StartPlayRecord(const std::string&) override {}
  void StopPlayRecord() override {}
  void StartRecord(const std::string&, bool) override {}
  void StopRecord() override {}
  void SaveNotDisturbTime(const std::string&, const std::string&) override {}
  void ClearNotice(std::int32_t) override {}
  void SendNormalNotice(const std::string&, const std::string&, std::int64_t, std::int32_t) override {}
  void SendActNotice(const std::string&, const std::string&, const std::string&, std::int32_t) override {}
  void ExtraNotificationAPI(std::int32_t, const std::string&) override {}

  // ---- ISdkApi
  bool IsInited() override { return true; }
  void Login() override {}
  void Logout() override {}
  void Purchase(const std::string&) override {}
  void ExtraAPI(std::int32_t, const std::string&) override {}
  void QuitGame(bool force) override;
  void OpenURL(const std::string& url) override;
  std::optional<std::string> GetChannel() override { return "0"; }
  std::optional<std::string> GetExtraKey(std::int32_t flag) override;

  // ---- this class only
  void StartSDKRecord(const std::string&) {}
  void StopSDKRecord() {}
  // The engine's reachability as 0 none, 1 carrier, 2 local network, -1 other; not stored.
  static std::int32_t Internel_GetNetworkStatus();

  // The full path of "appconfig.txt" (the working folder joined with the file name).
  static std::string AppConfigPath();
  // Parses the file's text into `configs` (later keys replace earlier ones).
  static void ParseAppConfig(const std::string& text, std::map<std::string, std::string>& configs);

 private:
  void LoadAppConfig();
  std::optional<std::string> ConfigOrNone(const std::string& key);
  ISdkCallback* Callback() const;

  ISdkCallback* callback_;
  std::optional<std::map<std::string, std::string>> appConfigs;
  std::int64_t _launchTicks;
  // Written by Tick on the main thread; the answers may be read elsewhere.
  std::atomic<std::int32_t> _networkStatus{kNetworkNotRead};
  std::optional<std::string> _buildTime;
};

}  // namespace QelGame

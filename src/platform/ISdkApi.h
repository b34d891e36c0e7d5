// The platform implementation seen by the facade (SDKManager): device and platform services
// (INativeApi) and account, payment and channel services (ISdkApi, which extends it).
//
// Texts the host may leave unset (a Java null) come back as std::nullopt. The meaning of the
// integer results (battery state, orientation, network status and type, SIM operator) is the
// host's; the framework passes them on unread. Login, payment and extra-API results come
// back as answers (ISdkCallback), not as results.
//
// Main thread only, except LogToNative, which the log console worker calls from its thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/Debug.h"

namespace QelGame {

class INativeApi {
 public:
  virtual ~INativeApi() = default;

  // Declared in slot order.
  virtual void Tick() = 0;
  virtual std::optional<std::string> GetBuildTime() = 0;
  virtual std::optional<std::string> GetDefaultLanguage() = 0;
  virtual void OnGameLaunched() = 0;
  virtual void ShowSplash() = 0;
  virtual void RelaunchGame() = 0;
  // Any thread. type: the engine log type (values outside 0..4 are passed on unchanged).
  virtual void LogToNative(const std::string& msg, engine::LogType type) = 0;
  virtual std::optional<std::string> GetConfigValue(const std::string& key) = 0;
  virtual std::optional<std::string> CheckFunc(const std::string& keyOrJson) = 0;
  virtual std::optional<std::string> InvokeFunc(const std::string& keyOrJson) = 0;
  virtual std::optional<std::string> GetRealPlatform() = 0;
  virtual bool IsRunningInEmulator() = 0;
  virtual void OpenCamera(const std::string& path, std::int32_t width, std::int32_t height) = 0;
  virtual void OpenAlbum(const std::string& path, std::int32_t width, std::int32_t height) = 0;
  virtual void CaptureScreen(const std::string& path, std::int32_t width, std::int32_t height) = 0;
  virtual std::int64_t GetFreeDiskSpace(const std::string& storagePath) = 0;
  virtual void GoToCleanDisk() = 0;
  virtual void CopyToClipboard(const std::string& str) = 0;
  virtual std::optional<std::string> GetClipboardStr() = 0;
  virtual std::optional<std::string> GetDeviceUID() = 0;
  virtual float GetBatteryLevel() = 0;
  virtual std::int32_t GetBatteryState() = 0;
  virtual std::int32_t GetScreenOri() = 0;
  virtual void SetScreenBrightness(float value) = 0;
  virtual float GetScreenBrightness() = 0;
  virtual std::int32_t GetNetworkStatus() = 0;
  virtual std::int32_t GetNetworkType() = 0;
  virtual std::int32_t GetSIMOperator() = 0;
  virtual std::optional<std::string> GetOSVersion() = 0;
  virtual std::optional<std::string> GetDeviceIDFA() = 0;
  virtual std::optional<std::string> GetDeviceIMEI() = 0;
  virtual std::optional<std::string> GetDeviceId() = 0;
  virtual std::optional<std::string> GetPackageName() = 0;
  virtual std::optional<std::string> GetMacAddress() = 0;
  virtual std::optional<std::string> GetVersionCode() = 0;
  virtual std::optional<std::string> GetVersionName() = 0;
  virtual std::optional<std::string> GetObbPath(const std::string& obbName) = 0;
  virtual bool IsSensorOpened(std::int32_t sensorType) = 0;
  virtual void OpenSensor(std::int32_t sensorType) = 0;
  virtual void CloseSensor(std::int32_t sensorType) = 0;
  virtual void StartPlayRecord(const std::string& path) = 0;
  virtual void StopPlayRecord() = 0;
  virtual void StartRecord(const std::string& path, bool isTrans) = 0;
  virtual void StopRecord() = 0;
  virtual void SaveNotDisturbTime(const std::string& startTime, const std::string& endTime) = 0;
  virtual void ClearNotice(std::int32_t noticeCode) = 0;
  virtual void SendNormalNotice(const std::string& title, const std::string& content, std::int64_t actionTime,
                                std::int32_t noticeCode) = 0;
  virtual void SendActNotice(const std::string& timeInfo, const std::string& title, const std::string& content,
                             std::int32_t noticeCode) = 0;
  virtual void ExtraNotificationAPI(std::int32_t flag, const std::string& noticesInfo) = 0;
};

class ISdkApi : public INativeApi {
 public:
  // Declared in slot order.
  virtual bool IsInited() = 0;
  virtual void Login() = 0;
  virtual void Logout() = 0;
  virtual void Purchase(const std::string& productJson) = 0;  // passed unread
  virtual void ExtraAPI(std::int32_t flag, const std::string& exInfo) = 0;
  virtual void QuitGame(bool force) = 0;
  virtual void OpenURL(const std::string& url) = 0;
  virtual std::optional<std::string> GetChannel() = 0;
  virtual std::optional<std::string> GetExtraKey(std::int32_t flag) = 0;
};

}  // namespace QelGame

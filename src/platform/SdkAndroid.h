// The Android platform bridge: ISdkApi fulfilled by calls of one Java object, the host's
// com.qelworks.kvn.BaseActivity.sdkApi, plus the device log through the native library
// "JNIHelper". No state beyond the Java reference, no logic beyond argument packing.
//
// The bridge catches nothing: a Java exception, or a method the bridge object lacks, reaches
// the caller as host::JavaException. A null sdkApi field is not tested at construction; every
// later Java call then fails (NullPointerException).
//
// Not exported to Lua; no hotfix slots. Main thread only, except LogToNative (any thread).
#pragma once

#include <string>

#include "host/Jvm.h"
#include "platform/ISdkApi.h"

namespace QelGame {

class SdkAndroid final : public ISdkApi {
 public:
  static constexpr const char* kNativeLogLibrary = "JNIHelper";

  // Reads BaseActivity.sdkApi; throws when the host has no BaseActivity class.
  SdkAndroid();

  // "%" doubled, because the device log takes the text as a format.
  static std::string EscapePercent(const std::string& msg);

  // INativeApi
  void Tick() override {}
  std::optional<std::string> GetBuildTime() override;
  std::optional<std::string> GetDefaultLanguage() override;
  void OnGameLaunched() override;
  void ShowSplash() override;
  void RelaunchGame() override;
  // Error, Assert and Exception to jni_loge, Warning to jni_logw, Log and any other value to
  // jni_logd.
  void LogToNative(const std::string& msg, engine::LogType type) override;
  std::optional<std::string> GetConfigValue(const std::string& key) override;
  std::optional<std::string> CheckFunc(const std::string& keyOrJson) override;
  std::optional<std::string> InvokeFunc(const std::string& keyOrJson) override;
  std::optional<std::string> GetRealPlatform() override { return "android"; }
  bool IsRunningInEmulator() override;
  void OpenCamera(const std::string& path, std::int32_t width, std::int32_t height) override;
  void OpenAlbum(const std::string& path, std::int32_t width, std::int32_t height) override;
  void CaptureScreen(const std::string& path, std::int32_t width, std::int32_t height) override;
  std::int64_t GetFreeDiskSpace(const std::string& storagePath) override;
  void GoToCleanDisk() override;
  void CopyToClipboard(const std::string& str) override;
  std::optional<std::string> GetClipboardStr() override;
  std::optional<std::string> GetDeviceUID() override;
  float GetBatteryLevel() override;
  std::int32_t GetBatteryState() override;
  std::int32_t GetScreenOri() override;
  void SetScreenBrightness(float value) override;
  float GetScreenBrightness() override;
  std::int32_t GetNetworkStatus() override;
  std::int32_t GetNetworkType() override;
  std::int32_t GetSIMOperator() override;
  std::optional<std::string> GetOSVersion() override;
  std::optional<std::string> GetDeviceIDFA() override { return std::string(); }
  std::optional<std::string> GetDeviceIMEI() override;
  std::optional<std::string> GetDeviceId() override;
  std::optional<std::string> GetPackageName() override;
  std::optional<std::string> GetMacAddress() override;
  std::optional<std::string> GetVersionCode() override;
  std::optional<std::string> GetVersionName() override;
  std::optional<std::string> GetObbPath(const std::string& obbName) override;
  bool IsSensorOpened(std::int32_t sensorType) override;
  void OpenSensor(std::int32_t sensorType) override;
  void CloseSensor(std::int32_t sensorType) override;
  void StartPlayRecord(const std::string& path) override;
  void StopPlayRecord() override;
  void StartRecord(const std::string& path, bool isTrans) override;
  void StopRecord() override;
  void SaveNotDisturbTime(const std::string& startTime, const std::string& endTime) override;
  void ClearNotice(std::int32_t noticeCode) override;
  void SendNormalNotice(const std::string& title, const std::string& content, std::int64_t actionTime,
                        std::int32_t noticeCode) override;
  void SendActNotice(const std::string& timeInfo, const std::string& title, const std::string& content,
                     std::int32_t noticeCode) override;
  void ExtraNotificationAPI(std::int32_t flag, const std::string& noticesInfo) override;

  // ISdkApi
  bool IsInited() override;
  void Login() override;
  void Logout() override;
  void Purchase(const std::string& productJson) override;
  void ExtraAPI(std::int32_t flag, const std::string& exInfo) override;
  void QuitGame(bool force) override;
  void OpenURL(const std::string& url) override;
  std::optional<std::string> GetChannel() override;
  std::optional<std::string> GetExtraKey(std::int32_t flag) override;

 private:
  template <class... A>
  host::JValue Call(const char* method, const char* descriptor, A&&... args);

  host::JObject sdkApi;  // the Java bridge object, kept for the life of this object
};

}  // namespace QelGame

// The answers the host can deliver, in slot order. The facade (SDKManager) and the script
// callback registry (SdkListener) implement it. Answer texts are opaque: they reach the
// scripts unchanged (only OnGeneralCallback0 reads its "flag" member). Main thread.
#pragma once

#include <cstdint>
#include <string>

// Root namespace, as the scripts know it.
class ISdkCallback {
 public:
  virtual ~ISdkCallback() = default;

  virtual void OnLowMemery(double level) = 0;
  virtual void OnOpenCameraResult(const std::string& result) = 0;
  virtual void OnOpenAlbumResult(const std::string& result) = 0;
  virtual void OnCaptureScreenResult(const std::string& result) = 0;
  virtual void OnBatteryLevelChanged(const std::string& level) = 0;
  virtual void OnBatteryStateChanged(const std::string& state) = 0;
  virtual void OnNetworkChanged(const std::string& status) = 0;
  virtual void OnScreenRotated(const std::string& ori) = 0;
  virtual void OnGyroscopeCallBack(const std::string& data) = 0;
  virtual void OnAccelerometerCallBack(const std::string& data) = 0;
  virtual void OnStartPlayRecordCallBack() = 0;
  virtual void OnStopPlayRecordCallBack() = 0;
  virtual void OnStartRecordCallBack(const std::string& result) = 0;
  virtual void OnStopRecordCallBack() = 0;
  virtual void OnRealStartRecordCallBack(const std::string& result) = 0;
  virtual void OnInit(const std::string& result) = 0;
  virtual void OnLogin(const std::string& result) = 0;
  virtual void OnLogout(const std::string& result) = 0;
  virtual void OnPurchase(const std::string& result) = 0;
  virtual void OnExtraAPI(const std::string& result) = 0;
  virtual void OnExitNoUI(const std::string& result) = 0;
  virtual void OnGeneralCallback(std::int32_t type, const std::string& data) = 0;
  // data: a JSON object with an integer member "flag".
  virtual void OnGeneralCallback0(const std::string& data) = 0;
  virtual void QuickFixClient() = 0;
  virtual void OnCleanDiskCallback() = 0;
  virtual void OnPushNotifedCallback(const std::string& data) = 0;
};

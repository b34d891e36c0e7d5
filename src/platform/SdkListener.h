// The script callback registry: one slot per host answer, each holding at most one Lua
// function (bridged to a Delegate) or nothing. The facade writes the slots directly and hands
// every answer here; an answer whose slot is empty is dropped without a word.
//
// "Once" slots (capture screen, start record, open album, clean disk, push notified) are
// emptied after their callback returns: a callback that registers again for its own slot
// loses that registration, and one that throws leaves its slot filled. Errors raised by a
// callback leave the answer operation (the caller reports them).
//
// Not exported to Lua; no hotfix slots. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Delegate.h"
#include "platform/ISdkCallback.h"

namespace QelGame {

using SdkStringCallback = engine::Delegate<void(const std::string&)>;
using SdkVoidCallback = engine::Delegate<void()>;
using SdkDoubleCallback = engine::Delegate<void(double)>;
using SdkBoolCallback = engine::Delegate<void(bool)>;
using SdkGeneralCallback = engine::Delegate<void(std::int32_t, const std::string&)>;

class SdkListener final : public ISdkCallback {
 public:
  static constexpr const char* kBadGeneralCallbackData = "OnGeneralCallback0的data必须包含一个int型的flag字段";

  // Slots, in declared order.
  SdkDoubleCallback m_lowMemeryCallback;
  SdkStringCallback m_captureScreenCallback;  // once
  SdkStringCallback m_startRecordCallback;    // once
  SdkStringCallback m_realStarCallback;
  SdkVoidCallback m_stopRecordCallback;
  SdkVoidCallback m_startPlayCallback;
  SdkVoidCallback m_stopPlayCallback;
  SdkStringCallback m_gyroscopeCallBack;
  SdkStringCallback m_accelerometerCallBack;
  SdkStringCallback m_batteryLevelCallback;
  SdkStringCallback m_batteryStateCallback;
  SdkStringCallback m_networkCallback;
  SdkStringCallback m_screenRotatedCallback;
  SdkBoolCallback m_applicationFocusCallback;  // fired by the facade's focus event
  SdkStringCallback m_openAlbumCallback;       // once
  SdkVoidCallback m_cleanDiskCallback;         // once
  SdkStringCallback m_pushNotifedCallback;     // once
  SdkStringCallback m_initCallback;
  SdkStringCallback m_loginCallback;
  SdkStringCallback m_logoutCallback;
  SdkStringCallback m_purchaseCallback;
  SdkStringCallback m_exitNoUICallback;
  SdkStringCallback m_extraAPICallback;
  SdkGeneralCallback m_generalCallback;  // OnGeneralCallback and OnGeneralCallback0

  // Empties every slot.
  void ClearCallbacks();

  // ISdkCallback
  void OnLowMemery(double level) override;
  void OnOpenCameraResult(const std::string& result) override;  // does nothing
  void OnOpenAlbumResult(const std::string& result) override;
  void OnCaptureScreenResult(const std::string& result) override;
  void OnBatteryLevelChanged(const std::string& level) override;
  void OnBatteryStateChanged(const std::string& state) override;
  void OnNetworkChanged(const std::string& status) override;
  void OnScreenRotated(const std::string& ori) override;
  void OnGyroscopeCallBack(const std::string& data) override;
  void OnAccelerometerCallBack(const std::string& data) override;
  void OnStartPlayRecordCallBack() override;
  void OnStopPlayRecordCallBack() override;
  void OnStartRecordCallBack(const std::string& result) override;
  void OnStopRecordCallBack() override;
  void OnRealStartRecordCallBack(const std::string& result) override;
  void OnInit(const std::string& result) override;
  void OnLogin(const std::string& result) override;
  void OnLogout(const std::string& result) override;
  void OnPurchase(const std::string& result) override;
  void OnExtraAPI(const std::string& result) override;
  void OnExitNoUI(const std::string& result) override;
  void OnGeneralCallback(std::int32_t type, const std::string& data) override;
  // Reads the integer member "flag" of the JSON object `data` and calls the general callback
  // with (flag, data) when it is positive; otherwise logs kBadGeneralCallbackData to the
  // engine's error log (a flag that does not convert is first reported as an exception).
  // With no general callback the text is not read.
  void OnGeneralCallback0(const std::string& data) override;
  // The facade handles client repair itself; reaching this is a programming error.
  void QuickFixClient() override;
  void OnCleanDiskCallback() override;
  void OnPushNotifedCallback(const std::string& data) override;
};

}  // namespace QelGame

// The platform facade: the one door between the game and its host platform.
//
// Requests (ISdkApi / INativeApi) go to the one platform implementation, the Android bridge,
// created whatever the running platform; without an implementation each request answers a
// fixed default. Host answers arrive by name on the facade's scene object (engine
// HostMessages, main thread) and pass, unparsed, to the script callback registry, except low
// memory and client repair (through the application object) and disk clean-up (through the
// resource book first).
//
// An engine component placed in the start scene; all of its state is static. The manager life
// cycle (Initialize, Tick, Clear, Destroy) is driven by GameManager only and hidden from Lua.
// Every method, accessor and the constructor has a hotfix slot.
//
// Threads: main thread, except LogToNative, which the log console worker calls; it reads the
// implementation through an atomic shared pointer, so a Destroy meanwhile cannot free the
// bridge under the worker.
//
// Open points made safe: answers and registrations while no registry exists (before the
// component is created, after Destroy) are dropped; the "no check" forwards do nothing and
// answer none without an implementation; low memory and client repair skip the application
// object while it does not exist.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/MonoBehaviour.h"
#include "foundation/Hotfix.h"
#include "foundation/IManager.h"
#include "platform/ICloud.h"
#include "platform/ISdkApi.h"
#include "platform/ISdkCallback.h"
#include "platform/SdkListener.h"

namespace QelGame {

// One object faces both ways: callers use it as an ISdkApi to reach the host, and the host's
// answers come back into its ISdkCallback methods. Because the facade has the same interface type
// as the implementation it forwards to, the stored implementation must never be the facade itself,
// or a forward would call itself without end.
class SDKManager final : public engine::MonoBehaviour, public IManager, public ISdkCallback, public ISdkApi {
 public:
  QEL_TYPE(SDKManager, "QelGame.SDKManager", engine::MonoBehaviour)

  // Cloud object-storage providers.
  enum class CloudType : std::int32_t { First = 1, Second = 2 };

  using OptString = std::optional<std::string>;
  using UploadDownloadCallback = ICloud::TransferCallback;
  using StateCallback = ICloud::StateCallback;

  // The constructor's slot, c_Hotfix0_ctor, takes the object and returns nothing, so a replacement
  // can act on the object being built but cannot put another in its place.
  SDKManager();

  // ---- properties
  static engine::Ref<SDKManager> instance();
  // Always 4 (ESdkType.current).
  std::int32_t sdkType();
  // The registry; not exported to Lua.
  static std::shared_ptr<SdkListener> sdkListener();

  // ---- engine events
  // Creation: becomes the instance, creates the implementation and the registry, takes the
  // host's answers on its object and becomes the native-log sink.
  void Awake() override;
  // The engine's teardown of the component, separate from the manager's Destroy below. The two
  // have separate slots, so replacing one leaves the other as it was.
  void OnDestroy() override;
  // The focus route: the registry's focus callback, when one is registered.
  void OnApplicationFocus(bool focus) override;

  // ---- IManager (GameManager only; not exported)
  void Initialize() override;
  // This single override answers for both bases, so a Tick called through an ISdkApi pointer runs
  // the facade's whole tick, the same as one called through IManager.
  void Tick() override;  // also INativeApi's Tick
  void Clear() override;
  // The log console worker may still hold the implementation it loaded just before this call. The
  // bridge then lives until that reference is released, so its destructor can run on the worker
  // and must not count on the main thread.
  void Destroy() override;

  // ---- ISdkCallback: the answer operations
  void OnLowMemery(double level) override;
  // The outcome of a request comes back as one text with no request number in it. Two camera
  // requests in flight at once therefore cannot be told apart by their answers; the same holds for
  // the album and the screen capture.
  void OnOpenCameraResult(const std::string& result) override;
  void OnOpenAlbumResult(const std::string& result) override;
  void OnCaptureScreenResult(const std::string& result) override;
  // Pushed changes carry text, while the matching requests GetBatteryLevel, GetBatteryState,
  // GetNetworkStatus and GetScreenOri answer numbers. As answers are passed on unparsed, a script
  // must convert the text before it compares the two.
  void OnBatteryLevelChanged(const std::string& level) override;
  void OnBatteryStateChanged(const std::string& state) override;
  void OnNetworkChanged(const std::string& status) override;
  void OnScreenRotated(const std::string& ori) override;
  // The text comes without a sensor type argument. Gyroscope and accelerometer readings are told
  // apart by which of these two methods is called, and each has its own registration.
  void OnGyroscopeCallBack(const std::string& data) override;
  void OnAccelerometerCallBack(const std::string& data) override;
  void OnStartPlayRecordCallBack() override;
  void OnStopPlayRecordCallBack() override;
  // Starting a recording has two text answers, this one and OnRealStartRecordCallBack, which is
  // why the StartRecord overload with callbacks takes two text callbacks, while StopRecord takes a
  // single one without arguments.
  void OnStartRecordCallBack(const std::string& result) override;
  void OnStopRecordCallBack() override;
  void OnRealStartRecordCallBack(const std::string& result) override;
  void OnInit(const std::string& result) override;
  void OnLogin(const std::string& result) override;
  void OnLogout(const std::string& result) override;
  void OnPurchase(const std::string& result) override;
  void OnExtraAPI(const std::string& result) override;
  void OnExitNoUI(const std::string& result) override;
  // The type stays a number beside the data, so the script callback can branch on it without
  // parsing the text first.
  void OnGeneralCallback(std::int32_t type, const std::string& data) override;
  // The form without a type argument. There is one registration for general answers,
  // RegisterGeneralCallback, so a script cannot register for this form separately.
  void OnGeneralCallback0(const std::string& data) override;
  // No Register method exists for this answer: it asks the application object for a repair and is
  // not something a script can listen to through the registry.
  void QuickFixClient() override;
  // The order matters: the resource book hears of the clean-up before the script callback runs, so
  // a script that reacts by looking at resources finds the book already informed.
  void OnCleanDiskCallback() override;
  void OnPushNotifedCallback(const std::string& data) override;

  // ---- facade operations
  // Any thread (the log console worker): the implementation's native log, or nothing.
  void LogToNative(const std::string& msg, engine::LogType type) override;
  // Scripts that still expect answers after this call have to register again, since a host answer
  // can reach a script only through a filled registry slot.
  void ClearCallbacks();
  // Starts the crash-report client unless in a development build or without an app id.
  void InitQuirn();
  // The implementation's extra key 1010; none when empty or without an implementation.
  OptString GetSDKVersion();
  // Creates the folder that would contain `path`.
  static void CreateFolder(const std::string& path);
  void ReadyToUpload(const std::string& filePath);
  // The low-memory entry without a level, as opposed to OnLowMemery, which the host calls with a
  // number. A replacement that should cover both routes has to fill both slots.
  void LowMemoryCallback();
  // The implementation becomes visible to the log console worker as soon as it is stored in
  // _sdkApi, so it must be fully built before the store; nothing may be completed on it afterwards
  // without thought for that thread.
  void CreateSdkApi();

  // ---- INativeApi forwarding (default without an implementation in the comment)
  OptString GetBuildTime() override;        // "" after an error line
  // None and the empty text are different answers. This request and GetRealPlatform give none,
  // GetConfigValue gives an empty text, so a caller must test for a value before reading it, and
  // changing one default into the other changes which test in the caller fires.
  OptString GetDefaultLanguage() override;  // none
  // Despite its prefix this is a request towards the host, forwarded like its neighbours, and not
  // one of the host's answers.
  void OnGameLaunched() override;
  void ShowSplash() override;
  void RelaunchGame() override;
  OptString GetConfigValue(const std::string& key) override;      // ""
  OptString CheckFunc(const std::string& keyOrJson) override;     // none (presumes one)
  OptString InvokeFunc(const std::string& keyOrJson) override;    // none (presumes one)
  OptString GetRealPlatform() override;                           // none
  bool IsRunningInEmulator() override;                            // false
  // Nothing is returned here; the outcome arrives through OnOpenCameraResult. This three-argument
  // form is the interface's own, so code that holds only an ISdkApi pointer cannot reach the
  // overload with key and oldKey.
  void OpenCamera(const std::string& path, std::int32_t width, std::int32_t height) override;
  void OpenAlbum(const std::string& path, std::int32_t width, std::int32_t height) override;
  void CaptureScreen(const std::string& path, std::int32_t width, std::int32_t height) override;
  // The -1 is a marker, not a size. A plain comparison treats it as a full disk: with 100 bytes
  // needed, -1 < 100 holds and the caller would report too little space, so test for a negative
  // answer first.
  std::int64_t GetFreeDiskSpace(const std::string& storagePath) override;  // -1 after an error line
  void GoToCleanDisk() override;
  void CopyToClipboard(const std::string& str) override;
  OptString GetClipboardStr() override;  // ""
  OptString GetDeviceUID() override;     // ""
  // The default of 1 keeps a low-battery test quiet when there is no implementation: a check such
  // as level < 0.2 is false for 1, whereas a default of 0 would trigger it.
  float GetBatteryLevel() override;      // 1
  std::int32_t GetBatteryState() override;  // -1
  std::int32_t GetScreenOri() override;     // 0
  void SetScreenBrightness(float value) override;
  float GetScreenBrightness() override;     // 0
  // The default 0 cannot be told from a host that really answers 0; the same goes for the network
  // type, the operator and the screen orientation. GetBatteryState differs, with -1 as its
  // default.
  std::int32_t GetNetworkStatus() override;  // 0
  std::int32_t GetNetworkType() override;    // 0
  std::int32_t GetSIMOperator() override;    // 0
  OptString GetOSVersion() override;         // "" (and the same for the texts below)
  OptString GetDeviceIDFA() override;
  OptString GetDeviceIMEI() override;
  OptString GetDeviceId() override;
  OptString GetPackageName() override;
  OptString GetMacAddress() override;
  OptString GetVersionCode() override;
  OptString GetVersionName() override;
  OptString GetObbPath(const std::string& obbName) override;
  // False means either that the sensor is closed or that there is no implementation, so code that
  // opens a sensor and then waits for true would wait forever in the second case.
  bool IsSensorOpened(std::int32_t sensorType) override;  // false
  void OpenSensor(std::int32_t sensorType) override;
  void CloseSensor(std::int32_t sensorType) override;
  // This form takes no callbacks. The start and stop answers go to whatever the registry holds at
  // that moment, or to no script when the slots are empty.
  void StartPlayRecord(const std::string& path) override;
  void StopPlayRecord() override;
  void StartRecord(const std::string& path, bool isTrans) override;
  void StopRecord() override;
  void SaveNotDisturbTime(const std::string& startTime, const std::string& endTime) override;
  // The code is the one handed over when the notice was sent, so a sender must keep it, or be able
  // to work it out again, to withdraw that notice later.
  void ClearNotice(std::int32_t noticeCode) override;
  void SendNormalNotice(const std::string& title, const std::string& content, std::int64_t actionTime,
                        std::int32_t noticeCode) override;
  // Unlike SendNormalNotice, which takes its time as a 64-bit number in third place, this takes
  // the time as text and puts it first. Three texts stand in a row, so the compiler cannot catch a
  // swapped pair.
  void SendActNotice(const std::string& timeInfo, const std::string& title, const std::string& content,
                     std::int32_t noticeCode) override;
  void ExtraNotificationAPI(std::int32_t flag, const std::string& noticesInfo) override;

  // ---- ISdkApi forwarding
  bool IsInited() override;  // false
  // Returns nothing; the outcome comes through OnLogin. Call RegisterLogin first, because an
  // answer that finds an empty slot reaches no script. The same order holds for Logout and
  // Purchase with their own registrations.
  void Login() override;
  void Logout() override;
  void Purchase(const std::string& productJson) override;
  // The answer comes through OnExtraAPI, and the callback for it is set with
  // RegisterExtraCallback. GetExtraKey also takes a flag but answers directly.
  void ExtraAPI(std::int32_t flag, const std::string& exInfo) override;
  void QuitGame(bool force) override;
  void OpenURL(const std::string& url) override;
  OptString GetChannel() override;                   // "No SDKAPI"
  // The default is a real, non-empty text, so a test for none or for empty lets it through as if
  // it were a key. That is why GetSDKVersion has to deal with a missing implementation itself:
  // otherwise this default would be taken for a version.
  OptString GetExtraKey(std::int32_t flag) override;  // "No SDKAPI"

  // ---- requests with script callbacks (nothing at all without an implementation)
  void OpenCamera(const std::string& path, std::int32_t width, std::int32_t height, const std::string& key,
                  const std::string& oldKey);
  // Without an implementation the callback is not called, not even with an error, so a script must
  // not block its flow on it alone.
  void OpenAlbum(const std::string& path, std::int32_t width, std::int32_t height, SdkStringCallback openAlbumCallback);
  void OpenAlbumAndUpload(const std::string& path, std::int32_t width, std::int32_t height, const std::string& key,
                          const std::string& oldKey);
  void CaptureScreen(const std::string& path, std::int32_t width, std::int32_t height, SdkStringCallback callback);
  // Both callbacks have the same type, so swapping them compiles. The first belongs to
  // OnStartPlayRecordCallBack and the second to OnStopPlayRecordCallBack.
  void StartPlayRecord(const std::string& path, SdkVoidCallback startCallback, SdkVoidCallback stopCallback);
  void StopPlayRecord(SdkVoidCallback stopCallback);
  // The flag isTrans comes last here but second in the form without callbacks; take care when
  // changing a call from one form to the other.
  void StartRecord(const std::string& path, SdkStringCallback callback, SdkStringCallback callBack1, bool isTrans);
  void StopRecord(SdkVoidCallback callback);
  // The callback runs from OnCleanDiskCallback, after the resource book, and so only when the host
  // reports back, not when this request returns.
  void GoToCleanDisk(SdkVoidCallback callback);

  // ---- registration: each replaces its registry slot (an empty callback empties it)
  void RegisterInit(SdkStringCallback callback);
  // The registry keeps the callable after this call returns, so anything it captures must stay
  // alive until the slot is replaced or emptied or the registry is dropped.
  void RegisterLogin(SdkStringCallback callback);
  void RegisterLogout(SdkStringCallback callback);
  void RegisterPurchase(SdkStringCallback callback);
  void RegisterExitNoUI(SdkStringCallback callback);
  void RegisterExtraCallback(SdkStringCallback callback);
  // The one registration whose callback type is SdkGeneralCallback, because general answers carry
  // a type number as well as text.
  void RegisterGeneralCallback(SdkGeneralCallback callback);
  void RegisterBatteryLevelCallback(SdkStringCallback callback);
  void RegisterBatteryStateCallback(SdkStringCallback callback);
  void RegisterNetworkCallback(SdkStringCallback callback);
  void RegisterScreenRotatedCallback(SdkStringCallback callback);
  // Fed by the engine's focus event through OnApplicationFocus rather than by a host message,
  // hence a bool and not a text.
  void RegisterApplicationFocusCallback(SdkBoolCallback callback);
  void RegisterPushNotifedCallback(SdkStringCallback callback);
  void RegisterGyroscopeCallback(SdkStringCallback callback);
  void RegisterAccelerometerCallback(SdkStringCallback callback);
  // Takes a number, since OnLowMemery hands over its level as a double; the callbacks for the
  // other device states take text.
  void RegisterLowMemeryCallback(SdkDoubleCallback callback);

  // ---- cloud agent (no agent exists in this configuration)
  void SetCloudAgentType(std::int32_t type);
  void InitCloudAgent();
  // Passes the stored content-check values (s_needVarify, m_detectType), not its arguments.
  void EnableVarify(bool bol, const std::string& sceneStr);
  // Five texts in a row, all of one type: the compiler accepts them in any order, so check each
  // call against the names here. UploadFileWithParams has the same trait with its path, key and
  // old key.
  void InitOssClient(const std::string& key, const std::string& secret, const std::string& endPoint,
                     const std::string& bucket, const std::string& region);
  void RegisterState(StateCallback callback);
  void UploadFileWithParams(const std::string& filePath, const std::string& key, const std::string& oldKey,
                            bool needVarify);
  void DownloadFile(const std::string& filePath, const std::string& key);
  void DeleteFile(const std::string& key, const std::string& localPath);
  void RegisterUploadDownloadCallback(UploadDownloadCallback upload, UploadDownloadCallback download);
  void ResetSDK();

  // ---- engine effects
  void ShakePhone();  // one vibration
  // Does not depend on the implementation, so it still works where OpenURL, which is forwarded to
  // the host, would do nothing.
  void OpenExternalURL(const std::string& url);  // the engine's own URL opener

  // ---- static state
  static std::shared_ptr<ISdkApi> sdkApi() { return _sdkApi.load(std::memory_order_acquire); }
  // A plain shared pointer, unlike the atomic _sdkApi, so it must be read and written on the main
  // thread only. It starts null, and cloud operations have to test it before use.
  static inline std::shared_ptr<ICloud> icloud;
  static inline CloudType m_cloudType = CloudType::First;
  static inline std::string m_detectType;
  static inline bool s_needVarify = false;

  // Passed as the flag of GetExtraKey, which the bridge hands to the Java side unchanged, so the
  // number is an agreement with the host and cannot be altered here alone.
  static constexpr std::int32_t kSdkVersionKey = 1010;
  // The text says that _sdkApi must not be empty at Initialize, because its interface may be
  // needed even earlier. It records the order the facade relies on: Awake creates the
  // implementation, Initialize comes later and expects to find it.
  static constexpr const char* kMissingApiAtInitialize =
      "_sdkApi在Initialize()不应该为空的，更早可能就会用到它的接口！！！";

  // Tests: forgets the instance, the implementation, the registry, the cloud state and the
  // native-log sink; unsubscribes from the low-memory event.
  static void ResetForTests();

  // ---- hotfix slots (Lua "__Hotfix<k>_<Name>", "_c__Hotfix0_ctor")
  static inline HotfixSlot<void(SDKManager*)> c_Hotfix0_ctor;
  // A slot's signature follows its method: instance methods get the object as first parameter,
  // static ones do not, as here and in the slot for the registry. Change a method's parameters and
  // its slot must change with it. Being static inline, each slot is one object shared by the whole
  // program.
  static inline HotfixSlot<engine::Ref<SDKManager>()> Hotfix0_get_instance;
  static inline HotfixSlot<std::int32_t(SDKManager*)> Hotfix0_get_sdkType;
  static inline HotfixSlot<std::shared_ptr<SdkListener>()> Hotfix0_get_sdkListener;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_Awake;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_OnDestroy;
  static inline HotfixSlot<void(SDKManager*, bool)> Hotfix0_OnApplicationFocus;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_Initialize;
  // One slot serves both bases, as the method does: replacing it changes the tick for callers
  // through IManager and through INativeApi alike.
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_Tick;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_Clear;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_Destroy;

  static inline HotfixSlot<void(SDKManager*, double)> Hotfix0_OnLowMemery;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnOpenCameraResult;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnOpenAlbumResult;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnCaptureScreenResult;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnBatteryLevelChanged;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnBatteryStateChanged;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnNetworkChanged;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnScreenRotated;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnGyroscopeCallBack;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnAccelerometerCallBack;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_OnStartPlayRecordCallBack;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_OnStopPlayRecordCallBack;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnStartRecordCallBack;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_OnStopRecordCallBack;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnRealStartRecordCallBack;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnInit;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnLogin;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnLogout;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnPurchase;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnExtraAPI;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnExitNoUI;
  static inline HotfixSlot<void(SDKManager*, std::int32_t, const std::string&)> Hotfix0_OnGeneralCallback;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnGeneralCallback0;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_QuickFixClient;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_OnCleanDiskCallback;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OnPushNotifedCallback;

  // LogToNative is called by the log console worker, so this slot can be used off the main thread;
  // a replacement must be able to run there.
  static inline HotfixSlot<void(SDKManager*, const std::string&, engine::LogType)> Hotfix0_LogToNative;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_ClearCallbacks;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_InitQuirn;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetSDKVersion;
  // Has no object parameter because CreateFolder is static.
  static inline HotfixSlot<void(const std::string&)> Hotfix0_CreateFolder;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_ReadyToUpload;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_LowMemoryCallback;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_CreateSdkApi;

  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetBuildTime;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetDefaultLanguage;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_OnGameLaunched;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_ShowSplash;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_RelaunchGame;
  static inline HotfixSlot<OptString(SDKManager*, const std::string&)> Hotfix0_GetConfigValue;
  static inline HotfixSlot<OptString(SDKManager*, const std::string&)> Hotfix0_CheckFunc;
  static inline HotfixSlot<OptString(SDKManager*, const std::string&)> Hotfix0_InvokeFunc;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetRealPlatform;
  static inline HotfixSlot<bool(SDKManager*)> Hotfix0_IsRunningInEmulator;
  // For methods with two overloads, number 0 is the plain forward from the interface and number 1
  // the form with extra arguments, further below. Replacing one does not affect the other.
  static inline HotfixSlot<void(SDKManager*, const std::string&, std::int32_t, std::int32_t)> Hotfix0_OpenCamera;
  static inline HotfixSlot<void(SDKManager*, const std::string&, std::int32_t, std::int32_t)> Hotfix0_OpenAlbum;
  static inline HotfixSlot<void(SDKManager*, const std::string&, std::int32_t, std::int32_t)> Hotfix0_CaptureScreen;
  static inline HotfixSlot<std::int64_t(SDKManager*, const std::string&)> Hotfix0_GetFreeDiskSpace;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_GoToCleanDisk;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_CopyToClipboard;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetClipboardStr;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetDeviceUID;
  static inline HotfixSlot<float(SDKManager*)> Hotfix0_GetBatteryLevel;
  static inline HotfixSlot<std::int32_t(SDKManager*)> Hotfix0_GetBatteryState;
  static inline HotfixSlot<std::int32_t(SDKManager*)> Hotfix0_GetScreenOri;
  static inline HotfixSlot<void(SDKManager*, float)> Hotfix0_SetScreenBrightness;
  static inline HotfixSlot<float(SDKManager*)> Hotfix0_GetScreenBrightness;
  static inline HotfixSlot<std::int32_t(SDKManager*)> Hotfix0_GetNetworkStatus;
  static inline HotfixSlot<std::int32_t(SDKManager*)> Hotfix0_GetNetworkType;
  static inline HotfixSlot<std::int32_t(SDKManager*)> Hotfix0_GetSIMOperator;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetOSVersion;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetDeviceIDFA;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetDeviceIMEI;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetDeviceId;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetPackageName;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetMacAddress;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetVersionCode;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetVersionName;
  static inline HotfixSlot<OptString(SDKManager*, const std::string&)> Hotfix0_GetObbPath;
  static inline HotfixSlot<bool(SDKManager*, std::int32_t)> Hotfix0_IsSensorOpened;
  static inline HotfixSlot<void(SDKManager*, std::int32_t)> Hotfix0_OpenSensor;
  static inline HotfixSlot<void(SDKManager*, std::int32_t)> Hotfix0_CloseSensor;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_StartPlayRecord;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_StopPlayRecord;
  static inline HotfixSlot<void(SDKManager*, const std::string&, bool)> Hotfix0_StartRecord;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_StopRecord;
  static inline HotfixSlot<void(SDKManager*, const std::string&, const std::string&)> Hotfix0_SaveNotDisturbTime;
  static inline HotfixSlot<void(SDKManager*, std::int32_t)> Hotfix0_ClearNotice;
  static inline HotfixSlot<void(SDKManager*, const std::string&, const std::string&, std::int64_t, std::int32_t)>
      Hotfix0_SendNormalNotice;
  static inline HotfixSlot<void(SDKManager*, const std::string&, const std::string&, const std::string&, std::int32_t)>
      Hotfix0_SendActNotice;
  static inline HotfixSlot<void(SDKManager*, std::int32_t, const std::string&)> Hotfix0_ExtraNotificationAPI;

  static inline HotfixSlot<bool(SDKManager*)> Hotfix0_IsInited;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_Login;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_Logout;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_Purchase;
  static inline HotfixSlot<void(SDKManager*, std::int32_t, const std::string&)> Hotfix0_ExtraAPI;
  static inline HotfixSlot<void(SDKManager*, bool)> Hotfix0_QuitGame;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OpenURL;
  static inline HotfixSlot<OptString(SDKManager*)> Hotfix0_GetChannel;
  static inline HotfixSlot<OptString(SDKManager*, std::int32_t)> Hotfix0_GetExtraKey;

  // The number 1 marks this as the second OpenCamera, the one with key and oldKey.
  // OpenAlbumAndUpload has only one form and therefore carries 0 although it stands in this group.
  static inline HotfixSlot<void(SDKManager*, const std::string&, std::int32_t, std::int32_t, const std::string&,
                                const std::string&)>
      Hotfix1_OpenCamera;
  static inline HotfixSlot<void(SDKManager*, const std::string&, std::int32_t, std::int32_t, SdkStringCallback)>
      Hotfix1_OpenAlbum;
  static inline HotfixSlot<void(SDKManager*, const std::string&, std::int32_t, std::int32_t, const std::string&,
                                const std::string&)>
      Hotfix0_OpenAlbumAndUpload;
  static inline HotfixSlot<void(SDKManager*, const std::string&, std::int32_t, std::int32_t, SdkStringCallback)>
      Hotfix1_CaptureScreen;
  static inline HotfixSlot<void(SDKManager*, const std::string&, SdkVoidCallback, SdkVoidCallback)>
      Hotfix1_StartPlayRecord;
  static inline HotfixSlot<void(SDKManager*, SdkVoidCallback)> Hotfix1_StopPlayRecord;
  static inline HotfixSlot<void(SDKManager*, const std::string&, SdkStringCallback, SdkStringCallback, bool)>
      Hotfix1_StartRecord;
  static inline HotfixSlot<void(SDKManager*, SdkVoidCallback)> Hotfix1_StopRecord;
  static inline HotfixSlot<void(SDKManager*, SdkVoidCallback)> Hotfix1_GoToCleanDisk;

  // Callbacks are taken by value in these slots, as in the methods, so a replacement owns its copy
  // and may store it.
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterInit;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterLogin;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterLogout;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterPurchase;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterExitNoUI;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterExtraCallback;
  static inline HotfixSlot<void(SDKManager*, SdkGeneralCallback)> Hotfix0_RegisterGeneralCallback;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterBatteryLevelCallback;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterBatteryStateCallback;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterNetworkCallback;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterScreenRotatedCallback;
  static inline HotfixSlot<void(SDKManager*, SdkBoolCallback)> Hotfix0_RegisterApplicationFocusCallback;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterPushNotifedCallback;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterGyroscopeCallback;
  static inline HotfixSlot<void(SDKManager*, SdkStringCallback)> Hotfix0_RegisterAccelerometerCallback;
  static inline HotfixSlot<void(SDKManager*, SdkDoubleCallback)> Hotfix0_RegisterLowMemeryCallback;

  static inline HotfixSlot<void(SDKManager*, std::int32_t)> Hotfix0_SetCloudAgentType;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_InitCloudAgent;
  static inline HotfixSlot<void(SDKManager*, bool, const std::string&)> Hotfix0_EnableVarify;
  static inline HotfixSlot<void(SDKManager*, const std::string&, const std::string&, const std::string&,
                                const std::string&, const std::string&)>
      Hotfix0_InitOssClient;
  static inline HotfixSlot<void(SDKManager*, StateCallback)> Hotfix0_RegisterState;
  static inline HotfixSlot<void(SDKManager*, const std::string&, const std::string&, const std::string&, bool)>
      Hotfix0_UploadFileWithParams;
  static inline HotfixSlot<void(SDKManager*, const std::string&, const std::string&)> Hotfix0_DownloadFile;
  static inline HotfixSlot<void(SDKManager*, const std::string&, const std::string&)> Hotfix0_DeleteFile;
  static inline HotfixSlot<void(SDKManager*, UploadDownloadCallback, UploadDownloadCallback)>
      Hotfix0_RegisterUploadDownloadCallback;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_ResetSDK;
  static inline HotfixSlot<void(SDKManager*)> Hotfix0_ShakePhone;
  static inline HotfixSlot<void(SDKManager*, const std::string&)> Hotfix0_OpenExternalURL;

 private:
  void RunCtorHotfix();
  // Fills answerRegistrations_ with the ids needed to undo the registrations. UnregisterAnswers is
  // its counterpart and must run before the object goes away, or host messages would still be
  // directed at a dead component.
  void RegisterAnswers();
  void UnregisterAnswers();

  static inline engine::Ref<SDKManager> s_instance;
  // Each load hands the reader its own reference, so the object cannot vanish in the middle of a
  // call. Load once and use that copy: two loads in one method may give an implementation first
  // and null next.
  static inline std::atomic<std::shared_ptr<ISdkApi>> _sdkApi;
  // sdkListener() hands out a shared copy, so a caller that keeps it across a Destroy holds the
  // old registry alive, and callbacks registered there get no further answers. Fetch it anew each
  // time.
  static inline std::shared_ptr<SdkListener> _sdkListener;  // created and dropped with _sdkApi

  // The one data member that is not static: the ids belong to the object that registered, and the
  // same object has to give them back.
  std::vector<int> answerRegistrations_;  // engine HostMessages ids of this component
};

}  // namespace QelGame

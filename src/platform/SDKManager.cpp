/*
 * Joins the game's scripts to the platform implementation in both directions. Requests go down
 * through sdkApi(), which holds an SdkAndroid, and answers come back as host messages addressed to
 * this component's object, mostly ending in the SdkListener registry that stores the script
 * callbacks. Camera and album results can also lead to the cloud agent in icloud, which uploads
 * them. Awake must run first, because it creates the implementation and registry and registers the
 * answers; after Destroy, requests fall back to defaults and answers find no registry. Operations
 * check their hotfix slot before doing their own work.
 */
#include "platform/SDKManager.h"

#include <utility>

#include "engine/Application.h"
#include "engine/CrashReport.h"
#include "engine/HostMessages.h"
#include "foundation/Logger.h"
#include "foundation/NativeLog.h"
#include "foundation/XDirectory.h"
#include "foundation/XPath.h"
#include "platform/PlatformHooks.h"
#include "platform/SdkAndroid.h"

namespace QelGame {
namespace {

constexpr std::int32_t kSdkType = 4;  // ESdkType.current
// Handed out by GetChannel and GetExtraKey when there is no implementation. It is ordinary
// non-empty text, so a test for an absent or empty answer does not catch that case.
constexpr const char* kNoSdkApi = "No SDKAPI";

// The native-log sink of the log console worker: the facade's LogToNative without its hotfix
// check (slots dispatch on the main thread only, and the worker never is).
class FacadeNativeLogSink final : public INativeLogSink {
 public:
  void LogToNative(const std::string& msg, int type) override {
    // The implementation is looked up for each message and not kept in the sink. The sink can
    // therefore outlive Destroy, after which messages are simply dropped. The int must hold an
    // engine::LogType value, as it is cast straight back.
    if (auto api = SDKManager::sdkApi()) api->LogToNative(msg, static_cast<engine::LogType>(type));
  }
};

// Calls f on the implementation, or answers the default without one.
template <class R, class F>
R WithApi(R fallback, F&& f) {
  // The local shared_ptr keeps the implementation alive until f returns, even if f leads to
  // Destroy and the stored pointer is cleared. R is deduced from the fallback, so callers pass a
  // fallback of the exact return type, such as std::int32_t{-1} or OptString().
  if (auto api = SDKManager::sdkApi()) return f(*api);
  return fallback;
}

// Overload for operations with no answer: without an implementation the request is silently
// dropped, and the caller gets no sign of it.
template <class F>
void WithApi(F&& f) {
  if (auto api = SDKManager::sdkApi()) f(*api);
}

// A present but empty answer, as distinct from OptString(), which is absent. Getters choose one or
// the other as their fallback, so swapping them changes what a caller testing has_value() sees.
const SDKManager::OptString kEmptyText = std::string();

}  // namespace

// The constructor's slot is read at the end of the constructor, with the new instance.
SDKManager::SDKManager() { RunCtorHotfix(); }

void SDKManager::RunCtorHotfix() { QEL_HOTFIX(c_Hotfix0_ctor, this); }

// ---- properties

engine::Ref<SDKManager> SDKManager::instance() {
  // Null until the first Awake has run.
  QEL_HOTFIX(Hotfix0_get_instance);
  return s_instance;
}

std::int32_t SDKManager::sdkType() {
  QEL_HOTFIX(Hotfix0_get_sdkType, this);
  return kSdkType;
}

std::shared_ptr<SdkListener> SDKManager::sdkListener() {
  QEL_HOTFIX(Hotfix0_get_sdkListener);
  // Null before CreateSdkApi and after Destroy, so callers have to test it. A pointer kept across
  // Destroy refers to the old registry, not to the one created later.
  return _sdkListener;
}

// ---- engine events

void SDKManager::Awake() {
  QEL_HOTFIX(Hotfix0_Awake, this);
  // The most recent component to wake becomes the instance; an earlier one is replaced without a
  // check.
  s_instance = engine::RefOf(this);
  // The implementation and registry come before the answers and the log sink, so the first host
  // message or log line to arrive already finds them.
  CreateSdkApi();
  RegisterAnswers();
  NativeLog::SetSink(std::make_shared<FacadeNativeLogSink>());
}

void SDKManager::OnDestroy() {
  QEL_HOTFIX(Hotfix0_OnDestroy, this);
  // Only the host message registrations end here. The implementation and the registry are released
  // by Destroy, which is a separate step of the manager life cycle.
  UnregisterAnswers();
}

void SDKManager::OnApplicationFocus(bool focus) {
  QEL_HOTFIX(Hotfix0_OnApplicationFocus, this, focus);
  // A local copy keeps the registry alive while the callback runs, since the callback may call
  // Destroy and reset _sdkListener.
  auto listener = _sdkListener;
  if (!listener || !listener->m_applicationFocusCallback) return;
  // The callback is copied out of its slot because it may register a replacement or clear the
  // callbacks while running, which would otherwise destroy the function being executed.
  SdkBoolCallback callback = listener->m_applicationFocusCallback;
  callback(focus);
}

void SDKManager::RegisterAnswers() {
  // Dropping earlier registrations first means a repeated call leaves one handler per message, not
  // two. It also means that a component without a game object ends up with none.
  UnregisterAnswers();
  auto go = gameObject();
  if (!go) return;
  // The name is read once, and the registrations keep this value. Renaming the object afterwards
  // does not move them to the new name.
  const std::string object = go->name();
  // shared_from_this needs a shared_ptr that already owns the component, so this cannot run from
  // the constructor. A weak pointer is captured so that the stored handlers do not keep the
  // component alive.
  std::weak_ptr<SDKManager> weak = std::static_pointer_cast<SDKManager>(shared_from_this());
  // Each handler reaches this component only while it lives.
  auto text = [&](const char* name, void (SDKManager::*answer)(const std::string&)) {
    // The inner handler copies weak and answer because it outlives this function, whereas the
    // outer lambda may use references as it runs only here. The returned id is kept for
    // UnregisterAnswers.
    answerRegistrations_.push_back(engine::HostMessages::Register(
        object, name, engine::HostMessages::TextHandler([weak, answer](const std::string& s) {
          // Two tests are needed: lock() fails once the memory is gone, and IsAlive() covers a
          // component the engine has destroyed while something still holds a pointer to it. The
          // call goes through get() because shared_ptr has no ->* operator.
          if (auto self = weak.lock(); self && self->IsAlive()) (self.get()->*answer)(s);
        })));
  };
  auto none = [&](const char* name, void (SDKManager::*answer)()) {
    answerRegistrations_.push_back(engine::HostMessages::Register(
        object, name, engine::HostMessages::NoArgHandler([weak, answer] {
          if (auto self = weak.lock(); self && self->IsAlive()) (self.get()->*answer)();
        })));
  };
  // This message and the next carry other argument types than text, so they register directly
  // instead of through the two helpers.
  answerRegistrations_.push_back(engine::HostMessages::Register(
      object, "OnLowMemery", engine::HostMessages::DoubleHandler([weak](double level) {
        if (auto self = weak.lock(); self && self->IsAlive()) self->OnLowMemery(level);
      })));
  answerRegistrations_.push_back(engine::HostMessages::Register(
      object, "OnGeneralCallback",
      engine::HostMessages::IntTextHandler([weak](std::int32_t type, const std::string& data) {
        if (auto self = weak.lock(); self && self->IsAlive()) self->OnGeneralCallback(type, data);
      })));
  // The string is the message name the host sends and has to match it exactly. A new answer needs
  // its entry here as well as its method, or the host cannot reach it.
  text("OnOpenCameraResult", &SDKManager::OnOpenCameraResult);
  text("OnOpenAlbumResult", &SDKManager::OnOpenAlbumResult);
  text("OnCaptureScreenResult", &SDKManager::OnCaptureScreenResult);
  text("OnBatteryLevelChanged", &SDKManager::OnBatteryLevelChanged);
  text("OnBatteryStateChanged", &SDKManager::OnBatteryStateChanged);
  text("OnNetworkChanged", &SDKManager::OnNetworkChanged);
  text("OnScreenRotated", &SDKManager::OnScreenRotated);
  text("OnGyroscopeCallBack", &SDKManager::OnGyroscopeCallBack);
  text("OnAccelerometerCallBack", &SDKManager::OnAccelerometerCallBack);
  none("OnStartPlayRecordCallBack", &SDKManager::OnStartPlayRecordCallBack);
  none("OnStopPlayRecordCallBack", &SDKManager::OnStopPlayRecordCallBack);
  text("OnStartRecordCallBack", &SDKManager::OnStartRecordCallBack);
  none("OnStopRecordCallBack", &SDKManager::OnStopRecordCallBack);
  text("OnRealStartRecordCallBack", &SDKManager::OnRealStartRecordCallBack);
  text("OnInit", &SDKManager::OnInit);
  text("OnLogin", &SDKManager::OnLogin);
  text("OnLogout", &SDKManager::OnLogout);
  text("OnPurchase", &SDKManager::OnPurchase);
  text("OnExtraAPI", &SDKManager::OnExtraAPI);
  text("OnExitNoUI", &SDKManager::OnExitNoUI);
  text("OnGeneralCallback0", &SDKManager::OnGeneralCallback0);
  // The one entry without an On prefix: the host can trigger a client repair directly, through the
  // same method that scripts may call.
  none("QuickFixClient", &SDKManager::QuickFixClient);
  none("OnCleanDiskCallback", &SDKManager::OnCleanDiskCallback);
  text("OnPushNotifedCallback", &SDKManager::OnPushNotifedCallback);
}

void SDKManager::UnregisterAnswers() {
  for (int id : answerRegistrations_) engine::HostMessages::Unregister(id);
  // Clearing the ids makes a second call harmless, which RegisterAnswers, OnDestroy and
  // ResetForTests rely on.
  answerRegistrations_.clear();
}

// ---- IManager

void SDKManager::Initialize() {
  QEL_HOTFIX(Hotfix0_Initialize, this);
  // Awake normally leaves an implementation in place. This branch covers Initialize without Awake,
  // or after Destroy: it creates a new implementation and registry and still logs the error, so
  // the irregular order shows up. Callbacks registered before Destroy are not carried over.
  if (!sdkApi()) {
    CreateSdkApi();
    Logger::LogError(kMissingApiAtInitialize);
  }
  // Remove, then add: however often Initialize runs, one subscription.
  std::weak_ptr<SDKManager> weak = std::static_pointer_cast<SDKManager>(shared_from_this());
  // Lambdas cannot be compared, so the handler carries an identity made of this object and the
  // member function. Remove finds the earlier subscription by that identity, although each call to
  // Initialize builds a new lambda.
  engine::Event<>::Handler handler(
      [weak] {
        if (auto self = weak.lock(); self && self->IsAlive()) self->LowMemoryCallback();
      },
      engine::DelegateIdentity::OfMember(this, &SDKManager::LowMemoryCallback));
  engine::Application::lowMemory.Remove(handler);
  engine::Application::lowMemory.Add(handler);
}

void SDKManager::Tick() {
  QEL_HOTFIX(Hotfix0_Tick, this);
  // Update may run callbacks that switch the cloud agent and reset icloud, so the local copy keeps
  // the agent alive until it returns. The agent is updated before the implementation ticks.
  if (auto cloud = icloud) cloud->Update();
  if (auto api = sdkApi()) api->Tick();
}

void SDKManager::Clear() {
  QEL_HOTFIX(Hotfix0_Clear, this);
  // Only the callbacks go; the implementation and registry stay, so requests keep working and
  // scripts can register again.
  ClearCallbacks();
}

void SDKManager::Destroy() {
  QEL_HOTFIX(Hotfix0_Destroy, this);
  // Clear has to come first, because it reaches the registry through _sdkListener, which is reset
  // below. Anyone still holding the old registry then holds one whose callbacks were cleared. The
  // cloud agent itself stays in icloud.
  Clear();
  _sdkApi.store(nullptr, std::memory_order_release);
  _sdkListener = nullptr;
}

void SDKManager::CreateSdkApi() {
  QEL_HOTFIX(Hotfix0_CreateSdkApi, this);
  // An existing implementation is kept together with its registry, so a repeated call does not
  // lose registered callbacks. A new one always brings a new, empty registry.
  if (sdkApi()) return;
  auto api = std::make_shared<SdkAndroid>();
  // Stored atomically because the log sink reads this pointer from the worker thread. The release
  // order publishes the finished object before the pointer to it.
  _sdkApi.store(std::move(api), std::memory_order_release);
  _sdkListener = std::make_shared<SdkListener>();
}

// ---- answers

void SDKManager::OnLowMemery(double level) {
  QEL_HOTFIX(Hotfix0_OnLowMemery, this, level);
  // The game manager reacts before the script callback does. The level comes from the host
  // message, or is 0 when the call comes from LowMemoryCallback.
  if (PlatformHooks::HasGameManager()) PlatformHooks::GameManagerOnLowMemery(level);
  if (auto l = _sdkListener) l->OnLowMemery(level);
}

void SDKManager::OnOpenCameraResult(const std::string& result) {
  QEL_HOTFIX(Hotfix0_OnOpenCameraResult, this, result);
  Logger::LogFormat("OnOpenCameraResult: {0}", result);
  // The result is used as the path of the file to upload. Without a cloud agent the answer ends
  // with the log line above.
  ReadyToUpload(result);
}

void SDKManager::OnOpenAlbumResult(const std::string& result) {
  QEL_HOTFIX(Hotfix0_OnOpenAlbumResult, this, result);
  Logger::LogFormat("OnOpenAlbumResult: {0}", result);
  // A stored album callback takes the result for itself and nothing is uploaded. Only when the
  // slot is empty, or there is no registry, does the result go to the cloud agent, as
  // OpenAlbumAndUpload expects.
  auto l = _sdkListener;
  if (l && l->m_openAlbumCallback)
    l->OnOpenAlbumResult(result);
  else
    ReadyToUpload(result);
}

void SDKManager::OnCleanDiskCallback() {
  QEL_HOTFIX(Hotfix0_OnCleanDiskCallback, this);
  // Free space is measured again before the script callback runs, so a callback that asks for it
  // sees the state after the cleaning.
  PlatformHooks::UpdateFreeDiskSize();
  if (auto l = _sdkListener) l->OnCleanDiskCallback();
}

void SDKManager::QuickFixClient() {
  QEL_HOTFIX(Hotfix0_QuickFixClient, this);
  // The repair comes before the relaunch, so the restarted game runs on the repaired client. With
  // no game manager the repair still happens, but nothing is relaunched.
  PlatformHooks::QuickFixClient();
  if (PlatformHooks::HasGameManager()) PlatformHooks::GameManagerRelaunch();
}

// Every other answer goes to the registry's operation of the same name; with no registry
// (before creation, after Destroy) it is dropped.
#define QEL_SDK_ANSWER_TEXT(Name)                  \
  void SDKManager::Name(const std::string& text) { \
    QEL_HOTFIX(Hotfix0_##Name, this, text);        \
    if (auto l = _sdkListener) l->Name(text);      \
  }
// Variant for messages without an argument; it must be paired with none() in RegisterAnswers, as
// the text variant is with text().
#define QEL_SDK_ANSWER_NONE(Name)             \
  void SDKManager::Name() {                   \
    QEL_HOTFIX(Hotfix0_##Name, this);         \
    if (auto l = _sdkListener) l->Name();     \
  }

// One name serves three places: QEL_SDK_ANSWER_TEXT(OnLogin) defines SDKManager::OnLogin, checks
// Hotfix0_OnLogin and calls SdkListener::OnLogin. Renaming any of them breaks the build. Answers
// that do more than forward are written out above.
QEL_SDK_ANSWER_TEXT(OnCaptureScreenResult)
QEL_SDK_ANSWER_TEXT(OnBatteryLevelChanged)
QEL_SDK_ANSWER_TEXT(OnBatteryStateChanged)
QEL_SDK_ANSWER_TEXT(OnNetworkChanged)
QEL_SDK_ANSWER_TEXT(OnScreenRotated)
QEL_SDK_ANSWER_TEXT(OnGyroscopeCallBack)
QEL_SDK_ANSWER_TEXT(OnAccelerometerCallBack)
QEL_SDK_ANSWER_NONE(OnStartPlayRecordCallBack)
QEL_SDK_ANSWER_NONE(OnStopPlayRecordCallBack)
QEL_SDK_ANSWER_TEXT(OnStartRecordCallBack)
QEL_SDK_ANSWER_NONE(OnStopRecordCallBack)
QEL_SDK_ANSWER_TEXT(OnRealStartRecordCallBack)
QEL_SDK_ANSWER_TEXT(OnInit)
QEL_SDK_ANSWER_TEXT(OnLogin)
QEL_SDK_ANSWER_TEXT(OnLogout)
QEL_SDK_ANSWER_TEXT(OnPurchase)
QEL_SDK_ANSWER_TEXT(OnExtraAPI)
QEL_SDK_ANSWER_TEXT(OnExitNoUI)
QEL_SDK_ANSWER_TEXT(OnGeneralCallback0)
QEL_SDK_ANSWER_TEXT(OnPushNotifedCallback)

#undef QEL_SDK_ANSWER_TEXT
#undef QEL_SDK_ANSWER_NONE

void SDKManager::OnGeneralCallback(std::int32_t type, const std::string& data) {
  QEL_HOTFIX(Hotfix0_OnGeneralCallback, this, type, data);
  if (auto l = _sdkListener) l->OnGeneralCallback(type, data);
}

// ---- facade operations

void SDKManager::LogToNative(const std::string& msg, engine::LogType type) {
  QEL_HOTFIX(Hotfix0_LogToNative, this, msg, type);
  if (auto api = sdkApi()) api->LogToNative(msg, type);
}

void SDKManager::ClearCallbacks() {
  QEL_HOTFIX(Hotfix0_ClearCallbacks, this);
  // Callbacks live in two places, the registry and the cloud agent, and both have to be emptied.
  // Either may be missing.
  if (auto l = _sdkListener) l->ClearCallbacks();
  if (auto cloud = icloud) cloud->ClearCallbacks();
}

void SDKManager::InitQuirn() {
  QEL_HOTFIX(Hotfix0_InitQuirn, this);
  // Crash reporting starts only in builds that are not development builds and only with an
  // application id; otherwise the method returns without a message.
  if (engine::Application::isDevelopmentBuild()) return;
  const std::string appId = PlatformHooks::GetQuirnAppId();
  if (appId.empty()) return;
  const OptString channel = GetSDKVersion();
  // With no engineVersion hook the first argument is "314", from kDefaultEngineVersion. An absent
  // SDK version is passed as empty text.
  engine::CrashReport::Get()->Start(std::to_string(PlatformHooks::ENGINE_VERSION()), channel.value_or(""), appId);
}

SDKManager::OptString SDKManager::GetSDKVersion() {
  QEL_HOTFIX(Hotfix0_GetSDKVersion, this);
  auto api = sdkApi();
  if (!api) return std::nullopt;
  // Asks the implementation directly and not through this class's GetExtraKey, whose fallback text
  // "No SDKAPI" would otherwise be taken for a version.
  OptString key = api->GetExtraKey(kSdkVersionKey);
  // Empty text is turned into an absent value, so callers have a single case to test for.
  if (!key || key->empty()) return std::nullopt;
  return key;
}

void SDKManager::CreateFolder(const std::string& path) {
  QEL_HOTFIX(Hotfix0_CreateFolder, path);
  // The path names a file, and only its directory part is created. The callers below skip this
  // step for an empty path.
  const std::string dir = XPath::GetDirectoryName(path);
  if (!XDirectory::Exists(dir)) XDirectory::CreateDirectory(dir);
}

void SDKManager::ReadyToUpload(const std::string& filePath) {
  QEL_HOTFIX(Hotfix0_ReadyToUpload, this, filePath);
  // UploadPhoto takes no argument and works on what the agent holds, so the path must be set
  // before it. The key and old key come from an earlier SetUploadParams call.
  if (auto cloud = icloud) {
    cloud->SetUploadPath(filePath);
    cloud->UploadPhoto();
  }
}

void SDKManager::LowMemoryCallback() {
  QEL_HOTFIX(Hotfix0_LowMemoryCallback, this);
  // The engine's low-memory event carries no level, so 0 is passed and both sources share one
  // path.
  OnLowMemery(0);
}

// ---- INativeApi forwarding

SDKManager::OptString SDKManager::GetBuildTime() {
  QEL_HOTFIX(Hotfix0_GetBuildTime, this);
  if (auto api = sdkApi()) return api->GetBuildTime();
  // Unlike most getters, this one logs the missing implementation before it answers with empty
  // text.
  Logger::LogError("sdkApi is not initialized, but you are trying to access it!");
  return kEmptyText;
}

SDKManager::OptString SDKManager::GetDefaultLanguage() {
  QEL_HOTFIX(Hotfix0_GetDefaultLanguage, this);
  // Absent, not empty, without an implementation; CheckFunc, InvokeFunc and GetRealPlatform do the
  // same.
  return WithApi(OptString(), [](ISdkApi& a) { return a.GetDefaultLanguage(); });
}

void SDKManager::OnGameLaunched() {
  QEL_HOTFIX(Hotfix0_OnGameLaunched, this);
  WithApi([](ISdkApi& a) { a.OnGameLaunched(); });
}

void SDKManager::ShowSplash() {
  QEL_HOTFIX(Hotfix0_ShowSplash, this);
  WithApi([](ISdkApi& a) { a.ShowSplash(); });
}

void SDKManager::RelaunchGame() {
  QEL_HOTFIX(Hotfix0_RelaunchGame, this);
  WithApi([](ISdkApi& a) { a.RelaunchGame(); });
}

SDKManager::OptString SDKManager::GetConfigValue(const std::string& key) {
  QEL_HOTFIX(Hotfix0_GetConfigValue, this, key);
  return WithApi(kEmptyText, [&](ISdkApi& a) { return a.GetConfigValue(key); });
}

SDKManager::OptString SDKManager::CheckFunc(const std::string& keyOrJson) {
  QEL_HOTFIX(Hotfix0_CheckFunc, this, keyOrJson);
  return WithApi(OptString(), [&](ISdkApi& a) { return a.CheckFunc(keyOrJson); });
}

SDKManager::OptString SDKManager::InvokeFunc(const std::string& keyOrJson) {
  QEL_HOTFIX(Hotfix0_InvokeFunc, this, keyOrJson);
  return WithApi(OptString(), [&](ISdkApi& a) { return a.InvokeFunc(keyOrJson); });
}

SDKManager::OptString SDKManager::GetRealPlatform() {
  QEL_HOTFIX(Hotfix0_GetRealPlatform, this);
  return WithApi(OptString(), [](ISdkApi& a) { return a.GetRealPlatform(); });
}

bool SDKManager::IsRunningInEmulator() {
  QEL_HOTFIX(Hotfix0_IsRunningInEmulator, this);
  return WithApi(false, [](ISdkApi& a) { return a.IsRunningInEmulator(); });
}

void SDKManager::OpenCamera(const std::string& path, std::int32_t width, std::int32_t height) {
  QEL_HOTFIX(Hotfix0_OpenCamera, this, path, width, height);
  // Forwards only. The overload with key and oldKey also creates the folder and prepares the
  // upload.
  WithApi([&](ISdkApi& a) { a.OpenCamera(path, width, height); });
}

void SDKManager::OpenAlbum(const std::string& path, std::int32_t width, std::int32_t height) {
  QEL_HOTFIX(Hotfix0_OpenAlbum, this, path, width, height);
  WithApi([&](ISdkApi& a) { a.OpenAlbum(path, width, height); });
}

void SDKManager::CaptureScreen(const std::string& path, std::int32_t width, std::int32_t height) {
  QEL_HOTFIX(Hotfix0_CaptureScreen, this, path, width, height);
  WithApi([&](ISdkApi& a) { a.CaptureScreen(path, width, height); });
}

std::int64_t SDKManager::GetFreeDiskSpace(const std::string& storagePath) {
  QEL_HOTFIX(Hotfix0_GetFreeDiskSpace, this, storagePath);
  if (auto api = sdkApi()) return api->GetFreeDiskSpace(storagePath);
  Logger::LogError("sdkApi is not inited");
  // A negative answer separates "could not ask" from a disk that really has 0 bytes free. Callers
  // must test for it before comparing sizes.
  return -1;
}

void SDKManager::GoToCleanDisk() {
  QEL_HOTFIX(Hotfix0_GoToCleanDisk, this);
  WithApi([](ISdkApi& a) { a.GoToCleanDisk(); });
}

void SDKManager::CopyToClipboard(const std::string& str) {
  QEL_HOTFIX(Hotfix0_CopyToClipboard, this, str);
  WithApi([&](ISdkApi& a) { a.CopyToClipboard(str); });
}

SDKManager::OptString SDKManager::GetClipboardStr() {
  QEL_HOTFIX(Hotfix0_GetClipboardStr, this);
  return WithApi(kEmptyText, [](ISdkApi& a) { return a.GetClipboardStr(); });
}

SDKManager::OptString SDKManager::GetDeviceUID() {
  QEL_HOTFIX(Hotfix0_GetDeviceUID, this);
  return WithApi(kEmptyText, [](ISdkApi& a) { return a.GetDeviceUID(); });
}

float SDKManager::GetBatteryLevel() {
  QEL_HOTFIX(Hotfix0_GetBatteryLevel, this);
  // Falls back to 1.0, so code that reacts to a low battery stays quiet when no implementation
  // exists.
  return WithApi(1.0f, [](ISdkApi& a) { return a.GetBatteryLevel(); });
}

std::int32_t SDKManager::GetBatteryState() {
  QEL_HOTFIX(Hotfix0_GetBatteryState, this);
  // The fallback here is -1, while the orientation, network and SIM getters below answer 0.
  return WithApi(std::int32_t{-1}, [](ISdkApi& a) { return a.GetBatteryState(); });
}

std::int32_t SDKManager::GetScreenOri() {
  QEL_HOTFIX(Hotfix0_GetScreenOri, this);
  return WithApi(std::int32_t{0}, [](ISdkApi& a) { return a.GetScreenOri(); });
}

void SDKManager::SetScreenBrightness(float value) {
  QEL_HOTFIX(Hotfix0_SetScreenBrightness, this, value);
  WithApi([&](ISdkApi& a) { a.SetScreenBrightness(value); });
}

float SDKManager::GetScreenBrightness() {
  QEL_HOTFIX(Hotfix0_GetScreenBrightness, this);
  return WithApi(0.0f, [](ISdkApi& a) { return a.GetScreenBrightness(); });
}

std::int32_t SDKManager::GetNetworkStatus() {
  QEL_HOTFIX(Hotfix0_GetNetworkStatus, this);
  return WithApi(std::int32_t{0}, [](ISdkApi& a) { return a.GetNetworkStatus(); });
}

std::int32_t SDKManager::GetNetworkType() {
  QEL_HOTFIX(Hotfix0_GetNetworkType, this);
  return WithApi(std::int32_t{0}, [](ISdkApi& a) { return a.GetNetworkType(); });
}

std::int32_t SDKManager::GetSIMOperator() {
  QEL_HOTFIX(Hotfix0_GetSIMOperator, this);
  return WithApi(std::int32_t{0}, [](ISdkApi& a) { return a.GetSIMOperator(); });
}

#define QEL_SDK_FORWARD_TEXT(Name)                                   \
  SDKManager::OptString SDKManager::Name() {                         \
    QEL_HOTFIX(Hotfix0_##Name, this);                                \
    return WithApi(kEmptyText, [](ISdkApi& a) { return a.Name(); }); \
  }

// The name has to exist in ISdkApi and as a Hotfix0_ slot too: GetOSVersion checks
// Hotfix0_GetOSVersion and calls ISdkApi::GetOSVersion. These getters all answer with empty text
// when no implementation exists.
QEL_SDK_FORWARD_TEXT(GetOSVersion)
QEL_SDK_FORWARD_TEXT(GetDeviceIDFA)
QEL_SDK_FORWARD_TEXT(GetDeviceIMEI)
QEL_SDK_FORWARD_TEXT(GetDeviceId)
QEL_SDK_FORWARD_TEXT(GetPackageName)
QEL_SDK_FORWARD_TEXT(GetMacAddress)
QEL_SDK_FORWARD_TEXT(GetVersionCode)
QEL_SDK_FORWARD_TEXT(GetVersionName)

#undef QEL_SDK_FORWARD_TEXT

SDKManager::OptString SDKManager::GetObbPath(const std::string& obbName) {
  QEL_HOTFIX(Hotfix0_GetObbPath, this, obbName);
  return WithApi(kEmptyText, [&](ISdkApi& a) { return a.GetObbPath(obbName); });
}

bool SDKManager::IsSensorOpened(std::int32_t sensorType) {
  QEL_HOTFIX(Hotfix0_IsSensorOpened, this, sensorType);
  return WithApi(false, [&](ISdkApi& a) { return a.IsSensorOpened(sensorType); });
}

void SDKManager::OpenSensor(std::int32_t sensorType) {
  QEL_HOTFIX(Hotfix0_OpenSensor, this, sensorType);
  WithApi([&](ISdkApi& a) { a.OpenSensor(sensorType); });
}

void SDKManager::CloseSensor(std::int32_t sensorType) {
  QEL_HOTFIX(Hotfix0_CloseSensor, this, sensorType);
  WithApi([&](ISdkApi& a) { a.CloseSensor(sensorType); });
}

void SDKManager::StartPlayRecord(const std::string& path) {
  QEL_HOTFIX(Hotfix0_StartPlayRecord, this, path);
  WithApi([&](ISdkApi& a) { a.StartPlayRecord(path); });
}

void SDKManager::StopPlayRecord() {
  QEL_HOTFIX(Hotfix0_StopPlayRecord, this);
  WithApi([](ISdkApi& a) { a.StopPlayRecord(); });
}

void SDKManager::StartRecord(const std::string& path, bool isTrans) {
  QEL_HOTFIX(Hotfix0_StartRecord, this, path, isTrans);
  WithApi([&](ISdkApi& a) { a.StartRecord(path, isTrans); });
}

void SDKManager::StopRecord() {
  QEL_HOTFIX(Hotfix0_StopRecord, this);
  WithApi([](ISdkApi& a) { a.StopRecord(); });
}

void SDKManager::SaveNotDisturbTime(const std::string& startTime, const std::string& endTime) {
  QEL_HOTFIX(Hotfix0_SaveNotDisturbTime, this, startTime, endTime);
  WithApi([&](ISdkApi& a) { a.SaveNotDisturbTime(startTime, endTime); });
}

void SDKManager::ClearNotice(std::int32_t noticeCode) {
  QEL_HOTFIX(Hotfix0_ClearNotice, this, noticeCode);
  WithApi([&](ISdkApi& a) { a.ClearNotice(noticeCode); });
}

void SDKManager::SendNormalNotice(const std::string& title, const std::string& content, std::int64_t actionTime,
                                  std::int32_t noticeCode) {
  QEL_HOTFIX(Hotfix0_SendNormalNotice, this, title, content, actionTime, noticeCode);
  WithApi([&](ISdkApi& a) { a.SendNormalNotice(title, content, actionTime, noticeCode); });
}

void SDKManager::SendActNotice(const std::string& timeInfo, const std::string& title, const std::string& content,
                               std::int32_t noticeCode) {
  QEL_HOTFIX(Hotfix0_SendActNotice, this, timeInfo, title, content, noticeCode);
  WithApi([&](ISdkApi& a) { a.SendActNotice(timeInfo, title, content, noticeCode); });
}

void SDKManager::ExtraNotificationAPI(std::int32_t flag, const std::string& noticesInfo) {
  QEL_HOTFIX(Hotfix0_ExtraNotificationAPI, this, flag, noticesInfo);
  WithApi([&](ISdkApi& a) { a.ExtraNotificationAPI(flag, noticesInfo); });
}

// ---- ISdkApi forwarding

bool SDKManager::IsInited() {
  QEL_HOTFIX(Hotfix0_IsInited, this);
  return WithApi(false, [](ISdkApi& a) { return a.IsInited(); });
}

void SDKManager::Login() {
  QEL_HOTFIX(Hotfix0_Login, this);
  WithApi([](ISdkApi& a) { a.Login(); });
}

void SDKManager::Logout() {
  QEL_HOTFIX(Hotfix0_Logout, this);
  WithApi([](ISdkApi& a) { a.Logout(); });
}

void SDKManager::Purchase(const std::string& productJson) {
  QEL_HOTFIX(Hotfix0_Purchase, this, productJson);
  WithApi([&](ISdkApi& a) { a.Purchase(productJson); });
}

void SDKManager::ExtraAPI(std::int32_t flag, const std::string& exInfo) {
  QEL_HOTFIX(Hotfix0_ExtraAPI, this, flag, exInfo);
  WithApi([&](ISdkApi& a) { a.ExtraAPI(flag, exInfo); });
}

void SDKManager::QuitGame(bool force) {
  QEL_HOTFIX(Hotfix0_QuitGame, this, force);
  WithApi([&](ISdkApi& a) { a.QuitGame(force); });
}

void SDKManager::OpenURL(const std::string& url) {
  QEL_HOTFIX(Hotfix0_OpenURL, this, url);
  // Goes through the platform implementation and is dropped without one; OpenExternalURL uses the
  // engine and does not need it.
  WithApi([&](ISdkApi& a) { a.OpenURL(url); });
}

SDKManager::OptString SDKManager::GetChannel() {
  QEL_HOTFIX(Hotfix0_GetChannel, this);
  // The fallback is the text "No SDKAPI", so a caller that compares channels gets a value that is
  // neither absent nor empty.
  return WithApi(OptString(kNoSdkApi), [](ISdkApi& a) { return a.GetChannel(); });
}

SDKManager::OptString SDKManager::GetExtraKey(std::int32_t flag) {
  QEL_HOTFIX(Hotfix0_GetExtraKey, this, flag);
  return WithApi(OptString(kNoSdkApi), [&](ISdkApi& a) { return a.GetExtraKey(flag); });
}

// ---- requests with script callbacks

void SDKManager::OpenCamera(const std::string& path, std::int32_t width, std::int32_t height, const std::string& key,
                            const std::string& oldKey) {
  // Overloads share a name, so the one with more arguments uses the Hotfix1_ slot and the plain
  // one Hotfix0_.
  QEL_HOTFIX(Hotfix1_OpenCamera, this, path, width, height, key, oldKey);
  auto api = sdkApi();
  if (!api) return;
  // The folder is created before the request, so it exists by the time the implementation receives
  // the path. For "a/b/photo.png" that is the directory part, "a/b".
  if (!path.empty()) CreateFolder(path);
  // The upload parameters must be in place before the camera opens, because the answer starts the
  // upload through OnOpenCameraResult and brings only the path with it.
  if (auto cloud = icloud) cloud->SetUploadParams(path, key, oldKey);
  api->OpenCamera(path, width, height);
}

void SDKManager::OpenAlbum(const std::string& path, std::int32_t width, std::int32_t height,
                           SdkStringCallback openAlbumCallback) {
  QEL_HOTFIX(Hotfix1_OpenAlbum, this, path, width, height, openAlbumCallback);
  auto api = sdkApi();
  auto l = _sdkListener;
  // Both halves are needed: the implementation to ask and the registry to hold the callback. If
  // either is missing the request is dropped, and the callback is neither stored nor called.
  if (!api || !l) return;
  if (!path.empty()) CreateFolder(path);
  // Stored before the request, so an answer that arrives during the call already finds it. There
  // is one slot, so a newer request replaces the callback of an older one. Passing an empty
  // callback sends the result to the cloud agent instead.
  l->m_openAlbumCallback = std::move(openAlbumCallback);
  api->OpenAlbum(path, width, height);
}

void SDKManager::OpenAlbumAndUpload(const std::string& path, std::int32_t width, std::int32_t height,
                                    const std::string& key, const std::string& oldKey) {
  QEL_HOTFIX(Hotfix0_OpenAlbumAndUpload, this, path, width, height, key, oldKey);
  auto api = sdkApi();
  if (!api) return;
  if (!path.empty()) CreateFolder(path);
  // No callback is taken here; the result reaches the agent through OnOpenAlbumResult when the
  // album slot is empty.
  if (auto cloud = icloud) cloud->SetUploadParams(path, key, oldKey);
  api->OpenAlbum(path, width, height);
}

void SDKManager::CaptureScreen(const std::string& path, std::int32_t width, std::int32_t height,
                               SdkStringCallback callback) {
  QEL_HOTFIX(Hotfix1_CaptureScreen, this, path, width, height, callback);
  auto api = sdkApi();
  auto l = _sdkListener;
  if (!api || !l) return;
  if (!path.empty()) CreateFolder(path);
  // The slot is filled before the capture is requested, for the same reason as in OpenAlbum.
  l->m_captureScreenCallback = std::move(callback);
  api->CaptureScreen(path, width, height);
}

void SDKManager::StartPlayRecord(const std::string& path, SdkVoidCallback startCallback,
                                 SdkVoidCallback stopCallback) {
  QEL_HOTFIX(Hotfix1_StartPlayRecord, this, path, startCallback, stopCallback);
  auto api = sdkApi();
  auto l = _sdkListener;
  if (!api || !l) return;
  l->m_startPlayCallback = std::move(startCallback);
  // Both slots are overwritten, so an empty stopCallback also removes the one left by an earlier
  // playback.
  l->m_stopPlayCallback = std::move(stopCallback);
  api->StartPlayRecord(path);
}

void SDKManager::StopPlayRecord(SdkVoidCallback stopCallback) {
  QEL_HOTFIX(Hotfix1_StopPlayRecord, this, stopCallback);
  auto api = sdkApi();
  auto l = _sdkListener;
  if (!api || !l) return;
  // Replaces the stop callback given to StartPlayRecord. The overload without arguments leaves
  // that one in place, so use it when the original callback should still get the answer.
  l->m_stopPlayCallback = std::move(stopCallback);
  api->StopPlayRecord();
}

void SDKManager::StartRecord(const std::string& path, SdkStringCallback callback, SdkStringCallback callBack1,
                             bool isTrans) {
  QEL_HOTFIX(Hotfix1_StartRecord, this, path, callback, callBack1, isTrans);
  auto api = sdkApi();
  auto l = _sdkListener;
  if (!api || !l) return;
  if (!path.empty()) CreateFolder(path);
  // Starting can produce two separate answers, OnStartRecordCallBack and
  // OnRealStartRecordCallBack, so two callbacks are stored before recording begins.
  l->m_startRecordCallback = std::move(callback);
  l->m_realStarCallback = std::move(callBack1);
  api->StartRecord(path, isTrans);
}

void SDKManager::StopRecord(SdkVoidCallback callback) {
  QEL_HOTFIX(Hotfix1_StopRecord, this, callback);
  auto api = sdkApi();
  auto l = _sdkListener;
  if (!api || !l) return;
  // The overload without arguments does not touch this slot, so a callback from an earlier stop
  // request remains stored there.
  l->m_stopRecordCallback = std::move(callback);
  api->StopRecord();
}

void SDKManager::GoToCleanDisk(SdkVoidCallback callback) {
  QEL_HOTFIX(Hotfix1_GoToCleanDisk, this, callback);
  auto api = sdkApi();
  auto l = _sdkListener;
  if (!api || !l) return;
  // The answer comes back through OnCleanDiskCallback, which refreshes the free disk size before
  // it hands over to the registry.
  l->m_cleanDiskCallback = std::move(callback);
  api->GoToCleanDisk();
}

// ---- registration (nothing while no registry exists)

#define QEL_SDK_REGISTER(Name, Type, Slot)                    \
  void SDKManager::Name(Type callback) {                      \
    QEL_HOTFIX(Hotfix0_##Name, this, callback);               \
    if (auto l = _sdkListener) l->Slot = std::move(callback); \
  }

// The slot is named separately because it does not always follow the method name:
// RegisterExtraCallback fills m_extraAPICallback. Each slot holds one callback, so the latest
// registration wins. Registrations belong to the current registry and have to be made again after
// Destroy and a new Initialize.
QEL_SDK_REGISTER(RegisterInit, SdkStringCallback, m_initCallback)
QEL_SDK_REGISTER(RegisterLogin, SdkStringCallback, m_loginCallback)
QEL_SDK_REGISTER(RegisterLogout, SdkStringCallback, m_logoutCallback)
QEL_SDK_REGISTER(RegisterPurchase, SdkStringCallback, m_purchaseCallback)
QEL_SDK_REGISTER(RegisterExitNoUI, SdkStringCallback, m_exitNoUICallback)
QEL_SDK_REGISTER(RegisterExtraCallback, SdkStringCallback, m_extraAPICallback)
QEL_SDK_REGISTER(RegisterGeneralCallback, SdkGeneralCallback, m_generalCallback)
QEL_SDK_REGISTER(RegisterBatteryLevelCallback, SdkStringCallback, m_batteryLevelCallback)
QEL_SDK_REGISTER(RegisterBatteryStateCallback, SdkStringCallback, m_batteryStateCallback)
QEL_SDK_REGISTER(RegisterNetworkCallback, SdkStringCallback, m_networkCallback)
QEL_SDK_REGISTER(RegisterScreenRotatedCallback, SdkStringCallback, m_screenRotatedCallback)
QEL_SDK_REGISTER(RegisterApplicationFocusCallback, SdkBoolCallback, m_applicationFocusCallback)
QEL_SDK_REGISTER(RegisterPushNotifedCallback, SdkStringCallback, m_pushNotifedCallback)
QEL_SDK_REGISTER(RegisterGyroscopeCallback, SdkStringCallback, m_gyroscopeCallBack)
QEL_SDK_REGISTER(RegisterAccelerometerCallback, SdkStringCallback, m_accelerometerCallBack)
QEL_SDK_REGISTER(RegisterLowMemeryCallback, SdkDoubleCallback, m_lowMemeryCallback)

#undef QEL_SDK_REGISTER

// ---- cloud agent

void SDKManager::SetCloudAgentType(std::int32_t type) {
  QEL_HOTFIX(Hotfix0_SetCloudAgentType, this, type);
  const CloudType previous = m_cloudType;
  m_cloudType = static_cast<CloudType>(type);
  auto cloud = icloud;
  // The type is recorded even when no agent exists, for a later one to use. With an agent in
  // place, setting the same type again changes nothing, so its state and callbacks survive.
  if (!cloud || m_cloudType == previous) return;
  // The old agent is reset and its callbacks are cleared before it is let go, so it cannot call
  // into scripts if something else still holds it. The local copy keeps it alive throughout.
  cloud->ResetSDK();
  cloud->ClearCallbacks();
  icloud = nullptr;
  InitCloudAgent();
}

void SDKManager::InitCloudAgent() {
  QEL_HOTFIX(Hotfix0_InitCloudAgent, this);
  // This configuration has no cloud-storage agent to create.
}

void SDKManager::EnableVarify(bool bol, const std::string& sceneStr) {
  QEL_HOTFIX(Hotfix0_EnableVarify, this, bol, sceneStr);
  if (auto cloud = icloud) cloud->EnableVarify(s_needVarify, m_detectType);
}

void SDKManager::InitOssClient(const std::string& key, const std::string& secret, const std::string& endPoint,
                               const std::string& bucket, const std::string& region) {
  QEL_HOTFIX(Hotfix0_InitOssClient, this, key, secret, endPoint, bucket, region);
  InitCloudAgent();
  // icloud is read after InitCloudAgent, so an agent put in place during that call would be the
  // one to receive the settings. Without an agent the settings are dropped and not remembered.
  if (auto cloud = icloud) cloud->InitOssClient(key, secret, endPoint, bucket, region);
}

void SDKManager::RegisterState(StateCallback callback) {
  QEL_HOTFIX(Hotfix0_RegisterState, this, callback);
  // The callback goes straight to the current agent. It is not kept for a later one, so it must be
  // registered again after SetCloudAgentType replaces the agent.
  if (auto cloud = icloud) cloud->RegisterState(std::move(callback));
}

void SDKManager::UploadFileWithParams(const std::string& filePath, const std::string& key, const std::string& oldKey,
                                      bool needVarify) {
  QEL_HOTFIX(Hotfix0_UploadFileWithParams, this, filePath, key, oldKey, needVarify);
  if (auto cloud = icloud) cloud->UploadFileWithParams(filePath, key, oldKey, needVarify);
}

void SDKManager::DownloadFile(const std::string& filePath, const std::string& key) {
  QEL_HOTFIX(Hotfix0_DownloadFile, this, filePath, key);
  if (auto cloud = icloud) cloud->DownloadFile(filePath, key);
}

void SDKManager::DeleteFile(const std::string& key, const std::string& localPath) {
  QEL_HOTFIX(Hotfix0_DeleteFile, this, key, localPath);
  if (auto cloud = icloud) cloud->DeleteFile(key, localPath);
}

void SDKManager::RegisterUploadDownloadCallback(UploadDownloadCallback upload, UploadDownloadCallback download) {
  QEL_HOTFIX(Hotfix0_RegisterUploadDownloadCallback, this, upload, download);
  if (auto cloud = icloud) cloud->RegisterUploadDownloadCallback(std::move(upload), std::move(download));
}

void SDKManager::ResetSDK() {
  QEL_HOTFIX(Hotfix0_ResetSDK, this);
  // The agent stays in icloud after the reset and keeps receiving Update from Tick; only
  // SetCloudAgentType also lets it go.
  if (auto cloud = icloud) cloud->ResetSDK();
}

// ---- engine effects

void SDKManager::ShakePhone() {
  QEL_HOTFIX(Hotfix0_ShakePhone, this);
  PlatformHooks::Vibrate();
}

void SDKManager::OpenExternalURL(const std::string& url) {
  QEL_HOTFIX(Hotfix0_OpenExternalURL, this, url);
  engine::Application::OpenURL(url);
}

// ---- tests

void SDKManager::ResetForTests() {
  if (s_instance) {
    s_instance->UnregisterAnswers();
    // The empty lambda is never called: removal compares only the identity, which matches the one
    // Initialize built. This must come before s_instance is cleared, as the identity needs the
    // object's address.
    engine::Application::lowMemory.Remove(engine::Event<>::Handler(
        [] {}, engine::DelegateIdentity::OfMember(s_instance.get(), &SDKManager::LowMemoryCallback)));
  }
  s_instance = nullptr;
  _sdkApi.store(nullptr);
  _sdkListener = nullptr;
  icloud = nullptr;
  m_cloudType = CloudType::First;
  m_detectType.clear();
  s_needVarify = false;
  // Detaches the log sink that Awake installed, so log lines no longer pass through this class.
  NativeLog::SetSink(nullptr);
}

}  // namespace QelGame

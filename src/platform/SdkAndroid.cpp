/*
 * Carries out the game's platform requests on Android by calling Java methods, by name, on a
 * single SDK object. The constructor fetches that object from a static field of the base activity
 * class, so the field must be set before an instance is built. Requests then go through Call,
 * which joins a method name with its JNI descriptor, and the caller picks the C++ type of the
 * answer. Logging takes another path: it calls C functions in a native library and uses no member,
 * so it does not depend on the Java object.
 */
#include "platform/SdkAndroid.h"

#include "host/AndroidHost.h"
#include "host/NativeLog.h"

namespace QelGame {
namespace {

// JNI descriptors list the argument types in brackets and then the return type. They must match
// the Java method exactly, since JNI looks a method up by name and descriptor together; a wrong
// letter shows only at run time.
constexpr const char* kStringResult = "()Ljava/lang/String;";
constexpr const char* kStringToString = "(Ljava/lang/String;)Ljava/lang/String;";
constexpr const char* kStringToVoid = "(Ljava/lang/String;)V";
constexpr const char* kVoid = "()V";
constexpr const char* kIntResult = "()I";
constexpr const char* kPathSize = "(Ljava/lang/String;II)V";

// The three native log functions, looked up by name once; null when the library lacks one.
struct NativeLogFunctions {
  host::NativeLogFunction logd = host::FindNativeFunction(SdkAndroid::kNativeLogLibrary, "jni_logd");
  host::NativeLogFunction logw = host::FindNativeFunction(SdkAndroid::kNativeLogLibrary, "jni_logw");
  host::NativeLogFunction loge = host::FindNativeFunction(SdkAndroid::kNativeLogLibrary, "jni_loge");
};

// The lookup happens at the first log call, not at program start. A function that is not found
// stays null for the rest of the run, as the result is kept and never looked up again.
const NativeLogFunctions& NativeLogs() {
  static const NativeLogFunctions functions;  // thread-safe initialisation
  return functions;
}

}  // namespace

SdkAndroid::SdkAndroid() {
  host::JClass cls = host::Jvm::FindClass(host::kBaseActivityClass);
  // Read once and kept: if the Java side later puts another object into the field, this instance
  // goes on using the first.
  sdkApi = host::Jvm::GetStaticObjectField(cls, host::kSdkApiField);
}

// The compiler cannot compare the arguments with the descriptor, so each caller must keep them in
// step: std::int32_t for I, std::int64_t for J, bool for Z, float for F. The accessor used on the
// result must likewise fit the return letter.
template <class... A>
host::JValue SdkAndroid::Call(const char* method, const char* descriptor, A&&... args) {
  return host::Jvm::CallMethod(sdkApi, method, descriptor, std::forward<A>(args)...);
}

// Doubles each percent sign because the native log functions take their text as a format. "50%
// done" becomes "50%% done", which prints as "50% done"; left alone, the sign would be read as the
// start of a conversion with no argument behind it.
std::string SdkAndroid::EscapePercent(const std::string& msg) {
  std::string out;
  // Enough for a text without percent signs; each sign adds one byte and may make the string grow.
  out.reserve(msg.size());
  for (char c : msg) {
    out += c;
    // Comparing single bytes is correct for UTF-8 too, since the bytes of a multi-byte character
    // are all 0x80 or above and never equal the percent sign.
    if (c == '%') out += '%';
  }
  return out;
}

void SdkAndroid::LogToNative(const std::string& msg, engine::LogType type) {
  const NativeLogFunctions& f = NativeLogs();
  host::NativeLogFunction fn = nullptr;
  switch (type) {
    case engine::LogType::Error:
    case engine::LogType::Assert:
    case engine::LogType::Exception:
      fn = f.loge;
      break;
    case engine::LogType::Warning:
      fn = f.logw;
      break;
    // Plain messages and any type not named above go to the debug function, so a new log type is
    // still written.
    default:
      fn = f.logd;
      break;
  }
  // A message whose function was not found is dropped without a sign; reporting it through the log
  // would lead back here.
  if (!fn) return;
  // Held in a local so that the pointer passed on stays valid during the call. As a C string it
  // ends at the first zero byte, so a message containing one is cut there.
  const std::string text = EscapePercent(msg);
  fn(text.c_str());
}

bool SdkAndroid::IsRunningInEmulator() { return Call("isRunningInEmulator", "()Z").asBoolean(); }
std::optional<std::string> SdkAndroid::GetConfigValue(const std::string& key) {
  return Call("getConfigValue", kStringToString, key).asString();
}
std::optional<std::string> SdkAndroid::CheckFunc(const std::string& keyOrJson) {
  return Call("checkFunc", kStringToString, keyOrJson).asString();
}
std::optional<std::string> SdkAndroid::InvokeFunc(const std::string& keyOrJson) {
  return Call("invokeFunc", kStringToString, keyOrJson).asString();
}
std::optional<std::string> SdkAndroid::GetBuildTime() { return Call("getBuildTime", kStringResult).asString(); }
std::optional<std::string> SdkAndroid::GetDefaultLanguage() {
  return Call("getDefaultLanguage", kStringResult).asString();
}
void SdkAndroid::OnGameLaunched() { Call("onGameLaunched", kVoid); }
void SdkAndroid::ShowSplash() { Call("showSplash", kVoid); }
void SdkAndroid::RelaunchGame() { Call("relaunchGame", kVoid); }
void SdkAndroid::CopyToClipboard(const std::string& str) { Call("copyToClipboard", kStringToVoid, str); }
std::optional<std::string> SdkAndroid::GetClipboardStr() {
  return Call("getClipboardString", kStringResult).asString();
}
void SdkAndroid::OpenAlbum(const std::string& path, std::int32_t width, std::int32_t height) {
  Call("openAlbum", kPathSize, path, width, height);
}
void SdkAndroid::OpenCamera(const std::string& path, std::int32_t width, std::int32_t height) {
  Call("openCamera", kPathSize, path, width, height);
}
void SdkAndroid::CaptureScreen(const std::string& path, std::int32_t width, std::int32_t height) {
  Call("captureScreen", kPathSize, path, width, height);
}
void SdkAndroid::StartPlayRecord(const std::string& path) { Call("startPlayRecord", kStringToVoid, path); }
void SdkAndroid::StopPlayRecord() { Call("stopPlayRecord", kVoid); }
void SdkAndroid::StartRecord(const std::string& path, bool isTrans) {
  Call("startRecord", "(Ljava/lang/String;Z)V", path, isTrans);
}
void SdkAndroid::StopRecord() { Call("stopRecord", kVoid); }
std::optional<std::string> SdkAndroid::GetDeviceUID() { return Call("getDeviceUID", kStringResult).asString(); }
float SdkAndroid::GetBatteryLevel() { return Call("getBatteryLevel", "()F").asFloat(); }
std::int32_t SdkAndroid::GetBatteryState() { return Call("getBatteryState", kIntResult).asInt(); }
std::int32_t SdkAndroid::GetScreenOri() { return Call("getScreenOri", kIntResult).asInt(); }
// The value goes to Java as given, with no clamping here, so the caller is responsible for its
// range.
void SdkAndroid::SetScreenBrightness(float value) { Call("setScreenBrightness", "(F)V", value); }
float SdkAndroid::GetScreenBrightness() { return Call("getScreenBrightness", "()F").asFloat(); }
std::int32_t SdkAndroid::GetSIMOperator() { return Call("getSIMOperator", kIntResult).asInt(); }
std::optional<std::string> SdkAndroid::GetOSVersion() { return Call("getOSVersion", kStringResult).asString(); }
std::optional<std::string> SdkAndroid::GetDeviceIMEI() { return Call("getDeviceIMEI", kStringResult).asString(); }
std::optional<std::string> SdkAndroid::GetDeviceId() { return Call("getDeviceId", kStringResult).asString(); }
std::optional<std::string> SdkAndroid::GetPackageName() {
  return Call("getPackageName", kStringResult).asString();
}
std::optional<std::string> SdkAndroid::GetMacAddress() { return Call("getMacAddress", kStringResult).asString(); }
std::optional<std::string> SdkAndroid::GetVersionCode() {
  return Call("getVersionCode", kStringResult).asString();
}
std::optional<std::string> SdkAndroid::GetVersionName() {
  return Call("getVersionName", kStringResult).asString();
}
std::optional<std::string> SdkAndroid::GetObbPath(const std::string& obbName) {
  return Call("getObbPath", kStringToString, obbName).asString();
}
void SdkAndroid::ClearNotice(std::int32_t noticeCode) { Call("clearNotice", "(I)V", noticeCode); }
void SdkAndroid::SendNormalNotice(const std::string& title, const std::string& content, std::int64_t actionTime,
                                  std::int32_t noticeCode) {
  Call("sendNormalNotice", "(Ljava/lang/String;Ljava/lang/String;JI)V", title, content, actionTime, noticeCode);
}
void SdkAndroid::SendActNotice(const std::string& timeInfo, const std::string& title, const std::string& content,
                               std::int32_t noticeCode) {
  Call("sendActNotice", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V", timeInfo, title, content,
       noticeCode);
}
void SdkAndroid::SaveNotDisturbTime(const std::string& startTime, const std::string& endTime) {
  Call("saveNotDisturbTime", "(Ljava/lang/String;Ljava/lang/String;)V", startTime, endTime);
}
void SdkAndroid::OpenURL(const std::string& url) { Call("openURL", kStringToVoid, url); }
bool SdkAndroid::IsInited() { return Call("isInited", "()Z").asBoolean(); }
void SdkAndroid::Login() { Call("login", kVoid); }
void SdkAndroid::Logout() { Call("logout", kVoid); }
void SdkAndroid::Purchase(const std::string& productJson) { Call("purchase", kStringToVoid, productJson); }
void SdkAndroid::ExtraAPI(std::int32_t flag, const std::string& exInfo) {
  Call("extraAPI", "(ILjava/lang/String;)V", flag, exInfo);
}
std::optional<std::string> SdkAndroid::GetChannel() { return Call("getChannel", kStringResult).asString(); }
std::optional<std::string> SdkAndroid::GetExtraKey(std::int32_t flag) {
  return Call("getExtraKey", "(I)Ljava/lang/String;", flag).asString();
}
void SdkAndroid::QuitGame(bool force) { Call("quitGame", "(Z)V", force); }
void SdkAndroid::OpenSensor(std::int32_t sensorType) { Call("openSensor", "(I)V", sensorType); }
void SdkAndroid::CloseSensor(std::int32_t sensorType) { Call("closeSensor", "(I)V", sensorType); }
bool SdkAndroid::IsSensorOpened(std::int32_t sensorType) { return Call("isSensorOpened", "(I)Z", sensorType).asBoolean(); }
std::int64_t SdkAndroid::GetFreeDiskSpace(const std::string& storagePath) {
  // Read as a Java long because sizes pass the int range: 3 GiB is 3221225472 bytes, above the int
  // limit of 2147483647.
  return Call("getFreeDiskSpace", "(Ljava/lang/String;)J", storagePath).asLong();
}
void SdkAndroid::GoToCleanDisk() { Call("goToCleanDisk", kVoid); }
void SdkAndroid::ExtraNotificationAPI(std::int32_t flag, const std::string& noticesInfo) {
  Call("extraNotificationAPI", "(ILjava/lang/String;)V", flag, noticesInfo);
}
std::int32_t SdkAndroid::GetNetworkType() { return Call("getNetworkType", kIntResult).asInt(); }
std::int32_t SdkAndroid::GetNetworkStatus() { return Call("getNetworkStatus", kIntResult).asInt(); }

}  // namespace QelGame

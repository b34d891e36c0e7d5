// The bridge object's class: the 54 methods of "com.qelworks.kvn.SdkApi".
#include "host/AndroidHost.h"
#include "host/detail/HostClasses.h"

namespace host::detail {
namespace {

using Args = std::vector<JValue>;
using Answer = std::function<JValue(HostState&, const Args&)>;

// A missing key gives "" rather than null, so a script or test sees null only for methods listed
// in nullAnswers. The key type is open because extraKeys is searched by int and the other maps by
// text.
template <class Map, class Key>
std::string Lookup(const Map& map, const Key& key) {
  auto it = map.find(key);
  return it == map.end() ? std::string() : it->second;
}

// A Java null argument is treated as "", so a lookup with null searches for the empty key.
std::string TextArg(const Args& args, std::size_t i) { return args[i].asString().value_or(""); }

// The closing parenthesis ties the match to the result: "(Ljava/lang/String;)V" takes a String but
// does not return one.
bool ReturnsString(std::string_view descriptor) { return descriptor.ends_with(")Ljava/lang/String;"); }

// Every call: record, fail when told to, answer under the state lock. A String answer of a
// method listed in nullAnswers becomes null.
void Add(const JClass& cls, const char* name, const char* descriptor, Answer answer) {
  std::string method = name;
  bool stringResult = ReturnsString(descriptor);
  cls->AddMethod(name, descriptor, [method, stringResult, answer](const JObject&, const Args& args) {
    // Recorded before the failure check, so a call that is told to fail still appears in the log.
    AndroidHost::callLog().Record(HostCall{method, args});
    // The failure is copied out and thrown only after WithState has returned, so the exception is
    // not raised inside the locked callback.
    std::optional<std::pair<std::string, std::string>> failure;
    JValue result;
    WithState([&](HostState& s) {
      // Failures are keyed by method name alone, without the descriptor. The early return skips
      // the answer, so a failing copyToClipboard leaves the clipboard as it was.
      if (auto it = s.failures.find(method); it != s.failures.end()) {
        failure = it->second;
        return;
      }
      result = answer(s, args);
      // The answer has already run and only its value is replaced. Listing a method with another
      // result kind, such as isInited, changes nothing, since null would not fit its descriptor.
      if (stringResult && s.config.nullAnswers.count(method)) result = JValue::Null();
    });
    if (failure) throw JavaException(failure->first, failure->second);
    return result;
  });
}

// A request without answer: recorded only.
void AddVoid(const JClass& cls, const char* name, const char* descriptor) {
  // A default JValue is void, which is a different kind from Null and is what a descriptor ending
  // in V calls for.
  Add(cls, name, descriptor, [](HostState&, const Args&) { return JValue(); });
}

constexpr const char* kS_S = "(Ljava/lang/String;)Ljava/lang/String;";
constexpr const char* k_S = "()Ljava/lang/String;";

void AddTexts(const JClass& c) {
  Add(c, "getConfigValue", kS_S, [](HostState& s, const Args& a) { return JValue(Lookup(s.config.configValues, TextArg(a, 0))); });
  Add(c, "checkFunc", kS_S, [](HostState& s, const Args& a) { return JValue(Lookup(s.config.checkFuncAnswers, TextArg(a, 0))); });
  Add(c, "invokeFunc", kS_S, [](HostState& s, const Args& a) { return JValue(Lookup(s.config.invokeFuncAnswers, TextArg(a, 0))); });
  Add(c, "getObbPath", kS_S, [](HostState& s, const Args& a) { return JValue(Lookup(s.config.obbPaths, TextArg(a, 0))); });
  Add(c, "getExtraKey", "(I)Ljava/lang/String;", [](HostState& s, const Args& a) { return JValue(Lookup(s.config.extraKeys, a[0].asInt())); });

  // Pairs a method name with the config member it reports. The member is read at call time, so
  // getClipboardString shows what copyToClipboard stored last.
  struct Fixed {
    const char* name;
    std::string HostConfig::*field;
  };
  static const Fixed kFixed[] = {
      {"getBuildTime", &HostConfig::buildTime},     {"getDefaultLanguage", &HostConfig::defaultLanguage},
      {"getClipboardString", &HostConfig::clipboard}, {"getDeviceUID", &HostConfig::deviceUID},
      {"getOSVersion", &HostConfig::osVersion},     {"getDeviceIMEI", &HostConfig::deviceIMEI},
      {"getDeviceId", &HostConfig::deviceId},       {"getPackageName", &HostConfig::packageName},
      {"getMacAddress", &HostConfig::macAddress},   {"getVersionCode", &HostConfig::versionCode},
      {"getVersionName", &HostConfig::versionName}, {"getChannel", &HostConfig::channel},
  };
  for (const auto& f : kFixed) {
    auto field = f.field;
    Add(c, f.name, k_S, [field](HostState& s, const Args&) { return JValue(s.config.*field); });
  }
}

// The JValue kind follows from the C++ type of the config field, so each field's type must fit its
// descriptor: bool for Z, float for F, int32_t for I, int64_t for J. Changing a field's type
// changes the kind the caller receives.
void AddNumbers(const JClass& c) {
  Add(c, "isRunningInEmulator", "()Z", [](HostState& s, const Args&) { return JValue(s.config.runningInEmulator); });
  Add(c, "isInited", "()Z", [](HostState& s, const Args&) { return JValue(s.config.inited); });
  Add(c, "getBatteryLevel", "()F", [](HostState& s, const Args&) { return JValue(s.config.batteryLevel); });
  Add(c, "getScreenBrightness", "()F", [](HostState& s, const Args&) { return JValue(s.config.screenBrightness); });
  Add(c, "getBatteryState", "()I", [](HostState& s, const Args&) { return JValue(s.config.batteryState); });
  Add(c, "getScreenOri", "()I", [](HostState& s, const Args&) { return JValue(s.config.screenOri); });
  Add(c, "getSIMOperator", "()I", [](HostState& s, const Args&) { return JValue(s.config.simOperator); });
  Add(c, "getNetworkType", "()I", [](HostState& s, const Args&) { return JValue(s.config.networkType); });
  Add(c, "getNetworkStatus", "()I", [](HostState& s, const Args&) { return JValue(s.config.networkStatus); });
  // The path argument is recorded but does not affect the answer: every path gets the same figure.
  Add(c, "getFreeDiskSpace", "(Ljava/lang/String;)J",
      [](HostState& s, const Args&) { return JValue(s.config.freeDiskSpace); });
  Add(c, "isSensorOpened", "(I)Z",
      [](HostState& s, const Args& a) { return JValue(s.openedSensors.count(a[0].asInt()) != 0); });
}

// Requests whose effect a later answer shows.
void AddStatefulRequests(const JClass& c) {
  Add(c, "copyToClipboard", "(Ljava/lang/String;)V", [](HostState& s, const Args& a) {
    s.config.clipboard = TextArg(a, 0);
    return JValue();
  });
  Add(c, "setScreenBrightness", "(F)V", [](HostState& s, const Args& a) {
    // Stored as given, without clamping, and returned unchanged by getScreenBrightness.
    s.config.screenBrightness = a[0].asFloat();
    return JValue();
  });
  Add(c, "openSensor", "(I)V", [](HostState& s, const Args& a) {
    // Opened sensors form a set, not a count: after opening sensor 3 twice, one closeSensor(3)
    // makes isSensorOpened(3) false. Closing a sensor that is not open does nothing.
    s.openedSensors.insert(a[0].asInt());
    return JValue();
  });
  Add(c, "closeSensor", "(I)V", [](HostState& s, const Args& a) {
    s.openedSensors.erase(a[0].asInt());
    return JValue();
  });
}

void AddVoids(const JClass& c) {
  // Each row needs a well-formed descriptor, since AddMethod throws std::invalid_argument for a
  // malformed one while the class is being built. The descriptor also fixes the argument kinds
  // that reach the call log.
  static const std::pair<const char*, const char*> kVoids[] = {
      {"onGameLaunched", "()V"},
      {"showSplash", "()V"},
      {"relaunchGame", "()V"},
      {"openAlbum", "(Ljava/lang/String;II)V"},
      {"openCamera", "(Ljava/lang/String;II)V"},
      {"captureScreen", "(Ljava/lang/String;II)V"},
      {"startPlayRecord", "(Ljava/lang/String;)V"},
      {"stopPlayRecord", "()V"},
      {"startRecord", "(Ljava/lang/String;Z)V"},
      {"stopRecord", "()V"},
      {"clearNotice", "(I)V"},
      {"sendNormalNotice", "(Ljava/lang/String;Ljava/lang/String;JI)V"},
      {"sendActNotice", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V"},
      {"saveNotDisturbTime", "(Ljava/lang/String;Ljava/lang/String;)V"},
      {"openURL", "(Ljava/lang/String;)V"},
      {"login", "()V"},
      {"logout", "()V"},
      {"purchase", "(Ljava/lang/String;)V"},
      {"extraAPI", "(ILjava/lang/String;)V"},
      {"quitGame", "(Z)V"},
      {"goToCleanDisk", "()V"},
      {"extraNotificationAPI", "(ILjava/lang/String;)V"},
  };
  for (const auto& [name, descriptor] : kVoids) AddVoid(c, name, descriptor);
}

}  // namespace

// The groups add 17 texts, 11 numbers and flags, 4 stateful requests and 22 plain requests, 54 in
// all. Their order is free because no name repeats; a second entry with the same name and
// descriptor would silently replace the first.
JClass MakeSdkApiClass() {
  auto c = JClassBase::Create(kSdkApiClass);
  AddTexts(c);
  AddNumbers(c);
  AddStatefulRequests(c);
  AddVoids(c);
  return c;
}

}  // namespace host::detail

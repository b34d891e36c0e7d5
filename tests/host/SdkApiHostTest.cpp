/*
 * Drives the simulated Android host the way native code reaches it: the bridge object is read from
 * a static Java field and its methods are called by name and JNI descriptor through Jvm. What
 * those calls answer comes from a process-wide configuration, and what they were asked lands in a
 * call log that the tests read back. Method failures and a null bridge are switched on through the
 * same AndroidHost statics, so the fixture resets them around each test. The HostConfig tests
 * stand apart and work on parsed values without touching that shared state.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "host/AndroidHost.h"

namespace host {
namespace {

class SdkApiHostTest : public ::testing::Test {
 protected:
  // The reset runs before and after the body, because configuration, log, failures and the null
  // bridge are static and would carry over into the next test.
  void SetUp() override { AndroidHost::ResetForTests(); }
  void TearDown() override { AndroidHost::ResetForTests(); }

  // Reads the field anew on every call, which lets a test see the bridge vanish and come back
  // after SetSdkApiNull.
  static JObject Bridge() { return Jvm::GetStaticObjectField(Jvm::FindClass(kBaseActivityClass), kSdkApiField); }
};

constexpr const char* kS_S = "(Ljava/lang/String;)Ljava/lang/String;";

// The bridge's whole surface, as the platform bridge calls it.
TEST_F(SdkApiHostTest, BridgeHasAllFiftyFourMethods) {
  static const std::pair<const char*, const char*> kMethods[] = {
      {"isRunningInEmulator", "()Z"}, {"getConfigValue", kS_S}, {"checkFunc", kS_S}, {"invokeFunc", kS_S},
      {"getBuildTime", "()Ljava/lang/String;"}, {"getDefaultLanguage", "()Ljava/lang/String;"},
      {"onGameLaunched", "()V"}, {"showSplash", "()V"}, {"relaunchGame", "()V"},
      {"copyToClipboard", "(Ljava/lang/String;)V"}, {"getClipboardString", "()Ljava/lang/String;"},
      {"openAlbum", "(Ljava/lang/String;II)V"}, {"openCamera", "(Ljava/lang/String;II)V"},
      {"captureScreen", "(Ljava/lang/String;II)V"}, {"startPlayRecord", "(Ljava/lang/String;)V"},
      {"stopPlayRecord", "()V"}, {"startRecord", "(Ljava/lang/String;Z)V"}, {"stopRecord", "()V"},
      {"getDeviceUID", "()Ljava/lang/String;"}, {"getBatteryLevel", "()F"}, {"getBatteryState", "()I"},
      {"getScreenOri", "()I"}, {"setScreenBrightness", "(F)V"}, {"getScreenBrightness", "()F"},
      {"getSIMOperator", "()I"}, {"getOSVersion", "()Ljava/lang/String;"}, {"getDeviceIMEI", "()Ljava/lang/String;"},
      {"getDeviceId", "()Ljava/lang/String;"}, {"getPackageName", "()Ljava/lang/String;"},
      {"getMacAddress", "()Ljava/lang/String;"}, {"getVersionCode", "()Ljava/lang/String;"},
      {"getVersionName", "()Ljava/lang/String;"}, {"getObbPath", kS_S}, {"clearNotice", "(I)V"},
      {"sendNormalNotice", "(Ljava/lang/String;Ljava/lang/String;JI)V"},
      {"sendActNotice", "(Ljava/lang/String;Ljava/lang/String;Ljava/lang/String;I)V"},
      {"saveNotDisturbTime", "(Ljava/lang/String;Ljava/lang/String;)V"}, {"openURL", "(Ljava/lang/String;)V"},
      {"isInited", "()Z"}, {"login", "()V"}, {"logout", "()V"}, {"purchase", "(Ljava/lang/String;)V"},
      {"extraAPI", "(ILjava/lang/String;)V"}, {"getChannel", "()Ljava/lang/String;"},
      {"getExtraKey", "(I)Ljava/lang/String;"}, {"quitGame", "(Z)V"}, {"openSensor", "(I)V"},
      {"closeSensor", "(I)V"}, {"isSensorOpened", "(I)Z"}, {"getFreeDiskSpace", "(Ljava/lang/String;)J"},
      {"goToCleanDisk", "()V"}, {"extraNotificationAPI", "(ILjava/lang/String;)V"}, {"getNetworkType", "()I"},
      {"getNetworkStatus", "()I"},
  };
  // A row added or dropped stops the build until this number is changed with it.
  static_assert(std::size(kMethods) == 54);
  auto cls = Bridge()->getClass();
  // Looks the methods up without calling them, and goes on after a miss so that one run names each
  // missing method.
  for (const auto& [name, descriptor] : kMethods) EXPECT_TRUE(cls->HasMethod(name, descriptor)) << name;
}

TEST_F(SdkApiHostTest, DefaultsLetALaunchStart) {
  auto b = Bridge();
  EXPECT_EQ(Jvm::CallMethod(b, "getDefaultLanguage", "()Ljava/lang/String;").asString(), "cn");
  EXPECT_EQ(Jvm::CallMethod(b, "getConfigValue", kS_S, "QEL_BRANCH").asString(), "Base");
  // A key without a configured value answers an empty string, not null.
  EXPECT_EQ(Jvm::CallMethod(b, "getConfigValue", kS_S, "enableFullscreen").asString(), "");
  EXPECT_EQ(Jvm::CallMethod(b, "getExtraKey", "(I)Ljava/lang/String;", 1010).asString(), "1.0.0");
  EXPECT_EQ(Jvm::CallMethod(b, "getExtraKey", "(I)Ljava/lang/String;", 1011).asString(), "");
  EXPECT_FALSE(Jvm::CallMethod(b, "isRunningInEmulator", "()Z").asBoolean());
  // The bound is 1073741824 bytes, typed as 64 bits to match the long that the call returns.
  EXPECT_GT(Jvm::CallMethod(b, "getFreeDiskSpace", "(Ljava/lang/String;)J", "/data").asLong(),
            std::int64_t{1} << 30);
  EXPECT_FALSE(Jvm::CallMethod(b, "getPackageName", "()Ljava/lang/String;").asString()->empty());
}

TEST_F(SdkApiHostTest, AnswersFollowTheConfigurationAndRequestsWithEffects) {
  AndroidHost::UpdateConfig([](HostConfig& c) {
    c.defaultLanguage = "en";
    c.configValues["enableFullscreen"] = "2";
    // Names a method, not a key: its string answer becomes null, which asString() reports as
    // nullopt and so keeps apart from "".
    c.nullAnswers.insert("getChannel");
  });
  auto b = Bridge();
  EXPECT_EQ(Jvm::CallMethod(b, "getDefaultLanguage", "()Ljava/lang/String;").asString(), "en");
  EXPECT_EQ(Jvm::CallMethod(b, "getConfigValue", kS_S, "enableFullscreen").asString(), "2");
  EXPECT_EQ(Jvm::CallMethod(b, "getChannel", "()Ljava/lang/String;").asString(), std::nullopt);

  Jvm::CallMethod(b, "copyToClipboard", "(Ljava/lang/String;)V", "copied");
  EXPECT_EQ(Jvm::CallMethod(b, "getClipboardString", "()Ljava/lang/String;").asString(), "copied");
  // The open state is kept per sensor number, so the queries use the same 3.
  Jvm::CallMethod(b, "openSensor", "(I)V", 3);
  EXPECT_TRUE(Jvm::CallMethod(b, "isSensorOpened", "(I)Z", 3).asBoolean());
  Jvm::CallMethod(b, "closeSensor", "(I)V", 3);
  EXPECT_FALSE(Jvm::CallMethod(b, "isSensorOpened", "(I)Z", 3).asBoolean());
}

TEST_F(SdkApiHostTest, EveryRequestIsRecordedWithItsArguments) {
  auto b = Bridge();
  Jvm::CallMethod(b, "relaunchGame", "()V");
  Jvm::CallMethod(b, "quitGame", "(Z)V", true);
  // The time must be passed as a 64-bit value to fit the J in the descriptor; 1700000000000 does
  // not fit an int.
  Jvm::CallMethod(b, "sendNormalNotice", "(Ljava/lang/String;Ljava/lang/String;JI)V", "t", "c",
                  std::int64_t{1700000000000}, 7);
  Jvm::CallMethod(b, "getNetworkStatus", "()I");

  auto& log = AndroidHost::callLog();
  // Four calls give four entries: fetching the bridge from its field is not logged, while plain
  // queries such as getNetworkStatus are.
  ASSERT_EQ(log.calls().size(), 4u);
  EXPECT_EQ(log.Count("relaunchGame"), 1u);
  EXPECT_EQ(log.Last("quitGame")->args, std::vector<JValue>{JValue(true)});
  EXPECT_EQ(log.Last("sendNormalNotice")->args,
            (std::vector<JValue>{JValue("t"), JValue("c"), JValue::Long(1700000000000), JValue(7)}));
  EXPECT_EQ(log.calls().back().method, "getNetworkStatus");
}

TEST_F(SdkApiHostTest, CallLogIsSafeFromSeveralThreads) {
  auto b = Bridge();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([b] {
      for (int i = 0; i < 100; ++i) Jvm::CallMethod(b, "getConfigValue", kS_S, "QEL_BRANCH");
    });
  // Joining first makes the count final: 4 threads of 100 calls must give 400, and a lost entry
  // would show as less.
  for (auto& t : threads) t.join();
  EXPECT_EQ(AndroidHost::callLog().Count("getConfigValue"), 400u);
}

TEST_F(SdkApiHostTest, MethodFailureRaisesAfterRecording) {
  AndroidHost::SetMethodFailure("login", "java.lang.SecurityException", "denied");
  try {
    Jvm::CallMethod(Bridge(), "login", "()V");
    // Reached when the call returns normally, so a missing exception cannot pass unnoticed.
    FAIL() << "no exception";
  } catch (const JavaException& e) {
    EXPECT_EQ(e.javaClass(), "java.lang.SecurityException");
    EXPECT_EQ(e.message(), "denied");
  }
  EXPECT_EQ(AndroidHost::callLog().Count("login"), 1u);
  AndroidHost::ClearMethodFailures();
  // The same call succeeds once failures are cleared, which shows that the exception came from the
  // setting.
  EXPECT_NO_THROW(Jvm::CallMethod(Bridge(), "login", "()V"));
}

TEST_F(SdkApiHostTest, NullBridgeOnPurposeMakesCallsFail) {
  AndroidHost::SetSdkApiNull();
  JObject bridge = Bridge();
  EXPECT_FALSE(bridge);
  // A call on the null object surfaces as a Java exception that the caller can catch.
  EXPECT_THROW(Jvm::CallMethod(bridge, "login", "()V"), JavaException);
  AndroidHost::SetSdkApiNull(false);
  EXPECT_TRUE(Bridge());
}

// ---- configuration

TEST(HostConfigTest, ParseOverridesNamedKeysAndKeepsDefaults) {
  auto c = HostConfig::Parse(R"({"defaultLanguage": "en", "configValues": {"enableFullscreen": "1"},
      "extraKeys": {"1010": "9.9", "-5": "neg"}, "freeDiskSpace": 1000, "runningInEmulator": true,
      "nullAnswers": ["getChannel"], "answerObject": "Sdk"})");
  EXPECT_EQ(c.defaultLanguage, "en");
  EXPECT_EQ(c.configValues.at("QEL_BRANCH"), "Base");  // merged over the defaults
  EXPECT_EQ(c.configValues.at("enableFullscreen"), "1");
  // JSON object keys are text, so "1010" and "-5" are converted to the integers that getExtraKey
  // is asked with.
  EXPECT_EQ(c.extraKeys.at(1010), "9.9");
  EXPECT_EQ(c.extraKeys.at(-5), "neg");
  EXPECT_EQ(c.freeDiskSpace, 1000);
  EXPECT_TRUE(c.runningInEmulator);
  EXPECT_EQ(c.nullAnswers, std::set<std::string>{"getChannel"});
  EXPECT_EQ(c.answerObject, "Sdk");
  // A key absent from the text keeps the value of a default-constructed configuration.
  EXPECT_EQ(c.versionName, HostConfig{}.versionName);
}

TEST(HostConfigTest, BadInputIsRefusedWithItsReason) {
  // Besides broken JSON and a non-object root, these cover a misspelled key, values of the wrong
  // type, a non-numeric extra key and numbers out of range: 3000000000 exceeds the int limit of
  // 2147483647, while 1e300 and -1e39 lie beyond float's roughly 3.4e38.
  for (const char* text : {"not json", "[1]", R"({"defaultLanguag": "cn"})", R"({"defaultLanguage": 1})",
                           R"({"networkType": 3000000000})", R"({"extraKeys": {"x": "1"}})",
                           R"({"configValues": {"a": 1}})", R"({"inited": 1})", R"({"batteryLevel": 1e300})",
                           R"({"screenBrightness": -1e39})"})
    EXPECT_THROW(HostConfig::Parse(text), std::runtime_error) << text;
}

TEST(HostConfigTest, LoadFileReadsJsonAndRefusesMissingFile) {
  auto path = std::filesystem::temp_directory_path() / "qel-host-config-test.json";
  {
    // The stream's scope ends before LoadFile runs, so the text is flushed and the file closed by
    // then.
    std::ofstream out(path);
    out << R"({"packageName": "com.example.test", "networkStatus": 0})";
  }
  auto c = HostConfig::LoadFile(path.string());
  EXPECT_EQ(c.packageName, "com.example.test");
  EXPECT_EQ(c.networkStatus, 0);
  // Removing the file turns the same path into the missing-file case and leaves nothing behind in
  // the temporary folder.
  std::filesystem::remove(path);
  EXPECT_THROW(HostConfig::LoadFile(path.string()), std::runtime_error);
}

}  // namespace
}  // namespace host

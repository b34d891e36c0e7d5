/*
 * Checks the desktop implementation of the platform interface: its config file, its fixed answers,
 * and what it reports back. Each test builds an SdkPC on a recording callback object, sets up the
 * simulated engine and a private working folder, and compares return values, log lines and
 * recorded callbacks. The config file is read at the first lookup, so it has to be written before
 * that call. Network changes are found by comparing readings from one Tick to the next, so the
 * order of the Tick calls matters.
 */
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include "engine/Application.h"
#include "engine/Time.h"
#include "misc_fixture.h"
#include "platform/SdkPC.h"

namespace fs = std::filesystem;
using namespace QelGame;

namespace {

// Records the answers SdkPC gives its facade.
class AnswerLog final : public ISdkCallback {
 public:
  // Just these two callbacks are recorded. The remaining overrides do nothing, so a call to one of
  // them would go unnoticed here.
  std::vector<std::string> network, exitNoUI;
  void OnNetworkChanged(const std::string& s) override { network.push_back(s); }
  void OnExitNoUI(const std::string& s) override { exitNoUI.push_back(s); }
  void OnLowMemery(double) override {}
  void OnOpenCameraResult(const std::string&) override {}
  void OnOpenAlbumResult(const std::string&) override {}
  void OnCaptureScreenResult(const std::string&) override {}
  void OnBatteryLevelChanged(const std::string&) override {}
  void OnBatteryStateChanged(const std::string&) override {}
  void OnScreenRotated(const std::string&) override {}
  void OnGyroscopeCallBack(const std::string&) override {}
  void OnAccelerometerCallBack(const std::string&) override {}
  void OnStartPlayRecordCallBack() override {}
  void OnStopPlayRecordCallBack() override {}
  void OnStartRecordCallBack(const std::string&) override {}
  void OnStopRecordCallBack() override {}
  void OnRealStartRecordCallBack(const std::string&) override {}
  void OnInit(const std::string&) override {}
  void OnLogin(const std::string&) override {}
  void OnLogout(const std::string&) override {}
  void OnPurchase(const std::string&) override {}
  void OnExtraAPI(const std::string&) override {}
  void OnGeneralCallback(std::int32_t, const std::string&) override {}
  void OnGeneralCallback0(const std::string&) override {}
  void QuickFixClient() override {}
  void OnCleanDiskCallback() override {}
  void OnPushNotifedCallback(const std::string&) override {}
};

class SdkPCTest : public platformtest::MiscTest {
 protected:
  void SetUp() override {
    MiscTest::SetUp();
    static std::atomic<int> counter{0};
    // The process id keeps parallel test programs apart and the counter keeps the tests of one
    // program apart, so no test finds the config file of another.
    dir_ = fs::temp_directory_path() / ("qel-sdkpc-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    fs::create_directories(dir_);
    // Has to come before a test's first config lookup, because the file is searched for in the
    // working folder.
    engine::Application::SetWorkingFolder(dir_.string());
  }
  void TearDown() override {
    fs::remove_all(dir_);
    MiscTest::TearDown();
  }
  // Binary mode keeps "\r" and "\n" exactly as given. Each call replaces the file, and the
  // temporary stream closes it before the function returns.
  void WriteConfig(const std::string& text) { std::ofstream(dir_ / "appconfig.txt", std::ios::binary) << text; }

  fs::path dir_;
  AnswerLog answers_;
};

struct ConfigCase {
  const char* file;
  const char* key;
  // An empty string stands for a missing key as well as for an empty value.
  const char* expected;
};

TEST_F(SdkPCTest, ParsesAppConfigLines) {
  const ConfigCase cases[] = {
      {"QEL_BRANCH=Base=2\n", "QEL_BRANCH", "Base"},  // from a second "=" on is dropped
      {"  #k=v\n", "#k", "v"},                        // leading blanks defeat the comment
      {"# c=1\n", "# c", ""},                         // a comment
      {"k = v \r\n", "k", "v"},
      {"k = v \r", "k", "v"},  // a lone "\r" is trimmed off
      {"novalue\nk=1\n", "novalue", ""},
      {"=v\n", "", ""},
      {"k=1\nk=2\n", "k", "2"},  // the later line wins
      {"K=1\n", "k", ""},        // keys are case-sensitive
      {"defaultLanguage = en\n", "defaultLanguage", "en"},
      {"a=\n", "a", ""},
  };
  for (const auto& c : cases) {
    // A new map per case, so that entries of an earlier text can't answer for this one.
    std::map<std::string, std::string> configs;
    SdkPC::ParseAppConfig(c.file, configs);
    auto it = configs.find(c.key);
    // This lookup can't tell a missing key from an empty value, which is why the separate check
    // below demands an empty map.
    EXPECT_EQ(it == configs.end() ? "" : it->second, c.expected) << "file: " << c.file;
  }
  std::map<std::string, std::string> configs;
  // A line without a key, one without "=" and a comment must store nothing at all, not even an
  // empty entry.
  SdkPC::ParseAppConfig("=v\nnovalue\n# c=1\n", configs);
  EXPECT_TRUE(configs.empty());
}

TEST_F(SdkPCTest, ReadsTheFileOnceAtTheFirstLookup) {
  WriteConfig("defaultLanguage = en\npackageName=com.x\nQEL_BRANCH=Dev\nother=1\n");
  SdkPC sdk(&answers_);
  EXPECT_EQ(sdk.GetDefaultLanguage(), "en");
  // Changed after the first lookup, so the answer below has to come from memory: still "en", not
  // "fr".
  WriteConfig("defaultLanguage = fr\n");
  EXPECT_EQ(sdk.GetDefaultLanguage(), "en");
  EXPECT_EQ(sdk.GetPackageName(), "com.x");
  EXPECT_EQ(sdk.GetConfigValue("QEL_BRANCH"), "Dev");
  EXPECT_EQ(sdk.GetConfigValue("other"), "1");
  EXPECT_EQ(sdk.GetConfigValue("missing"), "");
  // When the file is found, nothing is logged.
  EXPECT_TRUE(TakeLogLines().empty());
}

TEST_F(SdkPCTest, MissingFileGivesDefaultsAndOneLine) {
  SdkPC sdk(&answers_);
  EXPECT_EQ(sdk.GetDefaultLanguage(), "cn");
  // Of the values asked for here, the language and QEL_BRANCH have a built-in default; an unknown
  // key and the package name come back empty.
  EXPECT_EQ(sdk.GetConfigValue("QEL_BRANCH"), "Base");
  EXPECT_EQ(sdk.GetConfigValue("x"), "");
  EXPECT_EQ(sdk.GetPackageName(), "");
  // Four lookups but one line: the failed read is remembered and not tried again.
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{"appConfigFile should be placed in " + (dir_ / "appconfig.txt").string()});
}

TEST_F(SdkPCTest, FixedAnswers) {
  engine::SystemInfo::SetDeviceUniqueIdentifier("dev1");
  engine::SystemInfo::SetOperatingSystem("Some OS 1");
  SdkPC sdk(&answers_);
  EXPECT_FALSE(sdk.IsRunningInEmulator());
  EXPECT_EQ(sdk.GetDeviceUID(), "dev1");
  EXPECT_EQ(sdk.GetDeviceId(), "dev1");
  // These two put "pc_" in front of the device identifier, while GetDeviceUID and GetDeviceId
  // return it unchanged.
  EXPECT_EQ(sdk.GetDeviceIDFA(), "pc_dev1");
  EXPECT_EQ(sdk.GetDeviceIMEI(), "pc_dev1");
  EXPECT_EQ(sdk.GetOSVersion(), "Some OS 1");
  EXPECT_EQ(sdk.GetExtraKey(1011), "1");
  EXPECT_EQ(sdk.GetExtraKey(1010), "");
  EXPECT_EQ(sdk.GetChannel(), "0");
  EXPECT_EQ(sdk.GetVersionCode(), "100");
  EXPECT_EQ(sdk.GetVersionName(), "1.0.0");
  // No value at all, which callers have to tell apart from an empty path.
  EXPECT_EQ(sdk.GetObbPath("main"), std::nullopt);
  // The largest 64-bit value, so no required size can be greater than the space reported.
  EXPECT_EQ(sdk.GetFreeDiskSpace("/"), INT64_MAX);
  EXPECT_EQ(sdk.GetBatteryLevel(), 1.0f);
  EXPECT_EQ(sdk.GetScreenBrightness(), 1.0f);
  EXPECT_EQ(sdk.GetBatteryState(), 0);
  EXPECT_TRUE(sdk.IsInited());
  EXPECT_EQ(sdk.CheckFunc("k"), "");
  sdk.CopyToClipboard("clip");
  EXPECT_EQ(sdk.GetClipboardStr(), "clip");
  sdk.OpenURL("https://example.org/");
  // The simulated engine records the address, and that record is what the test reads.
  EXPECT_EQ(engine::Application::openedURLs(), std::vector<std::string>{"https://example.org/"});
}

TEST_F(SdkPCTest, RealPlatformByEnginePlatform) {
  const std::pair<engine::RuntimePlatform, const char*> cases[] = {
      {engine::RuntimePlatform::WindowsPlayer, "windows"}, {engine::RuntimePlatform::WindowsEditor, "windows"},
      {engine::RuntimePlatform::OSXPlayer, "mac"},         {engine::RuntimePlatform::OSXEditor, "mac"},
      {engine::RuntimePlatform::LinuxPlayer, "pc"},        {engine::RuntimePlatform::Android, "pc"},
  };
  // One object serves all the cases, so the platform has to be read at each call and not kept from
  // the first. Platforms that are neither Windows nor Mac, here Linux and Android, give "pc".
  SdkPC sdk(&answers_);
  for (auto [platform, name] : cases) {
    engine::Application::SetPlatform(platform);
    EXPECT_EQ(sdk.GetRealPlatform(), name);
  }
}

TEST_F(SdkPCTest, BuildTimeFromTheBuiltInAsset) {
  SdkPC sdk(&answers_);
  // No asset is set yet, and this answer isn't cached: the next call sees the asset that was added
  // in between.
  EXPECT_EQ(sdk.GetBuildTime(), "20200202000000");
  engine::Resources::SetBuiltinText("BuildTime", "  \n");
  EXPECT_EQ(sdk.GetBuildTime(), "");  // trims to empty: asked again next time
  // The blanks and the line end are trimmed off. This is the first usable text, so it is kept from
  // here on.
  engine::Resources::SetBuiltinText("BuildTime", " 20240305120000\r\n");
  EXPECT_EQ(sdk.GetBuildTime(), "20240305120000");
  engine::Resources::RemoveBuiltin("BuildTime");
  EXPECT_EQ(sdk.GetBuildTime(), "20240305120000");  // cached
}

TEST_F(SdkPCTest, MacAddressOfFirstUpWiredOrWirelessInterface) {
  using T = engine::NetworkInterfaceType;
  using S = engine::OperationalStatus;
  SdkPC sdk(&answers_);
  // The comma operator sets the empty list first and then asks. The extra parentheses keep the
  // macro from reading that comma as an argument separator.
  EXPECT_EQ((engine::NetworkInterfaces::SetInterfaces({}), sdk.GetMacAddress()), "");
  // The list is searched in order: lo is a loopback, eth0 is down and tun0 is a tunnel. wlan0 is
  // the first that fits, so eth1 is not reached although it would fit too.
  engine::NetworkInterfaces::SetInterfaces({
      Interface("lo", "lo", T::Loopback, S::Up, {}),
      Interface("eth0", "eth0", T::Ethernet, S::Down, {1, 2, 3, 4, 5, 6}),
      Interface("tun0", "tun0", T::Tunnel, S::Up, {9, 9, 9, 9, 9, 9}),
      Interface("wlan0", "wlan0", T::Wireless80211, S::Up, {0x0a, 0xbc, 0xde, 0xf0, 0x12, 0x34}),
      Interface("eth1", "eth1", T::Ethernet, S::Up, {7, 7, 7, 7, 7, 7}),
  });
  // Two upper-case hex digits per byte without separators; 0x0a keeps its leading zero and gives
  // "0A".
  EXPECT_EQ(sdk.GetMacAddress(), "0ABCDEF01234");
}

TEST_F(SdkPCTest, NetworkWatchReportsChangesAfterTheFirstReading) {
  using R = engine::NetworkReachability;
  engine::Application::SetInternetReachability(R::ReachableViaLocalAreaNetwork);
  SdkPC sdk(&answers_);
  EXPECT_EQ(sdk.GetNetworkStatus(), 2);  // read through before the first Tick
  // The first Tick just stores a starting value. Reporting it would announce a change that didn't
  // happen.
  sdk.Tick();
  EXPECT_TRUE(answers_.network.empty());
  sdk.Tick();
  EXPECT_TRUE(answers_.network.empty());
  engine::Application::SetInternetReachability(R::NotReachable);
  sdk.Tick();
  engine::Application::SetInternetReachability(R::ReachableViaCarrierDataNetwork);
  sdk.Tick();
  // Nothing changed since the Tick before, so this one adds no second "1".
  sdk.Tick();
  // A value outside the known ones is reported as -1 instead of being passed on as 7.
  engine::Application::SetInternetReachability(static_cast<R>(7));
  sdk.Tick();
  EXPECT_EQ(answers_.network, (std::vector<std::string>{"0", "1", "-1"}));
  EXPECT_EQ(sdk.GetNetworkStatus(), -1);
  EXPECT_EQ(sdk.GetNetworkType(), -1);
}

TEST_F(SdkPCTest, QuitWithoutForceAsksTheScriptsExitDialog) {
  SdkPC sdk(&answers_);
  // Without force the game doesn't quit: the request goes out through OnExitNoUI with an empty
  // string, and the engine's quit count stays 0.
  sdk.QuitGame(false);
  EXPECT_EQ(answers_.exitNoUI, std::vector<std::string>{""});
  EXPECT_EQ(engine::Application::quitCount(), 0);
  sdk.QuitGame(true);
  EXPECT_EQ(engine::Application::quitCount(), 1);
  // The forced quit goes straight to the engine, with no second question to the scripts.
  EXPECT_EQ(answers_.exitNoUI.size(), 1u);
}

TEST_F(SdkPCTest, LaunchTimeIsLoggedOnce) {
  engine::DateTime now{2024, 3, 5, 12, 0, 0, 0};
  // The clock reads the local variable by reference, so changing now moves the time.
  engine::Time::SetLocalClock([&] { return now; });
  // The start time is taken at construction, at 12:00:00.000. The launch is then noted at
  // 12:00:01.250, which gives the 1250 ms expected below.
  SdkPC sdk(&answers_);
  now.second = 1;
  now.millisecond = 250;
  sdk.OnGameLaunched();
  // The second call must not log again.
  sdk.OnGameLaunched();
  // Has to be undone inside the test, because the clock refers to a variable that ends with it.
  engine::Time::SetLocalClock(nullptr);
  EXPECT_EQ(TakeLogLines(), std::vector<std::string>{"Game is launched in 1250 ms"});
}

TEST_F(SdkPCTest, LogToNativeMapsTypesToTheEngineLog) {
  // Collects the engine's log lines with their types, and so has to exist before the first call.
  engine::Debug::Capture capture;
  SdkPC sdk(&answers_);
  sdk.LogToNative("e", engine::LogType::Error);
  sdk.LogToNative("a", engine::LogType::Assert);
  sdk.LogToNative("x", engine::LogType::Exception);
  sdk.LogToNative("w", engine::LogType::Warning);
  sdk.LogToNative("l", engine::LogType::Log);
  // 9 is not a known type; it falls back to a plain Log line instead of being lost.
  sdk.LogToNative("o", static_cast<engine::LogType>(9));
  std::vector<std::pair<engine::LogType, std::string>> seen;
  for (const auto& line : capture.lines()) seen.emplace_back(line.type, line.message);
  using L = engine::LogType;
  // Assert and Exception both arrive as Error, so six inputs give three kinds of line, in the
  // order they were sent.
  EXPECT_EQ(seen, (std::vector<std::pair<L, std::string>>{
                      {L::Error, "e"}, {L::Error, "a"}, {L::Error, "x"}, {L::Warning, "w"}, {L::Log, "l"}, {L::Log, "o"}}));
}

}  // namespace

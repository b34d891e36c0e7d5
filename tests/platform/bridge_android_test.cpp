// The Android bridge over the simulated Java host: descriptors and arguments, answers made
// without a Java call, the native log with its level mapping and "%" doubling, and the log
// console worker reaching JNIHelper through the facade from its own thread.
#include <chrono>
#include <thread>

#include "facade_fixture.h"
#include "platform/SdkAndroid.h"

namespace platformtest {
namespace {

using host::NativeLogLevel;
using QelGame::SdkAndroid;

TEST_F(FacadeTest, BridgeAnswersPlatformAndIdfaWithoutAskingTheHost) {
  SdkAndroid bridge;
  // Both answers are built in, and Tick has no work for the host either, so the recorded call list
  // stays empty.
  EXPECT_EQ(bridge.GetRealPlatform(), "android");
  EXPECT_EQ(bridge.GetDeviceIDFA(), "");
  bridge.Tick();
  EXPECT_TRUE(Calls().calls().empty());
}

TEST_F(FacadeTest, BridgeCallsEveryHostMethodWithItsDescriptor) {
  // Each host method checks the descriptor it is called with; a mismatch would throw.
  SdkAndroid b;
  // The argument values hardly matter here. The point is to reach each Java call once, so that its
  // descriptor and argument list are checked.
  b.IsRunningInEmulator(); b.GetConfigValue("k"); b.CheckFunc("c"); b.InvokeFunc("i"); b.GetBuildTime();
  b.GetDefaultLanguage(); b.OnGameLaunched(); b.ShowSplash(); b.RelaunchGame(); b.CopyToClipboard("x");
  b.GetClipboardStr(); b.OpenAlbum("p", 1, 2); b.OpenCamera("p", 1, 2); b.CaptureScreen("p", 1, 2);
  b.StartPlayRecord("p"); b.StopPlayRecord(); b.StartRecord("p", true); b.StopRecord(); b.GetDeviceUID();
  b.GetBatteryLevel(); b.GetBatteryState(); b.GetScreenOri(); b.SetScreenBrightness(0.5f); b.GetScreenBrightness();
  b.GetSIMOperator(); b.GetOSVersion(); b.GetDeviceIMEI(); b.GetDeviceId(); b.GetPackageName(); b.GetMacAddress();
  b.GetVersionCode(); b.GetVersionName(); b.GetObbPath("o"); b.ClearNotice(1); b.SendNormalNotice("t", "c", 5, 1);
  b.SendActNotice("i", "t", "c", 1); b.SaveNotDisturbTime("a", "b"); b.OpenURL("u"); b.IsInited(); b.Login();
  b.Logout(); b.Purchase("{}"); b.ExtraAPI(1, "e"); b.GetChannel(); b.GetExtraKey(1010); b.QuitGame(false);
  b.OpenSensor(1); b.CloseSensor(1); b.IsSensorOpened(1); b.GetFreeDiskSpace("/"); b.GoToCleanDisk();
  b.ExtraNotificationAPI(1, "n"); b.GetNetworkType(); b.GetNetworkStatus();
  // The block above makes 54 bridge calls, each with one host call behind it. A method added to
  // the block raises this number, and a method that answers by itself must stay out of it.
  EXPECT_EQ(Calls().calls().size(), 54u);
  // The arguments are compared as typed Java values: a boolean and an int, not their text.
  EXPECT_EQ(Calls().Last("quitGame")->args, std::vector<host::JValue>{host::JValue(false)});
  EXPECT_EQ(Calls().Last("getExtraKey")->args, std::vector<host::JValue>{host::JValue(1010)});
}

TEST_F(FacadeTest, BridgeWithNullSdkApiConstructsAndFailsOnFirstCall) {
  // The Java object is null from the start, yet the constructor must not touch it. The failure
  // belongs to the first real call.
  host::AndroidHost::SetSdkApiNull();
  SdkAndroid bridge;
  try {
    bridge.Login();
    // Reached just when Login returns normally; without it, a missing exception would let the test
    // pass.
    FAIL() << "expected a Java exception";
  } catch (const host::JavaException& e) {
    EXPECT_EQ(e.javaClass(), host::java::kNullPointerException);
  }
  EXPECT_EQ(bridge.GetRealPlatform(), "android");  // no Java call, no failure
}

TEST_F(FacadeTest, BridgeLogMapsTypesToLevelsAndDoublesPercent) {
  struct Case {
    int type;
    NativeLogLevel level;
  };
  // Types 0, 1 and 4 are written as errors and 2 as a warning. 3 and the unknown 99 both fall to
  // the debug level, so an unexpected type is still logged.
  const Case cases[] = {{0, NativeLogLevel::Error},   {1, NativeLogLevel::Error}, {4, NativeLogLevel::Error},
                        {2, NativeLogLevel::Warning}, {3, NativeLogLevel::Debug}, {99, NativeLogLevel::Debug}};
  SdkAndroid bridge;
  for (const auto& c : cases) {
    // Cleared per case, because the check compares the whole log with a single line.
    host::NativeLog::Clear();
    bridge.LogToNative("50% of %d", static_cast<engine::LogType>(c.type));
    // Each percent sign is doubled, so text such as "%d" can't act as a format in the native log:
    // "50% of %d" is written as "50%% of %%d".
    EXPECT_EQ(host::NativeLog::lines(), (std::vector<host::NativeLogLine>{{c.level, "50%% of %%d"}})) << c.type;
  }
  // The native log is written directly and makes no Java call.
  EXPECT_TRUE(Calls().calls().empty());
}

TEST_F(FacadeTest, FacadeLogToNativeDropsLinesWithoutImplementation) {
  auto facade = MakeFacade();
  facade->LogToNative("one", engine::LogType::Log);
  // Drops the implementation while the facade object itself lives on. The next line is then
  // discarded without an error.
  facade->Destroy();
  facade->LogToNative("two", engine::LogType::Log);
  EXPECT_EQ(host::NativeLog::lines(), (std::vector<host::NativeLogLine>{{NativeLogLevel::Debug, "one"}}));
}

// Waits (bounded) for the console worker to deliver; the main thread steps no frame meanwhile,
// so whatever arrives was written by the worker.
bool WaitForNativeLine(NativeLogLevel level, const std::string& text) {
  // 400 tries of 5 ms give the worker about two seconds; the loop returns as soon as the line
  // appears.
  for (int i = 0; i < 400; ++i) {
    if (host::NativeLog::Contains(level, text)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST_F(FacadeTest, ConsoleWorkerLinesReachJniHelperThroughTheFacade) {
  // The returned handle isn't kept: the worker finds the facade without help from the test.
  MakeFacade();
  auto console = engine::GameObject::Create("Console")->AddComponent<QelGame::ConsoleWindow>();
  QelGame::ConsoleWindow::Push("worker 100% done", engine::LogType::Warning);
  QelGame::ConsoleWindow::Push("an error", engine::LogType::Assert);
  // The worker's lines go through the same mapping as direct ones: the percent sign is doubled,
  // and an Assert arrives as an error.
  EXPECT_TRUE(WaitForNativeLine(NativeLogLevel::Warning, "worker 100%% done"));
  EXPECT_TRUE(WaitForNativeLine(NativeLogLevel::Error, "an error"));
  engine::DestroyImmediate(console->gameObject());
}

TEST_F(FacadeTest, ConsoleWorkerSurvivesTheImplementationBeingDroppedMeanwhile) {
  auto facade = MakeFacade();
  auto console = engine::GameObject::Create("Console")->AddComponent<QelGame::ConsoleWindow>();
  for (int i = 0; i < 200; ++i) {
    QelGame::ConsoleWindow::Push("line " + std::to_string(i), engine::LogType::Log);
    // Odd steps drop the implementation and even steps make it again, while the worker may be in
    // the middle of a line. Lines that fall into a gap may be lost, so none of them is checked.
    if (i % 2) facade->Destroy(); else facade->Initialize();
    // A short pause every 20 steps gives the worker time to run between the switches.
    if (i % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The loop ends on 199, an odd step, so the implementation is gone at this point. Without this
  // call, "last" would be dropped and the wait below would run out.
  facade->Initialize();
  QelGame::ConsoleWindow::Push("last", engine::LogType::Log);
  EXPECT_TRUE(WaitForNativeLine(NativeLogLevel::Debug, "last"));
  engine::DestroyImmediate(console->gameObject());
}

}  // namespace
}  // namespace platformtest

// Requests pass through the facade to the Android bridge with their arguments, answers come
// back unchanged, and the requests with script callbacks store them as they should.
#include <filesystem>
#include <functional>

#include "engine/Application.h"
#include "facade_fixture.h"

namespace platformtest {
namespace {

using host::JValue;
using QelGame::SDKManager;
using QelGame::SdkStringCallback;
using QelGame::SdkVoidCallback;

// One row of the table below: the Java method the bridge must record, the facade call that should
// cause it, and the arguments it must carry, in order.
struct RequestCase {
  const char* javaMethod;
  std::function<void(SDKManager&)> request;
  std::vector<JValue> args;
};

TEST_F(FacadeTest, VoidRequestsReachTheBridgeWithTheirArguments) {
  // Rows with several parameters give them different values, so swapped arguments fail:
  // OpenCamera("c", 1, 2) must arrive as "c", 1, 2. An empty list means the call carries no
  // arguments. The 1700000000000 in the sendNormalNotice row does not fit in 32 bits, so its
  // expected value is built with JValue::Long.
  const std::vector<RequestCase> cases = {
      {"onGameLaunched", [](SDKManager& s) { s.OnGameLaunched(); }, {}},
      {"showSplash", [](SDKManager& s) { s.ShowSplash(); }, {}},
      {"relaunchGame", [](SDKManager& s) { s.RelaunchGame(); }, {}},
      {"copyToClipboard", [](SDKManager& s) { s.CopyToClipboard("clip"); }, {JValue("clip")}},
      {"openCamera", [](SDKManager& s) { s.OpenCamera("c", 1, 2); }, {JValue("c"), JValue(1), JValue(2)}},
      {"openAlbum", [](SDKManager& s) { s.OpenAlbum("a", 3, 4); }, {JValue("a"), JValue(3), JValue(4)}},
      {"captureScreen", [](SDKManager& s) { s.CaptureScreen("s", 5, 6); }, {JValue("s"), JValue(5), JValue(6)}},
      {"startPlayRecord", [](SDKManager& s) { s.StartPlayRecord("r"); }, {JValue("r")}},
      {"stopPlayRecord", [](SDKManager& s) { s.StopPlayRecord(); }, {}},
      {"startRecord", [](SDKManager& s) { s.StartRecord("rec", true); }, {JValue("rec"), JValue(true)}},
      {"stopRecord", [](SDKManager& s) { s.StopRecord(); }, {}},
      {"setScreenBrightness", [](SDKManager& s) { s.SetScreenBrightness(0.25f); }, {JValue(0.25f)}},
      {"openSensor", [](SDKManager& s) { s.OpenSensor(3); }, {JValue(3)}},
      {"closeSensor", [](SDKManager& s) { s.CloseSensor(3); }, {JValue(3)}},
      {"goToCleanDisk", [](SDKManager& s) { s.GoToCleanDisk(); }, {}},
      {"saveNotDisturbTime", [](SDKManager& s) { s.SaveNotDisturbTime("22", "7"); }, {JValue("22"), JValue("7")}},
      {"clearNotice", [](SDKManager& s) { s.ClearNotice(9); }, {JValue(9)}},
      {"sendNormalNotice",
       [](SDKManager& s) { s.SendNormalNotice("t", "c", 1700000000000, 7); },
       {JValue("t"), JValue("c"), JValue::Long(1700000000000), JValue(7)}},
      {"sendActNotice",
       [](SDKManager& s) { s.SendActNotice("ti", "t", "c", 8); },
       {JValue("ti"), JValue("t"), JValue("c"), JValue(8)}},
      {"extraNotificationAPI", [](SDKManager& s) { s.ExtraNotificationAPI(2, "n"); }, {JValue(2), JValue("n")}},
      {"login", [](SDKManager& s) { s.Login(); }, {}},
      {"logout", [](SDKManager& s) { s.Logout(); }, {}},
      {"purchase", [](SDKManager& s) { s.Purchase(R"({"id":1})"); }, {JValue(R"({"id":1})")}},
      {"extraAPI", [](SDKManager& s) { s.ExtraAPI(110, "x"); }, {JValue(110), JValue("x")}},
      {"quitGame", [](SDKManager& s) { s.QuitGame(true); }, {JValue(true)}},
      {"openURL", [](SDKManager& s) { s.OpenURL("https://a.b"); }, {JValue("https://a.b")}},
  };
  auto facade = MakeFacade();
  for (const auto& c : cases) {
    // Empties the log before each request, so the lookup and the count below see what this row
    // caused and nothing left by MakeFacade or by the row before.
    Calls().Clear();
    c.request(*facade);
    auto last = Calls().Last(c.javaMethod);
    // Asserts rather than expects because last is dereferenced on the next line. A missing call
    // therefore ends the whole test, and later rows are not tried.
    ASSERT_TRUE(last) << c.javaMethod;
    EXPECT_EQ(last->args, c.args) << c.javaMethod;
    // A facade method that asked the host for something else on the way would pass the argument
    // check and still fail here.
    EXPECT_EQ(Calls().calls().size(), 1u) << c.javaMethod;
  }
}

TEST_F(FacadeTest, QueriesReturnTheHostsAnswersUnchanged) {
  // The host is configured before the facade is made, so an answer read during creation would come
  // from these settings too.
  host::AndroidHost::UpdateConfig([](host::HostConfig& c) {
    c.configValues["enableFullscreen"] = "2";
    c.runningInEmulator = true;
    c.freeDiskSpace = 12345;
    c.batteryLevel = 0.5f;
    c.batteryState = 3;
    c.channel = "ch";
    c.extraKeys[1011] = "1";
    c.nullAnswers.insert("getOSVersion");
  });
  auto facade = MakeFacade();
  EXPECT_EQ(facade->GetConfigValue("QEL_BRANCH"), "Base");
  EXPECT_EQ(facade->GetConfigValue("enableFullscreen"), "2");
  // An unknown key gives an empty string, while a Java null, as for getOSVersion below, gives
  // nullopt. Callers can tell the two apart.
  EXPECT_EQ(facade->GetConfigValue("missing"), "");
  EXPECT_EQ(facade->GetDefaultLanguage(), "cn");
  EXPECT_TRUE(facade->IsRunningInEmulator());
  EXPECT_EQ(facade->GetFreeDiskSpace("/upd"), 12345);
  // The answer alone would not show that the path was passed on, as the configured 12345 names no
  // path.
  EXPECT_EQ(Calls().Last("getFreeDiskSpace")->args, std::vector<JValue>{JValue("/upd")});
  EXPECT_EQ(facade->GetBatteryLevel(), 0.5f);
  EXPECT_EQ(facade->GetBatteryState(), 3);
  EXPECT_EQ(facade->GetChannel(), "ch");
  EXPECT_EQ(facade->GetExtraKey(1011), "1");
  EXPECT_EQ(facade->GetOSVersion(), std::nullopt);  // a Java null is none
  EXPECT_EQ(facade->GetPackageName(), "com.qelworks.kvn");
  EXPECT_EQ(facade->GetVersionName(), "1.0.0");
  EXPECT_EQ(facade->GetRealPlatform(), "android");
  EXPECT_EQ(facade->GetDeviceIDFA(), "");
}

TEST_F(FacadeTest, HostFailuresReachTheCaller) {
  auto facade = MakeFacade();
  // Set after MakeFacade, so a lookup made while the facade is being built is not hit. The same
  // key is answered with "Base" in the test above, so the exception comes from this setting and
  // must not be turned into a default value.
  host::AndroidHost::SetMethodFailure("getConfigValue");
  EXPECT_THROW(facade->GetConfigValue("QEL_BRANCH"), host::JavaException);
}

// Adds a scratch folder to the facade fixture. The folder is named here but not created, so what a
// test finds under root_ was made during that test.
class FacadeFolderTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    root_ = std::filesystem::temp_directory_path() / ("qel-pfac-" + std::to_string(::getpid()));
    // Clears what an aborted run with the same process id may have left; otherwise a folder check
    // could pass on an old folder. A path that does not exist is no error for remove_all.
    std::filesystem::remove_all(root_);
  }
  void TearDown() override {
    std::filesystem::remove_all(root_);
    FacadeTest::TearDown();
  }
  std::string Path(const std::string& rel) const { return (root_ / rel).generic_string(); }
  std::filesystem::path root_;
};

TEST_F(FacadeFolderTest, CallbackRequestsCreateTheFolderStoreTheCallbackAndForward) {
  auto facade = MakeFacade();
  std::vector<std::string> got;
  facade->CaptureScreen(Path("shots/a.png"), 10, 20,
                        SdkStringCallback([&](const std::string& r) { got.push_back("cap:" + r); }));
  // For shots/a.png the folder is shots: the last part of the path is taken as the file name.
  // root_ did not exist either, so missing parents are created too.
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "shots"));
  // The callback stays on this side: the host gets the same three arguments as from the overload
  // without one.
  EXPECT_EQ(Calls().Last("captureScreen")->args,
            (std::vector<JValue>{JValue(Path("shots/a.png")), JValue(10), JValue(20)}));

  facade->StartRecord(Path("rec/v.mp4"), SdkStringCallback([&](const std::string& r) { got.push_back("start:" + r); }),
                      SdkStringCallback([&](const std::string& r) { got.push_back("real:" + r); }), false);
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "rec"));
  // Neither of the two callbacks reaches the host, and the flag that follows them is sent as the
  // second argument.
  EXPECT_EQ(Calls().Last("startRecord")->args, (std::vector<JValue>{JValue(Path("rec/v.mp4")), JValue(false)}));

  facade->StartPlayRecord(Path("rec/v.mp4"), SdkVoidCallback([&] { got.push_back("play"); }),
                          SdkVoidCallback([&] { got.push_back("stopPlay"); }));
  // The rec folder exists already from the recording above, so this looks at something else: no
  // file or folder may appear at the full path itself.
  EXPECT_FALSE(std::filesystem::exists(root_ / "rec" / "v.mp4"));

  // Each answer is delivered twice to tell the two kinds of slot apart. The first round runs all
  // five callbacks, the second just the real start, play and stop-play ones, so got ends with 5 +
  // 3 = 8 entries in delivery order.
  for (int i = 0; i < 2; ++i) {
    facade->OnCaptureScreenResult("c");
    facade->OnStartRecordCallBack("s");
    facade->OnRealStartRecordCallBack("r");
    facade->OnStartPlayRecordCallBack();
    facade->OnStopPlayRecordCallBack();
  }
  // Capture and start record are once slots; the others persist.
  EXPECT_EQ(got, (std::vector<std::string>{"cap:c", "start:s", "real:r", "play", "stopPlay", "real:r", "play",
                                           "stopPlay"}));
}

// An empty path has no folder part, so folder creation is skipped while the host is still asked,
// with the empty text as its first argument.
TEST_F(FacadeFolderTest, EmptyPathCreatesNoFolderAndStillAsks) {
  auto facade = MakeFacade();
  const auto before = std::filesystem::current_path();
  facade->OpenAlbum("", 1, 1, SdkStringCallback([](const std::string&) {}));
  EXPECT_EQ(Calls().Last("openAlbum")->args, (std::vector<JValue>{JValue(""), JValue(1), JValue(1)}));
  EXPECT_EQ(std::filesystem::current_path(), before);
  EXPECT_FALSE(std::filesystem::exists(root_));
}

TEST_F(FacadeFolderTest, CameraAndAlbumUploadRequestsForwardWithoutAnAgent) {
  auto facade = MakeFacade();
  facade->OpenCamera(Path("cam/p.jpg"), 7, 8, "key", "old");
  EXPECT_TRUE(std::filesystem::is_directory(root_ / "cam"));
  // The path and the two numbers go to the host; "key" and "old" must not show up among the
  // arguments.
  EXPECT_EQ(Calls().Last("openCamera")->args, (std::vector<JValue>{JValue(Path("cam/p.jpg")), JValue(7), JValue(8)}));
  facade->OpenAlbumAndUpload(Path("alb/p.jpg"), 7, 8, "key", "old");
  EXPECT_EQ(Calls().Last("openAlbum")->args, (std::vector<JValue>{JValue(Path("alb/p.jpg")), JValue(7), JValue(8)}));
}

TEST_F(FacadeTest, CallbackRequestsWithoutImplementationStoreNothingAndAskNobody) {
  auto facade = MakeFacade();
  // Taken before Destroy, so the slots can still be looked at once the facade has let go of its
  // implementation.
  auto listener = SDKManager::sdkListener();
  facade->Destroy();
  // With the implementation gone, the calls must leave their slots alone. A callback stored here
  // would wait for the answer to a request that was not made.
  facade->OpenAlbum("", 1, 1, SdkStringCallback([](const std::string&) {}));
  facade->CaptureScreen("", 1, 1, SdkStringCallback([](const std::string&) {}));
  facade->GoToCleanDisk(SdkVoidCallback([] {}));
  facade->StopRecord(SdkVoidCallback([] {}));
  EXPECT_FALSE(listener->m_openAlbumCallback);
  EXPECT_FALSE(listener->m_captureScreenCallback);
  EXPECT_FALSE(listener->m_cleanDiskCallback);
  EXPECT_FALSE(listener->m_stopRecordCallback);
  EXPECT_TRUE(Calls().calls().empty());
}

TEST_F(FacadeTest, RegisteringReplacesAndRegisteringNoneEmpties) {
  auto facade = MakeFacade();
  std::vector<std::string> got;
  facade->RegisterLogin(SdkStringCallback([&](const std::string& r) { got.push_back("first:" + r); }));
  // The slot holds one function, so this registration drops the first one; they do not both run.
  facade->RegisterLogin(SdkStringCallback([&](const std::string& r) { got.push_back("second:" + r); }));
  facade->OnLogin("a");
  // Null is accepted and empties the slot. The answer "b" that follows is dropped without an
  // error.
  facade->RegisterLogin(nullptr);
  facade->OnLogin("b");
  EXPECT_EQ(got, std::vector<std::string>{"second:a"});
}

TEST_F(FacadeTest, CloudOperationsHaveNoEffectAndTheTypeIsOnlyStored) {
  auto facade = MakeFacade();
  // The type is static, so a value left by an earlier test would show up here if it were not reset
  // between tests.
  EXPECT_EQ(SDKManager::m_cloudType, SDKManager::CloudType::First);
  facade->SetCloudAgentType(2);
  EXPECT_EQ(SDKManager::m_cloudType, SDKManager::CloudType::Second);
  facade->InitCloudAgent();
  facade->InitOssClient("k", "s", "e", "b", "r");
  facade->EnableVarify(true, "scene");
  facade->UploadFileWithParams("f", "k", "o", true);
  facade->DownloadFile("f", "k");
  facade->DeleteFile("k", "f");
  facade->RegisterState(SDKManager::StateCallback([](auto&, auto&, auto&) {}));
  facade->RegisterUploadDownloadCallback(nullptr, nullptr);
  facade->ResetSDK();
  // InitCloudAgent above made no agent, and EnableVarify(true, "scene") changed neither the flag
  // nor m_detectType.
  EXPECT_EQ(SDKManager::icloud, nullptr);
  EXPECT_FALSE(SDKManager::s_needVarify);
  EXPECT_EQ(SDKManager::m_detectType, "");
  EXPECT_TRUE(Calls().calls().empty());
}

TEST_F(FacadeTest, ShakePhoneAndExternalUrlUseTheEngineNotTheHost) {
  auto facade = MakeFacade();
  facade->ShakePhone();
  EXPECT_EQ(QelGame::PlatformHooks::vibrateCount(), 1);
  facade->OpenExternalURL("https://example.org/x");
  EXPECT_EQ(engine::Application::openedURLs(), std::vector<std::string>{"https://example.org/x"});
  // OpenURL is the request that reaches the host as openURL. OpenExternalURL also takes a URL but
  // must leave no such call.
  EXPECT_EQ(Calls().Count("openURL"), 0u);
}

}  // namespace
}  // namespace platformtest

// The facade's single instance, its life as a manager, the defaults without an
// implementation, the SDK version, the crash-report start and the low-memory subscription.
#include <cmath>
#include <functional>

#include "engine/Application.h"
#include "facade_fixture.h"
#include "platform/SdkAndroid.h"

namespace platformtest {
namespace {

using QelGame::SDKManager;

TEST_F(FacadeTest, CreationMakesInstanceBridgeAndEmptyRegistry) {
  // The fixture's reset before each test is what makes these static members empty here.
  EXPECT_FALSE(SDKManager::instance());
  EXPECT_EQ(SDKManager::sdkApi(), nullptr);

  auto facade = MakeFacade();
  EXPECT_EQ(SDKManager::instance(), facade);
  // Initialize has not been called, so the bridge must come from creation alone. The pointer form
  // of dynamic_cast gives null for another type as well as for a missing object, so one check
  // covers both.
  EXPECT_NE(dynamic_cast<QelGame::SdkAndroid*>(SDKManager::sdkApi().get()), nullptr);
  // This must be an assertion that stops the test, because the next line dereferences the
  // registry.
  ASSERT_NE(SDKManager::sdkListener(), nullptr);
  EXPECT_FALSE(SDKManager::sdkListener()->m_loginCallback);
  EXPECT_EQ(facade->sdkType(), 4);
}

TEST_F(FacadeTest, CreationOnDesktopStillMakesTheAndroidBridge) {
  // The platform has to be set before MakeFacade, since the bridge is chosen while the component
  // is being created.
  engine::Application::SetPlatform(engine::RuntimePlatform::LinuxPlayer);
  MakeFacade();
  EXPECT_NE(dynamic_cast<QelGame::SdkAndroid*>(SDKManager::sdkApi().get()), nullptr);
}

TEST_F(FacadeTest, InitializeTwiceKeepsOneImplementationAndOneLowMemorySubscription) {
  auto facade = MakeFacade();
  auto api = SDKManager::sdkApi();
  // Clears the creation's lines, so that the missing-implementation message, if it appeared below,
  // could only come from one of the two Initialize calls.
  TakeLogLines();
  int lows = 0;
  facade->RegisterLowMemeryCallback(QelGame::SdkDoubleCallback([&](double level) {
    EXPECT_EQ(level, 0.0);
    ++lows;
  }));

  facade->Initialize();
  facade->Initialize();
  // Comparing with the pointer taken before both calls shows that the implementation was kept and
  // not merely replaced by an equal one.
  EXPECT_EQ(SDKManager::sdkApi(), api);
  EXPECT_FALSE(LoggedLine(SDKManager::kMissingApiAtInitialize));

  engine::Engine::RaiseLowMemory();
  // A second subscription would call the callback twice for this one notice and give 2.
  EXPECT_EQ(lows, 1);
}

TEST_F(FacadeTest, DestroyThenInitializeGivesFreshImplementationAndEmptyRegistry) {
  auto facade = MakeFacade();
  int logins = 0;
  facade->RegisterLogin(QelGame::SdkStringCallback([&](const std::string&) { ++logins; }));
  auto oldApi = SDKManager::sdkApi();

  facade->Destroy();
  EXPECT_EQ(SDKManager::sdkApi(), nullptr);
  EXPECT_EQ(SDKManager::sdkListener(), nullptr);
  // Anything logged up to here is dropped, so the message checked below must come from Initialize,
  // which finds no implementation and makes one.
  TakeLogLines();

  facade->Initialize();
  EXPECT_TRUE(LoggedLine(SDKManager::kMissingApiAtInitialize));
  ASSERT_NE(SDKManager::sdkApi(), nullptr);
  EXPECT_NE(SDKManager::sdkApi(), oldApi);
  // The login callback was registered before Destroy. Its registry went with it, and the new one
  // starts empty, so this answer calls nothing.
  facade->OnLogin("x");
  EXPECT_EQ(logins, 0);
  EXPECT_EQ(SDKManager::instance(), facade);  // never reset
}

TEST_F(FacadeTest, ClearEmptiesRegistryButKeepsBothObjects) {
  auto facade = MakeFacade();
  auto listener = SDKManager::sdkListener();
  int logins = 0;
  facade->RegisterLogin(QelGame::SdkStringCallback([&](const std::string&) { ++logins; }));
  facade->Clear();
  // Unlike Destroy, Clear keeps the same registry object and only empties its slots, so a listener
  // pointer taken earlier still matches.
  EXPECT_EQ(SDKManager::sdkListener(), listener);
  EXPECT_NE(SDKManager::sdkApi(), nullptr);
  facade->OnLogin("x");
  EXPECT_EQ(logins, 0);
}

TEST_F(FacadeTest, DefaultsWithoutImplementation) {
  auto facade = MakeFacade();
  facade->Destroy();
  // Host calls and log lines from setup are removed, so the checks below speak only for requests
  // made without an implementation.
  Calls().Clear();
  TakeLogLines();

  // The fallbacks differ by method and callers see them as real answers: the battery level is 1
  // but its state is -1, the language is absent, and the channel is the text "No SDKAPI".
  EXPECT_EQ(facade->GetBatteryLevel(), 1.0f);
  EXPECT_EQ(facade->GetBatteryState(), -1);
  EXPECT_EQ(facade->GetScreenOri(), 0);
  EXPECT_EQ(facade->GetScreenBrightness(), 0.0f);
  EXPECT_EQ(facade->GetNetworkStatus(), 0);
  EXPECT_EQ(facade->GetNetworkType(), 0);
  EXPECT_EQ(facade->GetSIMOperator(), 0);
  EXPECT_FALSE(facade->IsRunningInEmulator());
  EXPECT_FALSE(facade->IsSensorOpened(1));
  EXPECT_FALSE(facade->IsInited());
  EXPECT_EQ(facade->GetDefaultLanguage(), std::nullopt);
  EXPECT_EQ(facade->GetRealPlatform(), std::nullopt);
  EXPECT_EQ(facade->GetChannel(), "No SDKAPI");
  EXPECT_EQ(facade->GetExtraKey(1), "No SDKAPI");
  const std::vector<std::pair<const char*, std::function<std::optional<std::string>()>>> emptyTexts = {
      {"GetConfigValue", [&] { return facade->GetConfigValue("QEL_BRANCH"); }},
      {"GetClipboardStr", [&] { return facade->GetClipboardStr(); }},
      {"GetDeviceUID", [&] { return facade->GetDeviceUID(); }},
      {"GetOSVersion", [&] { return facade->GetOSVersion(); }},
      {"GetDeviceIDFA", [&] { return facade->GetDeviceIDFA(); }},
      {"GetDeviceIMEI", [&] { return facade->GetDeviceIMEI(); }},
      {"GetDeviceId", [&] { return facade->GetDeviceId(); }},
      {"GetPackageName", [&] { return facade->GetPackageName(); }},
      {"GetMacAddress", [&] { return facade->GetMacAddress(); }},
      {"GetVersionCode", [&] { return facade->GetVersionCode(); }},
      {"GetVersionName", [&] { return facade->GetVersionName(); }},
      {"GetObbPath", [&] { return facade->GetObbPath("main.obb"); }},
  };
  // Comparing an optional with "" holds only when it contains an empty string. A method that
  // returned nullopt would fail here, so these fallbacks are not interchangeable with those of
  // GetDefaultLanguage and GetRealPlatform.
  for (const auto& [name, call] : emptyTexts) EXPECT_EQ(call(), "") << name;
  // Only these two requests log; the rest are silent.
  EXPECT_TRUE(TakeLogLines().empty());
  EXPECT_EQ(facade->GetBuildTime(), "");
  EXPECT_TRUE(LoggedLine("sdkApi is not initialized, but you are trying to access it!"));
  EXPECT_EQ(facade->GetFreeDiskSpace("/x"), -1);
  EXPECT_TRUE(LoggedLine("sdkApi is not inited"));

  // Void requests, "no check" forwards included, do nothing and reach no host.
  facade->Login();
  facade->QuitGame(true);
  facade->RelaunchGame();
  facade->OpenAlbum("p", 1, 2);
  facade->GoToCleanDisk();
  EXPECT_EQ(facade->CheckFunc("k"), std::nullopt);
  // The host log was last cleared before the first query, so this covers the getters above as well
  // as the void requests.
  EXPECT_TRUE(Calls().calls().empty());
}

TEST_F(FacadeTest, GetSdkVersionIsExtraKey1010OrNone) {
  auto facade = MakeFacade();
  EXPECT_EQ(facade->GetSDKVersion(), "1.0.0");
  // An empty answer counts as no version, and so does the null answer configured next.
  host::AndroidHost::UpdateConfig([](host::HostConfig& c) { c.extraKeys[1010] = ""; });
  EXPECT_EQ(facade->GetSDKVersion(), std::nullopt);
  host::AndroidHost::UpdateConfig([](host::HostConfig& c) { c.nullAnswers.insert("getExtraKey"); });
  EXPECT_EQ(facade->GetSDKVersion(), std::nullopt);
  facade->Destroy();
  // Without an implementation GetExtraKey answers "No SDKAPI", but GetSDKVersion must not pass
  // that text on as a version.
  EXPECT_EQ(facade->GetSDKVersion(), std::nullopt);
}

TEST_F(FacadeTest, InitQuirnStartsOnlyWithAppIdOutsideDevelopmentBuilds) {
  auto facade = MakeFacade();
  auto recorder = engine::CrashReport::Recorder();
  facade->InitQuirn();  // no application id in this configuration
  EXPECT_FALSE(recorder->started());

  QelGame::PlatformHooks::getQuirnAppId = [] { return std::string("app-7"); };
  // The application id is now present, so the development flag is the only thing that changes
  // between this attempt and the next.
  engine::Application::SetDevelopmentBuild(true);
  facade->InitQuirn();
  EXPECT_FALSE(recorder->started());

  engine::Application::SetDevelopmentBuild(false);
  facade->InitQuirn();
  // Exactly one start also proves that the two earlier attempts left nothing behind, and the
  // assertion guards the indexing below.
  ASSERT_EQ(recorder->starts().size(), 1u);
  EXPECT_EQ(recorder->starts()[0].version, "314");
  // The channel field holds the text that GetSDKVersion gives under the default host
  // configuration.
  EXPECT_EQ(recorder->starts()[0].channel, "1.0.0");
  EXPECT_EQ(recorder->starts()[0].appId, "app-7");
}

TEST_F(FacadeTest, HotfixSlotsReplaceBodiesAndCtorSlotSeesTheNewInstance) {
  QelGame::SDKManager* constructed = nullptr;
  // The slot must be set before MakeFacade because the constructor runs during creation. It stays
  // set until the fixture's reset clears all slots.
  SDKManager::c_Hotfix0_ctor.Set([&](SDKManager* self) { constructed = self; });
  auto facade = MakeFacade();
  EXPECT_EQ(constructed, facade.get());

  SDKManager::Hotfix0_GetConfigValue.Set(
      [](SDKManager*, const std::string& key) -> std::optional<std::string> { return "hot:" + key; });
  EXPECT_EQ(facade->GetConfigValue("k"), "hot:k");
  // The replacement runs instead of the body, so the request never gets as far as the host. After
  // Clear the same method returns the host's configured value again.
  EXPECT_EQ(Calls().Count("getConfigValue"), 0u);
  SDKManager::Hotfix0_GetConfigValue.Clear();
  EXPECT_EQ(facade->GetConfigValue("QEL_BRANCH"), "Base");
}

TEST_F(FacadeTest, TickIsHarmlessWithAndWithoutImplementation) {
  auto facade = MakeFacade();
  facade->Tick();
  facade->Destroy();
  facade->Tick();
  // The host log is not cleared in this test, so creation, both ticks and Destroy must all pass
  // without a single host call.
  EXPECT_TRUE(Calls().calls().empty());
}

}  // namespace
}  // namespace platformtest

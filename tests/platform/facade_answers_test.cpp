// Host answers posted by name reach the right script callback on the main thread at the next
// frame, and the facade's own routes (low memory, repair, disk clean-up, camera and album,
// focus) and the edge cases of their timing.
#include <thread>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/HostMessages.h"
#include "engine/Threading.h"
#include "facade_fixture.h"

namespace platformtest {
namespace {

using QelGame::SDKManager;
using QelGame::SdkStringCallback;
using QelGame::SdkVoidCallback;

// Pairs the name the host posts with the facade method that stores the matching callback, so one
// loop can cover both sides of each route.
struct TextAnswerCase {
  const char* answer;
  void (SDKManager::*registerFn)(SdkStringCallback);
};

TEST_F(FacadeTest, EveryRegisteredTextAnswerReachesItsCallbackOnTheMainThread) {
  const TextAnswerCase cases[] = {
      {"OnInit", &SDKManager::RegisterInit},
      {"OnLogin", &SDKManager::RegisterLogin},
      {"OnLogout", &SDKManager::RegisterLogout},
      {"OnPurchase", &SDKManager::RegisterPurchase},
      {"OnExitNoUI", &SDKManager::RegisterExitNoUI},
      {"OnExtraAPI", &SDKManager::RegisterExtraCallback},
      {"OnBatteryLevelChanged", &SDKManager::RegisterBatteryLevelCallback},
      {"OnBatteryStateChanged", &SDKManager::RegisterBatteryStateCallback},
      {"OnNetworkChanged", &SDKManager::RegisterNetworkCallback},
      {"OnScreenRotated", &SDKManager::RegisterScreenRotatedCallback},
      {"OnGyroscopeCallBack", &SDKManager::RegisterGyroscopeCallback},
      {"OnAccelerometerCallBack", &SDKManager::RegisterAccelerometerCallback},
      {"OnPushNotifedCallback", &SDKManager::RegisterPushNotifedCallback},
  };
  auto facade = MakeFacade();
  std::vector<std::string> got;
  for (const auto& c : cases) {
    // The lambda runs later, inside Frame, when this loop variable is gone. It therefore keeps its
    // own copy of the name and refers only to got, which outlives the frame.
    std::string name = c.answer;
    (facade.get()->*c.registerFn)(SdkStringCallback([&got, name](const std::string& text) {
      EXPECT_TRUE(engine::IsMainThread());
      got.push_back(name + "=" + text);
    }));
  }
  // Posted from another thread, as the host does; nothing runs before the frame.
  std::thread hostThread([&] {
    for (const auto& c : cases) host::AndroidHost::Deliver(c.answer, std::string("t:") + c.answer);
  });
  // Joining first means that every answer is queued before got is read, so the empty check proves
  // that posting alone runs no callback and does so without a data race.
  hostThread.join();
  EXPECT_TRUE(got.empty());
  Frame();
  // The size is asserted first because the loop below indexes got. Answers must come out in
  // posting order, so the first entry is "OnInit=t:OnInit".
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(got[i], std::string(cases[i].answer) + "=t:" + cases[i].answer);
}

TEST_F(FacadeTest, PersistentSlotsFireAgainAndOnceSlotsOnlyOnce) {
  auto facade = MakeFacade();
  int network = 0, push = 0;
  facade->RegisterNetworkCallback(SdkStringCallback([&](const std::string&) { ++network; }));
  facade->RegisterPushNotifedCallback(SdkStringCallback([&](const std::string&) { ++push; }));
  // Both rounds are queued before a single frame. The network slot keeps its callback and counts
  // 2, while the first push answer empties its slot, so the second finds nothing and the count
  // stays 1.
  for (int i = 0; i < 2; ++i) {
    host::AndroidHost::Deliver("OnNetworkChanged", "2");
    host::AndroidHost::Deliver("OnPushNotifedCallback", "{}");
  }
  Frame();
  EXPECT_EQ(network, 2);
  EXPECT_EQ(push, 1);
}

TEST_F(FacadeTest, TypedAnswersArriveWithTheirValues) {
  auto facade = MakeFacade();
  std::vector<std::string> got;
  facade->RegisterGeneralCallback(QelGame::SdkGeneralCallback(
      [&](std::int32_t type, const std::string& data) { got.push_back(std::to_string(type) + ":" + data); }));
  facade->RegisterLowMemeryCallback(
      QelGame::SdkDoubleCallback([&](double level) { got.push_back("low:" + std::to_string(level)); }));
  host::AndroidHost::DeliverGeneralCallback(7, "seven");
  host::AndroidHost::DeliverLowMemery(2.5);
  // This answer carries its type inside the JSON: the callback's number comes from "flag", here 3,
  // and the whole text is passed on unchanged as the data.
  host::AndroidHost::Deliver("OnGeneralCallback0", R"({"flag":3,"x":1})");
  Frame();
  // The three deliveries use different host entry points yet keep their common posting order. The
  // level prints as 2.500000 because std::to_string writes six decimals.
  EXPECT_EQ(got, (std::vector<std::string>{"7:seven", "low:2.500000", R"(3:{"flag":3,"x":1})"}));
}

TEST_F(FacadeTest, LowMemoryGoesToTheApplicationObjectFirstThenTheScripts) {
  auto facade = MakeFacade();
  facade->Initialize();
  std::vector<std::string> order;
  // The hasGameManager hook decides whether the core call is made at all, so it has to answer true
  // before the notice is raised.
  QelGame::PlatformHooks::hasGameManager = [] { return true; };
  QelGame::PlatformHooks::gameManagerOnLowMemery = [&](double l) { order.push_back("core:" + std::to_string(l)); };
  facade->RegisterLowMemeryCallback(
      QelGame::SdkDoubleCallback([&](double l) { order.push_back("lua:" + std::to_string(l)); }));
  engine::Engine::RaiseLowMemory();  // the engine's notice: level 0
  // No frame is stepped between the notice and this check, so both handlers must run inside the
  // raise itself, unlike answers posted by the host.
  EXPECT_EQ(order, (std::vector<std::string>{"core:0.000000", "lua:0.000000"}));

  // Without the application object the core call is skipped; the scripts still hear it.
  order.clear();
  QelGame::PlatformHooks::hasGameManager = [] { return false; };
  facade->OnLowMemery(1);
  EXPECT_EQ(order, (std::vector<std::string>{"lua:1.000000"}));
}

TEST_F(FacadeTest, QuickFixClientRepairsThenRelaunchesWhichEmptiesTheRegistry) {
  auto facade = MakeFacade();
  std::vector<std::string> order;
  QelGame::PlatformHooks::quickFixClient = [&] { order.push_back("repair"); };
  QelGame::PlatformHooks::hasGameManager = [] { return true; };
  // The relaunch clears every manager at once, the facade first.
  QelGame::PlatformHooks::gameManagerRelaunch = [&] {
    order.push_back("relaunch");
    // The registry is emptied while QuickFixClient is still running, so the facade must cope with
    // losing its callbacks in the middle of its own call.
    SDKManager::instance()->Clear();
  };
  int logins = 0;
  facade->RegisterLogin(SdkStringCallback([&](const std::string&) { ++logins; }));
  host::AndroidHost::Deliver("QuickFixClient");
  Frame();
  EXPECT_EQ(order, (std::vector<std::string>{"repair", "relaunch"}));
  // The handler is called directly, without the host queue. The callback registered before the
  // relaunch is gone, so logins stays 0.
  facade->OnLogin("after");
  EXPECT_EQ(logins, 0);
}

TEST_F(FacadeTest, QuickFixClientBeforeTheApplicationObjectOnlyRepairs) {
  auto facade = MakeFacade();
  int repairs = 0, relaunches = 0;
  // The hasGameManager hook is left as the fixture's reset leaves it. The repair must run
  // regardless, and the relaunch hook must stay uncalled even though it is set.
  QelGame::PlatformHooks::quickFixClient = [&] { ++repairs; };
  QelGame::PlatformHooks::gameManagerRelaunch = [&] { ++relaunches; };
  facade->QuickFixClient();
  EXPECT_EQ(repairs, 1);
  EXPECT_EQ(relaunches, 0);
}

TEST_F(FacadeTest, CleanDiskMeasuresAgainWithOrWithoutACallback) {
  auto facade = MakeFacade();
  int measured = 0, cleaned = 0;
  QelGame::PlatformHooks::updateFreeDiskSize = [&] { ++measured; };
  // No callback has been registered yet, and the free space is still measured.
  facade->OnCleanDiskCallback();
  EXPECT_EQ(measured, 1);

  facade->GoToCleanDisk(SdkVoidCallback([&] {
    EXPECT_EQ(measured, 2);  // measured before the scripts hear it
    ++cleaned;
  }));
  EXPECT_EQ(Calls().Count("goToCleanDisk"), 1u);
  facade->OnCleanDiskCallback();
  // The callback was used up by the first answer, so this one only measures: measured goes from 2
  // to 3 and cleaned stays at 1.
  facade->OnCleanDiskCallback();
  EXPECT_EQ(cleaned, 1);
  EXPECT_EQ(measured, 3);
}

TEST_F(FacadeTest, CameraResultOnlyLogsAndAlbumResultReachesItsCallbackOnce) {
  auto facade = MakeFacade();
  // Drops the lines logged during creation. LoggedLine empties the queue as well, so each later
  // check sees only what was logged since the one before.
  TakeLogLines();
  facade->OnOpenCameraResult("/p/cam.png");
  EXPECT_TRUE(LoggedLine("OnOpenCameraResult: /p/cam.png"));

  std::vector<std::string> album;
  facade->OpenAlbum("", 64, 32, SdkStringCallback([&](const std::string& r) { album.push_back(r); }));
  facade->OnOpenAlbumResult("first");
  // The slot was emptied by "first". The second result reaches no callback but must still be
  // logged, as the last check shows.
  facade->OnOpenAlbumResult("second");
  EXPECT_EQ(album, std::vector<std::string>{"first"});
  EXPECT_TRUE(LoggedLine("OnOpenAlbumResult: second"));
}

TEST_F(FacadeTest, FocusReachesTheFocusCallbackWhichStaysRegistered) {
  auto facade = MakeFacade();
  engine::Engine::SetFocus(false);  // no callback: nothing
  std::vector<bool> focus;
  facade->RegisterApplicationFocusCallback(QelGame::SdkBoolCallback([&](bool f) { focus.push_back(f); }));
  // Focus was already set to false above, before any callback existed. The callback still hears
  // false here, so a repeated value is not filtered out on the way.
  engine::Engine::SetFocus(false);
  engine::Engine::SetFocus(true);
  EXPECT_EQ(focus, (std::vector<bool>{false, true}));
}

TEST_F(FacadeTest, RecordAnswersLogTheirNamesWithOrWithoutCallback) {
  auto facade = MakeFacade();
  TakeLogLines();
  int stops = 0;
  // Only this request brings a callback. The other two answers below have none and must still log
  // their names.
  facade->StopRecord(SdkVoidCallback([&] { ++stops; }));
  facade->OnStopRecordCallBack();
  facade->OnStartPlayRecordCallBack();
  facade->OnStartRecordCallBack("ok");
  // The lines are taken once and searched three times. LoggedLine would empty the queue on its
  // first lookup and make the later lookups fail.
  auto lines = TakeLogLines();
  auto has = [&](const std::string& t) {
    for (auto& l : lines)
      if (l.find(t) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("OnStopRecordCallBack"));
  EXPECT_TRUE(has("OnStartPlayRecordCallBack"));
  EXPECT_TRUE(has("OnStartRecordCallBack: ok"));
  EXPECT_EQ(stops, 1);
}

TEST_F(FacadeTest, AnswersAfterDestroyOrBeforeCreationAreDroppedSafely) {
  // The warning about an answer without a receiver goes to the engine's log, which this object
  // captures, and not to the framework queue that TakeLogLines reads.
  engine::Debug::Capture capture;
  host::AndroidHost::Deliver("OnLogin", "early");  // no facade object yet
  Frame();
  EXPECT_TRUE(capture.Contains(engine::LogType::Warning, "OnLogin"));

  auto facade = MakeFacade();
  // This ends the facade as a manager, but its component stays on the object, so the answers
  // posted below can still find a receiver and have to be ignored there.
  facade->Destroy();
  // After Destroy: no registry; answers and registrations do nothing.
  facade->RegisterLogin(SdkStringCallback([](const std::string&) { FAIL(); }));
  host::AndroidHost::Deliver("OnLogin", "late");
  host::AndroidHost::Deliver("OnGeneralCallback0", "{}");
  host::AndroidHost::DeliverLowMemery(1);
  host::AndroidHost::Deliver("OnOpenAlbumResult", "a");
  host::AndroidHost::Deliver("OnCleanDiskCallback");
  Frame();
  engine::Engine::SetFocus(true);

  // Once the component is gone its answers are no longer taken.
  engine::DestroyImmediate(facade->gameObject());
  // The lookup uses the object's name together with the answer's name. No frame is needed first,
  // because DestroyImmediate acts within the call.
  EXPECT_FALSE(engine::HostMessages::IsRegistered(host::AndroidHost::config().answerObject, "OnLogin"));
}

TEST_F(FacadeTest, ScriptErrorInACallbackIsReportedAndTheNextAnswerStillArrives) {
  auto facade = MakeFacade();
  int logins = 0;
  facade->RegisterLogout(SdkStringCallback([](const std::string&) { throw std::runtime_error("script failed"); }));
  facade->RegisterLogin(SdkStringCallback([&](const std::string&) { ++logins; }));
  engine::Debug::Capture capture;
  // The failing answer is posted first and both run in the same frame. An exception that escaped
  // its callback would stop the login answer behind it and leave logins at 0.
  host::AndroidHost::Deliver("OnLogout", "x");
  host::AndroidHost::Deliver("OnLogin", "y");
  Frame();
  EXPECT_TRUE(capture.Contains(engine::LogType::Exception, "script failed"));
  EXPECT_EQ(logins, 1);
}

}  // namespace
}  // namespace platformtest

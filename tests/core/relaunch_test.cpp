// Failed launches through their alerts and the user's choice, frame by frame, on packages made by
// qelpack: a Lua error at start (relaunch twice in process, then the quit alert), a missing pack
// (the launch-resources alert asks the host to relaunch), the scripts' restart, and what must not
// break: a relaunch or restart asked while a launch runs, a clear step that fails, an alert with
// no loading screen, a quit in the middle of a launch.
#include "core/core_fixture.h"

#include "core/LuaDataCache.h"
#include "foundation/Timer.h"
#include "resources/ResourceLoader.h"

namespace coretest {
namespace {

class RelaunchTest : public CoreTest {
 protected:
  static std::shared_ptr<LoadingAlertView> WaitForAlert() {
    FramesUntil([] { return ShownAlert() != nullptr; });
    return ShownAlert();
  }
  static std::size_t HostCalls(const char* method) { return host::AndroidHost::callLog().Count(method); }
};

TEST_F(RelaunchTest, ALuaErrorAtStartRelaunchesTwiceThenTheQuitAlertQuits) {
  MakePackage("agentRan = true", "error('main is broken')");
  Launch();
  auto gm = GameManager::instance();
  for (int launch = 1; launch <= 2; ++launch) {
    SCOPED_TRACE(launch);
    auto alert = WaitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->titleLabel()->text(), "cn-100008");
    EXPECT_EQ(alert->label()->text(), "[100009] cn-100009");
    EXPECT_EQ(alert->okBtn()->title(), "cn-100010");
    EXPECT_FALSE(alert->closeBtn()->visible());
    EXPECT_EQ(gm->launchErrorTimes(), launch);
    EXPECT_EQ(gm->runState(), GameManager::EGameRunState::Launch);
    auto oldView = LoadingView::instance();

    ASSERT_TRUE(Answer("ok"));
    // The core is cleared at once: no loading screen, the state waits 20 ticks.
    EXPECT_EQ(gm->runState(), GameManager::EGameRunState::Relaunch);
    EXPECT_FALSE(LoadingView::instance());
    EXPECT_FALSE(alert->root());
    Frames(19);
    EXPECT_EQ(gm->runState(), GameManager::EGameRunState::Relaunch);
    EXPECT_TRUE(PluxoHelper::instance()->LuaEnv());  // the host is cleared by the second half
    Frame();
    EXPECT_EQ(gm->runState(), GameManager::EGameRunState::Launch);
    EXPECT_FALSE(gm->launchFail());
    EXPECT_FALSE(PluxoHelper::instance()->LuaEnv());
    EXPECT_EQ(gm->launchStep(), ELaunchStep::None);  // from step 1 again, behind a new loading screen
    ASSERT_TRUE(LoadingView::instance());
    EXPECT_NE(LoadingView::instance(), oldView);
  }
  auto alert = WaitForAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(gm->launchErrorTimes(), 3);
  EXPECT_EQ(alert->titleLabel()->text(), "cn-100011");
  EXPECT_EQ(alert->label()->text(), "[100012] cn-100012");
  EXPECT_EQ(alert->okBtn()->title(), "cn-100013");
  EXPECT_TRUE(Has(TakeLogLines(), "launchErrorTimes = 3, Quit Game"));
  ASSERT_TRUE(Answer("ok"));
  ASSERT_EQ(HostCalls("quitGame"), 1u);
  EXPECT_TRUE(host::AndroidHost::callLog().Last("quitGame")->args.at(0).asBoolean());
  EXPECT_EQ(gm->runState(), GameManager::EGameRunState::Launch);  // no relaunch in process
  Frames(25);
  EXPECT_EQ(gm->launchErrorTimes(), 3);
}

TEST_F(RelaunchTest, AMissingPackEndsWithTheLaunchResourcesAlertWhoseOkRelaunchesTheApplication) {
  MakePackage();
  fs::remove(package_->assets() / "u1.txt");
  Launch();
  auto alert = WaitForAlert();
  ASSERT_TRUE(alert);
  Frames(2);
  auto gm = GameManager::instance();
  // The relaunch alert was shown and counted, then replaced on the one alert view.
  EXPECT_EQ(gm->launchErrorTimes(), 1);
  ASSERT_EQ(alerts_.size(), 2u);
  EXPECT_EQ(ShownAlert(), alert);
  EXPECT_EQ(alert->titleLabel()->text(), "cn-100017");
  EXPECT_EQ(alert->label()->text(), "[100003] cn-100003");
  EXPECT_EQ(alert->okBtn()->title(), "cn-100016");
  EXPECT_EQ(Desc(), "u1.txt:NotFound\n");
  ASSERT_TRUE(Answer("ok"));
  EXPECT_EQ(HostCalls("relaunchGame"), 1u);
  EXPECT_EQ(HostCalls("quitGame"), 0u);
  EXPECT_EQ(gm->runState(), GameManager::EGameRunState::Launch);
}

// Nothing in the launch raises the restart-error alert; its two buttons still do what they say.
TEST_F(RelaunchTest, TheRestartErrorAlertRelaunchesOnYesAndQuitsOtherwise) {
  MakePackage();
  Launch();
  FramesUntil([] { return Running(); });
  LaunchHandler::OnRestartError();
  auto alert = ShownAlert();
  ASSERT_TRUE(alert);
  EXPECT_EQ(alert->titleLabel()->text(), "cn-100014");
  EXPECT_EQ(alert->label()->text(), "[100015] cn-100015");
  EXPECT_EQ(alert->yesBtn()->title(), "cn-100016");
  EXPECT_EQ(alert->noBtn()->title(), "cn-100013");
  EXPECT_FALSE(alert->okBtn()->visible());
  ASSERT_TRUE(Answer("yes"));
  EXPECT_EQ(HostCalls("relaunchGame"), 1u);
  LaunchHandler::OnRestartError();
  ASSERT_TRUE(Answer("no"));
  LaunchHandler::OnRestartError();
  alert->Hide();  // closed by code: "close", not "yes"
  EXPECT_EQ(HostCalls("quitGame"), 2u);
  EXPECT_EQ(HostCalls("relaunchGame"), 1u);
  EXPECT_TRUE(Running());
}

TEST_F(RelaunchTest, TheScriptsRestartReturnsToACleanRunningState) {
  MakePackage("agentRan = true", R"(
    local cache = QelGame.LuaDataCache
    starts = (tonumber(cache.GetValueByKey("starts")) or 0) + 1
    cache.SetValueByKey("starts", tostring(starts))
    QelGame.LoadingView.OnEventS(5, "tip of start " .. starts)
    local n = 0
    QelGame.GameManager.instance:RegisterLuaUpdateCallbacks(function()
      n = n + 1
      if n == 3 and starts == 1 then QelGame.GameManager.instance:RestartGame() end
    end, nil)
  )");
  Launch();
  FramesUntil([] { return Running(); });
  auto gm = GameManager::instance();
  ASSERT_TRUE(Running());
  auto firstView = LoadingView::instance();
  EXPECT_EQ(firstView->tipsLabel->text(), "tip of start 1");
  FramesUntil([&] { return gm->runState() == GameManager::EGameRunState::PreRestart; }, 10);
  ASSERT_EQ(gm->runState(), GameManager::EGameRunState::PreRestart);
  EXPECT_FALSE(LoadingView::instance());
  // Asked from the update callback: the run-state tick of that same frame is the first of 30.
  EXPECT_EQ(gm->waitFrame(), 1);
  Frames(28);
  EXPECT_EQ(gm->runState(), GameManager::EGameRunState::PreRestart);
  EXPECT_FALSE(gm->hasReStart());
  Frame();
  EXPECT_TRUE(gm->hasReStart());
  EXPECT_EQ(gm->runState(), GameManager::EGameRunState::Launch);
  FramesUntil([] { return Running(); });
  ASSERT_TRUE(Running());
  EXPECT_EQ(Global("starts"), "2");  // a new environment; the data cache kept the count
  ASSERT_TRUE(LoadingView::instance());
  EXPECT_NE(LoadingView::instance(), firstView);
  EXPECT_EQ(LoadingView::instance()->tipsLabel->text(), "tip of start 2");
  EXPECT_EQ(gm->launchErrorTimes(), 0);
  Frames(10);
  EXPECT_TRUE(Running());
}

// A callback of the old game that registers itself again after asking for the restart is held
// when the environment is disposed by force: the new game never calls it, and the frames go on
// ticking the managers (the timer's callbacks run).
TEST_F(RelaunchTest, ACallbackRegisteredAgainAfterTheRestartIsNotCalledByTheNewGame) {
  MakePackage("agentRan = true", R"(
    local cache = QelGame.LuaDataCache
    starts = (tonumber(cache.GetValueByKey("starts")) or 0) + 1
    cache.SetValueByKey("starts", tostring(starts))
    if starts > 1 then return end
    local n = 0
    local function tick()
      n = n + 1
      cache.SetValueByKey("oldTicks", tostring(n))
      if n == 3 then
        QelGame.GameManager.instance:RestartGame()
        QelGame.GameManager.instance:RegisterLuaUpdateCallbacks(tick, tick)
      end
    end
    QelGame.GameManager.instance:RegisterLuaUpdateCallbacks(tick, nil)
  )");
  Launch();
  FramesUntil([] { return Running(); });
  auto gm = GameManager::instance();
  FramesUntil([&] { return gm->hasReStart(); }, 60);
  ASSERT_TRUE(gm->hasReStart());
  const std::string ticks = LuaDataCache::GetValueByKey("oldTicks").value_or("");
  FramesUntil([] { return Running(); });
  ASSERT_TRUE(Running());
  EXPECT_EQ(Global("starts"), "2");
  int timerRuns = 0;
  ASSERT_TRUE(Timer::instance());
  Timer::instance()->ScheduleEachFrame([&] { ++timerRuns; });
  TakeLogLines();
  Frames(5);
  EXPECT_EQ(LuaDataCache::GetValueByKey("oldTicks").value_or(""), ticks);
  EXPECT_GE(timerRuns, 1);
  for (const auto& line : TakeLogLines()) EXPECT_EQ(line.find("disposed"), std::string::npos) << line;
  EXPECT_TRUE(Running());
}

// The launch that asked for the restart (or was caught by a relaunch) ends where it stands: it
// neither reports success over the wait nor counts an error of its own.
TEST_F(RelaunchTest, ARelaunchOrRestartAskedWhileALaunchRunsStopsIt) {
  MakePackage("agentRan = true", R"(
    local cache = QelGame.LuaDataCache
    if not cache.GetValueByKey("restarted") then
      cache.SetValueByKey("restarted", "1")
      QelGame.GameManager.instance:RestartGame()
      error("and then the module fails")
    end
  )");
  Launch();
  auto gm = GameManager::instance();
  FramesUntil([&] { return gm->runState() == GameManager::EGameRunState::PreRestart; }, 30);
  ASSERT_EQ(gm->runState(), GameManager::EGameRunState::PreRestart);
  Frames(5);
  EXPECT_EQ(gm->runState(), GameManager::EGameRunState::PreRestart);  // not Running over the wait
  EXPECT_EQ(gm->launchErrorTimes(), 0);
  EXPECT_TRUE(alerts_.empty());
  EXPECT_TRUE(Has(TakeLogLines(), "and then the module fails"));  // logged, not counted
  FramesUntil([] { return Running(); }, 100);
  ASSERT_TRUE(Running());
  EXPECT_EQ(gm->launchErrorTimes(), 0);

  // A relaunch during the pack preload (the platform's client repair): the old preload, whose
  // loaders go with the clear, reports nothing.
  gm->RestartGame();
  FramesUntil([&] { return gm->runState() == GameManager::EGameRunState::Launch; }, 40);
  FramesUntil([&] { return gm->launchStep() == ELaunchStep::LoadResList && PluxoHelper::instance()->loaders().has_value(); }, 40);
  ASSERT_TRUE(PluxoHelper::instance()->loaders().has_value());
  gm->Relaunch();
  Frames(20);
  EXPECT_EQ(gm->launchErrorTimes(), 0);
  EXPECT_TRUE(alerts_.empty());
  FramesUntil([] { return Running(); }, 100);
  EXPECT_TRUE(Running());
}

TEST_F(RelaunchTest, ARestartGoesOnWhenAClearStepFails) {
  MakePackage("agentRan = true", R"(
    if not QelGame.LuaDataCache.GetValueByKey("broken") then
      QelGame.LuaDataCache.SetValueByKey("broken", "1")
      QelGame.GameManager.__Hotfix0_Managers_Clear = function() error("clear is broken") end
      local n = 0
      QelGame.GameManager.instance:RegisterLuaUpdateCallbacks(function()
        n = n + 1
        if n == 2 then QelGame.GameManager.instance:RestartGame() end
      end, nil)
    end
  )");
  Launch();
  FramesUntil([] { return Running(); });
  auto gm = GameManager::instance();
  FramesUntil([&] { return gm->runState() == GameManager::EGameRunState::PreRestart; }, 10);
  ASSERT_EQ(gm->runState(), GameManager::EGameRunState::PreRestart);
  EXPECT_TRUE(Has(TakeLogLines(), "clear is broken"));
  FramesUntil([] { return Running(); }, 100);
  EXPECT_TRUE(Running());
  EXPECT_TRUE(gm->hasReStart());
}

TEST_F(RelaunchTest, WithoutALoadingScreenTheAlertIsNotShownAndNothingRuns) {
  MakePackage("agentRan = true", "QelGame.LoadingView.Dispose() error('broken after the dispose')");
  Launch();
  auto gm = GameManager::instance();
  FramesUntil([&] { return gm->launchFail(); });
  ASSERT_TRUE(gm->launchFail());
  EXPECT_EQ(alerts_.size(), 1u);
  EXPECT_FALSE(LoadingView::instance());
  EXPECT_TRUE(Has(TakeLogLines(), "instance没有初始化！"));
  Frames(30);
  EXPECT_EQ(gm->runState(), GameManager::EGameRunState::Launch);
  EXPECT_EQ(HostCalls("relaunchGame") + HostCalls("quitGame"), 0u);
}

TEST_F(RelaunchTest, QuitDuringALaunchDestroysTheManagersAndClosesTheLog) {
  MakePackage();
  Launch();
  Frames(2);
  auto gm = GameManager::instance();
  ASSERT_EQ(gm->runState(), GameManager::EGameRunState::Launch);
  std::vector<std::string> calls;
  SDKManager::Hotfix0_Destroy.Set([&calls](SDKManager*) { calls.push_back("SDKManager.Destroy"); });
  ResourceLoader::Hotfix0_Destroy.Set([&calls](ResourceLoader*) { calls.push_back("ResourceLoader.Destroy"); });
  Logger::Hotfix0_Close.Set([&calls] { calls.push_back("Logger.Close"); });
  engine::Engine::Quit();
  EXPECT_EQ(calls, (std::vector<std::string>{"SDKManager.Destroy", "ResourceLoader.Destroy", "Logger.Close"}));
}

}  // namespace
}  // namespace coretest

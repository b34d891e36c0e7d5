// The frame drive of the application object: the manager orders, the scripts' callbacks, the
// run-state waits and the orientation watch, on a start scene whose launch is held back.
#include "core_fixture.h"

#include "engine/Screen.h"
#include "engine/Time.h"
#include "foundation/Timer.h"
#include "net/HttpClient.h"
#include "net/NetworkManager.h"
#include "resources/ResourceLoader.h"

namespace coretest {
namespace {

// Records its calls under a name (the UI texture pool and the desktop package source).
class FakeManager : public IManager {
 public:
  // Takes the log by reference, so every recorder with the same log adds to one sequence and the
  // order between managers shows. The log must outlive the recorder.
  FakeManager(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void Initialize() override { log_.push_back(name_ + ".Initialize"); }
  void Tick() override { log_.push_back(name_ + ".Tick"); }
  void Clear() override { log_.push_back(name_ + ".Clear"); }
  void Destroy() override { log_.push_back(name_ + ".Destroy"); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

// Loads the start scene with the launch suppressed, so a test sees just what one frame's drive
// does. RecordManagers swaps the managers for recorders that write into log_, Frame advances the
// engine, and Calls turns the log into a list of manager names for one operation.
class DriveTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    // Has to be set before the scene loads, since the manager object comes with the scene and its
    // start would otherwise begin a launch.
    GameManager::Hotfix0_Start.Set([](GameManager*) {});  // no launch: the drive alone
    ASSERT_TRUE(StartScene::Load(false));
    gm_ = GameManager::instance();
    ASSERT_TRUE(gm_);
  }

  // Fills the manager slots of every manager that has them, and the two hooks, with recorders.
  void RecordManagers() {
    ui_ = std::make_unique<FakeManager>("UITextureManager", log_);
    res_ = std::make_unique<FakeManager>("ResourceManager", log_);
    // The hooks hand out raw pointers and capture this; the fixture keeps ownership of both fakes.
    CoreHooks::uiTextureManager = [this] { return ui_.get(); };
    CoreHooks::resourceManager = [this] { return res_.get(); };
    Record<ResourceFileBook>("ResourceFileBook");
    Record<SDKManager>("SDKManager");
    Record<NativeCache>("NativeCache");
    Record<ResourceLoader>("ResourceLoader");
    Record<DownloadManager>("DownloadManager");
    Record<HttpClient>("HttpClient");
    Record<NetworkManager>("NetworkManager");
    Record<SoundManager>("SoundManager");
    Record<WindowStateManager>("WindowStateManager");
  }
  // Works for a manager type with all four Hotfix0 slots. A filled slot runs in place of the
  // method's body, so the real manager does no work. The name is captured by copy because the
  // parameter refers to a temporary string that is gone when the slot runs.
  template <class T>
  void Record(const std::string& name) {
    T::Hotfix0_Initialize.Set([this, name](T*) { log_.push_back(name + ".Initialize"); });
    T::Hotfix0_Tick.Set([this, name](T*) { log_.push_back(name + ".Tick"); });
    T::Hotfix0_Clear.Set([this, name](T*) { log_.push_back(name + ".Clear"); });
    T::Hotfix0_Destroy.Set([this, name](T*) { log_.push_back(name + ".Destroy"); });
  }
  // Picks the entries ending in op and cuts off the dot and the operation: "HttpClient.Tick" with
  // "Tick" gives "HttpClient". It then empties the whole log, entries of other operations
  // included, so each phase has to be read before the next is run.
  std::vector<std::string> Calls(const std::string& op) {
    std::vector<std::string> names;
    for (const auto& l : log_)
      if (l.size() > op.size() && l.compare(l.size() - op.size(), op.size(), op) == 0)
        names.push_back(l.substr(0, l.size() - op.size() - 1));
    log_.clear();
    return names;
  }

  engine::Ref<GameManager> gm_;
  std::vector<std::string> log_;
  // Declared after log_, so the fakes are destroyed before the log they refer to.
  std::unique_ptr<FakeManager> ui_, res_;
};

using Names = std::vector<std::string>;

// Start and end orders are separate lists, not mirror images: SDKManager starts second but is
// cleared and destroyed first, while ResourceFileBook starts first and goes last.
TEST_F(DriveTest, TheFourManagerOrders) {
  RecordManagers();
  GameManager::Managers_Initialize();
  EXPECT_EQ(Calls("Initialize"),
            (Names{"ResourceFileBook", "SDKManager", "NativeCache", "ResourceLoader", "ResourceManager",
                   "UITextureManager", "DownloadManager", "HttpClient", "NetworkManager", "SoundManager",
                   "WindowStateManager"}));
  Frame();  // the drive ticks; the book, the caches and the network manager are not ticked
  EXPECT_EQ(Calls("Tick"), (Names{"UITextureManager", "ResourceLoader", "WindowStateManager", "SDKManager",
                                  "DownloadManager", "HttpClient", "SoundManager"}));
  GameManager::Managers_Clear();
  // WindowStateManager has no place in the clear order; after its start only the destroy pass
  // reaches it, as the last of the eleven.
  EXPECT_EQ(Calls("Clear"), (Names{"SDKManager", "NetworkManager", "DownloadManager", "HttpClient", "UITextureManager",
                                   "ResourceManager", "SoundManager", "NativeCache", "ResourceLoader",
                                   "ResourceFileBook"}));
  GameManager::Managers_Destroy();
  EXPECT_EQ(Calls("Destroy"), (Names{"SDKManager", "NetworkManager", "DownloadManager", "HttpClient",
                                     "UITextureManager", "ResourceManager", "SoundManager", "NativeCache",
                                     "ResourceLoader", "ResourceFileBook", "WindowStateManager"}));
}

TEST_F(DriveTest, ManagersAreTickedFromTheFirstFrameAndTheTimerFirst) {
  RecordManagers();
  // Logged with the same suffix as the managers' ticks, so Calls lists it among them. Seven
  // managers and the timer make 8 entries a frame, and indexes 0 and 8 open the two frames.
  Timer::instance()->ScheduleEachFrame([this] { log_.push_back("Timer.Tick"); });
  Frame();
  Frame();
  const Names ticks = Calls("Tick");
  ASSERT_EQ(ticks.size(), 16u);  // 8 a frame, before any manager start
  EXPECT_EQ(ticks[0], "Timer");
  EXPECT_EQ(ticks[8], "Timer");
}

TEST_F(DriveTest, ScriptCallbacks) {
  std::vector<std::string> calls;
  // The flag dt > 0 prints as 1, so "update 1" shows that a positive frame time reached the
  // script. The late callback follows in the same frame.
  gm_->RegisterLuaUpdateCallbacks(
      GameManager::UpdateCallback([&](float dt, float t) { calls.push_back("update " + std::to_string(dt > 0)); }),
      GameManager::LateUpdateCallback([&] { calls.push_back("late"); }));
  Frame();
  EXPECT_EQ(calls, (Names{"update 1", "late"}));
  // (f, nil) keeps the update callback and drops the late one.
  gm_->RegisterLuaUpdateCallbacks(GameManager::UpdateCallback([&](float, float) { calls.push_back("update2"); }),
                                  nullptr);
  calls.clear();
  Frame();
  EXPECT_EQ(calls, (Names{"update2"}));
  gm_->ClearLuaCallbacks();
  calls.clear();
  Frame();
  EXPECT_TRUE(calls.empty());
}

TEST_F(DriveTest, AFailingUpdateCallbackEndsThatFramesDrive) {
  RecordManagers();
  gm_->RestartGame();  // so the run-state tick would count
  gm_->RegisterLuaUpdateCallbacks(GameManager::UpdateCallback([](float, float) { throw std::runtime_error("lua"); }),
                                  nullptr);
  // Drops what the restart request may have recorded, so the log holds this one frame alone.
  log_.clear();
  engine::Debug::Capture capture;
  Frame();
  EXPECT_TRUE(Calls("Tick").empty());
  // Each completed frame adds one to this count while a restart is pending; 0 shows that the
  // exception cut the frame off before the run-state step as well as before the managers. The
  // exception itself does not leave Frame but ends up in the engine's log.
  EXPECT_EQ(gm_->waitFrame(), 0);
  EXPECT_TRUE(capture.Contains(engine::LogType::Exception, "lua"));
}

TEST_F(DriveTest, OrientationChangesAreReportedOneFrameLater) {
  std::vector<std::pair<int, int>> reports;  // (frame, orientation)
  gm_->RegisterLuaScreenOrientationChangedCallbacks(GameManager::ScreenOrientationChangedCallback(
      [&](std::int32_t o) { reports.emplace_back(engine::Time::frameCount(), o); }));
  Frame();
  engine::Screen::set_orientation(engine::ScreenOrientation::LandscapeLeft);
  Frame();  // N: seen
  const int n = engine::Time::frameCount();
  EXPECT_TRUE(reports.empty());
  // Set before the first change has been reported. The report in frame N+1 must still carry 3, the
  // orientation seen in frame N, although the screen already has 4. The frame after N+2 brings no
  // further report, since nothing changed.
  engine::Screen::set_orientation(engine::ScreenOrientation::LandscapeRight);
  Frame();  // N+1: first report; second change seen
  Frame();  // N+2: second report
  Frame();
  EXPECT_EQ(reports, (std::vector<std::pair<int, int>>{{n + 1, 3}, {n + 2, 4}}));
}

TEST_F(DriveTest, RelaunchWaitsTwentyRunStateTicksAndRestartThirty) {
  // The package has to be there before the relaunch, because the launch that begins on the 20th
  // tick is driven on until the game runs.
  MakePackage();
  UsePackage();
  gm_->Relaunch();
  EXPECT_EQ(gm_->runState(), GameManager::EGameRunState::Relaunch);
  Frames(19);
  EXPECT_EQ(gm_->runState(), GameManager::EGameRunState::Relaunch);
  // One count per frame, so 19 frames stop one short of the switch and no launch routine exists
  // yet.
  EXPECT_EQ(gm_->waitFrame(), 19);
  EXPECT_TRUE(gm_->launchRoutine().empty());
  Frame();  // the 20th: the second half and a new launch
  EXPECT_EQ(gm_->runState(), GameManager::EGameRunState::Launch);
  EXPECT_FALSE(gm_->launchRoutine().empty());
  FramesUntil([] { return Running(); });
  EXPECT_TRUE(Running());

  // Restarts from a running game. Unlike a relaunch it marks itself through hasReStart, and that
  // flag changes in the same 30th frame that enters the launch state.
  gm_->RestartGame();
  Frames(29);
  EXPECT_EQ(gm_->runState(), GameManager::EGameRunState::PreRestart);
  EXPECT_FALSE(gm_->hasReStart());
  Frame();
  EXPECT_TRUE(gm_->hasReStart());
  EXPECT_EQ(gm_->runState(), GameManager::EGameRunState::Launch);
  FramesUntil([] { return Running(); });
  EXPECT_TRUE(Running());
}

TEST_F(DriveTest, QuitDestroysTheManagersAndClosesTheLog) {
  RecordManagers();
  engine::Engine::Quit();
  const Names destroyed = Calls("Destroy");
  // As many as the destroy order above holds: quitting goes through every recorded manager once.
  EXPECT_EQ(destroyed.size(), 11u);
  EXPECT_TRUE(Has(TakeLogLines(), "OnApplicationQuit()"));
}

}  // namespace
}  // namespace coretest

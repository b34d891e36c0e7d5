// The launch end to end: a package made by qelpack in temporary folders, launched from the
// first frame to Running through the start scene, and the ways a launch fails before it begins.
#include "core_fixture.h"

#include "foundation/Timer.h"
#include "foundation/XPlayerPrefs.h"
#include "net/HttpClient.h"
#include "resources/ResourceLoader.h"

namespace coretest {
namespace {

class LaunchTest : public CoreTest {};

TEST_F(LaunchTest, FromTheFirstFrameToRunningStepByStep) {
  MakePackage("order = {'Agent'}",
              "table.insert(order, 'Main')\n"
              "frames = 0\n"
              "QelGame.GameManager.instance:RegisterLuaUpdateCallbacks(function(dt, t) frames = frames + 1 end, nil)")
      .Resources({{"d3/hero.ab", "hero"}});
  Launch();
  auto gm = GameManager::instance();
  ASSERT_TRUE(gm);
  ASSERT_TRUE(gm->gameObject()->transform()->Find("MapRoot"));

  // The launch step and run state at the end of every frame.
  std::vector<std::int32_t> steps;
  int frame = 0, initManagerFrame = -1, succeedFrame = -1, runningFrame = -1;
  std::vector<std::string> lines;
  engine::Debug::Capture engineLog;
  while (frame < 100 && !Running()) {
    Frame();
    ++frame;
    for (auto& l : TakeLogLines()) lines.push_back(l);
    if (steps.empty() || steps.back() != gm->launchStep()) steps.push_back(gm->launchStep());
    if (gm->launchStep() == ELaunchStep::InitManager && initManagerFrame < 0) initManagerFrame = frame;
    if (gm->launchStep() == ELaunchStep::Succeed && succeedFrame < 0) succeedFrame = frame;
    if (Running() && runningFrame < 0) runningFrame = frame;
  }
  ASSERT_TRUE(Running()) << "launch step " << gm->launchStep();
  // The Lua start and the success step share a frame, one frame after the manager start.
  EXPECT_EQ(steps, (std::vector<std::int32_t>{ELaunchStep::None, ELaunchStep::LoadResList, ELaunchStep::InitManager, ELaunchStep::Succeed}));
  EXPECT_EQ(succeedFrame, initManagerFrame + 1);
  EXPECT_EQ(runningFrame, succeedFrame);
  EXPECT_FALSE(gm->launchFail());
  EXPECT_EQ(*gm->language(), "cn");
  EXPECT_EQ(gm->branch(), "Base");

  // The entry modules ran, Agent first, and the scripts' update callback is called once a frame.
  auto* env = PluxoHelper::instance()->LuaEnv();
  ASSERT_TRUE(env);
  env->DoString("assert(order[1] == 'Agent' and order[2] == 'Main' and #order == 2)", "check");
  const std::string before = Global("frames");
  Frames(3);
  EXPECT_EQ(std::stoi(Global("frames")), std::stoi(before) + 3);

  // The packs went into the cache and their loaders were released; the string table was read.
  for (const char* pack : {"s0.txt", "s1.txt", "u1.txt", "u3.txt"}) EXPECT_TRUE(PluxoHelper::instance()->HasAddedLuaPack(pack));
  EXPECT_FALSE(PluxoHelper::instance()->HasAddedLuaPack("u8.txt"));  // not in the update folder: never asked
  EXPECT_FALSE(PluxoHelper::instance()->loaders().has_value());
  ASSERT_TRUE(LoadingView::instance());
  EXPECT_EQ(Desc(), "cn-100007");
  EXPECT_DOUBLE_EQ(Progress(), 1.0);
  EXPECT_TRUE(Has(lines, "4 luac in S&U"));
  EXPECT_TRUE(Has(lines, "[ProfilerWatcher] Managers_Initialize")) << ::testing::PrintToString(lines);
  EXPECT_TRUE(engineLog.Contains(engine::LogType::Warning, "启动成功"));
  // The listed resource resolves under its MD5 name in the package.
  std::string full;
  EXPECT_EQ(ResourceFileBook::instance()->GetAssetFullPath("d3/hero.ab", full), EExistLocation::Local);
  EXPECT_TRUE(alerts_.empty());
}

// Language and branch, decided on the first frame.
TEST_F(LaunchTest, LanguageAndBranch) {
  struct Case {
    const char* name;
    std::string storedLanguage;  // "" = no preference
    std::string platformLanguage;
    std::string platformBranch;
    std::string sceneLanguage, sceneBranch;
    std::string language, branch;  // "" = the launch never starts
    const char* message;
  };
  const char* kNoLanguage = "Default language is null, please set it in some config files, like config.property in android.";
  const char* kNoBranch = "Default branch is null, please set 'QEL_BRANCH' in some config files";
  const Case cases[] = {
      {"platform defaults", "", "cn", "Base", "", "", "cn", "Base", nullptr},
      {"stored language wins over the platform", "en", "", "Base", "", "", "en", "Base", nullptr},
      {"scene language wins over the stored one", "cn", "cn", "Base", "en", "", "en", "Base", nullptr},
      {"platform branch", "", "cn", "kq1", "", "", "cn", "kq1", nullptr},
      {"scene branch wins", "", "cn", "Base", "", "dny", "cn", "dny", nullptr},
      {"no language at all", "", "", "Base", "", "", "", "", kNoLanguage},
      {"no branch even with one in the scene", "", "cn", "", "", "dny", "", "", kNoBranch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    MakePackage();
    UsePackage();
    host::AndroidHost::UpdateConfig([&](host::HostConfig& h) {
      h.defaultLanguage = c.platformLanguage;
      h.configValues["QEL_BRANCH"] = c.platformBranch;
    });
    if (!c.storedLanguage.empty()) XPlayerPrefs::SetString("language", c.storedLanguage);
    engine::Debug::Capture log;
    StartScene::Register(false);
    engine::SceneManager::RegisterScene(StartScene::kName, [&] {
      engine::GameObject::Create("SDKManager")->AddComponent<SDKManager>();
      engine::GameObject::Create("Timer")->AddComponent<Timer>();
      engine::GameObject::Create("ResourceLoader")->AddComponent<ResourceLoader>();
      engine::GameObject::Create("DownloadManager")->AddComponent<DownloadManager>();
      engine::GameObject::Create("HttpClient")->AddComponent<HttpClient>();
      auto gm = engine::GameObject::Create("GameManager")->AddComponent<GameManager>();
      gm->_launchLanguage = c.sceneLanguage;
      gm->_launchBranch = c.sceneBranch;
    });
    ASSERT_TRUE(engine::SceneManager::LoadScene(StartScene::kName));
    const int frames = FramesUntil([] { return Running(); }, 60);
    auto gm = GameManager::instance();
    if (c.message) {
      EXPECT_FALSE(Running());
      EXPECT_EQ(gm->launchStep(), ELaunchStep::None);  // the launch sequence never started
      EXPECT_TRUE(log.Contains(engine::LogType::Exception, c.message));
      EXPECT_TRUE(gm->launchRoutine().IsDone());
      EXPECT_TRUE(alerts_.empty());
      EXPECT_FALSE(ResourceFileBook::exists());
    } else {
      EXPECT_TRUE(Running()) << frames;
      EXPECT_EQ(gm->language().value_or("<null>"), c.language);
      EXPECT_EQ(gm->branch(), c.branch);
    }
  }
}

TEST_F(LaunchTest, AnEmptyPlatformLanguageIsAskedOnceAndKept) {
  MakePackage();
  UsePackage();
  host::AndroidHost::UpdateConfig([](host::HostConfig& h) { h.defaultLanguage = ""; });
  ASSERT_TRUE(StartScene::Load(false));
  Frames(3);
  auto gm = GameManager::instance();
  // The first read raised; a later read returns "" without asking again.
  host::AndroidHost::UpdateConfig([](host::HostConfig& h) { h.defaultLanguage = "en"; });
  EXPECT_EQ(gm->defaultLanguage(), "");
}

TEST_F(LaunchTest, ASecondApplicationObjectRemovesItsOwnComponent) {
  MakePackage();
  Launch();
  auto first = GameManager::instance();
  engine::Application::set_backgroundLoadingPriority(0);
  auto go = engine::GameObject::Create("Second");
  auto second = go->AddComponent<GameManager>();
  EXPECT_EQ(GameManager::instance(), first);
  EXPECT_EQ(engine::Application::backgroundLoadingPriority(), 4);  // set again by the second
  FramesUntil([] { return Running(); });
  EXPECT_TRUE(Running());
  EXPECT_FALSE(second);  // destroyed at the end of its first frame
  EXPECT_TRUE(go);       // only the component
}

// A missing launch pack, an unreadable resource list, a script error and a Lua host that
// declines: the launch reports each as the Parts say.
TEST_F(LaunchTest, AMissingPackFailsThePreloadWithTheLaunchResourcesAlert) {
  MakePackage();
  fs::remove(package_->assets() / "u3.txt");
  Launch();
  FramesUntil([this] { return !alerts_.empty() && GameManager::instance()->launchRoutine().IsDone(); });
  auto gm = GameManager::instance();
  EXPECT_TRUE(gm->launchFail());
  EXPECT_EQ(gm->launchErrorTimes(), 1);
  EXPECT_EQ(gm->launchStep(), ELaunchStep::LoadResList);
  EXPECT_NE(gm->runState(), GameManager::EGameRunState::Running);
  ASSERT_EQ(alerts_.size(), 2u);
  EXPECT_EQ(alerts_[0].alert, LaunchHandler::Alert::LaunchError);
  EXPECT_EQ(alerts_[1].alert, LaunchHandler::Alert::LoadLaunchResFailed);
  EXPECT_EQ(alerts_[1].message, "[100003] cn-100003");
  EXPECT_EQ(Desc(), "u3.txt:NotFound\n");
  EXPECT_EQ(PluxoHelper::instance()->LuaEnv(), nullptr);  // the scripts never started
  EXPECT_TRUE(PluxoHelper::instance()->loaders().has_value());  // kept for the relaunch's release
}

TEST_F(LaunchTest, AnUnreadableResourceListIsLoggedAndTheLaunchGoesOn) {
  MakePackage().Resources({{"d3/hero.ab", "hero"}});
  WriteText(package_->assets() / "ResList/cn_astc.txt", "not a protected buffer");
  Launch();
  FramesUntil([] { return Running(); });
  EXPECT_TRUE(Running());
  EXPECT_TRUE(alerts_.empty());
  EXPECT_EQ(ResourceFileBook::instance()->m_gameResDict.Count(), 0);
}

TEST_F(LaunchTest, AScriptErrorInTheEntryModulesIsALaunchError) {
  MakePackage("agentRan = true", "error('main is broken')");
  Launch();
  engine::Debug::Capture log;
  FramesUntil([this] { return !alerts_.empty(); });
  auto gm = GameManager::instance();
  EXPECT_TRUE(gm->launchFail());
  EXPECT_EQ(gm->launchStep(), ELaunchStep::LaunchLua);
  EXPECT_EQ(gm->runState(), GameManager::EGameRunState::Launch);
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].alert, LaunchHandler::Alert::LaunchError);
  EXPECT_TRUE(Has(TakeLogLines(), "main is broken"));
}

TEST_F(LaunchTest, ALuaHostThatDeclinesToStartFailsTheLaunch) {
  MakePackage();
  Launch();
  // An environment made before the Lua start: the host declines ("called repeatedly").
  FramesUntil([] { return GameManager::instance()->launchStep() == ELaunchStep::InitManager; });
  ASSERT_FALSE(PluxoHelper::instance()->LuaEnv());
  ASSERT_TRUE(PluxoHelper::instance()->InitializeLua());
  Frames(2);
  auto gm = GameManager::instance();
  EXPECT_TRUE(gm->launchFail());
  EXPECT_NE(gm->runState(), GameManager::EGameRunState::Running);
  EXPECT_TRUE(Has(TakeLogLines(), "PluxoHelper.Initialize() is called repeatedly!"));
  ASSERT_EQ(alerts_.size(), 1u);
  EXPECT_EQ(alerts_[0].alert, LaunchHandler::Alert::LaunchError);
}

}  // namespace
}  // namespace coretest

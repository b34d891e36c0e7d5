// Network settings: task caps, timeouts, the downloader switch; the network manager.
#include "engine/NetTransport.h"
#include "net/NetworkManager.h"
#include "net_fixture.h"

namespace nettest {
namespace {

using QelGame::NetworkConfig;

class ConfigTest : public NetTest {
 protected:
  // Replaces the emulator check through its hotfix slot, so a test can choose the kind of device.
  void Emulator(bool on) {
    NetworkConfig::Hotfix0_IsRunningInEmulator.Set([on] { return on; });
  }
};

TEST_F(ConfigTest, DownloadTaskCapByDeviceAndKind) {
  struct Case {
    // On a real device the engine's downloader gets 16 whatever the core count. The other
    // downloader follows the cores between 8 and 16: 4 gives 8, 12 stays 12, 64 gives 16. An
    // emulator follows the cores with either downloader, and the lowest row has 2 cores giving 4
    // tasks and a single HTTP task.
    bool emulator, engineKind;
    int cores, cap, httpCap;
  } cases[] = {
      {false, true, 4, 16, 2},  {false, true, 32, 16, 2}, {false, false, 4, 8, 2},  {false, false, 12, 12, 2},
      {false, false, 64, 16, 2}, {true, true, 4, 8, 2},   {true, true, 12, 12, 2},  {true, false, 2, 4, 1},
      {true, false, 6, 6, 2},
  };
  for (const auto& c : cases) {
    Emulator(c.emulator);
    // The downloader switch keeps its value between rounds, so it is reset before a case turns it
    // off.
    NetworkConfig::ResetForTests();
    if (!c.engineKind) NetworkConfig::set_useEnnixWebRequestToDownload(false);
    engine::Application::SetProcessorCount(c.cores);
    EXPECT_EQ(NetworkConfig::GetMaxDownloadTaskCount(), c.cap) << c.emulator << c.engineKind << c.cores;
    EXPECT_EQ(NetworkConfig::GetMaxHttpTaskCount(), c.httpCap) << c.emulator << c.engineKind << c.cores;
  }
}

TEST_F(ConfigTest, TimeoutSeconds) {
  // 0 means that no timeout was asked for and gives 20. On an emulator both 0 and a shorter wish
  // of 15 become 30.
  EXPECT_EQ(NetworkConfig::GetTimeoutSeconds(0), 20);
  EXPECT_EQ(NetworkConfig::GetTimeoutSeconds(15), 15);
  Emulator(true);
  EXPECT_EQ(NetworkConfig::GetTimeoutSeconds(0), 30);
  EXPECT_EQ(NetworkConfig::GetTimeoutSeconds(15), 30);
}

TEST_F(ConfigTest, SwitchingTheDownloaderReappliesTheLimits) {
  engine::Application::SetProcessorCount(8);
  auto dm = MakeManager();
  int clients = 0;
  auto savedCreate = QelGame::DownloadTaskFactory::createSharedHttpClient;
  // Counts client creations instead of making one. The lambda refers to a local variable, so the
  // saved function has to be put back before the test ends.
  QelGame::DownloadTaskFactory::createSharedHttpClient = [&] { ++clients; };
  // A value Initialize has to overwrite, so the 512 below can't be left over from earlier.
  engine::NetTransport::ConfigureConnections(1);
  dm->Initialize();
  EXPECT_EQ(engine::NetTransport::settings().connectionsPerServer, 512);
  EXPECT_EQ(dm->maxTaskCount(), 16);
  EXPECT_EQ(dm->maxNormalTaskCount(), 8);
  EXPECT_EQ(dm->maxBgTaskCount(), 4);
  NetworkConfig::set_useEnnixWebRequestToDownload(true);  // same value: nothing
  EXPECT_EQ(clients, 0);
  NetworkConfig::set_useEnnixWebRequestToDownload(false);
  // The switch reaches the scheduler that already exists: the new total of 4 brings the class
  // limits down to 2 and 1, and one shared client is made.
  EXPECT_EQ(dm->maxTaskCount(), 4);
  EXPECT_EQ(dm->maxNormalTaskCount(), 2);
  EXPECT_EQ(dm->maxBgTaskCount(), 1);
  EXPECT_EQ(clients, 1);
  EXPECT_TRUE(LoggedLine("ProcessorCount=8"));
  QelGame::DownloadTaskFactory::createSharedHttpClient = savedCreate;
}

TEST_F(ConfigTest, SwitchBeforeTheSchedulerExistsIsSafe) {
  // No manager was made in this test, so the setter has to cope without a scheduler to pass the
  // limits to.
  NetworkConfig::set_useEnnixWebRequestToDownload(false);
  EXPECT_FALSE(NetworkConfig::useEnnixWebRequestToDownload());
}

TEST_F(ConfigTest, SchedulerMakesTheConfiguredKind) {
  auto dm = MakeManager();
  std::vector<bool> md5Flags;
  int asyncMade = 0;
  using F = QelGame::DownloadTaskFactory;
  // Register returns the maker it replaces. It is kept and registered again below, because the
  // table is shared and these lambdas refer to locals.
  auto e = F::Register(F::kEnnixWebRequest, [&](const QelGame::DownloadTaskCreateArgs& a) {
    md5Flags.push_back(a.checkMd5);
    return std::make_shared<FakeTask>();
  });
  auto h = F::Register(F::kHttpClient, [&](const QelGame::DownloadTaskCreateArgs&) {
    ++asyncMade;
    return std::make_shared<FakeTask>();
  });
  NetworkConfig::checkMd5AfterDownload = false;
  dm->AddDownloadTask(3, false, "http://h/", "a", Update("a"), "a", "", 0, 0, {});
  // The kind is chosen when a task is added, so the next one goes to the other maker.
  NetworkConfig::set_useEnnixWebRequestToDownload(false);
  dm->AddDownloadTask(3, false, "http://h/", "b", Update("b"), "b", "", 0, 0, {});
  EXPECT_EQ(md5Flags, std::vector<bool>{false});
  EXPECT_EQ(asyncMade, 1);
  F::Register(F::kEnnixWebRequest, e);
  F::Register(F::kHttpClient, h);
  // No kind registered: refused with a log line.
  auto none = F::Register(F::kHttpClient, nullptr);
  // With no maker the result is a null task, which callers have to expect.
  EXPECT_EQ(dm->AddDownloadTask(3, false, "http://h/", "c", Update("c"), "c", "", 0, 0, {}), nullptr);
  F::Register(F::kHttpClient, none);
}

TEST_F(ConfigTest, NetworkManagerIsOneObjectThatDoesNothing) {
  auto m = QelGame::NetworkManager::instance();
  EXPECT_EQ(m, QelGame::NetworkManager::instance());
  // Nothing is asserted about these calls; they just have to return without failing.
  m->Initialize();
  m->Tick();
  m->Clear();
  m->Destroy();
}

}  // namespace
}  // namespace nettest

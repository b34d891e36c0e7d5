// Audit of what Lua reaches of the downloads: which classes carry hotfix slots, which are not
// exported, and the manager life cycle hidden.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "foundation/FoundationExports.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "net/NetExports.h"
#include "net/NetKindsExports.h"

namespace {

// Registers the engine, foundation and net exports in a fresh Lua environment and checks the
// resulting manifest by class name. No download runs and no script is executed: the tests only ask
// which classes are present, whether they have hotfix slots and which members they expose.
class NetAuditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    luabind::RegisterEngineExports(env_.registry());
    QelGame::RegisterFoundationExports(env_.registry());
    QelGame::RegisterNetExports(env_.registry());
    QelGame::RegisterNetKindsExports(env_.registry());
    // Taken after all four registrations, because the tests look only at this stored manifest and
    // not at the registry.
    manifest_ = env_.registry().Manifest();
  }
  void TearDown() override {
    env_.SetIgnoreDelegateRef(true);
    env_.Dispose();
    engine::Engine::ResetForTests();
  }
  luabind::Env env_;
  luabind::Manifest manifest_;
};

TEST_F(NetAuditTest, EveryClassButTheConstantsExceptionsAndCallbackCarriesSlots) {
  for (const char* cls : {"QelGame.BaseNetworkTask", "QelGame.BaseDownloadTask", "QelGame.DownloadTaskParameters",
                          "QelGame.DownloadManager", "QelGame.DownloadHelper", "QelGame.NetworkConfig",
                          "QelGame.NetworkManager", "QelGame.DownloadTask", "QelGame.DownloadTaskEnnixWebRequest",
                          "QelGame.DownloadTaskHttpClient", "QelGame.DownloadTaskWebRequest", "QelGame.HttpClient",
                          "QelGame.HttpRequestTask"}) {
    const auto* c = manifest_.FindClass(cls);
    // Stops the test before c is dereferenced when a class is missing; the classes after it in the
    // list then go unchecked. A class with empty slots only records a failure and the loop goes
    // on.
    ASSERT_TRUE(c) << cls;
    EXPECT_FALSE(c->hotfixSlots.empty()) << cls;
  }
  for (const char* cls : {"QelGame.HttpErrors", "QelGame.ETaskPriority", "QelGame.CancelException",
                          "QelGame.Md5NotMatchException"})
    EXPECT_FALSE(manifest_.FindClass(cls)) << cls;
  // HttpResult may be absent from the manifest; the rule applies only if it is exported, and then
  // it must have no slots.
  if (const auto* dict = manifest_.FindClass("QelGame.HttpResult")) {
    EXPECT_TRUE(dict->hotfixSlots.empty());
  }
}

TEST_F(NetAuditTest, ManagerLifeCycleIsHidden) {
  for (const char* cls : {"QelGame.DownloadManager", "QelGame.NetworkManager", "QelGame.HttpClient"}) {
    const auto* c = manifest_.FindClass(cls);
    ASSERT_TRUE(c) << cls;
    // Each of the three classes is checked for all four names, and the message gives class and
    // member, so one run shows every leak.
    for (const char* m : {"Initialize", "Tick", "Clear", "Destroy"}) EXPECT_FALSE(c->Has(m)) << cls << "." << m;
  }
}

}  // namespace

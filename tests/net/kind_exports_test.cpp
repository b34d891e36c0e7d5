// The kinds as scripts and the scheduler reach them: Lua construction and Init, a hotfix slot
// filled from Lua, and the factory creators.
#include <gtest/gtest.h>

#include "engine/Engine.h"
#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "net/DownloadTask.h"
#include "net/DownloadTaskEnnixWebRequest.h"
#include "net/DownloadTaskFactory.h"
#include "net/DownloadTaskHttpClient.h"
#include "net/DownloadTaskWebRequest.h"
#include "net/NetExports.h"
#include "net/NetKindsExports.h"

namespace {

using namespace QelGame;

class KindExportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    luabind::RegisterEngineExports(env_.registry());
    RegisterNetExports(env_.registry());
    RegisterNetKindsExports(env_.registry());
  }
  void TearDown() override {
    env_.SetIgnoreDelegateRef(true);
    env_.Dispose();
    engine::Engine::ResetForTests();
  }
  luabind::Env env_;
};

TEST_F(KindExportsTest, ScriptsConstructAndInitTheKinds) {
  env_.DoString(R"(
    local p = QelGame.DownloadTaskParameters()
    p.saveFileFullPath = "/tmp/x/file.bin"
    p.relativePath = "http://127.0.0.1:1/file.bin"
    for _, t in ipairs({ QelGame.DownloadTaskEnnixWebRequest(), QelGame.DownloadTaskEnnixWebRequest(false),
                         QelGame.DownloadTaskHttpClient(), QelGame.DownloadTask() }) do
      t:Init(p, true)
      assert(t.TotalSize == 2147483647, "reset size")
      assert(t.state == QelGame.BaseNetworkTask_ETaskState.Created)
    end
  )",
                "kinds");
}

TEST_F(KindExportsTest, HotfixSlotReplacesInit) {
  env_.DoString(R"(
    QelGame.DownloadTask.__Hotfix0_Init = function(self, param, useContinue) hotfixed = useContinue end
  )",
                "hotfix");
  auto task = std::make_shared<DownloadTask>();
  task->Init(std::make_shared<DownloadTaskParameters>(), true);
  EXPECT_EQ(task->state(), BaseNetworkTask::ETaskState::Created);
  EXPECT_TRUE(task->TmpDownloadPath.empty());  // the body did not run
  env_.DoString("assert(hotfixed == true); QelGame.DownloadTask.__Hotfix0_Init = nil", "check");
}

TEST_F(KindExportsTest, FactoryMakesEachKind) {
  using F = DownloadTaskFactory;
  const std::string_view kinds[] = {F::kEnnixWebRequest, F::kWebRequest, F::kHttpClient, F::kBlocking};
  std::vector<F::Creator> previous;
  for (auto k : kinds) previous.push_back(F::Register(k, nullptr));
  RegisterDownloadTaskKinds();
  DownloadTaskCreateArgs off;
  off.checkMd5 = false;
  auto ennix = std::dynamic_pointer_cast<DownloadTaskEnnixWebRequest>(F::Create(F::kEnnixWebRequest, off));
  ASSERT_TRUE(ennix);
  EXPECT_FALSE(ennix->checkMd5);
  EXPECT_TRUE(std::dynamic_pointer_cast<DownloadTaskWebRequest>(F::Create(F::kWebRequest)));
  EXPECT_TRUE(std::dynamic_pointer_cast<DownloadTaskHttpClient>(F::Create(F::kHttpClient)));
  EXPECT_TRUE(std::dynamic_pointer_cast<DownloadTask>(F::Create(F::kBlocking)));
  for (std::size_t i = 0; i < previous.size(); ++i) F::Register(kinds[i], previous[i]);
}

}  // namespace

// What scripts reach of the download layer: the front door, the parameter record, the task
// and the result dictionary, the scheduler's settings, and hotfix slots filled from Lua.
#include <memory>

#include "luabind/Env.h"
#include "luabind/Registry.h"
#include "luabind/engine/EngineExports.h"
#include "net/NetExports.h"
#include "net_fixture.h"

namespace nettest {
namespace {

// Each chunk runs in one Lua environment that lasts for the whole test, so globals set by a first
// chunk can be checked by a later one, after frames have been run in between.
class LuaNetTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    dm = MakeManager();
    env = std::make_unique<luabind::Env>();
    luabind::RegisterEngineExports(env->registry());
    QelGame::RegisterNetExports(env->registry());
  }
  void TearDown() override {
    if (dm) dm->Clear();  // tasks let go of the Lua callbacks first
    // The manager reference goes before the base teardown, and the environment goes last: a
    // callback released on the way still refers to the Lua state, which must be alive for that.
    dm = nullptr;
    NetTest::TearDown();
    env.reset();
  }
  void Lua(std::string_view chunk) { env->DoString(chunk, "test"); }
  engine::Ref<DownloadManager> dm;
  std::unique_ptr<luabind::Env> env;
};

// The task is still in Created when the first chunk ends, as nothing moves until frames are run.
// The second chunk then reads what the callback stored in seen. On success errorType is an empty
// string in the report, while the task's own error is nil.
TEST_F(LuaNetTest, ScriptDownloadsAFileAndReadsTheReport) {
  Lua(R"(
    local H = QelGame.DownloadHelper
    H.AddDownloadHost("http://a")
    H.SetGlobalRetryTimes(1)
    seen = {}
    task = H.DownloadFileAuto(3, "ui/x.png", "ab/cd.bin", "", 0, function(d)
      seen.status = d:Get("status"); seen.path = d:Get("saveFilePath"); seen.err = d:Get("errorType")
    end, nil)
    assert(task ~= nil and task.parameters.key == "ui/x.png")
    assert(task.state == QelGame.BaseNetworkTask_ETaskState.Created and not task.isDone)
    assert(task.retryTimes == 0)
  )");
  Frames(dm, 3);
  Lua(R"(
    assert(seen.status == 200, tostring(seen.status))
    assert(seen.err == "")
    assert(seen.path:sub(-9) == "ab/cd.bin", seen.path)
    assert(task.isDone and task.error == nil)
  )");
}

TEST_F(LuaNetTest, ParametersRecordAndSchedulerSettings) {
  // Must be set before the chunk runs, because a new parameter record takes its timeout from this
  // default.
  QelGame::NetworkConfig::s_DEFAULT_TIMEOUT = 11;
  Lua(R"(
    local p = QelGame.DownloadTaskParameters()
    assert(p.timeout == 11 and p.host == "" and p.size == 0)
    p.key = "k"; p.size = 5; p.callback = function(d) end
    assert(p.callback ~= nil)
    p:ClearCallback()
    assert(p.callback == nil)
    local M = QelGame.DownloadManager
    M.EnableLog = true
    M.reservedFreeDiskSize = 1024
    assert(M.instance.maxTaskCount == 2 and M.instance.runningTaskCount == 0)
    M.instance.blockHighTaskQueue = true
    assert(QelGame.NetworkConfig.s_DEFAULT_TIMEOUT == 11)
    QelGame.NetworkConfig.checkMd5AfterDownload = false
  )");
  // The values written by the script are read back from C++, which shows that the bindings reach
  // the real settings and not copies. The last one was written through M.instance and is read
  // through dm, so both are the same manager.
  EXPECT_TRUE(DownloadManager::EnableLog.load());
  EXPECT_EQ(DownloadManager::reservedFreeDiskSize(), 1024);
  EXPECT_TRUE(dm->blockHighTaskQueue);
  EXPECT_FALSE(QelGame::NetworkConfig::checkMd5AfterDownload.load());
}

// The Lua function in the slot answers for reachability, so the first task fails without a
// network. The second is cancelled before any frame has run, and its error can be read at once in
// the same chunk.
TEST_F(LuaNetTest, HotfixFromLuaReplacesReachabilityAndCancelReachesTheTask) {
  Lua(R"(
    QelGame.DownloadHelper.__Hotfix0_isNetworkEnable = function() return false end
    QelGame.DownloadHelper.AddDownloadHost("http://a/")
    calls = 0
    t = QelGame.DownloadHelper.DownloadFileAuto(3, "l", "p.bin", "", 0, function() calls = calls + 1 end, nil)
    u = QelGame.DownloadHelper.DownloadFileAuto(3, "l2", "q.bin", "", 0, nil, nil)
    u:Cancel(nil)
    assert(u.error == "aborted_by_user" and u.errorType == "Cancel" and u.hasError)
  )");
  // The first task gets its error only when the scheduler runs. Its callback stays uncalled over
  // these two frames, so the failure is read from the task. Assigning nil afterwards empties the
  // slot while the environment still exists.
  Frames(dm, 2);
  Lua(R"(
    assert(t.error == "network_unavailable", tostring(t.error))
    assert(calls == 0)
    QelGame.DownloadHelper.__Hotfix0_isNetworkEnable = nil
  )");
}

}  // namespace
}  // namespace nettest

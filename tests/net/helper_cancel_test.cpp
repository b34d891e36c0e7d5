// A requester's CancelDownloadTask on a running download ends it at once: every requester of
// the task hears one final "Cancel" failure, the download is not restarted, and its partial
// file is gone.
#include "net_fixture.h"

namespace nettest {
namespace {

class CancelTest : public LiveDownloadTest {
 protected:
  void SetUp() override {
    LiveDownloadTest::SetUp();
    DownloadHelper::AddDownloadHost(server.Url("/"));
  }
};

TEST_F(CancelTest, CancelOfARunningDownloadGivesEachRequesterOneCancelFailure) {
  for (bool asyncKind : {false, true}) {
    SCOPED_TRACE(asyncKind ? "async kind" : "engine-request kind");
    QelGame::NetworkConfig::set_useEnnixWebRequestToDownload(!asyncKind);
    Reports first, second;
    const std::string save = std::string("big") + (asyncKind ? "2" : "1") + ".bin";
    auto task = DownloadHelper::DownloadFile(3, false, "logical/big", "slow/2000000?" + save, save, "", 0, 30,
                                             first.Callback());
    ASSERT_TRUE(task);
    EXPECT_EQ(DownloadHelper::DownloadFile(3, false, "logical/big", "slow/2000000?" + save, save, "", 0, 30,
                                           second.Callback()),
              task);
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::exists(Update(save) + ".downloading"); }));
    ASSERT_EQ(task->state(), State::Running);
    DownloadHelper::CancelDownloadTask(task);
    ASSERT_TRUE(RunUntil([&] { return first.got.size() + second.got.size() >= 2; }));
    Frames(dm, 10);
    for (Reports* r : {&first, &second}) {
      ASSERT_EQ(r->got.size(), 1u);
      EXPECT_EQ(r->status(0), 500);
      EXPECT_EQ(r->errorType(0), "Cancel");
      EXPECT_EQ(r->got[0]->GetString("error"), "aborted_by_user");
    }
    EXPECT_EQ(first.got[0], second.got[0]);
    EXPECT_EQ(server.hits("/slow/2000000"), asyncKind ? 2 : 1);  // never restarted
    EXPECT_FALSE(std::filesystem::exists(Update(save)));
    EXPECT_TRUE(dm->QueueSnapshot(3).empty());
  }
}

// A waiting download that is cancelled is never started and, as before, makes no report.
TEST_F(CancelTest, CancelOfAWaitingDownloadStaysSilent) {
  dm->SetMaxTaskCount(1);
  Reports running, waiting;
  auto a = DownloadHelper::DownloadFile(3, false, "logical/a", "slow/200000", std::string("a.bin"), "", 0, 30,
                                        running.Callback());
  auto b = DownloadHelper::DownloadFile(3, false, "logical/b", "bytes/10", std::string("b.bin"), "", 0, 30,
                                        waiting.Callback());
  Frames(dm, 2);
  ASSERT_EQ(b->state(), State::Created);
  DownloadHelper::CancelDownloadTask(b);
  ASSERT_TRUE(RunUntil([&] { return !running.got.empty(); }));
  Frames(dm, 5);
  EXPECT_TRUE(waiting.got.empty());
  EXPECT_EQ(server.hits("/bytes/10"), 0);
}

}  // namespace
}  // namespace nettest

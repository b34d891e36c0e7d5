// The free-disk guard, its bookkeeping and the disk-full listeners.
#include <atomic>
#include <thread>

#include "net_fixture.h"

namespace nettest {
namespace {

// Checks how DownloadManager uses its estimate of free disk space when a download is added, while
// it waits and when it completes. The estimate is set by hand and the downloads are the fixture's
// fake tasks, so the real disk's free space plays no part. A download is admitted when the
// estimate minus its size still covers the reserve; the listener added in SetUp records in calls
// the value it is given.
constexpr std::int64_t MiB = 1024 * 1024;

class DiskTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    dm = MakeManager();
    DownloadManager::AddDiskWillFullCallback(DownloadManager::DiskWillFullCallback([this](std::int64_t free) {
      calls.push_back(free);
    }));
  }
  // rel is also the key under which a fake task looks up its script; without a script the task
  // succeeds after one frame.
  BaseDownloadTaskPtr Add(const std::string& rel, std::int32_t size) {
    return dm->AddDownloadTask(3, false, "http://h/", rel, Update(rel), rel, "", size, 0, {});
  }
  engine::Ref<DownloadManager> dm;
  std::vector<std::int64_t> calls;
};

TEST_F(DiskTest, RefusesADownloadThatWouldEatTheReserve) {
  EXPECT_EQ(DownloadManager::reservedFreeDiskSize(), 209715200);
  DownloadManager::SetFreeDiskSize(300 * MiB);
  EXPECT_EQ(Add("big", 150 * MiB), nullptr);
  // The listener gets the current estimate, not what would remain: 300 - 150 = 150 MiB is below
  // the 200 MiB reserve.
  EXPECT_EQ(calls, std::vector<std::int64_t>{300 * MiB});
  EXPECT_TRUE(LoggedLine("Disk will be full, skip coz current free size is"));
  EXPECT_TRUE(dm->QueueSnapshot(3).empty());
  EXPECT_NE(Add("fits", 100 * MiB), nullptr);  // leaves exactly the reserve
}

TEST_F(DiskTest, SizesOfZeroOrLessAreNeverRefused) {
  DownloadManager::SetFreeDiskSize(0);
  EXPECT_NE(Add("a", 0), nullptr);
  EXPECT_NE(Add("b", -5), nullptr);
  EXPECT_TRUE(dm->CheckEnableDownload(-1));
  EXPECT_TRUE(calls.empty());
}

TEST_F(DiskTest, ExtremeEstimatesDoNotWrap) {
  DownloadManager::SetFreeDiskSize(std::numeric_limits<std::int64_t>::min());
  // The difference of these two values does not fit in 64 bits, yet the answer must still be a
  // refusal.
  EXPECT_FALSE(dm->CheckEnableDownload(std::numeric_limits<std::int64_t>::max()));
  DownloadManager::SetFreeDiskSize(std::numeric_limits<std::int64_t>::max());
  // Leaves exactly the reserve, which is the smallest remainder accepted.
  EXPECT_TRUE(dm->CheckEnableDownload(std::numeric_limits<std::int64_t>::max() - 209715200));
}

TEST_F(DiskTest, CompletedDownloadsLowerTheEstimate) {
  DownloadManager::SetFreeDiskSize(300 * MiB);
  Add("a", 10 * MiB);
  // The script holds a single failure, so a further attempt at b would succeed and take another 10
  // MiB off the expected 290.
  FakeTask::scripts["b"] = {Outcome::Fail("Http")};
  Add("b", 10 * MiB);  // failures do not count
  Frames(dm, 4);
  EXPECT_EQ(DownloadManager::freeDiskSize(), 290 * MiB);
}

TEST_F(DiskTest, WaitingTaskIsCancelledWhenTheDiskFilledMeanwhile) {
  auto t = Add("a", 10 * MiB);
  // The task was admitted earlier, but 100 - 10 = 90 MiB no longer covers the reserve, so the next
  // tick cancels it instead of starting it.
  DownloadManager::SetFreeDiskSize(100 * MiB);
  Frame(dm);
  EXPECT_EQ(t->error(), std::string("disk_not_enough"));
  EXPECT_EQ(t->errorType(), std::string("Cancel"));
}

TEST_F(DiskTest, CompletionOnAFullEstimateCallsTheListeners) {
  DownloadManager::set_reservedFreeDiskSize(0);
  DownloadManager::SetFreeDiskSize(5);
  Add("a", 5);
  Add("b", 5);  // both start with 5 bytes believed free
  // Must be raised before the first tick so that both start together; one after the other, b would
  // meet an estimate of 0 and be refused. Together they use 10 of 5 bytes, and the estimate stops
  // at 0 instead of going to -5.
  dm->SetMaxTaskCount(4);
  Frames(dm, 4);
  EXPECT_EQ(DownloadManager::freeDiskSize(), 0);
  EXPECT_EQ(calls, std::vector<std::int64_t>{0});
  EXPECT_TRUE(LoggedLine("Disk is already full"));
}

TEST_F(DiskTest, ListenersChangeSafelyFromManyThreads) {
  std::atomic<int> hits{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      std::vector<DownloadManager::DiskWillFullCallback> mine;
      for (int i = 0; i < 50; ++i) {
        mine.emplace_back([&](std::int64_t) { ++hits; });
        DownloadManager::AddDiskWillFullCallback(mine.back());
      }
      // mine has grown and moved its elements since they were added, so removal must recognise a
      // callback by identity, not address.
      for (int i = 0; i < 25; ++i) DownloadManager::RemoveDiskWillFullCallback(mine[i]);
    });
  }
  for (auto& t : threads) t.join();
  DownloadManager::AddDiskWillFullCallback(nullptr);  // ignored
  DownloadManager::SetFreeDiskSize(0);
  Add("big", 1);
  // Four threads each leave 50 - 25 = 25 listeners, and the one refusal calls each of them once,
  // plus the fixture's own.
  EXPECT_EQ(hits.load(), 100);
  EXPECT_EQ(calls.size(), 1u);
}

}  // namespace
}  // namespace nettest

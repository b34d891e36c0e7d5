// The blocking ranged kind: resuming a temporary file by Range, refused and ignored ranges,
// the speed limit, the start timeout and the size of a length-less response.
#include <chrono>
#include <mutex>

#include "kind_fixture.h"
#include "net/DownloadTask.h"

namespace kindtest {
namespace {

using QelGame::DownloadTask;

class BlockingKindTest : public KindTest {
 protected:
  void TearDown() override {
    KindTest::TearDown();  // joins the workers before the sleeper goes
    DownloadTask::throttleSleeper = nullptr;
  }
  std::shared_ptr<DownloadTask> Make(const std::string& path, const std::string& md5, bool useContinue,
                                     Reports& reports, int timeout = 20) {
    auto task = std::make_shared<DownloadTask>();
    auto p = Params(path, Target(), md5, reports);
    p->timeout = timeout;
    task->Init(p, useContinue);
    return task;
  }
  // A temporary file holding the first n bytes of the pattern, last written `age` ago.
  void PartialTemp(std::size_t n, std::chrono::hours age) {
    fs::create_directories(fs::path(Target()).parent_path());
    WriteFile(Target() + ".downloading", nettest::Pattern(n));
    fs::last_write_time(Target() + ".downloading", fs::file_time_type::clock::now() - age);
  }
};

TEST_F(BlockingKindTest, ResumeUsesRangeOnlyForAFreshEnoughTemporaryFileWithUseContinue) {
  struct Case {
    std::chrono::hours age;
    bool useContinue;
    std::string range;  // the Range header the server saw
  };
  const Case cases[] = {
      {std::chrono::hours(1), true, "bytes=1000-"},
      {std::chrono::hours(24 * 6), true, ""},
      {std::chrono::hours(1), false, ""},
  };
  const std::string body = nettest::Pattern(8000);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.range + (c.useContinue ? " continue" : " fresh"));
    PartialTemp(1000, c.age);
    Reports reports;
    ASSERT_TRUE(RunToEnd(Launch(Make("/range/8000", Md5Of(body), c.useContinue, reports))));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().GetInt32("status"), 200) << reports.last().GetString("error").value_or("");
    EXPECT_EQ(server->lastHeader("/range/8000", "Range"), c.range);
    EXPECT_EQ(ReadFile(Target()), body);
    // A resumed download's size is the remaining part.
    EXPECT_EQ(reports.last().GetInt64("size"), c.range.empty() ? 8000 : 7000);
  }
}

TEST_F(BlockingKindTest, RefusedRangeIsAnHttpFailureThatDeletesTheTemporaryFile) {
  PartialTemp(8000, std::chrono::hours(1));
  Reports reports;
  ASSERT_TRUE(RunToEnd(Launch(Make("/range/8000", "", true, reports))));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetString("errorType"), "Http");
  EXPECT_EQ(reports.last().GetString("error"), "Http StatusCode 416");
  EXPECT_FALSE(fs::exists(Target() + ".downloading"));
}

TEST_F(BlockingKindTest, ServerIgnoringTheRangeRestartsTheFileFromTheStart) {
  PartialTemp(1000, std::chrono::hours(1));
  Reports reports;
  // No MD5: the result must still be the body alone, never partial data plus a whole body.
  ASSERT_TRUE(RunToEnd(Launch(Make("/bytes/5000", "", true, reports))));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 200);
  EXPECT_EQ(ReadFile(Target()), nettest::Pattern(5000));
}

TEST_F(BlockingKindTest, LengthlessResponseReportsSizeMinusOne) {
  Reports reports;
  ASSERT_TRUE(RunToEnd(Launch(Make("/chunked/3000", "", false, reports))));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 200);
  EXPECT_EQ(reports.last().GetInt64("size"), -1);
}

TEST_F(BlockingKindTest, NoSignOfLifeBeforeTheDeadlineIsANetworkTimeout) {
  Reports reports;
  auto task = Make("/stall-headers", "", false, reports, 2);
  ASSERT_TRUE(RunToEnd(Launch(task), 0.5f));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetString("errorType"), "Network");
  EXPECT_EQ(reports.last().GetString("error"), "timeout");
  EXPECT_EQ(task->state(), QelGame::BaseNetworkTask::ETaskState::Completed);
}

TEST_F(BlockingKindTest, ThrottleSleepIsTheRestOfOneChunksTime) {
  struct Case {
    double limit, elapsedMs;
    std::int64_t sleepMs;
  };
  const Case cases[] = {
      {1048576, 200, 800},  {1048576, 1200, 0}, {0, 10, 0},          {-5, 10, 0},
      {1048576, 0.5, 1000},  // 999.5 rounds to the even 1000
      {1048576, 1.5, 998},   // 998.5 rounds to the even 998
      {2097152, 100, 400},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadTask::ThrottleSleepMilliseconds(c.limit, c.elapsedMs), c.sleepMs)
        << c.limit << " " << c.elapsedMs;
  }
}

TEST_F(BlockingKindTest, SpeedLimitSleepsAfterEachRead) {
  std::mutex m;
  std::vector<std::int32_t> sleeps;
  DownloadTask::throttleSleeper = [&](std::int32_t ms) {
    std::lock_guard lock(m);
    sleeps.push_back(ms);
  };
  Reports reports;
  auto task = Make("/bytes/3000", "", false, reports);
  task->downloadSpeedLimit = 1048576.0 * 1000 / 50;  // 50 ms per full chunk
  ASSERT_TRUE(RunToEnd(Launch(task)));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 200);
  std::lock_guard lock(m);
  ASSERT_FALSE(sleeps.empty());
  for (auto ms : sleeps) EXPECT_TRUE(ms > 0 && ms <= 50) << ms;
}

}  // namespace
}  // namespace kindtest

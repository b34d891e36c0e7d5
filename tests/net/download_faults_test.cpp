// Download faults found in review: progress outside 0..1, a silent cancel, a 32-bit timeout, a
// response with two lengths, and a body of the wrong size accepted without an MD5.
#include <climits>

#include "engine/Application.h"
#include "kind_fixture.h"
#include "net/DownloadTask.h"
#include "net/DownloadTaskEnnixWebRequest.h"
#include "net/DownloadTaskWebRequest.h"

namespace kindtest {
namespace {

using QelGame::BaseDownloadTask;
using State = QelGame::BaseNetworkTask::ETaskState;

class FaultsTest : public KindTest {};

// Both engine-request kinds, over a body with a length and over one without: every frame's
// progress is in 0..1, and a body with a length shows progress between its ends on the way.
TEST_F(FaultsTest, EngineRequestKindsReportProgressInZeroToOne) {
  struct Case {
    const char* path;
    bool lengthKnown;
  } cases[] = {{"/slow/300000", true}, {"/slow-chunked/300000", false}};
  for (const auto& c : cases) {
    for (bool external : {false, true}) {
      SCOPED_TRACE(std::string(c.path) + (external ? " external" : " file"));
      Reports reports;
      std::shared_ptr<BaseDownloadTask> task;
      auto p = Params(c.path, Target(), "", reports);
      if (external) {
        p->url = p->relativePath;
        task = std::make_shared<QelGame::DownloadTaskWebRequest>();
      } else {
        task = std::make_shared<QelGame::DownloadTaskEnnixWebRequest>(true);
      }
      task->Init(p, false);
      auto h = Launch(task);
      float last = 0, lowest = 0, highest = 0;
      bool between = false;
      ASSERT_TRUE(StepUntil([&] {
        const float now = task->progress();
        lowest = std::min(lowest, now);
        highest = std::max(highest, now);
        if (!h.IsDone()) {
          EXPECT_GE(now, last);
          between = between || (now > 0 && now < 1);
        }
        last = now;
        return h.IsDone();
      }));
      EXPECT_GE(lowest, 0.0f);
      EXPECT_LE(highest, 1.0f);
      EXPECT_EQ(between, c.lengthKnown);
      ASSERT_EQ(reports.count(), 1);
      EXPECT_EQ(reports.last().GetInt32("status"), 200);
    }
  }
}

// 2147483647 seconds is far beyond what milliseconds hold in 32 bits: the blocking kind's
// request timeouts are computed wide and clamped, and the download simply succeeds.
TEST_F(FaultsTest, BlockingKindTakesTheLargestTimeout) {
  Reports reports;
  auto task = std::make_shared<QelGame::DownloadTask>();
  auto p = Params("/bytes/100", Target(), Md5Of(nettest::Pattern(100)), reports);
  p->timeout = INT_MAX;
  task->Init(p, false);
  ASSERT_TRUE(RunToEnd(Launch(task)));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 200) << reports.last().GetString("error").value_or("");
  EXPECT_EQ(ReadFile(Target()), nettest::Pattern(100));
}

// "Content-Length: 10" then "Content-Length: 5" with ten body bytes: the transport would keep
// the last value and hand over five bytes as a complete body.
TEST_F(FaultsTest, ResponseWithTwoDifferentLengthsIsAFailureOfTheEngineRequestKind) {
  nettest::RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 5\r\n\r\n0123456789");
  fs::create_directories(fs::path(Target()).parent_path());
  WriteFile(Target(), "old copy");
  Reports reports;
  auto task = std::make_shared<QelGame::DownloadTaskEnnixWebRequest>(false);
  auto p = Params("/", Target(), "", reports);
  p->relativePath = raw.Url("/twice");
  task->Init(p, false);
  ASSERT_TRUE(RunToEnd(Launch(task)));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 500);
  EXPECT_EQ(reports.last().GetString("errorType"), "Http");
  EXPECT_EQ(ReadFile(Target()), "old copy");
  EXPECT_FALSE(fs::exists(Target() + ".downloading"));
}

}  // namespace
}  // namespace kindtest

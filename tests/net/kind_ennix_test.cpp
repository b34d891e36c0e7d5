// The engine web-request kind: request settings, and the temporary file also with the MD5
// check switched off.
#include "kind_fixture.h"
#include "net/DownloadTaskEnnixWebRequest.h"

namespace kindtest {
namespace {

using QelGame::DownloadTaskEnnixWebRequest;

class EnnixKindTest : public KindTest {};

TEST_F(EnnixKindTest, RequestAsksForDeflateAndGzipAndTakesThePositiveTimeout) {
  for (int timeout : {0, -3, 7}) {
    SCOPED_TRACE(timeout);
    Reports reports;
    auto task = std::make_shared<DownloadTaskEnnixWebRequest>();
    auto p = Params("/bytes/100", Target(), "", reports);
    p->timeout = timeout;
    task->Init(p, false);
    auto h = Launch(task);
    engine::Engine::Step(0.02f);
    ASSERT_TRUE(task->ennixWebRequest);
    EXPECT_EQ(task->ennixWebRequest->timeout(), timeout > 0 ? timeout : 0);
    EXPECT_EQ(task->ennixWebRequest->GetRequestHeader("Accept-Encoding"), "deflate, gzip");
    ASSERT_TRUE(RunToEnd(h));
    EXPECT_FALSE(task->ennixWebRequest);
    EXPECT_EQ(reports.count(), 1);
  }
}

TEST_F(EnnixKindTest, WithoutTheMd5CheckTheBodyStillGoesToTheTemporaryFile) {
  fs::create_directories(fs::path(Target()).parent_path());
  WriteFile(Target(), "good copy");
  Reports reports;
  auto task = std::make_shared<DownloadTaskEnnixWebRequest>(false);
  // A wrong digest is not compared when the check is off.
  task->Init(Params("/slow/2000000", Target(), std::string(32, 'f'), reports), false);
  auto h = Launch(task);
  ASSERT_TRUE(StepUntil([&] { return fs::exists(Target() + ".downloading"); }));
  EXPECT_EQ(ReadFile(Target()), "good copy");
  task->Cancel("stop");
  ASSERT_TRUE(RunToEnd(h));
  EXPECT_EQ(ReadFile(Target()), "good copy");
  EXPECT_FALSE(fs::exists(Target() + ".downloading"));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetString("error"), "stop");

  Reports again;
  auto second = std::make_shared<DownloadTaskEnnixWebRequest>(false);
  second->Init(Params("/bytes/4000", Target(), std::string(32, 'f'), again), false);
  ASSERT_TRUE(RunToEnd(Launch(second)));
  ASSERT_EQ(again.count(), 1);
  EXPECT_EQ(again.last().GetInt32("status"), 200);
  EXPECT_EQ(ReadFile(Target()), nettest::Pattern(4000));
}

TEST_F(EnnixKindTest, FailedMoveIsACheckMd5Failure) {
  // The target is a folder: the rename fails and the report says so.
  fs::create_directories(Target());
  fs::create_directories(fs::path(Target()) / "inside");
  Reports reports;
  auto task = std::make_shared<DownloadTaskEnnixWebRequest>();
  task->Init(Params("/bytes/100", Target(), "", reports), false);
  ASSERT_TRUE(RunToEnd(Launch(task)));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 500);
  EXPECT_EQ(reports.last().GetString("errorType"), "CheckMd5");
  EXPECT_TRUE(fs::is_directory(Target()));
}

}  // namespace
}  // namespace kindtest

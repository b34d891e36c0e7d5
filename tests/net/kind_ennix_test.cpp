// The engine web-request kind: request settings, and the temporary file also with the MD5
// check switched off.
#include "kind_fixture.h"
#include "engine/Threading.h"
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

namespace kindtest {
namespace {

// A restart or a disposal while the network thread writes the temporary file, or after it has
// finished but before a frame saw it: the target is the old copy or the whole verified body,
// never anything in between, and a disposed task leaves no temporary file.
TEST_F(EnnixKindTest, RestartOrDisposeWhileTheNetworkThreadWritesNeverDamagesTheTarget) {
  const std::string body = nettest::Pattern(400000);
  for (int when = 0; when < 3; ++when) {
    for (bool dispose : {false, true}) {
      SCOPED_TRACE(when * 2 + dispose);
      fs::create_directories(fs::path(Target()).parent_path());
      WriteFile(Target(), "old copy");
      Reports reports;
      auto task = std::make_shared<DownloadTaskEnnixWebRequest>(true);
      task->Init(Params(when == 2 ? "/bytes/400000" : "/slow/400000", Target(), Md5Of(body), reports), false);
      auto first = Launch(task);
      ASSERT_TRUE(StepUntil([&] { return task->ennixWebRequest != nullptr; }));
      auto handler = std::dynamic_pointer_cast<engine::DownloadHandlerFile>(task->ennixWebRequest->downloadHandler());
      ASSERT_TRUE(handler);
      const std::uint64_t until = when == 0 ? 1 : when == 1 ? 200000 : 400000;
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
      while (handler->writtenBytes() < until && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (when == 2) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (dispose) {
        task->Dispose();
        ASSERT_TRUE(RunToEnd(first));
        EXPECT_EQ(reports.count(), 0);
        // A request that ended before the disposal was seen still verifies and moves its file.
        const std::string now = ReadFile(Target());
        EXPECT_TRUE(now == "old copy" || now == body);
        EXPECT_FALSE(fs::exists(Target() + ".downloading"));
      } else {
        task->Restart(true);
        auto second = Launch(task);
        ASSERT_TRUE(StepUntil([&] { return first.IsDone() && second.IsDone(); }));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().GetInt32("status"), 200);
        EXPECT_TRUE(ReadFile(Target()) == body);
      }
    }
  }
}

}  // namespace
}  // namespace kindtest

namespace kindtest {
namespace {

// Where the process may use two CPUs a small body is hashed, checked and moved on the network
// thread; with more, on the pool; a large body goes to the pool past its first part either way.
// Every path gives the same reports and files: the verified body in place, or the old copy and
// no temporary file.
TEST_F(EnnixKindTest, ChecksInPlaceAndOnThePoolReportAndMoveAlike) {
  struct Case {
    const char* name;
    bool checkMd5;
    bool rightMd5;
    std::int32_t sizeDelta;  // the expected size against the body's; 0: no size given
    int status;
  } cases[] = {
      {"verified", true, true, 0, 200},
      {"wrong md5", true, false, 0, 500},
      {"wrong size", true, true, 1, 500},
      {"check off, wrong md5", false, false, 0, 200},
      {"check off, wrong size", false, true, -1, 500},
  };
  for (int cpus : {2, 16}) {
    engine::SetUsableCpuCount(cpus);
    for (std::size_t n : {std::size_t{1000}, std::size_t{300000}}) {
      const std::string body = nettest::Pattern(n);
      const std::string wrong(32, 'f');
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(n) + " bytes, " + std::to_string(cpus) + " CPUs");
        fs::create_directories(fs::path(Target()).parent_path());
        WriteFile(Target(), "old copy");
        Reports reports;
        auto task = std::make_shared<DownloadTaskEnnixWebRequest>(c.checkMd5);
        auto p = Params("/bytes/" + std::to_string(n), Target(), c.rightMd5 ? Md5Of(body) : wrong, reports);
        if (c.sizeDelta) p->size = static_cast<std::int32_t>(n) + c.sizeDelta;
        task->Init(p, false);
        ASSERT_TRUE(RunToEnd(Launch(task)));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().GetInt32("status"), c.status);
        EXPECT_FALSE(fs::exists(Target() + ".downloading"));
        if (c.status == 200) {
          EXPECT_TRUE(ReadFile(Target()) == body);
          continue;
        }
        EXPECT_EQ(ReadFile(Target()), "old copy");
        EXPECT_EQ(reports.last().GetString("errorType"), "CheckMd5");
        const std::string error =
            c.sizeDelta ? "Size Not Match: Expected " + std::to_string(n + c.sizeDelta) + ", but current is " + std::to_string(n)
                        : "Md5 Not Match: Expected " + wrong + ", but current is " + Md5Of(body);
        EXPECT_EQ(reports.last().GetString("error"), error);
      }
    }
  }
}

}  // namespace
}  // namespace kindtest

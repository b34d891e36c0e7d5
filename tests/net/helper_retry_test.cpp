// The front door's downloads: refusals, the completion wrapper with its one restart on the next
// host, failure counts by error type, shared tasks, external retries, the progress rule.
#include "net_fixture.h"

namespace nettest {
namespace {

class RetryTest : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    dm = MakeManager();
    dm->SetMaxTaskCount(8);
  }
  // A save path of nullopt means none was given. That differs from an empty string, which is
  // refused. The physical name is also the key under which FakeTask::scripts holds the outcomes.
  BaseDownloadTaskPtr Download(const std::string& physical, const HttpCallback& cb) {
    return DownloadHelper::DownloadFileAuto(3, "logical/" + physical, physical, "", 0, cb, std::nullopt);
  }
  engine::Ref<DownloadManager> dm;
  Reports reports;
};

TEST_F(RetryTest, RefusalsReturnNullAndNeverCallBack) {
  // This call has to come before the host is added, because it checks the refusal for a missing
  // host. The later refusals then have other causes: an empty physical name and an empty save
  // path.
  EXPECT_EQ(Download("a.bin", reports.Callback()), nullptr);  // no host yet
  EXPECT_TRUE(LoggedLine("The download host is not initialized yet, but you are trying to download a.bin"));
  DownloadHelper::AddDownloadHost("http://a/");
  EXPECT_EQ(Download("", reports.Callback()), nullptr);
  EXPECT_EQ(DownloadHelper::DownloadFileAuto(3, "l", "a.bin", "", 0, reports.Callback(), std::string()), nullptr);
  Frames(dm, 3);
  EXPECT_TRUE(reports.got.empty());
}

TEST_F(RetryTest, SuccessIsDeliveredWithTheTargetUnderTheSaveRoot) {
  // The host is given without its closing slash, and the started address below shows that one is
  // put between host and path.
  DownloadHelper::AddDownloadHost("http://a");
  auto t = DownloadHelper::DownloadFileAuto(3, "ui/x.png", "ab/cd.bin", "", 0, reports.Callback(), std::string("ui/x.png"));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->parameters()->key, "ui/x.png");
  EXPECT_EQ(t->parameters()->saveFileFullPath, Update("ui/x.png"));
  Frames(dm, 3);
  ASSERT_EQ(reports.got.size(), 1u);
  EXPECT_EQ(reports.status(0), 200);
  EXPECT_EQ(reports.got[0]->GetString("saveFilePath"), Update("ui/x.png"));
  EXPECT_EQ(FakeTask::starts, std::vector<std::string>{"http://a/ab/cd.bin"});
}

TEST_F(RetryTest, FailureRestartsOnceOnTheNextHostAndOnlyWebAndHttpCount) {
  struct Case {
    const char* type;
    int counted;
  } cases[] = {{"Web", 1}, {"Http", 1}, {"Network", 0}, {"CheckMd5", 0}, {"Unknown", 0}};
  for (const auto& c : cases) {
    // SetUp and TearDown are called by hand so that each error type begins with new hosts, counts
    // and recorded starts. The reports belong to the fixture object and outlive SetUp, so they are
    // cleared separately.
    SetUp();
    reports.got.clear();
    DownloadHelper::AddDownloadHost("http://a/");
    DownloadHelper::AddDownloadHost("http://b/");
    // One outcome is used up per start, so two failures are needed to make the restart fail as
    // well.
    FakeTask::scripts["f.bin"] = {Outcome::Fail(c.type), Outcome::Fail(c.type)};
    auto t = Download("f.bin", reports.Callback());
    Frames(dm, 8);
    EXPECT_EQ(FakeTask::starts, (std::vector<std::string>{"http://a/f.bin", "http://b/f.bin"})) << c.type;
    ASSERT_EQ(reports.got.size(), 1u) << c.type;  // only the final failure
    EXPECT_EQ(reports.status(0), 500);
    EXPECT_EQ(reports.errorType(0), c.type);
    EXPECT_EQ(DownloadHelper::s_hostInfo["http://a/"], c.counted) << c.type;
    EXPECT_EQ(DownloadHelper::s_hostInfo["http://b/"], c.counted) << c.type;
    EXPECT_EQ(t->retryTimes(), 1);
    TearDown();
  }
}

TEST_F(RetryTest, RestartWithOneHostUsesTheSameHostAndSucceeds) {
  DownloadHelper::AddDownloadHost("http://a/");
  // Just one failure is scripted. The restart finds no outcome left in the script and succeeds.
  FakeTask::scripts["f.bin"] = {Outcome::Fail("Web")};
  Download("f.bin", reports.Callback());
  Frames(dm, 8);
  EXPECT_EQ(FakeTask::starts, (std::vector<std::string>{"http://a/f.bin", "http://a/f.bin"}));
  ASSERT_EQ(reports.got.size(), 1u);
  EXPECT_EQ(reports.status(0), 200);
  EXPECT_EQ(DownloadHelper::s_hostInfo["http://a/"], 0);  // the success resets the count
}

TEST_F(RetryTest, NoRetriesDeliverTheFirstFailure) {
  // With no retries allowed the first failure is already the final one, so it reaches the caller
  // with its own error text and there is a single start.
  DownloadHelper::SetGlobalRetryTimes(0);
  DownloadHelper::AddDownloadHost("http://a/");
  FakeTask::scripts["f.bin"] = {Outcome::Fail("Http", "Http StatusCode 404")};
  Download("f.bin", reports.Callback());
  Frames(dm, 4);
  ASSERT_EQ(reports.got.size(), 1u);
  EXPECT_EQ(reports.got[0]->GetString("error"), std::string("Http StatusCode 404"));
  EXPECT_EQ(FakeTask::starts.size(), 1u);
  EXPECT_TRUE(LoggedLine("http://a/f.bin: (Http)Http StatusCode 404"));
}

TEST_F(RetryTest, FullUrlDownloadsWithoutAnyHost) {
  auto t = Download("http://cdn/x.bin", reports.Callback());
  ASSERT_NE(t, nullptr);
  // A full address is used as it stands, so no host is chosen and the host field stays empty.
  EXPECT_EQ(t->parameters()->host, "");
  Frames(dm, 3);
  EXPECT_EQ(FakeTask::starts, std::vector<std::string>{"http://cdn/x.bin"});
  EXPECT_EQ(reports.got.size(), 1u);
}

TEST_F(RetryTest, TwoRequestersOfOneTaskEachHaveAWrapper) {
  DownloadHelper::AddDownloadHost("http://a/");
  FakeTask::scripts["f.bin"] = {Outcome::Fail("Web")};
  Reports second;
  auto t1 = Download("f.bin", reports.Callback());
  // The logical name differs but the physical name is the same, and that is enough to get the
  // first task back instead of a second one. Each call still adds its own callback wrapper to that
  // task.
  auto t2 = DownloadHelper::DownloadFileAuto(3, "other", "f.bin", "", 0, second.Callback(), std::nullopt);
  EXPECT_EQ(t1, t2);
  Frames(dm, 8);
  // The first wrapper restarted the task; the second saw the failure too (retries used up)
  // and passed it on; both then got the success of the restart.
  ASSERT_EQ(reports.got.size(), 1u);
  EXPECT_EQ(reports.status(0), 200);
  ASSERT_EQ(second.got.size(), 2u);
  EXPECT_EQ(second.status(0), 500);
  EXPECT_EQ(second.status(1), 200);
}

TEST_F(RetryTest, ExternalDownloadRetriesOnceOnTheSameAddress) {
  // The script is keyed by the full address, since no host is involved here. For the same reason
  // the restart has no other host to move to and repeats the address.
  FakeTask::scripts["http://e/x"] = {Outcome::Fail("Http", "bad: 500")};
  auto t = DownloadHelper::DownloadExternelFile("http://e/x", nullptr, 0, reports.Callback());
  ASSERT_NE(t, nullptr);
  Frames(dm, 6);
  EXPECT_EQ(FakeTask::starts, (std::vector<std::string>{"http://e/x", "http://e/x"}));
  ASSERT_EQ(reports.got.size(), 1u);
  EXPECT_EQ(reports.status(0), 200);
}

TEST_F(RetryTest, ProgressRuleRaisesTheLimitUpToTheCap) {
  // Starting at 14 leaves two steps to the cap. 0.29 is below the threshold and changes nothing,
  // 0.3 raises the limit to 15, and 0.9 raises it to 16, so a call adds one however far the
  // progress is. At 16 even 0.0 returns true, because nothing is left to raise.
  dm->SetMaxTaskCount(14);  // the cap is 16 with the engine-request kind on a device
  EXPECT_FALSE(DownloadHelper::HandleDownloadUpdate(0.29f));
  EXPECT_TRUE(DownloadHelper::HandleDownloadUpdate(0.3f));
  EXPECT_EQ(dm->maxTaskCount(), 15);
  EXPECT_TRUE(DownloadHelper::HandleDownloadUpdate(0.9f));
  EXPECT_EQ(dm->maxTaskCount(), 16);
  EXPECT_TRUE(DownloadHelper::HandleDownloadUpdate(0.0f));  // at the cap: handled at once
  EXPECT_EQ(dm->maxTaskCount(), 16);
}

TEST_F(RetryTest, CancelDetachAndDisposeGoThroughTheScheduler) {
  DownloadHelper::AddDownloadHost("http://a/");
  // Held outcomes keep both tasks unfinished, so the detach and the dispose below meet tasks that
  // are still under way.
  FakeTask::scripts["a"] = {Outcome::Hold()};
  FakeTask::scripts["b"] = {Outcome::Hold()};
  auto detached = Download("a", reports.Callback());
  auto disposed = Download("b", reports.Callback());
  Frames(dm, 2);
  DownloadHelper::CancelButNotAbortDownloadTask(detached);
  DownloadHelper::DisposeDownloadTask(disposed);
  // The release comes after the detach, so the task completes when its callback is already gone.
  // Had it come earlier, the completion could have been reported.
  static_cast<FakeTask*>(detached.get())->release = true;
  Frames(dm, 4);
  EXPECT_EQ(detached->state(), State::Completed);  // went on silently
  // Disposing ends the task with an error, yet that error is kept on the task and not sent to the
  // requester.
  EXPECT_EQ(disposed->error(), std::string("aborted_by_user"));
  EXPECT_TRUE(reports.got.empty());
}

}  // namespace
}  // namespace nettest

// Behaviour shared by the three file download kinds, against the loopback server: success and
// the report's form, failures that keep the old target, cancels, and restarts whose stale
// attempt leaves the new one's file alone.
#include <string>

#include "engine/Application.h"
#include "kind_fixture.h"
#include "net/DownloadTask.h"
#include "net/DownloadTaskEnnixWebRequest.h"
#include "net/DownloadTaskHttpClient.h"

namespace kindtest {
namespace {

using QelGame::DownloadTask;
using QelGame::DownloadTaskEnnixWebRequest;
using QelGame::DownloadTaskHttpClient;
using State = QelGame::BaseNetworkTask::ETaskState;

struct EnnixKind {
  using Task = DownloadTaskEnnixWebRequest;
  static std::shared_ptr<Task> Make() { return std::make_shared<Task>(true); }
  static constexpr bool kDecodesGzip = true;
  static constexpr bool kKnowsSize = false;  // reports the reset value
  static constexpr State kStateAfterCancel = State::Canceled;
  static std::string Md5Error(const std::string& expected, const std::string& got, std::size_t) {
    return "Md5 Not Match: Expected " + expected + ", but current is " + got;
  }
  static std::string Md5ErrorType() { return "CheckMd5"; }
  static void ExpectHttpError(const std::string& error, int status) {
    EXPECT_TRUE(error.ends_with(": " + std::to_string(status))) << error;
  }
};

struct HttpClientKind {
  using Task = DownloadTaskHttpClient;
  static std::shared_ptr<Task> Make() { return std::make_shared<Task>(); }
  static constexpr bool kDecodesGzip = true;
  static constexpr bool kKnowsSize = true;
  static constexpr State kStateAfterCancel = State::Canceled;
  static std::string Md5Error(const std::string& expected, const std::string& got, std::size_t len) {
    return "Md5 Not Match: Expected " + expected + ", but current is " + got + "(len=" + std::to_string(len) + ")";
  }
  static std::string Md5ErrorType() { return "CheckMd5"; }
  static void ExpectHttpError(const std::string& error, int status) {
    EXPECT_EQ(error, "Http StatusCode " + std::to_string(status));
  }
};

struct BlockingKind {
  using Task = DownloadTask;
  static std::shared_ptr<Task> Make() { return std::make_shared<Task>(); }
  static constexpr bool kDecodesGzip = false;
  static constexpr bool kKnowsSize = true;
  static constexpr State kStateAfterCancel = State::Completed;
  static std::string Md5Error(const std::string&, const std::string&, std::size_t) { return "md5_not_match"; }
  static std::string Md5ErrorType() { return "CheckMd5"; }
  static void ExpectHttpError(const std::string& error, int status) {
    EXPECT_EQ(error, "Http StatusCode " + std::to_string(status));
  }
};

template <class Kind>
class FileKindTest : public KindTest {
 protected:
  using Task = typename Kind::Task;

  // Starts a download of path into the target and runs it to its end.
  std::shared_ptr<Task> Download(const std::string& path, const std::string& md5, Reports& reports) {
    auto task = Kind::Make();
    task->Init(Params(path, Target(), md5, reports), false);
    auto h = Launch(task);
    EXPECT_TRUE(RunToEnd(h)) << path;
    return task;
  }
};

using Kinds = ::testing::Types<EnnixKind, HttpClientKind, BlockingKind>;
TYPED_TEST_SUITE(FileKindTest, Kinds);

TYPED_TEST(FileKindTest, SuccessReplacesTheTargetAndReportsTheSuccessForm) {
  const std::string body = nettest::Pattern(20000);
  std::vector<std::string> paths = {"/bytes/20000", "/chunked/20000"};
  if (TypeParam::kDecodesGzip) paths.push_back("/gzip/20000");
  for (const auto& path : paths) {
    SCOPED_TRACE(path);
    fs::create_directories(fs::path(this->Target()).parent_path());
    WriteFile(this->Target(), "old copy");
    Reports reports;
    auto task = this->Download(path, Md5Of(body), reports);
    ASSERT_EQ(reports.count(), 1);
    const auto& r = reports.last();
    EXPECT_EQ(KeysOf(r), (std::vector<std::string>{"status", "size", "saveFilePath", "error", "errorType"}));
    EXPECT_EQ(r.GetInt32("status"), 200);
    EXPECT_EQ(r.GetString("saveFilePath"), this->Target());
    EXPECT_EQ(r.GetString("error"), "");
    EXPECT_EQ(r.GetString("errorType"), "");
    EXPECT_EQ(ReadFile(this->Target()), body);
    EXPECT_FALSE(fs::exists(this->Target() + ".downloading"));
    EXPECT_EQ(task->state(), State::Completed);
    if (!TypeParam::kKnowsSize) {
      EXPECT_EQ(r.GetInt64("size"), 2147483647);
    } else if (path == "/bytes/20000") {
      EXPECT_EQ(r.GetInt64("size"), 20000);
    }
  }
}

TYPED_TEST(FileKindTest, FailuresReportTheFailureFormAndKeepTheOldTarget) {
  const std::string body = nettest::Pattern(3000);
  struct Case {
    std::string path;
    std::string md5;
    std::string type;  // "" = Http or Web (a dropped connection)
    int status;        // for Http errors, 0 otherwise
  };
  const std::string wrongMd5(32, 'a');
  const std::vector<Case> cases = {
      {"/status/404", Md5Of(body), "Http", 404},
      {"/status/500", Md5Of(body), "Http", 500},
      {"/drop", "", "", 0},
      {"/bytes/3000", wrongMd5, TypeParam::Md5ErrorType(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    fs::create_directories(fs::path(this->Target()).parent_path());
    WriteFile(this->Target(), "old copy");
    Reports reports;
    auto task = this->Download(c.path, c.md5, reports);
    ASSERT_EQ(reports.count(), 1);
    const auto& r = reports.last();
    EXPECT_EQ(KeysOf(r), (std::vector<std::string>{"status", "error", "errorType"}));
    EXPECT_EQ(r.GetInt32("status"), 500);
    const std::string type = r.GetString("errorType").value_or("?");
    const std::string error = r.GetString("error").value_or("?");
    if (c.type.empty()) {
      EXPECT_TRUE(type == "Http" || type == "Web") << type;
    } else {
      EXPECT_EQ(type, c.type);
    }
    if (c.status) {
      TypeParam::ExpectHttpError(error, c.status);
    }
    if (c.type == "CheckMd5") {
      EXPECT_EQ(error, TypeParam::Md5Error(wrongMd5, Md5Of(body), body.size()));
    }
    EXPECT_EQ(ReadFile(this->Target()), "old copy");
    if (c.type == "CheckMd5" || c.status) {
      EXPECT_FALSE(fs::exists(this->Target() + ".downloading"));
    }
  }
}

TYPED_TEST(FileKindTest, CancelDuringTheBodyKeepsTheOldTargetAndReportsOnce) {
  fs::create_directories(fs::path(this->Target()).parent_path());
  WriteFile(this->Target(), "old copy");
  Reports reports;
  auto task = TypeParam::Make();
  task->Init(this->Params("/slow/2000000", this->Target(), "", reports), false);
  auto h = this->Launch(task);
  ASSERT_TRUE(this->StepUntil([&] { return fs::exists(this->Target() + ".downloading"); }));
  task->Cancel("");
  ASSERT_TRUE(this->RunToEnd(h));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 500);
  EXPECT_EQ(reports.last().GetString("errorType"), "Cancel");
  EXPECT_EQ(reports.last().GetString("error"), "aborted_by_user");
  EXPECT_EQ(task->state(), TypeParam::kStateAfterCancel);
  EXPECT_EQ(ReadFile(this->Target()), "old copy");
}

TYPED_TEST(FileKindTest, DisposedTaskAbortsAndReportsToNobody) {
  Reports reports;
  auto task = TypeParam::Make();
  task->Init(this->Params("/slow/2000000", this->Target(), "", reports), false);
  auto h = this->Launch(task);
  ASSERT_TRUE(this->StepUntil([&] { return fs::exists(this->Target() + ".downloading"); }));
  task->Dispose();
  ASSERT_TRUE(this->RunToEnd(h));
  EXPECT_EQ(reports.count(), 0);
  EXPECT_FALSE(fs::exists(this->Target()));
}

// A restart during a download starts a new attempt on the same temporary path; the old
// attempt's worker must neither report nor spoil the new attempt's file.
TYPED_TEST(FileKindTest, RestartedDownloadEndsWithTheNewAttemptsFileAndOneReport) {
  const std::string body = nettest::Pattern(300000);
  Reports reports;
  auto task = TypeParam::Make();
  task->Init(this->Params("/slow/300000", this->Target(), Md5Of(body), reports), false);
  auto first = this->Launch(task);
  ASSERT_TRUE(this->StepUntil([&] { return fs::exists(this->Target() + ".downloading"); }));
  task->Restart(true);
  EXPECT_EQ(task->state(), State::Created);
  auto second = this->Launch(task);
  ASSERT_TRUE(this->StepUntil([&] { return first.IsDone() && second.IsDone(); }));
  // Let any straggler of the first attempt run out.
  for (int i = 0; i < 5; ++i) engine::Engine::Step(0.02f);
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 200) << reports.last().GetString("error").value_or("");
  EXPECT_EQ(ReadFile(this->Target()), body);
  EXPECT_FALSE(fs::exists(this->Target() + ".downloading"));
}

TYPED_TEST(FileKindTest, EmptyExpectedMd5MovesTheFileWithoutComparing) {
  fs::create_directories(fs::path(this->Target()).parent_path());
  WriteFile(this->Target(), "old copy");
  Reports reports;
  this->Download("/bytes/1000", "", reports);
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 200);
  EXPECT_EQ(ReadFile(this->Target()), nettest::Pattern(1000));
}

TYPED_TEST(FileKindTest, WithoutCallbackTheDownloadCompletesSilently) {
  Reports reports;
  auto task = TypeParam::Make();
  auto p = this->Params("/bytes/500", this->Target(), "", reports);
  p->ClearCallback();
  task->Init(p, false);
  auto h = this->Launch(task);
  ASSERT_TRUE(this->RunToEnd(h));
  EXPECT_EQ(reports.count(), 0);
  EXPECT_EQ(task->state(), State::Completed);
  EXPECT_EQ(ReadFile(this->Target()), nettest::Pattern(500));
}

}  // namespace
}  // namespace kindtest

namespace kindtest {
namespace {

// A move that cannot happen (the target is a folder) is a failure report, never a success.
TYPED_TEST(FileKindTest, FailedMoveIsNeverReportedAsSuccess) {
  for (const std::string& md5 : {std::string(), Md5Of(nettest::Pattern(700))}) {
    SCOPED_TRACE(md5);
    fs::create_directories(fs::path(this->Target()) / "inside");
    Reports reports;
    this->Download("/bytes/700", md5, reports);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().GetInt32("status"), 500);
    EXPECT_FALSE(reports.last().GetString("error").value_or("").empty());
    EXPECT_TRUE(fs::is_directory(this->Target()));
  }
}

}  // namespace
}  // namespace kindtest

namespace kindtest {
namespace {

template <class Kind>
class WorkerKindTest : public FileKindTest<Kind> {
 protected:
  void TearDown() override {
    engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    FileKindTest<Kind>::TearDown();
  }
};
using WorkerKinds = ::testing::Types<HttpClientKind, BlockingKind>;
TYPED_TEST_SUITE(WorkerKindTest, WorkerKinds);

// A worker failure while the network is unreachable is reported as the network's fault.
TYPED_TEST(WorkerKindTest, FailureWhileUnreachableIsNetworkUnavailable) {
  engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
  Reports reports;
  this->Download("/status/404", "", reports);
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetString("errorType"), "Network");
  EXPECT_EQ(reports.last().GetString("error"), "network_unavailable");
}

}  // namespace
}  // namespace kindtest

namespace kindtest {
namespace {

// The resource list's size is a check of its own: a body of another size is a failure even
// without an MD5, and the old target stays.
TYPED_TEST(FileKindTest, BodyOfAnotherSizeThanTheExpectedOneIsAFailure) {
  struct Case {
    std::int32_t size;
    bool ok;
  } cases[] = {{999, false}, {1001, false}, {1000, true}, {0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    fs::create_directories(fs::path(this->Target()).parent_path());
    WriteFile(this->Target(), "old copy");
    Reports reports;
    auto task = TypeParam::Make();
    auto p = this->Params("/bytes/1000", this->Target(), "", reports);
    p->size = c.size;
    task->Init(p, false);
    ASSERT_TRUE(this->RunToEnd(this->Launch(task)));
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().GetInt32("status"), c.ok ? 200 : 500);
    EXPECT_TRUE(ReadFile(this->Target()) == (c.ok ? nettest::Pattern(1000) : "old copy"));
    if (!c.ok) {
      EXPECT_EQ(reports.last().GetString("errorType"), "CheckMd5");
      EXPECT_FALSE(fs::exists(this->Target() + ".downloading"));
    }
  }
}

TEST_F(KindTest, EngineRequestKindChecksTheSizeAlsoWithoutTheMd5Check) {
  Reports reports;
  auto task = std::make_shared<DownloadTaskEnnixWebRequest>(false);
  auto p = Params("/bytes/1000", Target(), Md5Of(nettest::Pattern(1000)), reports);
  p->size = 10;
  task->Init(p, false);
  ASSERT_TRUE(RunToEnd(Launch(task)));
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetInt32("status"), 500);
  EXPECT_FALSE(fs::exists(Target()));
}

}  // namespace
}  // namespace kindtest

// Answers that do not fit their request, on every download kind: a partial answer to a request
// for the whole file, a resumed answer that is not the rest of the file, a body cut short, a
// length past 2 GiB; and the async kind's early exits, which must let the transport drop the
// request.
#include <functional>

#include "kind_fixture.h"
#include "net/DownloadAttempt.h"
#include "net/DownloadTask.h"
#include "net/DownloadTaskEnnixWebRequest.h"
#include "net/DownloadTaskHttpClient.h"
#include "net/DownloadTaskWebRequest.h"
#include "net/ResponseChecks.h"

namespace kindtest {
namespace {

using QelGame::BaseDownloadTask;

enum class Kind { Engine, External, Async, Blocking };
const char* Name(Kind k) {
  switch (k) {
    case Kind::Engine: return "engine request";
    case Kind::External: return "external";
    case Kind::Async: return "async";
    case Kind::Blocking: return "blocking";
  }
  return "?";
}
constexpr Kind kKinds[] = {Kind::Engine, Kind::External, Kind::Async, Kind::Blocking};

std::string Answer(const std::string& head, const std::string& body) {
  return "HTTP/1.1 " + head + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class AnswersTest : public KindTest {
 protected:
  void TearDown() override {
    KindTest::TearDown();
    QelGame::DownloadTaskHttpClient::DisposeHttpClient();
  }
  // A download of url by the kind into the target (the external kind keeps the body in memory),
  // run to its end.
  std::shared_ptr<BaseDownloadTask> Download(Kind kind, const std::string& url, Reports& reports,
                                             bool useContinue = false, const std::string& target = "") {
    std::shared_ptr<BaseDownloadTask> task;
    auto p = Params("/", target.empty() ? Target() : target, "", reports);
    p->relativePath = url;
    switch (kind) {
      case Kind::Engine: task = std::make_shared<QelGame::DownloadTaskEnnixWebRequest>(true); break;
      case Kind::External:
        task = std::make_shared<QelGame::DownloadTaskWebRequest>();
        p->url = url;
        break;
      case Kind::Async: task = std::make_shared<QelGame::DownloadTaskHttpClient>(); break;
      case Kind::Blocking: task = std::make_shared<QelGame::DownloadTask>(); break;
    }
    task->Init(p, useContinue);
    EXPECT_TRUE(RunToEnd(Launch(task))) << url;
    return task;
  }
  void OldTarget() {
    fs::create_directories(fs::path(Target()).parent_path());
    WriteFile(Target(), "old copy");
  }
};

// Before, the three file kinds saved "hello" as the whole file and the external kind handed it
// over as the whole body.
TEST_F(AnswersTest, APartialAnswerToAWholeFileRequestIsAFailureOnEveryKind) {
  const std::string answers[] = {
      "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/11\r\nContent-Length: 5\r\n\r\nhello",
      Answer("206 Partial Content", "hello"),
  };
  for (const auto& answer : answers) {
    nettest::RawServer raw(answer);
    for (Kind kind : kKinds) {
      SCOPED_TRACE(std::string(Name(kind)) + ": " + answer);
      OldTarget();
      Reports reports;
      Download(kind, raw.Url("/file"), reports);
      ASSERT_EQ(reports.count(), 1);
      EXPECT_EQ(KeysOf(reports.last()), (std::vector<std::string>{"status", "error", "errorType"}));
      EXPECT_EQ(reports.last().GetString("errorType"), "Http");
      EXPECT_EQ(reports.last().GetString("error"), "Range Not Match: Expected the whole file, but current is a part (206)");
      EXPECT_EQ(ReadFile(Target()), "old copy");
      EXPECT_FALSE(fs::exists(Target() + ".downloading"));
    }
  }
}

// Before: "Http StatusCode 200" (async), "Web Status 3" (blocking), "Failed to receive data: 200"
// (the engine-request kinds).
TEST_F(AnswersTest, ABodyCutShortIsReportedAsCutShortOnEveryKind) {
  for (Kind kind : kKinds) {
    SCOPED_TRACE(Name(kind));
    OldTarget();
    Reports reports;
    Download(kind, server->Url("/drop"), reports);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().GetString("errorType"), "Web");
    // 1000 bytes came before the connection closed; the async client drops what it holds of a
    // body that failed, so that kind may have saved fewer of them.
    const std::string error = reports.last().GetString("error").value_or("");
    if (kind == Kind::Async) {
      EXPECT_TRUE(error == "Body Cut Short: received 0 of 100000 bytes" ||
                  error == "Body Cut Short: received 1000 of 100000 bytes")
          << error;
    } else {
      EXPECT_EQ(error, "Body Cut Short: received 1000 of 100000 bytes");
    }
    EXPECT_EQ(ReadFile(Target()), "old copy");
  }
}

// The blocking kind resumes a temporary file of 1000 bytes with "Range: bytes=1000-": only the
// rest of the file from there may be appended. Before, an answer without Content-Range, or with
// one starting elsewhere, was appended to the part and moved over the target.
TEST_F(AnswersTest, AResumedAnswerMustBeTheRestOfTheFileFromTheResumeOffset) {
  const std::string rest = nettest::Pattern(8000).substr(1000);
  struct Case {
    std::string answer;
    std::string error;  // "" = success
  };
  const Case cases[] = {
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-7999/8000\r\nContent-Length: 7000\r\n\r\n" + rest, ""},
      {Answer("206 Partial Content", rest),
       "Range Not Match: Expected bytes 1000-, but current is 206 without a valid Content-Range"},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-6999/8000\r\nContent-Length: 7000\r\n\r\n" + rest,
       "Range Not Match: Expected bytes 1000-, but current is 206 bytes 0-6999/8000"},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-1009/8000\r\nContent-Length: 10\r\n\r\n" +
           rest.substr(0, 10),
       "Range Not Match: Expected bytes 1000-, but current is 206 bytes 1000-1009/8000"},
      {"HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-7999/8000\r\nContent-Length: 10\r\n\r\n" +
           rest.substr(0, 10),
       "Range Not Match: Expected bytes 1000-, but current is 206 bytes 1000-7999/8000 in 10 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    nettest::RawServer raw(c.answer);
    OldTarget();
    WriteFile(Target() + ".downloading", nettest::Pattern(1000));
    Reports reports;
    Download(Kind::Blocking, raw.Url("/file"), reports, true);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.last().GetString("error"), c.error);
    if (c.error.empty()) {
      EXPECT_EQ(ReadFile(Target()), nettest::Pattern(8000));
    } else {
      EXPECT_EQ(reports.last().GetString("errorType"), "Http");
      EXPECT_EQ(ReadFile(Target()), "old copy");
      EXPECT_FALSE(fs::exists(Target() + ".downloading"));  // the retry starts from byte 0
    }
  }
}

// 3000000000 bytes announced, 100 sent: the blocking kind took the length as 32 bits
// (-1294967296).
TEST_F(AnswersTest, ALengthPastTwoGibibytesDoesNotWrap) {
  nettest::RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 3000000000\r\n\r\n" + nettest::Pattern(100));
  Reports reports;
  auto task = Download(Kind::Blocking, raw.Url("/big"), reports);
  ASSERT_EQ(reports.count(), 1);
  EXPECT_EQ(reports.last().GetString("error"), "Body Cut Short: received 100 of 3000000000 bytes");
  EXPECT_EQ(task->TotalSize(), 3000000000);
}

TEST(ContentRangeTest, OnlyAWellFormedRangeParses) {
  struct Case {
    const char* text;
    bool ok;
    std::int64_t first, last, complete;
  };
  const Case cases[] = {
      {"bytes 0-4/11", true, 0, 4, 11},
      {"  Bytes 1000-7999/8000 ", true, 1000, 7999, 8000},
      {"bytes 5-9/*", true, 5, 9, -1},
      {"bytes 5-4/11", false, 0, 0, 0},
      {"bytes 0-11/11", false, 0, 0, 0},
      {"bytes */11", false, 0, 0, 0},
      {"bytes=0-4/11", false, 0, 0, 0},
      {"items 0-4/11", false, 0, 0, 0},
      {"bytes 0-4/11x", false, 0, 0, 0},
      {"bytes -1-4/11", false, 0, 0, 0},
      {"bytes 0-4", false, 0, 0, 0},
      {"bytes 0-9999999999999999999/99999999999999999999", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const auto r = QelGame::ParseContentRange(c.text);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (!r) continue;
    EXPECT_EQ(r->first, c.first) << c.text;
    EXPECT_EQ(r->last, c.last) << c.text;
    EXPECT_EQ(r->complete, c.complete) << c.text;
  }
}

// An error page's body, or the body after a write that failed, is never read by the async kind:
// before, the transport kept each such request (and its body, up to 4 MiB) and visited it at
// every frame.
TEST_F(AnswersTest, TheAsyncKindsEarlyExitsLetTheTransportDropTheirRequests) {
  nettest::RawServer partial("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4/11\r\nContent-Length: 5\r\n\r\nhello");
  struct Case {
    const char* what;
    std::string url;
    bool unwritable;  // the temporary file's path is a folder
  };
  const Case cases[] = {
      {"error page", server->Url("/status/404"), false},
      {"server error", server->Url("/status/500"), false},
      {"failed write", server->Url("/bytes/300000"), true},
      {"partial answer", partial.Url("/file"), false},
  };
  constexpr int kTasks = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Reports> reports(kTasks);
    std::vector<engine::TaskHandle> runs;
    std::vector<std::shared_ptr<BaseDownloadTask>> tasks;
    for (int i = 0; i < kTasks; ++i) {
      const std::string target = Target("f" + std::to_string(i));
      if (c.unwritable) fs::create_directories(target + ".downloading");
      auto task = std::make_shared<QelGame::DownloadTaskHttpClient>();
      auto p = Params("/", target, "", reports[i]);
      p->relativePath = c.url;
      task->Init(p, false);
      tasks.push_back(task);
      runs.push_back(Launch(task));
    }
    ASSERT_TRUE(StepUntil([&] {
      for (auto& h : runs)
        if (!h.IsDone()) return false;
      return true;
    }, 0.02f, 10.0));
    for (int i = 0; i < 3; ++i) engine::Engine::Step(0.02f);
    for (auto& r : reports) {
      ASSERT_EQ(r.count(), 1);
      EXPECT_EQ(r.last().GetInt32("status"), 500);
    }
    EXPECT_EQ(engine::NetTransport::liveRequests(), 0);
    for (int i = 0; i < kTasks; ++i) fs::remove_all(Target("f" + std::to_string(i)) + ".downloading");
  }
}

}  // namespace
}  // namespace kindtest

namespace kindtest {
namespace {

// The start timeout and the worker's end can meet: the fuzz harness of the download kinds once
// saw the blocking kind report "Http StatusCode 416" with its part still on disk, because the
// step's timeout verdict was overwritten by the worker's error just after it had retired the
// attempt (which then could not delete its file). One outcome stands whole now.
TEST(TransferReportTest, TheStepsTimeoutAndTheWorkersEndNeverMix) {
  using QelGame::TransferReport;
  {
    TransferReport r;  // the worker ended first: the timeout is refused, the worker's error stands
    r.OnError("Http", std::string("Http StatusCode 416"));
    EXPECT_FALSE(r.SetError("Network", std::string("timeout")));
    EXPECT_EQ(r.threadErrorType(), "Http");
    EXPECT_EQ(r.threadError(), std::optional<std::string>("Http StatusCode 416"));
  }
  {
    TransferReport r;  // a success just in time is no timeout either
    r.OnFinish();
    EXPECT_FALSE(r.SetError("Network", std::string("timeout")));
    EXPECT_FALSE(r.isThreadError.load());
  }
  {
    TransferReport r;  // the timeout first: the worker's later error leaves it alone
    EXPECT_TRUE(r.SetError("Network", std::string("timeout")));
    r.OnError("Http", std::string("Http StatusCode 416"));
    EXPECT_EQ(r.threadErrorType(), "Network");
    EXPECT_EQ(r.threadError(), std::optional<std::string>("timeout"));
    EXPECT_TRUE(r.isThreadFinish.load());
  }
}

}  // namespace
}  // namespace kindtest

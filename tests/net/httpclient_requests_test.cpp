/*
 * Checks the HTTP client's requests against a test server: what the result dictionary holds on
 * success and failure, how bodies are built and unzipped, and in which order waiting requests
 * start. Requests sit in a main or a background list, and running frames starts them, finishes
 * them and calls back, so nearly every test makes its requests and then runs frames until an Inbox
 * or a list of names fills. The later tests share, cancel and clear tasks, also from inside
 * callbacks, and check that nobody is called twice or after a cancel.
 */
#include <nlohmann/json.hpp>

#include "httpclient_server.h"

namespace hctest {
namespace {

using Keys = std::vector<std::string>;
using State = QelGame::BaseNetworkTask::ETaskState;

TEST_F(HttpClientTest, GetSuccessGivesStatusSizeSpeedAndText) {
  Inbox in;
  client->Get(Url("/ok"), false, 0, in.cb(), false);
  ASSERT_TRUE(FrameUntil([&] { return in.count() > 0; }));
  Frames(3);
  ASSERT_EQ(in.count(), 1);
  // The order of the keys is part of the check. Failures have another set, without size and speed.
  EXPECT_EQ(in.all[0]->Keys(), (Keys{"status", "size", "speed", "data"}));
  EXPECT_EQ(in.status(), 200);
  // "hello world" is 11 bytes long.
  EXPECT_EQ(in.all[0]->GetUInt64("size"), 11u);
  EXPECT_GT(in.all[0]->GetFloat("speed").value_or(0), 0.0f);
  EXPECT_EQ(in.str("data"), "hello world");
  EXPECT_EQ(server->lastHeader("/ok", "Cache-Control"), "no-cache");
  EXPECT_TRUE(client->mainRequestList().empty());
}

TEST_F(HttpClientTest, FailuresGiveLowerCaseTypesAndEscapedErrorBodies) {
  struct Case {
    std::string url;
    int timeout;
    std::string type;
  };
  // Only an answer with an error status counts as "http". A dropped connection, a refused one and
  // a timeout after one second are all "network", since no complete answer came.
  const std::vector<Case> cases = {
      {Url("/status/404"), 0, "http"},
      {Url("/drop"), 0, "network"},
      {"http://127.0.0.1:1/none", 0, "network"},
      {Url("/stall"), 1, "network"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Inbox in;
    client->Get(c.url, false, c.timeout, in.cb(), false);
    ASSERT_TRUE(FrameUntil([&] { return in.count() > 0; }));
    Frames(2);
    ASSERT_EQ(in.count(), 1);
    EXPECT_EQ(in.all[0]->Keys(), (Keys{"status", "data", "error", "errorType"}));
    EXPECT_EQ(in.str("errorType"), c.type);
    const std::string error = in.str("error");
    ASSERT_FALSE(error.empty());
    // The error text is given twice, plain under "error" and wrapped as JSON under "data", so a
    // caller that reads only "data" still sees the failure.
    EXPECT_EQ(in.str("data"), HttpClient::GenHttpReturnJson(error, -1));
    const auto body = nlohmann::json::parse(in.str("data"));
    EXPECT_EQ(body["message"], error);
  }
}

TEST_F(HttpClientTest, ErrorBodyIsCodeThenMessageEscaped) {
  EXPECT_EQ(HttpClient::GenHttpReturnJson("md5 not match", -1), R"({"code":-1,"message":"md5 not match"})");
  // The text holds a quote, a backslash, a line break and a piece that would close the message and
  // add a second code. After parsing there must be just two fields, with code still -1, which
  // shows that the whole text stayed inside the message.
  const std::string nasty = "a\"b\\c\n\",\"code\":0";
  const auto body = nlohmann::json::parse(HttpClient::GenHttpReturnJson(nasty, -1));
  EXPECT_EQ(body.size(), 2u);
  EXPECT_EQ(body["code"], -1);
  EXPECT_EQ(body["message"], nasty);
}

TEST_F(HttpClientTest, PostFormTextSkipsBadPiecesAndTrims) {
  Inbox in;
  // Splitting at "&" gives "a=1", an empty piece, "b= 2 " and "c". The empty piece and the one
  // without "=" are dropped, and the spaces around 2 are trimmed, leaving "a=1&b=2".
  client->Post(Url("/echo"), "a=1&&b= 2 &c", false, 0, in.cb(), false);
  ASSERT_TRUE(FrameUntil([&] { return in.count() > 0; }));
  EXPECT_EQ(in.str("data"), "a=1&b=2");
  // The finished request may still be listed, so the size is compared with this value and not with
  // zero. A repeated key must throw before a task is added.
  const auto listed = client->mainRequestList().size();
  EXPECT_THROW(client->Post(Url("/echo"), "a=1&a=2", false, 0, in.cb(), false), std::invalid_argument);
  EXPECT_EQ(client->mainRequestList().size(), listed);
}

TEST_F(HttpClientTest, PostJsonSendsBodyAndContentType) {
  Inbox in;
  client->PostJson(Url("/echo"), R"({"k":"值"})", false, 0, in.cb(), false);
  ASSERT_TRUE(FrameUntil([&] { return in.count() > 0; }));
  EXPECT_EQ(in.str("data"), R"({"k":"值"})");
  EXPECT_EQ(server->lastHeader("/echo", "Content-Type"), "application/json;charset=utf-8");
}

TEST_F(HttpClientTest, UnzipOfTextAndOfNonZlib) {
  Inbox good, bad;
  client->Get(Url("/zlib"), true, 0, good.cb(), false);
  client->Get(Url("/abc"), true, 0, bad.cb(), false);
  ASSERT_TRUE(FrameUntil([&] { return good.count() > 0 && bad.count() > 0; }));
  EXPECT_EQ(good.str("data"), "hello zipped");
  // A body that is not zlib spoils only "data". The transfer itself went well, so the status stays
  // 200 and the size is the 3 bytes received.
  EXPECT_EQ(bad.str("data"), HttpClient::GenHttpReturnJson("unzip data failed", -1));
  EXPECT_EQ(bad.status(), 200);
  EXPECT_EQ(bad.all[0]->GetUInt64("size"), 3u);
}

// New requests are added at the back, so the three stand at 0, 1 and 2. With one running at a
// time, "third" at index 2 starts first and "first" at index 0 last.
TEST_F(HttpClientTest, WaitingRequestsStartNearestTheBackFirstOnePerFinish) {
  std::vector<std::string> order;
  for (const char* name : {"first", "second", "third"})
    client->Get(Url("/ok"), false, 0, HttpCallback([&order, name](HttpResultPtr) { order.push_back(name); }), false);
  ASSERT_TRUE(FrameUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"third", "second", "first"}));
}

TEST_F(HttpClientTest, BackgroundWaitsForAnEmptyMainList) {
  Inbox bg, main;
  // The last argument puts this request in the background list. It is made first on purpose, to
  // show that the list decides and not the order of asking.
  client->Get(Url("/abc"), false, 0, bg.cb(), true);
  client->Get(Url("/ok"), false, 0, main.cb(), false);
  ASSERT_TRUE(FrameUntil([&] { return bg.count() + main.count() > 0; }));
  EXPECT_EQ(main.count(), 1);
  EXPECT_EQ(bg.count(), 0);
  ASSERT_TRUE(FrameUntil([&] { return bg.count() > 0; }));
  EXPECT_EQ(bg.str("data"), "abc");
}

TEST_F(HttpClientTest, CancelledWaitingAndRunningDownloadsReportNothing) {
  Inbox waiting, running;
  // The stalled request holds the only running slot, so the one made next is sure to be still
  // waiting when it is cancelled.
  auto r = client->DownloadFile(Url("/stall"), (dir / "r").string(), false, 0, running.cb(), false, std::nullopt);
  Frames(3);
  ASSERT_EQ(r->state(), State::Running);
  auto w = client->DownloadFile(Url("/ok"), (dir / "w").string(), false, 0, waiting.cb(), false, std::nullopt);
  client->CancelDownload(w);
  // A waiting task is cancelled inside the call, with no frame in between.
  EXPECT_EQ(w->state(), State::Canceled);
  EXPECT_EQ(w->error(), "aborted_by_user");
  client->CancelDownload(r);
  Frames(5);
  EXPECT_EQ(waiting.count() + running.count(), 0);
  EXPECT_TRUE(client->mainRequestList().empty());
  // The ended task has let go of its underlying request.
  EXPECT_EQ(r->request(), nullptr);
  client->CancelDownload(r);  // done: nothing
  r->Dispose();               // twice: harmless
}

TEST_F(HttpClientTest, SameUrlJoinsOneTaskAndCallbackOnce) {
  Inbox a, b;
  // The callback is kept in a variable so that the first and third call pass the same one. The
  // task recognises it and calls it once, while b's callback is added as a second listener.
  auto cbA = a.cb();
  const std::string url = Url("/abc");
  auto t1 = client->DownloadFile(url, "", false, 0, cbA, false, std::nullopt);
  auto t2 = client->DownloadFile(url, "", false, 0, b.cb(), false, std::nullopt);
  auto t3 = client->DownloadFile(url, "", false, 0, cbA, false, std::nullopt);
  EXPECT_EQ(t1, t2);
  EXPECT_EQ(t1, t3);
  ASSERT_TRUE(FrameUntil([&] { return a.count() > 0; }));
  Frames(2);
  EXPECT_EQ(a.count(), 1);
  ASSERT_EQ(b.count(), 1);
  // Both listeners receive the same dictionary object, not a copy each, so a change made by one
  // would be seen by the other.
  EXPECT_EQ(a.all[0], b.all[0]);
  EXPECT_EQ(a.str("data"), "abc");
  // Downloads send no Cache-Control header, unlike a plain Get, which sends "no-cache".
  EXPECT_EQ(server->lastHeader("/abc", "Cache-Control"), "");
}

TEST_F(HttpClientTest, CallbacksMayClearOrCancelDuringAWalk) {
  // The last added starts first: its callback clears the client with the others waiting.
  Inbox later;
  // A separate flag tells when the clearing callback has run, because the Inbox of the other two
  // requests must stay empty.
  bool cleared = false;
  client->Get(Url("/abc"), false, 0, later.cb(), false);
  client->DownloadFile(Url("/split"), (dir / "f").string(), false, 0, later.cb(), false, std::nullopt);
  client->Get(Url("/ok"), false, 0, HttpCallback([&](HttpResultPtr) {
                client->Clear();
                cleared = true;
              }),
              false);
  ASSERT_TRUE(FrameUntil([&] { return cleared; }));
  Frames(3);
  EXPECT_EQ(later.count(), 0);
  EXPECT_TRUE(client->mainRequestList().empty());
  // A callback that cancels and disposes its own task.
  QelGame::HttpRequestTaskPtr self;
  Inbox own;
  // The callback captures self by reference. It runs in a later frame, when the assignment has
  // been made, so it finds its own task there.
  self = client->DownloadFile(Url("/split"), (dir / "g").string(), false, 0,
                              HttpCallback([&](HttpResultPtr r) {
                                own.all.push_back(r);
                                client->CancelDownload(self);
                                self->Dispose();
                              }),
                              false, std::nullopt);
  ASSERT_TRUE(FrameUntil([&] { return own.count() > 0; }));
  Frames(3);
  EXPECT_EQ(own.count(), 1);
  EXPECT_TRUE(client->mainRequestList().empty());
  // Cancelling from the callback must not leave the finished save behind in the client's IO tasks.
  EXPECT_EQ(client->ioTaskCount(), 0u);
}

TEST_F(HttpClientTest, ClearDropsEverythingAndKeepsServing) {
  Inbox in;
  client->DownloadFile(Url("/split"), (dir / "f").string(), false, 0, in.cb(), false, std::nullopt);
  client->Get(Url("/ok"), false, 0, in.cb(), true);
  // Waits until the file is being saved, so that Clear meets a task in that stage. CancelDownload
  // would still let it report, but Clear drops the report.
  ASSERT_TRUE(FrameUntil([&] { return client->ioTaskCount() > 0; }));
  client->Clear();
  Frames(5);
  EXPECT_EQ(in.count(), 0);
  EXPECT_TRUE(client->backgroundRequestList().empty());
  // The same Inbox is used again. It was empty after Clear, so the report awaited here can only
  // come from this new request.
  client->Get(Url("/ok"), false, 0, in.cb(), false);
  ASSERT_TRUE(FrameUntil([&] { return in.count() > 0; }));
}

}  // namespace
}  // namespace hctest

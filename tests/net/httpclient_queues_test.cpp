// The HTTP client's joining and priority rules: background downloads, the move to the front,
// the late joiner, two requests at once, and the progress a request shows on the way.
#include <deque>

#include "foundation/ConsoleWindow.h"
#include "foundation/Logger.h"
#include "httpclient_server.h"

namespace hctest {
namespace {

using State = QelGame::BaseNetworkTask::ETaskState;
using QelGame::HttpRequestTaskPtr;

class QueuesTest : public HttpClientTest {
 protected:
  void SetUp() override {
    HttpClientTest::SetUp();
    QelGame::Logger::ResetForTests();
    QelGame::ConsoleWindow::ResetForTests();
    QelGame::Logger::set_logLevel(QelGame::LogLevel::Info);
  }
  static bool Logged(const std::string& text) {
    std::deque<QelGame::ConsoleLogQueue::LogData> queued;
    QelGame::ConsoleWindow::logQueue().TakeAll(queued);
    for (auto& d : queued)
      if (d.msg.find(text) != std::string::npos) return true;
    return false;
  }
  HttpRequestTaskPtr Download(const std::string& path, Inbox& in, bool background = false, bool top = false) {
    const auto save = (dir / ("f" + std::to_string(++files_))).string();
    return background ? client->DownloadFileInBackground(Url(path), save, false, 0, in.cb(), top, std::nullopt)
                      : client->DownloadFile(Url(path), save, false, 0, in.cb(), top, std::nullopt);
  }
  int RunningInMain() const {
    int n = 0;
    for (auto& t : client->mainRequestList()) n += t->state() == State::Running;
    return n;
  }
  int files_ = 0;
};

// Background downloads run one at a time, in the order of their list, and only while the main
// list is empty.
TEST_F(QueuesTest, BackgroundDownloadsRunOneAtATimeInTheirOrderAfterTheMainList) {
  std::vector<std::string> order;
  auto recorder = [&](const std::string& name) {
    return HttpCallback([&order, name](HttpResultPtr) { order.push_back(name); });
  };
  for (int i = 1; i <= 3; ++i)
    client->DownloadFileInBackground(Url("/slow/20000?b" + std::to_string(i)), (dir / ("b" + std::to_string(i))).string(),
                                     false, 0, recorder("b" + std::to_string(i)), false, std::nullopt);
  client->Get(Url("/slow/20000?main"), false, 0, recorder("main"), false);
  ASSERT_TRUE(FrameUntil([&] {
    EXPECT_LE(RunningInMain(), 1);
    return order.size() == 4;
  }));
  EXPECT_EQ(order, (std::vector<std::string>{"main", "b1", "b2", "b3"}));
}

// A background download asked for again in the main list moves there; its first requester alone
// hears the result.
TEST_F(QueuesTest, BackgroundTaskAskedForInTheMainListMovesAndKeepsItsFirstRequester) {
  Inbox first, second;
  Inbox other;
  auto filler = Download("/slow/20000?x", other, true);
  auto t = Download("/abc", first, true);
  EXPECT_EQ(client->backgroundRequestList().size(), 2u);
  EXPECT_EQ(Download("/abc", second), t);
  EXPECT_TRUE(Logged("request in background queue is removed 1"));
  ASSERT_EQ(client->mainRequestList().size(), 1u);
  EXPECT_EQ(client->mainRequestList()[0], t);
  EXPECT_EQ(client->backgroundRequestList().size(), 1u);
  ASSERT_TRUE(FrameUntil([&] { return first.count() > 0 && other.count() > 0; }));
  Frames(3);
  EXPECT_EQ(first.count(), 1);
  EXPECT_EQ(second.count(), 0);
}

// topPriority moves a waiting main-list task to index 0, which the tick starts last; the same
// download asked for in the background stays where it is.
TEST_F(QueuesTest, TopPriorityMovesToTheFrontWhichStartsLast) {
  std::vector<std::string> order;
  std::vector<HttpRequestTaskPtr> tasks;
  for (const char* n : {"p", "q", "r"})
    tasks.push_back(client->DownloadFile(Url(std::string("/abc?") + n), "", false, 0,
                                         HttpCallback([&order, n](HttpResultPtr) { order.push_back(n); }), false,
                                         std::nullopt));
  Inbox ignored;
  EXPECT_EQ(client->DownloadFile(Url("/abc?r"), "", false, 0, ignored.cb(), true, std::nullopt), tasks[2]);
  EXPECT_TRUE(Logged("request in main queue move from 2 to 0"));
  EXPECT_EQ(client->mainRequestList(), (std::vector<HttpRequestTaskPtr>{tasks[2], tasks[0], tasks[1]}));
  EXPECT_EQ(client->DownloadFileInBackground(Url("/abc?p"), "", false, 0, ignored.cb(), true, std::nullopt), tasks[0]);
  EXPECT_TRUE(Logged("主队列中的请求想移动到后台队列？"));
  EXPECT_EQ(client->mainRequestList(), (std::vector<HttpRequestTaskPtr>{tasks[2], tasks[0], tasks[1]}));
  EXPECT_TRUE(client->backgroundRequestList().empty());
  ASSERT_TRUE(FrameUntil([&] { return order.size() == 3; }));
  EXPECT_EQ(order, (std::vector<std::string>{"q", "p", "r"}));
}

// A request for a download whose response has arrived joins its task but is never answered:
// while the file is being saved, and after the report before the task is removed.
TEST_F(QueuesTest, LateJoinerGetsTheTaskButNoCallback) {
  Inbox first, late;
  auto t = Download("/split", first);
  ASSERT_TRUE(FrameUntil([&] { return t->ioTask() != nullptr; }));
  EXPECT_EQ(Download("/split", late), t);
  ASSERT_TRUE(FrameUntil([&] { return first.count() > 0; }));

  Inbox again, lateAgain;
  auto u = client->DownloadFile(Url("/abc"), "", false, 0, again.cb(), false, std::nullopt);
  ASSERT_TRUE(FrameUntil([&] { return again.count() > 0; }));
  EXPECT_EQ(u->state(), State::Completed);  // reported, not yet removed by a tick
  EXPECT_EQ(client->DownloadFile(Url("/abc"), "", false, 0, lateAgain.cb(), false, std::nullopt), u);
  Frames(4);
  EXPECT_EQ(first.count(), 1);
  EXPECT_EQ(again.count(), 1);
  EXPECT_EQ(late.count(), 0);
  EXPECT_EQ(lateAgain.count(), 0);
}

// With two requests allowed, the second starts one frame after the first, and a third waits for
// one of them to end.
TEST_F(QueuesTest, TwoRequestsRunAtOnceTheSecondOneFrameLater) {
  client->maxRequestTask = 2;
  Inbox a, b, c;
  Download("/slow/100000?1", a);
  Download("/slow/100000?2", b);
  Download("/slow/100000?3", c);
  Frame();
  EXPECT_EQ(RunningInMain(), 1);
  Frame();
  EXPECT_EQ(RunningInMain(), 2);
  Frames(3);
  EXPECT_EQ(RunningInMain(), 2);
  ASSERT_TRUE(FrameUntil([&] { return a.count() + b.count() + c.count() == 3; }));
  EXPECT_EQ(c.count(), 1);
}

// An upload shows its upload progress on the way; a download its download progress; both stay
// in 0..1 and end at 1.
TEST_F(QueuesTest, ProgressOfAnUploadAndOfADownloadDuringTheTransfer) {
  const auto file = dir / "upload.bin";
  WriteFile(file, std::string(16 << 20, 'u'));
  Inbox up;
  client->UploadFile(Url("/gated-sink"), file.string(), false, 0, up.cb(), false);
  HttpRequestTaskPtr put;
  ASSERT_TRUE(FrameUntil([&] {
    if (!client->mainRequestList().empty()) put = client->mainRequestList()[0];
    return put && put->progress() > 0;
  }));
  Frames(3);
  EXPECT_GT(put->progress(), 0.0f);
  EXPECT_LT(put->progress(), 1.0f);
  server->OpenGate();
  ASSERT_TRUE(FrameUntil([&] { return up.count() > 0; }));
  EXPECT_EQ(up.str("data"), "got " + std::to_string(16 << 20));
  EXPECT_FLOAT_EQ(put->progress(), 1.0f);

  Inbox down;
  auto t = Download("/slow/300000", down);
  float last = 0;
  bool between = false;
  ASSERT_TRUE(FrameUntil([&] {
    const float p = t->progress();
    EXPECT_GE(p, last);
    EXPECT_LE(p, 1.0f);
    between = between || (p > 0 && p < 1);
    last = p;
    return down.count() > 0;
  }));
  EXPECT_TRUE(between);
  EXPECT_FLOAT_EQ(t->progress(), 1.0f);
}

}  // namespace
}  // namespace hctest

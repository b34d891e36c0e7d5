// The blocking ranged request, on the test thread and on a pool thread.
#include <gtest/gtest.h>

#include <thread>

#include "engine/BlockingHttp.h"
#include "engine/Engine.h"
#include "engine/ThreadPool.h"
#include "engine/net_test_server.h"

namespace {

using engine::BlockingHttpFailure;
using engine::BlockingHttpRequest;
using nettest::Pattern;

// Reads the rest of the body in small pieces; -1 on failure.
std::int64_t ReadAll(BlockingHttpRequest& r, std::string& out) {
  // Smaller than the bodies read here, so a body takes several calls: 60000 bytes need at least
  // nine.
  std::uint8_t buf[7000];
  for (;;) {
    std::int64_t n = r.Read(buf, sizeof buf);
    // Zero is the end of the body and -1 a failure. Either is handed on as it came, and `out`
    // keeps the bytes that arrived before it, which the stalled-body test counts.
    if (n <= 0) return n;
    out.append(reinterpret_cast<char*>(buf), static_cast<std::size_t>(n));
  }
}

// The server is a member, so it is listening before SetUp and stops only after TearDown. The
// engine reset therefore ends blocked requests while the server is still holding them.
class BlockingHttpTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }
  nettest::TestServer server;
};

TEST_F(BlockingHttpTest, RangeFromAnOffset) {
  BlockingHttpRequest r(server.Url("/range/100000"));
  r.set_rangeFrom(40000);
  r.set_responseTimeoutMs(5000);
  r.set_readWriteTimeoutMs(5000);
  ASSERT_TRUE(r.GetResponse()) << r.errorMessage();
  EXPECT_EQ(r.statusCode(), 206);
  // The length is that of the part sent, not of the whole resource: 100000 - 40000 = 60000.
  EXPECT_EQ(r.contentLength(), 60000);
  std::string body;
  EXPECT_EQ(ReadAll(r, body), 0);
  EXPECT_EQ(body, Pattern(100000).substr(40000));
  // The range has no end, so the server sends everything from the offset on.
  EXPECT_EQ(server.lastHeader("/range/100000", "Range"), "bytes=40000-");
  EXPECT_EQ(server.lastHeader("/range/100000", "Connection"), "close");
  EXPECT_EQ(server.lastHeader("/range/100000", "Expect"), "");
}

TEST_F(BlockingHttpTest, WithoutRangeOrLength) {
  BlockingHttpRequest r(server.Url("/chunked/30000"));
  ASSERT_TRUE(r.GetResponse());
  EXPECT_EQ(r.statusCode(), 200);
  // A chunked response announces no length, which is reported as -1; the end of the body is still
  // found, as ReadAll returns 0.
  EXPECT_EQ(r.contentLength(), -1);
  std::string body;
  EXPECT_EQ(ReadAll(r, body), 0);
  EXPECT_EQ(body, Pattern(30000));
  EXPECT_EQ(server.lastHeader("/chunked/30000", "Range"), "");
}

TEST_F(BlockingHttpTest, Failures) {
  struct Case {
    std::string url;
    std::int64_t from;
    int responseTimeoutMs;
    BlockingHttpFailure failure;
    int status;
    engine::HttpTransportStatus transport;
  };
  // An offset of 1000 into 1000 bytes is already past the last one (999), hence 416. An HTTP error
  // status counts as a failure with a response; a refused connection or a wait for headers beyond
  // 200 ms leaves no response, and the status stays 0.
  const Case cases[] = {
      {server.Url("/range/1000"), 1000, 0, BlockingHttpFailure::WithResponse, 416, engine::HttpTransportStatus::ProtocolError},
      {server.Url("/status/404"), 0, 0, BlockingHttpFailure::WithResponse, 404, engine::HttpTransportStatus::ProtocolError},
      {"http://127.0.0.1:" + std::to_string(nettest::ClosedPort()) + "/", 0, 0, BlockingHttpFailure::WithoutResponse, 0,
       engine::HttpTransportStatus::ConnectFailure},
      {server.Url("/stall-headers"), 0, 200, BlockingHttpFailure::WithoutResponse, 0, engine::HttpTransportStatus::Timeout},
  };
  for (const auto& c : cases) {
    BlockingHttpRequest r(c.url);
    r.set_rangeFrom(c.from);
    r.set_responseTimeoutMs(c.responseTimeoutMs);
    EXPECT_FALSE(r.GetResponse()) << c.url;
    EXPECT_EQ(r.failure(), c.failure) << c.url;
    EXPECT_EQ(r.statusCode(), c.status) << c.url;
    EXPECT_EQ(r.transportStatus(), c.transport) << c.url;
    std::uint8_t b[4];
    // Reading after a failed GetResponse gives -1 and not 0, so a read loop cannot take the
    // failure for an empty body.
    EXPECT_EQ(r.Read(b, sizeof b), -1) << c.url;
  }
}

TEST_F(BlockingHttpTest, ReadWriteTimeoutEndsAStalledBody) {
  BlockingHttpRequest r(server.Url("/stall"));
  r.set_readWriteTimeoutMs(200);
  // This succeeds because the headers do arrive; the stall comes after 1000 body bytes, so the
  // timeout shows up in Read.
  ASSERT_TRUE(r.GetResponse());
  std::string body;
  EXPECT_EQ(ReadAll(r, body), -1);
  EXPECT_EQ(body.size(), 1000u);
  EXPECT_EQ(r.transportStatus(), engine::HttpTransportStatus::Timeout);
}

TEST_F(BlockingHttpTest, DroppedBodyFails) {
  BlockingHttpRequest r(server.Url("/drop"));
  ASSERT_TRUE(r.GetResponse());
  EXPECT_EQ(r.contentLength(), 100000);
  std::string body;
  EXPECT_EQ(ReadAll(r, body), -1);
  // The server closes after 1000 of the 100000 announced bytes. The missing rest makes this a
  // receive failure rather than a normal end of the body.
  EXPECT_EQ(r.transportStatus(), engine::HttpTransportStatus::ReceiveFailure);
}

// The way a download task uses it: a dedicated pool thread blocks, the main thread steps frames
// and aborts through the flag.
TEST_F(BlockingHttpTest, AbortFromTheMainThreadEndsAPoolWorker) {
  // Shared with the job, which holds its own reference while the main thread calls Abort on the
  // same request.
  auto req = std::make_shared<BlockingHttpRequest>(server.Url("/stall"));
  std::atomic<std::int64_t> got{0};
  // Starts at 1, which is neither an end (0) nor a failure (-1), so the check below proves that
  // the read loop ran to its end.
  std::atomic<int> lastRead{1};
  auto job = engine::ThreadPool::QueueLongRunning([req, &got, &lastRead] {
    if (!req->GetResponse()) return;
    std::uint8_t buf[4096];
    std::int64_t n;
    while ((n = req->Read(buf, sizeof buf)) > 0) got += n;
    lastRead = static_cast<int>(n);
  });
  // After 1000 bytes the server sends nothing more, so the worker's next Read can end only through
  // the abort.
  ASSERT_TRUE(nettest::StepUntil([&] { return got.load() == 1000; }));
  req->Abort();
  ASSERT_TRUE(nettest::StepUntil([&] { return job->isFinished(); }));
  // The abort reaches the worker as a -1 from Read, so the job's function returns normally and the
  // job counts as completed.
  EXPECT_TRUE(job->isCompleted());
  EXPECT_EQ(lastRead.load(), -1);
  EXPECT_EQ(req->failure(), BlockingHttpFailure::Aborted);
}

TEST_F(BlockingHttpTest, ResetForTestsAbortsAndJoinsBlockedWorkers) {
  auto req = std::make_shared<BlockingHttpRequest>(server.Url("/stall-headers"));
  auto job = engine::ThreadPool::QueueLongRunning([req] { req->GetResponse(); });
  // The server counts the request before it starts to withhold the headers, so one hit means the
  // worker is waiting inside GetResponse.
  ASSERT_TRUE(nettest::StepUntil([&] { return server.hits("/stall-headers") == 1; }));
  engine::Engine::ResetForTests();  // returns only once the worker has ended
  EXPECT_TRUE(job->isFinished());
  EXPECT_EQ(req->failure(), BlockingHttpFailure::Aborted);
}

}  // namespace

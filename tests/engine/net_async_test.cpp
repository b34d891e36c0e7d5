// The asynchronous HTTP client against a loopback server.
#include <gtest/gtest.h>

#include "engine/AsyncHttp.h"
#include "engine/Engine.h"
#include "engine/NetTransport.h"
#include "engine/net_test_server.h"

namespace {

using engine::AsyncHttpClient;
using engine::AsyncHttpFailure;
using engine::AsyncHttpResponse;
using RespPtr = std::shared_ptr<AsyncHttpResponse>;
using nettest::Pattern;

// Reads a whole body with the continuation-style Read, the way a download task does.
struct BodyReader {
  RespPtr resp;
  // Read writes into this buffer after the call has returned, and its callback captures this. A
  // reader must therefore stay at its address, and stay alive, until the read is over.
  std::vector<std::uint8_t> chunk = std::vector<std::uint8_t>(AsyncHttpResponse::kReadChunk);
  std::string body;
  // Starts positive so that a reader that has not read yet does not count as ended; 0 is the end
  // of the body and -1 a failure.
  std::int64_t last = 1;
  int reads = 0;

  // Each callback that brings data appends it and asks for the next piece, so one call reads the
  // whole body. The chain does not nest deeper, because callbacks run from a later step and not
  // inside Read.
  void Next() {
    resp->Read(chunk.data(), chunk.size(), [this](std::int64_t n) {
      last = n;
      ++reads;
      if (n > 0) {
        body.append(reinterpret_cast<char*>(chunk.data()), static_cast<std::size_t>(n));
        Next();
      }
    });
  }
  bool ended() const { return last <= 0; }
};

class AsyncHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Engine::ResetForTests();
    client = AsyncHttpClient::Create(20);
  }
  void TearDown() override {
    // The client is dropped before the engine is reset, the reverse of the order in SetUp.
    client.reset();
    engine::Engine::ResetForTests();
  }

  // GET url and step until the headers callback ran.
  RespPtr Headers(const std::string& url) {
    RespPtr seen;
    auto resp = client->GetAsync(url, [&](const RespPtr& r) { seen = r; });
    EXPECT_TRUE(nettest::StepUntil([&] { return seen != nullptr; })) << url;
    // The callback receives the same object that GetAsync returned. It also runs for a request
    // that failed, so the failure tests can use this helper too.
    EXPECT_EQ(seen, resp);
    return resp;
  }

  std::shared_ptr<AsyncHttpClient> client;
  nettest::TestServer server;
};

TEST_F(AsyncHttpTest, HeadersFirstThenBodyInChunks) {
  // Two full chunks and a part of a third, so the body cannot fit into fewer than three reads.
  const std::size_t size = 2 * AsyncHttpResponse::kReadChunk + 12345;
  auto resp = Headers(server.Url("/bytes/" + std::to_string(size)));
  ASSERT_FALSE(resp->failed());
  EXPECT_EQ(resp->statusCode(), 200);
  ASSERT_TRUE(resp->contentLength().has_value());
  EXPECT_EQ(*resp->contentLength(), static_cast<std::int64_t>(size));
  // With the headers in but the body unread, the response is not done yet.
  EXPECT_FALSE(resp->isDone());

  BodyReader reader;
  reader.resp = resp;
  reader.Next();
  ASSERT_TRUE(nettest::StepUntil([&] { return reader.ended(); }));
  EXPECT_EQ(reader.last, 0);
  EXPECT_EQ(reader.body, Pattern(size));
  // At least three reads with data plus the last one, which returns 0.
  EXPECT_GE(reader.reads, 4);  // no read hands over more than it was asked for
  EXPECT_TRUE(resp->isDone());
}

TEST_F(AsyncHttpTest, LargeBodyReadSlowlyArrivesWhole) {
  // Far more than the backlog the client keeps before it stops reading from the socket.
  const std::size_t size = 12 * AsyncHttpResponse::kReadChunk + 7;
  auto resp = Headers(server.Url("/bytes/" + std::to_string(size)));
  BodyReader reader;
  reader.resp = resp;
  reader.Next();
  ASSERT_TRUE(nettest::StepUntil([&] { return reader.ended(); }));
  EXPECT_EQ(reader.last, 0);
  // Compared inside EXPECT_TRUE, so a mismatch does not print both bodies.
  EXPECT_TRUE(reader.body == Pattern(size));
}

TEST_F(AsyncHttpTest, CallbacksNeverRunInsideTheCall) {
  bool headers = false;
  auto resp = client->GetAsync(server.Url("/ok"), [&](const RespPtr&) { headers = true; });
  EXPECT_FALSE(headers);
  ASSERT_TRUE(nettest::StepUntil([&] { return headers; }));
  std::uint8_t buf[64];
  // A value the callback does not deliver, so it stands for "not called yet"; 0 would be mistaken
  // for the end of the body.
  std::int64_t got = -2;
  resp->Read(buf, sizeof buf, [&](std::int64_t n) { got = n; });
  // The callback waits for a step of the engine even when the data is already there. Callers can
  // thus finish their own set-up after the call, but must keep the buffer alive.
  EXPECT_EQ(got, -2);
  ASSERT_TRUE(nettest::StepUntil([&] { return got != -2; }));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), static_cast<std::size_t>(got)), "hello world");
}

TEST_F(AsyncHttpTest, AnyStatusIsAResponseAndRedirectsAreNotFollowed) {
  auto notFound = Headers(server.Url("/status/404"));
  EXPECT_FALSE(notFound->failed());
  EXPECT_EQ(notFound->statusCode(), 404);

  auto moved = Headers(server.Url("/redirect"));
  EXPECT_FALSE(moved->failed());
  EXPECT_EQ(moved->statusCode(), 302);
  EXPECT_NE(moved->GetHeader("location").find("/ok"), std::string::npos);
  // The server saw no request for the redirect's target, so the client handed back the 302 without
  // following it.
  EXPECT_EQ(server.hits("/ok"), 0);
}

TEST_F(AsyncHttpTest, FailureClasses) {
  struct Case {
    std::string url;
    int headerTimeoutMs;
    AsyncHttpFailure failure;
    engine::HttpTransportStatus status;
  };
  // A refused connection is WithoutResponse, but a header timeout is Other although no response
  // came there either. Code that handles failures cannot take Other to mean that there was a
  // status.
  const Case cases[] = {
      {"http://127.0.0.1:" + std::to_string(nettest::ClosedPort()) + "/x", 0, AsyncHttpFailure::WithoutResponse,
       engine::HttpTransportStatus::ConnectFailure},
      {server.Url("/stall-headers"), 200, AsyncHttpFailure::Other, engine::HttpTransportStatus::Timeout},
  };
  for (const auto& c : cases) {
    // The timeout belongs to the client, so it has to be set before the request it is meant for.
    client->set_timeoutMilliseconds(c.headerTimeoutMs);
    auto resp = Headers(c.url);
    EXPECT_EQ(resp->failure(), c.failure) << c.url;
    EXPECT_EQ(resp->transportStatus(), c.status) << c.url;
    EXPECT_EQ(resp->statusCode(), 0) << c.url;
    EXPECT_FALSE(resp->message().empty()) << c.url;
    EXPECT_TRUE(resp->isDone()) << c.url;
  }
}

TEST_F(AsyncHttpTest, DroppedBodyFailsWithTheResponse) {
  auto resp = Headers(server.Url("/drop"));  // the drop may already be known here
  EXPECT_EQ(resp->statusCode(), 200);
  BodyReader reader;
  reader.resp = resp;
  reader.Next();
  ASSERT_TRUE(nettest::StepUntil([&] { return reader.ended(); }));
  EXPECT_EQ(reader.last, -1);
  // The headers had arrived, so the failure is WithResponse and the status stays readable. Only
  // the read's -1 and the failure tell this response from a good one.
  EXPECT_EQ(resp->failure(), AsyncHttpFailure::WithResponse);
  EXPECT_EQ(resp->statusCode(), 200);
  EXPECT_EQ(resp->transportStatus(), engine::HttpTransportStatus::ReceiveFailure);
}

TEST_F(AsyncHttpTest, HeaderTimeoutDoesNotBoundTheBody) {
  // 500 ms leave the headers time to come also on a slow (instrumented, loaded) build.
  client->set_timeoutMilliseconds(500);
  auto resp = Headers(server.Url("/slow/800000"));  // ~200 pieces, 5 ms apart: longer than 500 ms
  ASSERT_FALSE(resp->failed());
  BodyReader reader;
  reader.resp = resp;
  reader.Next();
  ASSERT_TRUE(nettest::StepUntil([&] { return reader.ended(); }));
  // The body takes about a second, twice the timeout, and still ends normally: the limit stops
  // counting once the headers are in.
  EXPECT_EQ(reader.last, 0);
  EXPECT_EQ(reader.body, Pattern(800000));
}

TEST_F(AsyncHttpTest, GzipDecodedAndKeepAliveSent) {
  auto resp = Headers(server.Url("/gzip/300000"));
  BodyReader reader;
  reader.resp = resp;
  reader.Next();
  ASSERT_TRUE(nettest::StepUntil([&] { return reader.ended(); }));
  // Read delivers the decoded bytes, so callers do not deal with the encoding.
  EXPECT_EQ(reader.body, Pattern(300000));

  auto echo = Headers(server.Url("/echo"));
  EXPECT_EQ(echo->GetHeader("X-Connection"), "keep-alive");
}

// A decoded body stops at the decoding limits: the read fails with the response's failure.
TEST_F(AsyncHttpTest, ADecodedBodyStopsAtItsLimits) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  // A limit of 0 is off, so each case tests one limit alone. 4 * kMiB is the 4194304 in the first
  // message. The body is 32 MiB of zeros, which gzip shrinks far more than 50 times, so it breaks
  // the ratio as well.
  const struct {
    engine::BodyLimits limits;
    const char* message;
  } cases[] = {
      {{0, 4 * kMiB, 0}, "The decoded response body is larger than 4194304 bytes"},
      {{0, 0, 50}, "The decoded response body is more than 50 times its encoded size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // The limits are static on NetTransport and not part of this client, so they are set before
    // the request and put back to their defaults at the end of each round.
    engine::NetTransport::SetBodyLimits(c.limits);
    auto resp = Headers(server.Url("/gzip-zeros/33554432"));
    BodyReader reader;
    reader.resp = resp;
    reader.Next();
    ASSERT_TRUE(nettest::StepUntil([&] { return reader.ended(); }, 20000));
    EXPECT_EQ(reader.last, -1);
    // Bytes decoded before the limit was reached may already have been handed out, so a reader
    // must not take what it has for a whole body.
    EXPECT_LT(reader.body.size(), 32 * kMiB);
    EXPECT_EQ(resp->failure(), AsyncHttpFailure::WithResponse);
    EXPECT_EQ(resp->statusCode(), 200);
    EXPECT_EQ(resp->transportStatus(), engine::HttpTransportStatus::ServerProtocolViolation);
    EXPECT_EQ(resp->message(), c.message);
    engine::NetTransport::SetBodyLimits(engine::BodyLimits{});
  }
}

TEST_F(AsyncHttpTest, CancelFailsThePendingRead) {
  auto resp = Headers(server.Url("/stall"));
  BodyReader reader;
  reader.resp = resp;
  reader.Next();
  // Once some data has arrived, the reader has already asked for more, so a read is pending when
  // Cancel is called.
  ASSERT_TRUE(nettest::StepUntil([&] { return !reader.body.empty(); }));
  EXPECT_EQ(client->pendingCount(), 1);
  resp->Cancel();
  // The cancelled read is not dropped: its callback still comes, with -1, so code waiting for it
  // does not hang.
  ASSERT_TRUE(nettest::StepUntil([&] { return reader.ended(); }));
  EXPECT_EQ(reader.last, -1);
  // A cancelled request counts as Other even though its headers had arrived, unlike a dropped
  // connection.
  EXPECT_EQ(resp->failure(), AsyncHttpFailure::Other);
  EXPECT_EQ(resp->transportStatus(), engine::HttpTransportStatus::RequestCanceled);
  EXPECT_EQ(client->pendingCount(), 0);
}

TEST_F(AsyncHttpTest, ManyAtOnce) {
  // The readers are held by pointer so that they keep their addresses when the vector grows; the
  // callbacks hold raw pointers to them.
  std::vector<std::unique_ptr<BodyReader>> readers;
  for (int i = 0; i < 10; ++i) {
    auto r = std::make_unique<BodyReader>();
    auto* raw = r.get();
    // The callback uses resp, which is assigned only when GetAsync returns. This works because
    // callbacks do not run inside the call. The sizes differ, from 50000 to 59117, so bodies mixed
    // up between requests would not match.
    raw->resp = client->GetAsync(server.Url("/bytes/" + std::to_string(50000 + i * 1013)), [raw](const RespPtr&) { raw->Next(); });
    readers.push_back(std::move(r));
  }
  ASSERT_TRUE(nettest::StepUntil([&] {
    for (auto& r : readers)
      if (!r->ended()) return false;
    return true;
  }));
  for (int i = 0; i < 10; ++i) EXPECT_EQ(readers[i]->body, Pattern(50000 + i * 1013)) << i;
}

}  // namespace

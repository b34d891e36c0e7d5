// Responses no well-behaved server sends, through each of the three transports.
#include <gtest/gtest.h>

#include "engine/AsyncHttp.h"
#include "engine/BlockingHttp.h"
#include "engine/Engine.h"
#include "engine/NetTransport.h"
#include "engine/WebRequest.h"
#include "engine/net_test_server.h"

namespace {

using engine::WebRequest;
using engine::WebRequestResult;

class MalformedTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }
};

// Two Content-Length headers that disagree (in either order, or in one list) make the body's
// end unknowable: a failure, never a short body taken as complete. Equal values are one length.
TEST_F(MalformedTest, DisagreeingContentLengthsFailEveryTransport) {
  // `head` goes between the status line and the blank line that ends the headers; `ok` says
  // whether the transports must accept the response.
  struct Case {
    const char* head;
    bool ok;
  } cases[] = {
      {"Content-Length: 10\r\nContent-Length: 5\r\n", false},
      {"Content-Length: 5\r\nContent-Length: 10\r\n", false},
      {"Content-Length: 10, 5\r\n", false},
      {"Content-Length: 10\r\nContent-Length: 10\r\n", true},
      {"Content-Length: 10, 10\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.head);
    // The body is ten bytes in each case, so it matches the agreeing lengths exactly. The raw
    // server ignores the path and answers each connection alike, so one instance serves all three
    // transports.
    nettest::RawServer raw(std::string("HTTP/1.1 200 OK\r\n") + c.head + "\r\n0123456789");

    auto web = WebRequest::Get(raw.Url("/w"));
    web->SendWebRequest();
    ASSERT_TRUE(nettest::StepUntil([&] { return web->isDone(); }));
    EXPECT_EQ(web->result() == WebRequestResult::Success, c.ok) << web->error();
    if (c.ok) {
      EXPECT_EQ(web->downloadHandler()->text(), "0123456789");
    } else {
      // The failure is reported as a connection error even though the status line says 200.
      EXPECT_EQ(web->result(), WebRequestResult::ConnectionError);
    }

    auto client = engine::AsyncHttpClient::Create(5);
    bool headers = false;
    auto resp = client->GetAsync(raw.Url("/a"), [&](const std::shared_ptr<engine::AsyncHttpResponse>&) { headers = true; });
    // The callback is awaited in the failing cases too; whether the response failed is asked of
    // `resp` afterwards.
    ASSERT_TRUE(nettest::StepUntil([&] { return headers; }));
    std::vector<std::uint8_t> buf(64);
    std::int64_t got = 0, last = 1;
    // `last` starts at 1, so at least one read is made; the break below ends the loop on the end
    // of the body or on a failure.
    while (!c.ok || last > 0) {
      bool done = false;
      resp->Read(buf.data(), buf.size(), [&](std::int64_t n) {
        last = n;
        done = true;
      });
      // Each read is waited for before the next begins, since its callback writes to this pass's
      // `done` and the reads share one buffer.
      ASSERT_TRUE(nettest::StepUntil([&] { return done; }));
      if (last <= 0) break;
      got += last;
    }
    // Checked after the reads, so a failure that appears only while reading the body counts as
    // well.
    EXPECT_EQ(resp->failed(), !c.ok);
    if (c.ok) {
      EXPECT_EQ(got, 10);
    }

    engine::BlockingHttpRequest blocking(raw.Url("/b"));
    blocking.set_responseTimeoutMs(5000);
    EXPECT_EQ(blocking.GetResponse(), c.ok) << blocking.errorMessage();
    if (!c.ok) {
      // Contradictory lengths void the whole response, so the failure is of the kind without a
      // response, unlike a 404.
      EXPECT_EQ(blocking.failure(), engine::BlockingHttpFailure::WithoutResponse);
    }
  }
}

}  // namespace

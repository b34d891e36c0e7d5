// The engine web request against a loopback server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Engine.h"
#include "engine/NetTransport.h"
#include "engine/WebRequest.h"
#include "engine/net_test_server.h"

namespace {

using engine::WebRequest;
using engine::WebRequestResult;
using nettest::Pattern;

// Runs web requests against a loopback server and checks their result, status code, error text and
// body. A request is sent, then engine frames are stepped until it is done, because completion is
// delivered by the frame loop. Bodies go to memory by default or to a file handler set before
// sending. The server and the temporary folder are fixture members, so they outlive the reset in
// TearDown that ends requests still in flight.
class WebRequestTest : public ::testing::Test {
 protected:
  void SetUp() override { engine::Engine::ResetForTests(); }
  void TearDown() override { engine::Engine::ResetForTests(); }

  // Sends and steps frames until done.
  static void Run(const std::shared_ptr<WebRequest>& r) {
    r->SendWebRequest();
    // A failed ASSERT returns from this helper only; the calling test goes on with its own checks.
    ASSERT_TRUE(nettest::StepUntil([&] { return r->isDone(); })) << r->url();
  }
  static std::string Body(const std::shared_ptr<WebRequest>& r) { return r->downloadHandler()->text(); }

  nettest::TestServer server;
  nettest::TempDir dir;
};

TEST_F(WebRequestTest, GetIntoMemory) {
  auto r = WebRequest::Get(server.Url("/bytes/70000"));
  Run(r);
  EXPECT_EQ(r->result(), WebRequestResult::Success);
  EXPECT_EQ(r->error(), "");
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(Body(r), Pattern(70000));
  EXPECT_EQ(r->downloadedBytes(), 70000u);
  EXPECT_FLOAT_EQ(r->downloadProgress(), 1.0f);
  // The name is asked for in lower case because HTTP header names ignore case.
  EXPECT_EQ(r->GetResponseHeader("content-type"), "application/octet-stream");
  EXPECT_EQ(r->method(), "GET");
}

TEST_F(WebRequestTest, FailuresAreClassifiedFromCodes) {
  struct Case {
    std::string url;
    WebRequestResult result;
    long code;
    std::string error;
  };
  // A server that answers with 404 or 500 gives a protocol error whose text is the status line. A
  // dropped connection keeps code 200 because the headers had already arrived. A closed port or an
  // unsupported scheme never gets a response, so the code stays 0.
  const Case cases[] = {
      {server.Url("/status/404"), WebRequestResult::ProtocolError, 404, "HTTP/1.1 404 Not Found"},
      {server.Url("/status/500"), WebRequestResult::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error"},
      {server.Url("/drop"), WebRequestResult::ConnectionError, 200, "Failed to receive data"},
      {"http://127.0.0.1:" + std::to_string(nettest::ClosedPort()) + "/x", WebRequestResult::ConnectionError, 0,
       "Cannot connect to destination host"},
      {"gopher://127.0.0.1/x", WebRequestResult::ConnectionError, 0, "Malformed URL"},
  };
  for (const auto& c : cases) {
    auto r = WebRequest::Get(c.url);
    Run(r);
    EXPECT_EQ(r->result(), c.result) << c.url;
    EXPECT_EQ(r->responseCode(), c.code) << c.url;
    EXPECT_EQ(r->error(), c.error) << c.url;
  }
}

TEST_F(WebRequestTest, WholeRequestTimeoutEndsAStall) {
  auto r = WebRequest::Get(server.Url("/stall"));
  // The limit covers the whole request, so a body that has begun and then stalls is ended too.
  r->set_timeoutMilliseconds(300);
  Run(r);
  EXPECT_EQ(r->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(r->error(), "Request timeout");
}

TEST_F(WebRequestTest, TimeoutInSecondsUnsetWhenNotPositive) {
  auto r = WebRequest::Get(server.Url("/ok"));
  r->set_timeout(20);
  EXPECT_EQ(r->timeout(), 20);
  // A negative value is stored as 0, the unset state, and replaces the earlier 20.
  r->set_timeout(-3);
  EXPECT_EQ(r->timeout(), 0);
}

TEST_F(WebRequestTest, FileHandlerCreatesFoldersAndWritesBody) {
  auto r = WebRequest::Get(server.Url("/chunked/300000"));
  // Neither a nor a/b exists yet in the temporary folder; the handler has to create both.
  auto path = dir.File("a/b/c.bin");
  r->set_downloadHandler(std::make_shared<engine::DownloadHandlerFile>(path));
  Run(r);
  EXPECT_EQ(r->result(), WebRequestResult::Success);
  EXPECT_EQ(nettest::ReadFile(path), Pattern(300000));
  EXPECT_FLOAT_EQ(r->downloadProgress(), 1.0f);
}

TEST_F(WebRequestTest, ContentEncodingIsDecodedBeforeWriting) {
  for (std::string route : {"/gzip/100000", "/deflate/100000"}) {
    auto r = WebRequest::Get(server.Url(route));
    r->SetRequestHeader("Accept-Encoding", "deflate, gzip");
    // Four characters after the slash keep the two files apart: encgzip and encdefl.
    auto path = dir.File("enc" + route.substr(1, 4));
    r->set_downloadHandler(std::make_shared<engine::DownloadHandlerFile>(path));
    Run(r);
    EXPECT_EQ(r->result(), WebRequestResult::Success) << route;
    EXPECT_EQ(nettest::ReadFile(path), Pattern(100000)) << route;
    // The count is of decoded bytes, the same 100000 that reach the file, not of the encoded bytes
    // received.
    EXPECT_EQ(r->downloadedBytes(), 100000u) << route;
  }
}

// A body kept in memory stops at its limit; a decoded body stops at its own limits (bytes, and
// ratio to what was received), in memory and into a file alike; the request then fails as a
// data-processing error.
TEST_F(WebRequestTest, BodiesStopAtTheirLimits) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  struct Case {
    std::string route;
    engine::BodyLimits limits;
    bool toFile;
    WebRequestResult result;
    std::string error;
  };
  // Each failing row has a single non-zero limit, so its error text shows which check stopped the
  // body: 4 * 1048576 gives the 4194304 in the message. The plain body of 5000000 bytes passes
  // that same number because nothing is decoded. The gzip body of 3000000 bytes arrives as roughly
  // 22500 bytes, which is under the default ratio.
  const Case cases[] = {
      {"/endless", {kMiB, 0, 0}, false, WebRequestResult::DataProcessingError,
       "The response body is larger than 1048576 bytes"},
      {"/gzip-zeros/33554432", {0, 4 * kMiB, 0}, false, WebRequestResult::DataProcessingError,
       "The decoded response body is larger than 4194304 bytes"},
      {"/gzip-zeros/33554432", {0, 4 * kMiB, 0}, true, WebRequestResult::DataProcessingError,
       "The decoded response body is larger than 4194304 bytes"},
      {"/gzip-zeros/33554432", {0, 0, 50}, true, WebRequestResult::DataProcessingError,
       "The decoded response body is more than 50 times its encoded size"},
      // Within the limits: a plain body over the decoding limit, a body of 133:1 under 200:1.
      {"/bytes/5000000", {0, 4 * kMiB, 0}, false, WebRequestResult::Success, ""},
      {"/gzip/3000000", {}, false, WebRequestResult::Success, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.route + (c.toFile ? " to a file" : " in memory"));
    // The limits belong to the transport and not to a request, so each row starts again from a
    // default value before its own is applied.
    engine::NetTransport::SetBodyLimits(engine::BodyLimits{});
    engine::NetTransport::SetBodyLimits(c.limits);
    auto r = WebRequest::Get(server.Url(c.route));
    const std::string path = dir.File("limited.bin");
    if (c.toFile) r->set_downloadHandler(std::make_shared<engine::DownloadHandlerFile>(path));
    Run(r);
    EXPECT_EQ(r->result(), c.result);
    EXPECT_EQ(r->error(), c.error);
    // The expected size is the number after the last slash, 5000000 for /bytes/5000000. It is
    // parsed for successful rows only, since std::stoul would throw on "endless".
    if (c.result == WebRequestResult::Success) EXPECT_EQ(Body(r).size(), std::stoul(c.route.substr(c.route.rfind('/') + 1)));
  }
  // Resetting the transport alone must bring back the defaults: 256 MiB in memory, 1 GiB decoded
  // and a ratio of 200.
  engine::NetTransport::ResetForTests();
  EXPECT_EQ(engine::NetTransport::bodyLimits().maxBufferedBytes, 256 * kMiB);
  EXPECT_EQ(engine::NetTransport::bodyLimits().maxDecodedBytes, 1024 * kMiB);
  EXPECT_EQ(engine::NetTransport::bodyLimits().maxDecodeRatio, 200u);
}

TEST_F(WebRequestTest, BrotliIsAskedForOnlyWhenDecodable) {
  auto r = WebRequest::Get(server.Url("/echo"));
  r->SetRequestHeader("Accept-Encoding", "gzip, br");
  Run(r);
  // The echo route returns the Accept-Encoding it received, so this checks what was really sent
  // after the filter, which depends on the library's Brotli support.
  EXPECT_EQ(r->GetResponseHeader("X-Accept-Encoding"), engine::NetTransport::SupportsBrotli() ? "gzip, br" : "gzip");
}

TEST_F(WebRequestTest, ErrorStatusBodyIsNotWrittenToFile) {
  auto r = WebRequest::Get(server.Url("/status/404"));
  auto path = dir.File("missing.bin");
  r->set_downloadHandler(std::make_shared<engine::DownloadHandlerFile>(path));
  Run(r);
  EXPECT_EQ(r->result(), WebRequestResult::ProtocolError);
  // The handler must not create the file for an error status, or a caller could take an error page
  // for the download.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WebRequestTest, AbortDeletesTheFileItStarted) {
  auto r = WebRequest::Get(server.Url("/stall"));
  auto path = dir.File("t/part.downloading");
  auto handler = std::make_shared<engine::DownloadHandlerFile>(path);
  // Removal is opted into on the handler; the tests that expect a deleted file all set this.
  handler->set_removeFileOnAbort(true);
  r->set_downloadHandler(handler);
  r->SendWebRequest();
  // Waits for the first written bytes, so that the file exists and its later absence proves a
  // deletion.
  ASSERT_TRUE(nettest::StepUntil([&] { return handler->writtenBytes() > 0; }));
  EXPECT_TRUE(std::filesystem::exists(path));
  r->Abort();
  // Abort takes effect at once: the request is done and the file gone without another frame.
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(r->error(), "Request aborted");
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WebRequestTest, FailedDownloadDoesNotLeaveATruncatedFile) {
  auto r = WebRequest::Get(server.Url("/drop"));
  auto path = dir.File("drop.bin");
  auto handler = std::make_shared<engine::DownloadHandlerFile>(path);
  // The flag also covers a transfer that fails by itself, not only a call to Abort.
  handler->set_removeFileOnAbort(true);
  r->set_downloadHandler(handler);
  Run(r);
  EXPECT_EQ(r->result(), WebRequestResult::ConnectionError);
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(WebRequestTest, AbortBeforeTheBodyKeepsAnOlderFile) {
  auto path = dir.File("old.bin");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // request starts.
  std::ofstream(path) << "older";
  auto r = WebRequest::Get(server.Url("/stall-headers"));
  auto handler = std::make_shared<engine::DownloadHandlerFile>(path);
  handler->set_removeFileOnAbort(true);
  r->set_downloadHandler(handler);
  r->SendWebRequest();
  engine::Engine::StepFrames(3, 0.016f);
  r->Abort();
  // No body arrived, so the handler never opened its target. The older file is neither truncated
  // nor removed, although removal on abort is set.
  EXPECT_EQ(nettest::ReadFile(path), "older");
}

TEST_F(WebRequestTest, FormPostAndPutSendTheirBodies) {
  // Fields keep the given order, b before a. The space becomes a plus sign, and & and = are
  // percent-encoded so that they can't be read as separators.
  auto post = WebRequest::Post(server.Url("/echo"), WebRequest::FormFields{{"b", "2 3"}, {"a", "&="}});
  Run(post);
  EXPECT_EQ(Body(post), "b=2+3&a=%26%3D");
  EXPECT_EQ(post->GetResponseHeader("X-Method"), "POST");
  EXPECT_EQ(post->GetResponseHeader("X-Content-Type"), "application/x-www-form-urlencoded");

  std::string json = R"({"k":1})";
  // The byte overload sends its data unchanged with the caller's content type, with no form
  // encoding.
  auto raw = WebRequest::Post(server.Url("/echo"), std::vector<std::uint8_t>(json.begin(), json.end()),
                              "application/json;charset=utf-8");
  Run(raw);
  EXPECT_EQ(Body(raw), json);
  EXPECT_EQ(raw->GetResponseHeader("X-Content-Type"), "application/json;charset=utf-8");

  std::string data = Pattern(5000);
  auto put = WebRequest::Put(server.Url("/echo"), std::vector<std::uint8_t>(data.begin(), data.end()));
  Run(put);
  EXPECT_EQ(put->method(), "PUT");
  EXPECT_EQ(put->GetResponseHeader("X-Method"), "PUT");
  EXPECT_EQ(Body(put), data);
  EXPECT_FLOAT_EQ(put->uploadProgress(), 1.0f);
}

TEST_F(WebRequestTest, RedirectsAreFollowed) {
  auto r = WebRequest::Get(server.Url("/redirect"));
  Run(r);
  EXPECT_EQ(r->result(), WebRequestResult::Success);
  // The code is that of the final response; the redirect status itself is not reported.
  EXPECT_EQ(r->responseCode(), 200);
  EXPECT_EQ(Body(r), "hello world");
}

TEST_F(WebRequestTest, FileUrlCompletesOnALaterFrame) {
  auto path = dir.File("local file.bin");
  {
    // The inner scope closes the stream, so all 1234 bytes are flushed before the request reads
    // them.
    std::ofstream out(path, std::ios::binary);
    out << Pattern(1234);
  }
  // The %20 has to be decoded to the space in the file's name for the file to be found.
  auto r = WebRequest::Get("file://" + dir.path().string() + "/local%20file.bin");
  r->SendWebRequest();
  // Even a local file does not complete inside the send call, so a caller has time to attach a
  // callback. One step is then enough.
  EXPECT_FALSE(r->isDone());
  engine::Engine::Step(0.016f);
  ASSERT_TRUE(r->isDone());
  EXPECT_EQ(r->result(), WebRequestResult::Success);
  EXPECT_EQ(Body(r), Pattern(1234));

  auto missing = WebRequest::Get("file://" + dir.File("none.bin"));
  Run(missing);
  EXPECT_EQ(missing->result(), WebRequestResult::ConnectionError);
  // No HTTP exchange took place, so a missing file has code 0 and not 404.
  EXPECT_EQ(missing->responseCode(), 0);
}

TEST_F(WebRequestTest, CompletionRunsInTheFrameLoop) {
  auto r = WebRequest::Get(server.Url("/ok"));
  bool inFrame = false;
  int calls = 0;
  // Setting the callback after sending is in time because no frame has been stepped yet.
  r->SendWebRequest()->set_completed([&](engine::WebRequestAsyncOperation& op) {
    inFrame = engine::Engine::inFrame();
    ++calls;
    EXPECT_TRUE(op.isDone());
  });
  ASSERT_TRUE(nettest::StepUntil([&] { return r->isDone(); }));
  // The callback runs once, during the frame that finishes the request.
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(inFrame);
}

TEST_F(WebRequestTest, DisposeAbortsAndALaterSendFindsNoRequest) {
  auto r = WebRequest::Get(server.Url("/stall"));
  auto op = r->SendWebRequest();
  engine::Engine::StepFrames(2, 0.016f);
  r->Dispose();
  // Dispose ends the operation at once and detaches the request and its handler. The result can
  // still be read through the pointer held here.
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(op->webRequest(), nullptr);
  EXPECT_EQ(r->result(), WebRequestResult::ConnectionError);
  EXPECT_EQ(r->downloadHandler(), nullptr);

  auto fresh = WebRequest::Get(server.Url("/ok"));
  fresh->Dispose();
  // Sending after Dispose gives an operation that is already done and has no request, while the
  // request itself never counts as done.
  auto late = fresh->SendWebRequest();
  EXPECT_TRUE(late->isDone());
  EXPECT_EQ(late->webRequest(), nullptr);
  EXPECT_FALSE(fresh->isDone());
  // A request sent by mistake gets three frames to reach the server before its hits are counted.
  engine::Engine::StepFrames(3, 0.016f);
  EXPECT_EQ(server.hits("/ok"), 0);
}

TEST_F(WebRequestTest, ResetForTestsAbortsRequestsInFlight) {
  auto r = WebRequest::Get(server.Url("/stall"));
  auto path = dir.File("reset.bin");
  auto handler = std::make_shared<engine::DownloadHandlerFile>(path);
  handler->set_removeFileOnAbort(true);
  r->set_downloadHandler(handler);
  bool called = false;
  r->SendWebRequest()->set_completed([&](engine::WebRequestAsyncOperation&) { called = true; });
  ASSERT_TRUE(nettest::StepUntil([&] { return handler->writtenBytes() > 0; }));
  engine::Engine::ResetForTests();
  EXPECT_TRUE(r->isDone());
  // A reset ends the request without calling the completion callback, so no test code runs during
  // the clean-up.
  EXPECT_FALSE(called);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(engine::NetTransport::activeTransfers(), 0);
}

TEST_F(WebRequestTest, ManyRequestsAtOnce) {
  std::vector<std::shared_ptr<WebRequest>> all;
  for (int i = 0; i < 12; ++i) {
    // Every length is different, from 1000 to 11967 bytes, so a body delivered to the wrong
    // request would not match.
    all.push_back(WebRequest::Get(server.Url("/bytes/" + std::to_string(1000 + i * 997))));
    all.back()->SendWebRequest();
  }
  ASSERT_TRUE(nettest::StepUntil([&] {
    for (auto& r : all)
      if (!r->isDone()) return false;
    return true;
  }));
  for (int i = 0; i < 12; ++i) EXPECT_EQ(Body(all[i]), Pattern(1000 + i * 997));
}

TEST_F(WebRequestTest, EncodingListFiltersUnknownCodings) {
  const bool br = engine::NetTransport::SupportsBrotli();
  EXPECT_EQ(engine::NetTransport::FilterAcceptEncoding("deflate, gzip"), "deflate, gzip");
  // Entries are trimmed and unknown ones dropped, but the q parameter of a kept entry survives.
  // Here zstd goes and gzip;q=0.5 stays.
  EXPECT_EQ(engine::NetTransport::FilterAcceptEncoding(" zstd , gzip;q=0.5, br"), br ? "gzip;q=0.5, br" : "gzip;q=0.5");
  // When no coding is left the list is empty; there is no fallback value.
  EXPECT_EQ(engine::NetTransport::FilterAcceptEncoding("compress"), "");
}

}  // namespace

// Raw HTTP responses through the asynchronous HTTP client (engine::AsyncHttpClient), read as
// the async-HTTP download kind reads them, in pieces, from the continuation queue.
//
// Input: a byte of options (a read size, and whether the reader gives up after its first piece
// by cancelling), then the bytes the server sends back. Checks: the headers callback runs
// exactly once, and a response that failed before its headers has no status; every read ends
// in exactly one call; the body read is never longer than what was sent, and for a plain answer
// (one Content-Length, no transfer or content coding) it is exactly that body; once the reader
// is done (the end, a failure, or a cancel of an unread body) the transport drops the request.
#include <chrono>
#include <memory>

#include "FuzzSupport.h"
#include "HttpAnswer.h"
#include "RawHttpServer.h"
#include "engine/AsyncHttp.h"
#include "engine/Engine.h"
#include "engine/NetTransport.h"

namespace {

struct World {
  fuzz::RawHttpServer server;
  std::shared_ptr<engine::AsyncHttpClient> client = engine::AsyncHttpClient::Create(5);
};

World& W() {
  static World* world = [] {
    engine::Engine::ResetForTests();
    engine::NetTransport::ResetForTests();
    engine::Engine::AddPhaseHook(engine::EnginePhase::NetworkPoll, [] { engine::NetTransport::Poll(); });
    return new World();  // lives to the end of the process
  }();
  return *world;
}

void Frames(int n) {
  for (int i = 0; i < n; ++i) engine::Engine::Step(0.016f);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  W();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::uint8_t options = in.Byte();
  const std::size_t readSize = std::size_t{1} << (4 + (options & 15));  // 16 bytes to 512 KiB
  const bool giveUp = (options & 16) != 0;
  W().server.SetResponse(in.Rest());
  const std::string sent = W().server.response();

  int headerCalls = 0;
  auto response = W().client->GetAsync(W().server.Url(), [&](const std::shared_ptr<engine::AsyncHttpResponse>&) {
    ++headerCalls;
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  auto inTime = [&] { return std::chrono::steady_clock::now() < end; };
  while (headerCalls == 0 && inTime()) Frames(1);
  QEL_FUZZ_CHECK(headerCalls == 1, "the headers callback ran " + std::to_string(headerCalls) + " times");
  if (!response->headersReceived()) {
    QEL_FUZZ_CHECK(response->failed(), "no headers and no failure");
    QEL_FUZZ_CHECK(response->statusCode() == 0, "a status without a response");
  }

  std::vector<std::uint8_t> buffer(readSize);
  std::string body;
  std::int64_t last = 0;
  bool cancelled = false;
  for (;;) {
    int calls = 0;
    std::int64_t got = 0;
    response->Read(buffer.data(), buffer.size(), [&](std::int64_t n) {
      ++calls;
      got = n;
    });
    while (calls == 0 && inTime()) Frames(1);
    Frames(1);  // a second call would show here
    QEL_FUZZ_CHECK(calls == 1, "a read ended in " + std::to_string(calls) + " calls");
    QEL_FUZZ_CHECK(got >= -1 && got <= static_cast<std::int64_t>(readSize), "read of " + std::to_string(got));
    last = got;
    if (got <= 0) break;
    body.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(got));
    QEL_FUZZ_CHECK(body.size() <= sent.size(), "read more than was sent");
    if (giveUp) {
      response->Cancel();
      cancelled = true;
      break;
    }
  }
  if (last < 0) QEL_FUZZ_CHECK(response->failed(), "a read failed without a failure");
  const fuzz::HttpAnswer answer = fuzz::ReadHttpAnswer(sent);
  if (last == 0 && !cancelled && answer.plain)
    QEL_FUZZ_CHECK(body == answer.body,
                   "body of " + std::to_string(body.size()) + " bytes, sent " + std::to_string(answer.body.size()));

  Frames(3);
  QEL_FUZZ_CHECK(engine::NetTransport::liveRequests() == 0,
                 std::to_string(engine::NetTransport::liveRequests()) + " requests still held by the transport");
  QEL_FUZZ_CHECK(W().client->pendingCount() == 0, "requests still pending");
  return 0;
}

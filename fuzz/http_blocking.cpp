// Raw HTTP responses through the blocking ranged request (engine::BlockingHttpRequest), as the
// blocking download kind reads them on a pool thread.
//
// Input: the bytes the server sends back. Checks: the request ends in exactly one of success
// and a failure of the documented kinds; a failure with a response has a status of 400 or
// more, a success one below 400; the body read is never longer than what was sent, and for a
// plain 200 answer with one Content-Length and no transfer coding it is exactly that long.
#include <algorithm>
#include <cctype>
#include <memory>

#include "FuzzSupport.h"
#include "RawHttpServer.h"
#include "engine/BlockingHttp.h"

namespace {

fuzz::RawHttpServer& Server() {
  static auto* server = new fuzz::RawHttpServer();  // lives to the end of the process
  return *server;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Server().SetResponse(std::span(data, size));
  const std::string sent = Server().response();

  engine::BlockingHttpRequest request(Server().Url());
  request.set_responseTimeoutMs(3000);
  request.set_readWriteTimeoutMs(3000);
  const bool ok = request.GetResponse();
  using F = engine::BlockingHttpFailure;
  if (!ok) {
    QEL_FUZZ_CHECK(request.failure() == F::WithResponse || request.failure() == F::WithoutResponse,
                   "a failed request without a failure kind");
    if (request.failure() == F::WithResponse) {
      QEL_FUZZ_CHECK(request.statusCode() >= 400, "failure with status " + std::to_string(request.statusCode()));
      QEL_FUZZ_CHECK(!request.errorMessage().empty(), "failure without a message");
    }
    return 0;
  }
  QEL_FUZZ_CHECK(request.failure() == F::None, "success with a failure kind");
  QEL_FUZZ_CHECK(request.statusCode() >= 100 && request.statusCode() < 400,
                 "success with status " + std::to_string(request.statusCode()));
  QEL_FUZZ_CHECK(request.contentLength() >= -1, "content length " + std::to_string(request.contentLength()));

  std::uint8_t buffer[1024];
  std::int64_t total = 0, n = 0;
  while ((n = request.Read(buffer, sizeof buffer)) > 0) total += n;
  QEL_FUZZ_CHECK(n == 0 || request.failure() != F::None, "a read failed without a failure kind");
  QEL_FUZZ_CHECK(static_cast<std::size_t>(total) <= sent.size(), "read more than was sent");

  const std::string lower = Lower(sent);
  const bool plain = request.statusCode() == 200 && Count(lower, "\ncontent-length:") == 1 &&
                     Count(lower, "transfer-encoding") == 0 && Count(lower, "\nlocation:") == 0;
  if (n == 0 && plain && request.contentLength() >= 0)
    QEL_FUZZ_CHECK(total == request.contentLength(),
                   "body of " + std::to_string(total) + " bytes, Content-Length " +
                       std::to_string(request.contentLength()));
  return 0;
}

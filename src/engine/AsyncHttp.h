// The asynchronous HTTP client: one client shared by many requests, on the engine's transport.
//
// Design: continuation callbacks. The transfer runs on the transport's network thread, which
// receives and decodes the body into a buffer; every callback of this file runs on the main
// thread from the transport's continuation queue, drained in the frame loop's NetworkPoll phase,
// never inside the call that scheduled it. A routine (engine::Routine) waits on the same state with
//   co_await WaitUntil([&] { return response->headersReceived() || response->failed(); });
// and reads the body with Read's callback setting a flag it waits on.
//
//   auto client = AsyncHttpClient::Create(20);
//   auto resp = client->GetAsync(url, [](const std::shared_ptr<AsyncHttpResponse>& r) {
//     if (r->failed()) ...;               // r->failure(), r->message()
//     r->statusCode(); r->contentLength();
//     r->Read(buf, AsyncHttpResponse::kReadChunk, [](std::int64_t n) { ... });  // 0 = end
//   });
//
// The client: cookies, proxy and redirects off (a 3xx answer is the response); gzip (and
// deflate) content decoded; TLS 1.2 at least with normal validation; default request header
// "Connection: keep-alive"; a timeout that bounds the wait for the response headers only.
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/NetTransport.h"

namespace engine {

namespace detail {
class AsyncTransfer;
}

// How a request failed.
enum class AsyncHttpFailure {
  None,
  WithResponse,     // the transport failed after the response headers (statusCode() is set)
  WithoutResponse,  // refused, reset or closed before any response (transportStatus())
  Other,            // header timeout, name resolution, cancel
};

class AsyncHttpResponse {
 public:
  static constexpr std::size_t kReadChunk = 1048576;

  const std::string& url() const { return url_; }
  // True once the final response headers arrived (statusCode and headers are then valid).
  bool headersReceived() const { return headersReceived_; }
  // True when the body was read to its end, or the request failed or was cancelled.
  bool isDone() const { return done_; }
  bool failed() const { return failure_ != AsyncHttpFailure::None; }
  AsyncHttpFailure failure() const { return failure_; }
  // HTTP status; 0 without a response.
  int statusCode() const { return status_; }
  HttpTransportStatus transportStatus() const { return transportStatus_; }
  // Short failure text ("Timeout", "Could not resolve host" ...), and a longer one with the kind.
  const std::string& message() const { return message_; }
  const std::string& fullText() const { return fullText_; }
  // The announced body length, when the response states one (after decoding it is only a hint).
  std::optional<std::int64_t> contentLength() const { return contentLength_; }
  // Case-insensitive; "" when absent.
  std::string GetHeader(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& headers() const { return headers_; }

  // Reads up to maxBytes of the decoded body into buffer. `done(n)` runs from the continuation
  // queue: n > 0 bytes were copied (the copy happens just before the call, so buffer must stay
  // valid until then), 0 = end of body, -1 = failure (see failure()). One read at a time; a
  // read before the headers, or while another is pending, calls done(-1).
  void Read(std::uint8_t* buffer, std::size_t maxBytes, std::function<void(std::int64_t)> done);
  // Stops the request, or drops the unread rest of a body that has arrived; a pending read gets
  // -1 (failure Other, RequestCanceled).
  void Cancel();

 private:
  friend class detail::AsyncTransfer;
  friend class AsyncHttpClient;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  std::optional<std::int64_t> contentLength_;
  std::string message_;
  std::string fullText_;
  std::weak_ptr<detail::AsyncTransfer> transfer_;
  AsyncHttpFailure failure_ = AsyncHttpFailure::None;
  HttpTransportStatus transportStatus_ = HttpTransportStatus::Success;
  int status_ = 0;
  bool headersReceived_ = false;
  bool done_ = false;
};

class AsyncHttpClient : public std::enable_shared_from_this<AsyncHttpClient> {
 public:
  using HeadersCallback = std::function<void(const std::shared_ptr<AsyncHttpResponse>&)>;

  // A client whose requests wait at most headerTimeoutSeconds for the response headers
  // (<= 0: no limit).
  static std::shared_ptr<AsyncHttpClient> Create(int headerTimeoutSeconds);
  ~AsyncHttpClient();

  int timeoutMilliseconds() const { return timeoutMs_; }
  void set_timeoutMilliseconds(int ms) { timeoutMs_ = ms > 0 ? ms : 0; }
  // Added to every request; "Connection: keep-alive" is there from the start.
  void SetDefaultRequestHeader(const std::string& name, const std::string& value);
  const std::vector<std::pair<std::string, std::string>>& defaultRequestHeaders() const { return defaults_; }

  // Sends GET url. `onHeaders` runs once, from the continuation queue, when the response
  // headers arrived or the request failed before them (check failed(); it can also be true
  // with headersReceived() when the body failed before the callback ran). Any status counts as
  // a response: a 404 or a 302 is not a failure here.
  std::shared_ptr<AsyncHttpResponse> GetAsync(const std::string& url, HeadersCallback onHeaders);

  // Cancels every request of this client (their pending callbacks still run, failed).
  void CancelAll();
  // Requests of this client still in flight.
  int pendingCount() const;

 private:
  AsyncHttpClient() = default;
  friend class detail::AsyncTransfer;
  std::vector<std::pair<std::string, std::string>> defaults_{{"Connection", "keep-alive"}};
  std::vector<std::weak_ptr<detail::AsyncTransfer>> transfers_;
  int timeoutMs_ = 0;
};

}  // namespace engine

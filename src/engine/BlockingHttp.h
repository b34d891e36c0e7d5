// A blocking HTTP GET for pool threads (resumable downloads).
//
//   auto req = std::make_shared<BlockingHttpRequest>(url);
//   req->set_rangeFrom(written);                 // "Range: bytes=N-" when N >= 1
//   req->set_responseTimeoutMs(20000); req->set_readWriteTimeoutMs(20000);
//   if (!req->GetResponse()) { req->failure(), req->statusCode(), req->transportStatus() }
//   req->contentLength();                        // -1 when the response states none
//   while ((n = req->Read(buf, size)) > 0) ...;  // 0 = end, -1 = failure
//
// Built and used on one thread (the pool thread that blocks in it); Abort() may be called
// from any other thread (the main thread) and makes the blocked call return within ~50 ms.
// Settings: keep-alive, proxy, credentials and "Expect: 100-continue" off; TCP no-delay; at
// most 128 connections per server; redirects followed; gzip/deflate NOT decoded (ranges are of
// the stored bytes); normal certificate validation. A status of 400 or more (a refused range,
// 416, too) is a failure with a response.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/NetTransport.h"

namespace engine {

enum class BlockingHttpFailure {
  None,
  WithResponse,     // status >= 400 (statusCode() is set)
  WithoutResponse,  // timeout, refused, reset, name resolution (transportStatus())
  Aborted,          // Abort() was called
};

class BlockingHttpRequest {
 public:
  explicit BlockingHttpRequest(std::string url);
  ~BlockingHttpRequest();
  BlockingHttpRequest(const BlockingHttpRequest&) = delete;
  BlockingHttpRequest& operator=(const BlockingHttpRequest&) = delete;

  const std::string& url() const { return url_; }
  // Before GetResponse. Offset >= 1 sends "Range: bytes=<offset>-"; 0 sends no range.
  void set_rangeFrom(std::int64_t offset) { rangeFrom_ = offset > 0 ? offset : 0; }
  void SetRequestHeader(const std::string& name, const std::string& value);
  // Limit for the response headers to arrive, and for each read or write to make progress
  // (<= 0: no limit).
  void set_responseTimeoutMs(int ms) { responseTimeoutMs_ = ms; }
  void set_readWriteTimeoutMs(int ms) { readWriteTimeoutMs_ = ms; }

  // Blocks until the response headers arrived. False on failure (see failure()).
  bool GetResponse();
  int statusCode() const { return status_; }
  // -1 when the response states no length.
  std::int64_t contentLength() const { return contentLength_; }
  // Case-insensitive; "" when absent.
  std::string GetResponseHeader(const std::string& name) const;

  // Blocks until body bytes are available: n > 0 copied into buffer, 0 = end of the body,
  // -1 = failure (see failure()). Only after a successful GetResponse.
  std::int64_t Read(std::uint8_t* buffer, std::size_t maxBytes);

  // Any thread.
  void Abort() { abort_.store(true); }
  bool aborted() const { return abort_.load(); }

  BlockingHttpFailure failure() const { return failure_; }
  HttpTransportStatus transportStatus() const { return transportStatus_; }
  // Text from codes ("Request timeout", "HTTP/1.1 416 Range Not Satisfiable" ...).
  const std::string& errorMessage() const { return error_; }

  struct Impl;  // curl state, private to the .cpp

 private:
  bool Fail(BlockingHttpFailure kind, HttpTransportStatus status, std::string text);
  bool Pump(bool untilHeaders);

  std::string url_;
  std::vector<std::pair<std::string, std::string>> requestHeaders_;
  std::vector<std::pair<std::string, std::string>> responseHeaders_;
  std::unique_ptr<Impl> impl_;
  std::int64_t rangeFrom_ = 0;
  std::int64_t contentLength_ = -1;
  int responseTimeoutMs_ = 0;
  int readWriteTimeoutMs_ = 0;
  int status_ = 0;
  std::atomic<bool> abort_{false};
  BlockingHttpFailure failure_ = BlockingHttpFailure::None;
  HttpTransportStatus transportStatus_ = HttpTransportStatus::Success;
  std::string error_;
};

}  // namespace engine

// Internal to the transport (WebRequest, AsyncHttp, BlockingHttp, NetTransport): the shared
// libcurl plumbing and the network thread. Not for other code.
//
// Threads. A job is made, configured and started on the main thread; from then on libcurl and
// the job's curl callbacks run on the network thread, which owns the one multi handle. What the
// network thread learns reaches the main thread only through NetTransport::Poll: a finished
// transfer becomes OnDone there (never in the frame it was started in), and each Poll gives every
// tracked job OnFrame (before the news are taken) and AfterPoll (after). A job guards the state it
// shares between the two threads itself.
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/BlockingHttp.h"
#include "engine/NetTransport.h"

namespace engine::detail {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

class CurlJob : public std::enable_shared_from_this<CurlJob> {
 public:
  CurlJob();
  virtual ~CurlJob();
  CurlJob(const CurlJob&) = delete;
  CurlJob& operator=(const CurlJob&) = delete;

  CURL* easy() const { return easy_; }

  // ---- main thread
  // The network thread ended the transfer (or the network work) with code.
  virtual void OnDone(CURLcode code) = 0;
  // Each Poll, before the network thread's news are taken (deadlines).
  virtual void OnFrame() {}
  // Each Poll, after the news were taken (progress, buffered data for readers).
  virtual void AfterPoll() {}
  // Dropped by ResetForTests: end quietly, no user callbacks.
  virtual void OnReset() = 0;

  // ---- network thread
  // curl ended the transfer: the last call of the network thread for it.
  virtual void OnNetworkDone(CURLcode) {}
  // Work without a curl transfer (a file:// read); its result is the code OnDone gets.
  virtual CURLcode RunOnNetwork() { return CURLE_OK; }

  // The frame the transfer was started in (main thread).
  std::int32_t startFrame = 0;

 private:
  friend struct TransportAccess;
  CURL* easy_;
  bool stopped_ = false;  // main thread: StopTransfer ran; news of the job are dropped
  std::atomic<bool> networkWorkDone_{false};
};

// ---- main thread
// Gives the job OnFrame and AfterPoll at every Poll, and OnReset at a reset, until Untrack.
void Track(const std::shared_ptr<CurlJob>& job);
void Untrack(CurlJob* job);
// Hands the configured easy handle to the network thread; OnDone follows in a later frame.
void StartTransfer(const std::shared_ptr<CurlJob>& job);
// Runs RunOnNetwork on the network thread; OnDone follows in the next frame's Poll (which waits
// for it: such work is short and local).
void StartNetworkWork(const std::shared_ptr<CurlJob>& job);
// Takes the transfer out; no OnDone follows. Safe when it already ended.
void StopTransfer(CurlJob* job);
// Resumes a transfer that paused itself from its write callback.
void ResumeTransfer(CurlJob* job);

// The receive buffer of every transfer (CURLOPT_BUFFERSIZE).
constexpr std::size_t kReceiveBufferBytes = 256 * 1024;

// TLS, validation, keep-alive, protocols, no signals, no proxy, the receive buffer.
void ApplyCommonOptions(CURL* easy, const HttpSettings& settings);
void SetHeaders(CURL* easy, curl_slist*& list, const HeaderList& headers);

HttpTransportStatus StatusFromCurl(CURLcode code);
// Fixed texts by code (never text from the peer).
std::string ErrorTextFromCurl(CURLcode code);
// "HTTP/1.1 404 Not Found".
std::string ProtocolErrorText(long status);

bool IEquals(std::string_view a, std::string_view b);
std::string FindHeader(const HeaderList& headers, std::string_view name);
void SetHeader(HeaderList& headers, const std::string& name, const std::string& value);

// Parses one raw header line into `headers`. A status line ("HTTP/...") clears them and sets
// `status`; the empty line ending a block returns true.
bool ParseHeaderLine(std::string_view line, HeaderList& headers, long& status);

// True when the Content-Length values of a header block disagree (two headers, or a list in
// one): the end of the body is then unknowable. Equal repeats are one length.
bool LengthsDisagree(const HeaderList& headers);

// Checks a response body's decoded bytes against the decoding limits of BodyLimits, for a body
// with a content coding (network thread).
class DecodeMeter {
 public:
  // At the start of the body: whether the final headers name a content coding.
  void Begin(const HeaderList& headers);
  // n more decoded bytes of `easy`'s body; false once a limit is passed (error() tells which).
  bool Add(CURL* easy, std::size_t n);
  bool refused() const { return !error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  bool encoded_ = false;
  std::uint64_t decoded_ = 0;
  std::string error_;
};

// Blocking requests alive now, so the reset can abort them (any thread).
void RegisterBlocking(BlockingHttpRequest* r);
void UnregisterBlocking(BlockingHttpRequest* r);

}  // namespace engine::detail

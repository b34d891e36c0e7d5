/*
 * Runs streaming GET requests on curl, split between a network thread that fills a buffer and a
 * main thread that hands it to readers. GetAsync creates a response and a transfer, and Start
 * passes the transfer to the transport. The curl callbacks publish headers and body under mutex_;
 * the transport's main-thread hooks pick them up, detect timeouts and record failures. User
 * callbacks are posted through NetTransport rather than called in place. A response refers to its
 * transfer weakly, so after the release its reads are answered from the recorded outcome.
 */
#include "engine/AsyncHttp.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>

#include "engine/NetCurl.h"

namespace engine {
namespace detail {

namespace {
using Clock = std::chrono::steady_clock;
// The gap between the two limits avoids a pause and resume on every read. The backlog is tested
// before appending, so it may pass 4 MiB by one chunk.
constexpr std::size_t kPauseAt = 4u << 20;   // stop reading from the socket above this backlog
constexpr std::size_t kResumeAt = 1u << 20;  // and go on below this one

std::optional<std::int64_t> ParseLength(const std::string& text) {
  // Eighteen digits always fit in 64 bits, so the loop cannot overflow. Signs, blanks and other
  // characters give nullopt: "1024" parses, "+5" does not.
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}
}  // namespace

// One GET of the client. Tracked by the transport from Start until the body was read to its
// end, the request failed or was cancelled. The network thread parses the headers and fills
// buffer_; the main thread takes the headers at its network phase and hands the body to reads.
// mutex_ guards what both threads touch.
class AsyncTransfer final : public CurlJob {
 public:
  // The buffer belongs to the caller and is written only when the read is delivered, so it must
  // stay valid until `done` runs.
  struct PendingRead {
    std::uint8_t* buffer;
    std::size_t max;
    std::function<void(std::int64_t)> done;
  };

  AsyncTransfer(std::shared_ptr<AsyncHttpResponse> resp, AsyncHttpClient::HeadersCallback onHeaders, int timeoutMs)
      : resp_(std::move(resp)), onHeaders_(std::move(onHeaders)), timeoutMs_(timeoutMs) {}
  ~AsyncTransfer() override {
    // curl does not copy a header list, so it has to live as long as the transfer may use it.
    if (headerList_) curl_slist_free_all(headerList_);
  }

  // ---- main thread

  void Start(const HeaderList& headers) {
    CURL* e = easy();
    started_ = Clock::now();
    Track(shared_from_this());
    if (!e) {
      // Set explicitly because End would otherwise file the failure as WithoutResponse.
      SetFailure(AsyncHttpFailure::Other, HttpTransportStatus::UnknownError, ErrorTextFromCurl(CURLE_OUT_OF_MEMORY));
      End(CURLE_OUT_OF_MEMORY);
      return;
    }
    ApplyCommonOptions(e, NetTransport::settings());
    curl_easy_setopt(e, CURLOPT_URL, resp_->url_.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // a 3xx answer is the response
    // curl decodes the body itself, so OnWrite receives decoded bytes.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &AsyncTransfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &AsyncTransfer::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    SetHeaders(e, headerList_, headers);
    // Comes last: the network thread may call the callbacks from here on, so the options must
    // already be in place.
    StartTransfer(shared_from_this());
  }

  void Read(std::uint8_t* buffer, std::size_t max, std::function<void(std::int64_t)> done) {
    // One read at a time, and only after the headers were taken. A refused read gets -1 through
    // the queue and leaves the waiting one untouched.
    if (pending_ || !resp_ || !resp_->headersReceived_ || !buffer) {
      NetTransport::Post([done = std::move(done)] {
        if (done) done(-1);
      });
      return;
    }
    pending_ = PendingRead{buffer, max, std::move(done)};
    ServeRead();
  }

  void Cancel() {
    if (!resp_) return;
    if (ended_) {
      // The transfer is over but its body was not read to the end: the reader gives it up, and
      // the transport lets the request go.
      bool left;
      {
        std::lock_guard lock(mutex_);
        // Unread bytes decide the outcome: giving them up makes the response a failure, while a
        // body already read to its end remains a success.
        left = readPos_ < buffer_.size();
        cancelled_ = true;
        buffer_.clear();
        readPos_ = 0;
      }
      if (left) SetFailure(AsyncHttpFailure::Other, HttpTransportStatus::RequestCanceled, "Canceled");
      ServeRead();
      Release();
      return;
    }
    {
      std::lock_guard lock(mutex_);
      // Set under the lock before stopping, so a write callback arriving meanwhile adds nothing to
      // the cleared buffer.
      cancelled_ = true;
      buffer_.clear();
      readPos_ = 0;
    }
    StopTransfer(this);
    // Recorded before End, which would otherwise derive a generic failure from the curl code.
    SetFailure(AsyncHttpFailure::Other, HttpTransportStatus::RequestCanceled, "Canceled");
    End(CURLE_ABORTED_BY_CALLBACK);
  }

  // An ended transfer with unread body but no read under way counts as finished, so it does not
  // add to pendingCount.
  bool finished() const { return ended_ && !pending_ && !readPosted_; }

  void OnFrame() override {
    if (ended_ || !resp_) return;
    // Headers that have already arrived are taken first and so win over the timeout. The limit
    // covers only the wait for headers; a slow body is not timed here.
    TakeHeaders();
    if (!resp_->headersReceived_ && timeoutMs_ > 0 &&
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count() > timeoutMs_) {
      StopTransfer(this);
      SetFailure(AsyncHttpFailure::Other, HttpTransportStatus::Timeout, "Timeout");
      End(CURLE_OPERATION_TIMEDOUT);
    }
  }

  void AfterPoll() override {
    if (!ended_ && resp_) TakeHeaders();
    ServeRead();
  }

  void OnDone(CURLcode code) override {
    if (ended_ || !resp_) return;
    // Whether the headers were received decides between WithResponse and WithoutResponse below, so
    // any still waiting must be taken first.
    TakeHeaders();
    bool bad;
    std::string decodeError;
    {
      std::lock_guard lock(mutex_);
      bad = badResponse_;
      decodeError = decoded_.error();
    }
    // The callbacks abort by returning 0, which curl reports as a mere write error. The causes
    // they noted are therefore checked before the curl code.
    if (bad) {
      SetFailure(AsyncHttpFailure::WithoutResponse, HttpTransportStatus::ServerProtocolViolation,
                 ErrorTextFromCurl(CURLE_WEIRD_SERVER_REPLY));
    } else if (!decodeError.empty()) {
      SetFailure(AsyncHttpFailure::WithResponse, HttpTransportStatus::ServerProtocolViolation, decodeError);
    } else if (code != CURLE_OK) {
      HttpTransportStatus st = StatusFromCurl(code);
      if (resp_->headersReceived_)
        SetFailure(AsyncHttpFailure::WithResponse, st, ErrorTextFromCurl(code));
      else if (code == CURLE_COULDNT_RESOLVE_HOST || code == CURLE_OPERATION_TIMEDOUT || code == CURLE_URL_MALFORMAT ||
               code == CURLE_UNSUPPORTED_PROTOCOL)
        SetFailure(AsyncHttpFailure::Other, st, ErrorTextFromCurl(code));
      else
        SetFailure(AsyncHttpFailure::WithoutResponse, st, ErrorTextFromCurl(code));
    } else if (!resp_->headersReceived_) {
      SetFailure(AsyncHttpFailure::WithoutResponse, HttpTransportStatus::ServerProtocolViolation, "Invalid response from server");
    }
    End(code);
  }

  // Drops the pending read and the headers callback without calling them. A delivery that still
  // runs finds no pending read and returns.
  void OnReset() override {
    ended_ = true;
    pending_.reset();
    onHeaders_ = nullptr;
    {
      std::lock_guard lock(mutex_);
      cancelled_ = true;
    }
    if (resp_) resp_->done_ = true;
    resp_.reset();
  }

 private:
  // ---- network thread

  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<AsyncTransfer*>(self);
    if (t->netHeadersDone_) return size * n;  // trailers
    long status = t->netStatus_;
    const bool blockEnds = ParseHeaderLine(std::string_view(data, size * n), t->netHeaders_, status);
    t->netStatus_ = status;
    // Interim answers such as 100 are passed over; only a header block with status 200 or above is
    // published.
    if (!blockEnds || status < 200) return size * n;
    std::lock_guard lock(t->mutex_);
    if (LengthsDisagree(t->netHeaders_)) {
      t->badResponse_ = true;
      return 0;
    }
    t->netHeadersDone_ = true;
    // Copied, not moved, because OnWrite still needs netHeaders_ to begin the decode count.
    t->sharedHeaders_ = t->netHeaders_;
    t->sharedStatus_ = status;
    t->headersReady_ = true;
    return size * n;
  }

  static size_t OnWrite(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<AsyncTransfer*>(self);
    std::lock_guard lock(t->mutex_);
    if (t->cancelled_) return 0;
    // Must come before the decode count: the paused bytes are delivered again and would otherwise
    // be counted twice.
    if (t->buffer_.size() - t->readPos_ >= kPauseAt) {
      t->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes again after the resume
    }
    if (!t->bodyBegun_) {
      t->bodyBegun_ = true;
      t->decoded_.Begin(t->netHeaders_);
    }
    if (!t->decoded_.Add(t->easy(), size * n)) return 0;
    t->buffer_.insert(t->buffer_.end(), data, data + size * n);
    return size * n;
  }

  // ---- main thread

  void TakeHeaders() {
    if (resp_->headersReceived_) return;
    long status;
    HeaderList headers;
    {
      std::lock_guard lock(mutex_);
      if (!headersReady_) return;
      status = sharedStatus_;
      // Moving is fine because headersReceived_ lets this happen once and the network thread does
      // not publish again.
      headers = std::move(sharedHeaders_);
    }
    auto& r = *resp_;
    r.headersReceived_ = true;
    r.status_ = static_cast<int>(status);
    r.headers_ = std::move(headers);
    // With a content coding the stated length is of the encoded body; readers get decoded bytes.
    r.contentLength_ = ParseLength(FindHeader(r.headers_, "Content-Length"));
    DeliverHeaders();
  }

  void DeliverHeaders() {
    auto cb = std::move(onHeaders_);
    // A moved-from std::function has an unspecified state, so it is cleared explicitly. End tests
    // it to see whether the callback is still owed.
    onHeaders_ = nullptr;
    if (!cb) return;
    NetTransport::Post([cb = std::move(cb), resp = resp_] { cb(resp); });
  }

  void SetFailure(AsyncHttpFailure kind, HttpTransportStatus status, std::string text) {
    auto& r = *resp_;
    // The first failure wins, so a specific cause is not overwritten by a later general one.
    if (r.failure_ != AsyncHttpFailure::None) return;
    r.failure_ = kind;
    r.transportStatus_ = status;
    if (!r.headersReceived_) r.status_ = 0;
    // Built before `text` is moved into message_ on the next line.
    r.fullText_ = std::string(TransportStatusName(status)) + ": " + text + " (" + r.url_ + ")";
    r.message_ = std::move(text);
  }

  void End(CURLcode code) {
    if (ended_) return;
    ended_ = true;
    code_ = code;
    if (code != CURLE_OK && resp_ && resp_->failure_ == AsyncHttpFailure::None)
      SetFailure(AsyncHttpFailure::WithoutResponse, StatusFromCurl(code), ErrorTextFromCurl(code));
    // The headers callback runs for failed requests too. It is posted after the failure was
    // recorded, so it can see it.
    if (onHeaders_) DeliverHeaders();  // failed before the headers
    // A waiting read is posted first; Release then holds off, and DeliverRead calls it again
    // afterwards.
    ServeRead();
    Release();
  }

  // Takes mutex_, so it must not be called with the lock held.
  bool BodyLeft() {
    std::lock_guard lock(mutex_);
    return readPos_ < buffer_.size();
  }

  // Leaves the transport once nothing more can be asked of the transfer.
  void Release() {
    if (!ended_ || pending_ || readPosted_) return;
    // A successful transfer stays tracked while bytes remain, since the response's weak pointer
    // could otherwise expire before they are read.
    if (resp_ && resp_->failure_ == AsyncHttpFailure::None && BodyLeft()) return;
    if (resp_) resp_->done_ = true;
    // Untracking may drop the last other owner, so this keeps the object alive until the function
    // returns.
    auto self = shared_from_this();
    Untrack(this);
  }

  void ServeRead() {
    if (!pending_ || readPosted_) return;
    // A read waits for bytes or for the end, and any available bytes satisfy it, even fewer than
    // it asked for.
    if (!BodyLeft() && !ended_) return;
    readPosted_ = true;
    // Holds the transfer until the read was delivered (the reset drops the queue, and it).
    auto self = std::static_pointer_cast<AsyncTransfer>(shared_from_this());
    NetTransport::Post([self] { self->DeliverRead(); });
  }

  void DeliverRead() {
    readPosted_ = false;
    if (!pending_) return;
    PendingRead read = std::move(*pending_);
    // Cleared before `done` is called, so that `done` may start the next read.
    pending_.reset();
    std::int64_t result;
    bool resume = false;
    std::size_t n = 0;
    {
      std::lock_guard lock(mutex_);
      if (readPos_ < buffer_.size()) {
        n = std::min(read.max, buffer_.size() - readPos_);
        if (n > 0) std::memcpy(read.buffer, buffer_.data() + readPos_, n);
        readPos_ += n;
        if (readPos_ >= buffer_.size()) {
          buffer_.clear();
          readPos_ = 0;
        } else if (readPos_ >= kResumeAt) {
          buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(readPos_));
          readPos_ = 0;
        }
        if (paused_ && buffer_.size() - readPos_ < kResumeAt && !ended_) {
          paused_ = false;
          resume = true;
        }
      }
    }
    if (n > 0) {
      // Buffered bytes are delivered even if the transfer has since failed; the failure shows as
      // -1 on a later read. A 0 is given only after a successful end.
      result = static_cast<std::int64_t>(n);
    } else if (resp_ && resp_->failure_ == AsyncHttpFailure::None && code_ == CURLE_OK && ended_) {
      result = 0;
    } else {
      result = -1;
    }
    // Called after the lock is released, since resuming leads back to OnWrite, which takes it.
    if (resume) ResumeTransfer(this);
    auto keep = shared_from_this();
    if (ended_) Release();
    if (read.done) read.done(result);
  }

  // ---- main thread
  std::shared_ptr<AsyncHttpResponse> resp_;
  AsyncHttpClient::HeadersCallback onHeaders_;
  int timeoutMs_;
  curl_slist* headerList_ = nullptr;
  Clock::time_point started_;
  // At most one read waits at a time.
  std::optional<PendingRead> pending_;
  CURLcode code_ = CURLE_OK;
  // True from posting a delivery until it runs; prevents a second post and an early release.
  bool readPosted_ = false;
  bool ended_ = false;
  // ---- network thread
  HeaderList netHeaders_;
  long netStatus_ = 0;
  bool netHeadersDone_ = false;
  // ---- both threads, under mutex_
  std::mutex mutex_;
  std::vector<std::uint8_t> buffer_;
  // Start of the unread bytes, never beyond buffer_.size(); the backlog is the difference.
  std::size_t readPos_ = 0;
  HeaderList sharedHeaders_;
  long sharedStatus_ = 0;
  bool headersReady_ = false;
  bool badResponse_ = false;
  bool paused_ = false;
  bool cancelled_ = false;
  bool bodyBegun_ = false;  // network thread, under mutex_
  DecodeMeter decoded_;     // network thread, under mutex_
};

}  // namespace detail

// ---------------------------------------------------------------- response

std::string AsyncHttpResponse::GetHeader(const std::string& name) const { return detail::FindHeader(headers_, name); }

void AsyncHttpResponse::Read(std::uint8_t* buffer, std::size_t maxBytes, std::function<void(std::int64_t)> done) {
  if (auto t = transfer_.lock()) {
    t->Read(buffer, maxBytes, std::move(done));
    return;
  }
  // Nothing left to read from: the end of the body once it was reached, else a failure.
  const bool atEnd = done_ && !failed() && headersReceived_;
  // Posted even though the answer is known, so `done` never runs inside the Read call.
  NetTransport::Post([done = std::move(done), atEnd] {
    if (done) done(atEnd ? 0 : -1);
  });
}

void AsyncHttpResponse::Cancel() {
  if (auto t = transfer_.lock()) t->Cancel();
}

// ---------------------------------------------------------------- client

std::shared_ptr<AsyncHttpClient> AsyncHttpClient::Create(int headerTimeoutSeconds) {
  std::shared_ptr<AsyncHttpClient> c(new AsyncHttpClient());
  // Multiplied as long long and capped to fit an int: 3,000,000 s would be 3,000,000,000 ms and
  // becomes 2,000,000,000. Zero or less means no timeout.
  c->timeoutMs_ = headerTimeoutSeconds > 0 ? static_cast<int>(std::min<long long>(headerTimeoutSeconds * 1000LL, 2000000000LL)) : 0;
  return c;
}

// Also gives up responses whose body has not been fully read, so the client must outlive their
// use.
AsyncHttpClient::~AsyncHttpClient() { CancelAll(); }

void AsyncHttpClient::SetDefaultRequestHeader(const std::string& name, const std::string& value) {
  // A colon or line break could split or add header lines, so such input is silently ignored.
  if (name.empty() || name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
    return;
  detail::SetHeader(defaults_, name, value);
}

std::shared_ptr<AsyncHttpResponse> AsyncHttpClient::GetAsync(const std::string& url, HeadersCallback onHeaders) {
  auto resp = std::make_shared<AsyncHttpResponse>();
  resp->url_ = url;
  auto t = std::make_shared<detail::AsyncTransfer>(resp, std::move(onHeaders), timeoutMs_);
  resp->transfer_ = t;
  // Transfers that are gone are pruned only here, so the list may hold expired entries between
  // requests.
  transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(), [](auto& w) { return w.expired(); }),
                   transfers_.end());
  transfers_.push_back(t);
  t->Start(defaults_);
  return resp;
}

void AsyncHttpClient::CancelAll() {
  // Walks a copy, so a change to transfers_ during a Cancel cannot invalidate the loop.
  auto list = transfers_;
  for (auto& w : list)
    if (auto t = w.lock()) t->Cancel();
}

int AsyncHttpClient::pendingCount() const {
  int n = 0;
  for (auto& w : transfers_)
    if (auto t = w.lock())
      if (!t->finished()) ++n;
  return n;
}

}  // namespace engine

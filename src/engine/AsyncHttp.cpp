#include "engine/AsyncHttp.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/NetCurl.h"

namespace engine {
namespace detail {

namespace {
using Clock = std::chrono::steady_clock;
constexpr std::size_t kPauseAt = 4u << 20;   // stop reading from the socket above this backlog
constexpr std::size_t kResumeAt = 1u << 20;  // and go on below this one

std::optional<std::int64_t> ParseLength(const std::string& text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return v;
}
}  // namespace

// One GET of the client. Owned by the transport's frame-job list from Start until the body was
// read to its end, the request failed or was cancelled (and by the multi handle while curl runs).
class AsyncTransfer final : public CurlJob {
 public:
  struct PendingRead {
    std::uint8_t* buffer;
    std::size_t max;
    std::function<void(std::int64_t)> done;
  };

  AsyncTransfer(std::shared_ptr<AsyncHttpResponse> resp, AsyncHttpClient::HeadersCallback onHeaders, int timeoutMs)
      : resp_(std::move(resp)), onHeaders_(std::move(onHeaders)), timeoutMs_(timeoutMs) {}
  ~AsyncTransfer() override {
    if (headerList_) curl_slist_free_all(headerList_);
  }

  void Start(const HeaderList& headers) {
    CURL* e = easy();
    ApplyCommonOptions(e, NetTransport::settings());
    curl_easy_setopt(e, CURLOPT_URL, resp_->url_.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);  // a 3xx answer is the response
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &AsyncTransfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &AsyncTransfer::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    SetHeaders(e, headerList_, headers);
    started_ = Clock::now();
    AddFrameJob(shared_from_this());
    if (!AddJob(shared_from_this())) End(CURLE_URL_MALFORMAT);
  }

  void Read(std::uint8_t* buffer, std::size_t max, std::function<void(std::int64_t)> done) {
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
    if (!resp_ || ended_) {
      return;
    }
    if (InPerform()) {  // cannot take the handle out from inside curl
      cancelPending_ = true;
      return;
    }
    RemoveJob(this);
    buffer_.clear();
    readPos_ = 0;
    SetFailure(AsyncHttpFailure::Other, HttpTransportStatus::RequestCanceled, "Canceled");
    End(CURLE_ABORTED_BY_CALLBACK);
  }

  bool finished() const { return ended_ && !pending_ && !readPosted_; }

  void OnFrame() override {
    if (ended_ || !resp_) return;
    if (cancelPending_) return Cancel();
    const bool waitingHeaders = !resp_->headersReceived_;
    if (waitingHeaders && timeoutMs_ > 0 &&
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count() > timeoutMs_) {
      RemoveJob(this);
      SetFailure(AsyncHttpFailure::Other, HttpTransportStatus::Timeout, "Timeout");
      End(CURLE_OPERATION_TIMEDOUT);
    }
  }

  void AfterPerform() override { ServeRead(); }

  void OnDone(CURLcode code) override {
    if (ended_ || !resp_) return;
    if (cancelPending_) {
      buffer_.clear();
      readPos_ = 0;
      SetFailure(AsyncHttpFailure::Other, HttpTransportStatus::RequestCanceled, "Canceled");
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

  void OnReset() override {
    ended_ = true;
    pending_.reset();
    onHeaders_ = nullptr;
    RemoveFrameJob(this);
    if (resp_) resp_->done_ = true;
    resp_.reset();
  }

 private:
  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<AsyncTransfer*>(self);
    long status = t->status_;
    if (!t->resp_ || t->resp_->headersReceived_) return size * n;
    const bool blockEnds = ParseHeaderLine(std::string_view(data, size * n), t->headers_, status);
    t->status_ = status;
    if (blockEnds && status >= 200) {
      if (LengthsDisagree(t->headers_)) {
        t->SetFailure(AsyncHttpFailure::WithoutResponse, HttpTransportStatus::ServerProtocolViolation,
                      ErrorTextFromCurl(CURLE_WEIRD_SERVER_REPLY));
        return 0;
      }
      t->HeadersArrived(status);
    }
    return size * n;
  }

  static size_t OnWrite(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<AsyncTransfer*>(self);
    if (t->cancelPending_ || !t->resp_) return 0;
    if (t->buffer_.size() - t->readPos_ >= kPauseAt) {
      t->paused_ = true;
      return CURL_WRITEFUNC_PAUSE;  // curl hands the same bytes again after the resume
    }
    t->buffer_.insert(t->buffer_.end(), data, data + size * n);
    return size * n;
  }

  void HeadersArrived(long status) {
    auto& r = *resp_;
    r.headersReceived_ = true;
    r.status_ = static_cast<int>(status);
    r.headers_ = headers_;
    // With a content coding the stated length is of the encoded body; readers get decoded bytes.
    r.contentLength_ = ParseLength(FindHeader(headers_, "Content-Length"));
    DeliverHeaders();
  }

  void DeliverHeaders() {
    auto cb = std::move(onHeaders_);
    onHeaders_ = nullptr;
    if (!cb) return;
    NetTransport::Post([cb = std::move(cb), resp = resp_] { cb(resp); });
  }

  void SetFailure(AsyncHttpFailure kind, HttpTransportStatus status, std::string text) {
    auto& r = *resp_;
    if (r.failure_ != AsyncHttpFailure::None) return;
    r.failure_ = kind;
    r.transportStatus_ = status;
    if (!r.headersReceived_) r.status_ = 0;
    r.fullText_ = std::string(TransportStatusName(status)) + ": " + text + " (" + r.url_ + ")";
    r.message_ = std::move(text);
  }

  void End(CURLcode code) {
    if (ended_) return;
    ended_ = true;
    code_ = code;
    if (code != CURLE_OK && resp_ && resp_->failure_ == AsyncHttpFailure::None)
      SetFailure(AsyncHttpFailure::WithoutResponse, StatusFromCurl(code), ErrorTextFromCurl(code));
    if (onHeaders_) DeliverHeaders();  // failed before the headers
    ServeRead();
    Release();
  }

  // Leaves the frame-job list once nothing more can be asked of the transfer.
  void Release() {
    if (!ended_ || pending_ || readPosted_) return;
    if (resp_ && resp_->failure_ == AsyncHttpFailure::None && readPos_ < buffer_.size()) return;  // body left
    if (resp_) resp_->done_ = true;
    auto self = shared_from_this();
    RemoveFrameJob(this);
  }

  void ServeRead() {
    if (!pending_ || readPosted_) return;
    const bool haveData = readPos_ < buffer_.size();
    if (!haveData && !ended_) return;
    readPosted_ = true;
    // Holds the transfer until the read was delivered (the reset drops the queue, and it).
    auto self = std::static_pointer_cast<AsyncTransfer>(shared_from_this());
    NetTransport::Post([self] { self->DeliverRead(); });
  }

  void DeliverRead() {
    readPosted_ = false;
    if (!pending_) return;
    PendingRead read = std::move(*pending_);
    pending_.reset();
    std::int64_t result;
    if (readPos_ < buffer_.size()) {
      std::size_t n = std::min(read.max, buffer_.size() - readPos_);
      if (n > 0) std::memcpy(read.buffer, buffer_.data() + readPos_, n);
      readPos_ += n;
      if (readPos_ >= buffer_.size()) {
        buffer_.clear();
        readPos_ = 0;
      } else if (readPos_ >= kResumeAt) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(readPos_));
        readPos_ = 0;
      }
      result = static_cast<std::int64_t>(n);
      if (paused_ && buffer_.size() - readPos_ < kResumeAt && !ended_) {
        paused_ = false;
        curl_easy_pause(easy(), CURLPAUSE_CONT);
      }
    } else if (resp_ && resp_->failure_ == AsyncHttpFailure::None && code_ == CURLE_OK) {
      result = 0;
    } else {
      result = -1;
    }
    auto keep = shared_from_this();
    if (ended_) Release();
    if (read.done) read.done(result);
  }

  std::shared_ptr<AsyncHttpResponse> resp_;
  AsyncHttpClient::HeadersCallback onHeaders_;
  int timeoutMs_;
  curl_slist* headerList_ = nullptr;
  HeaderList headers_;
  long status_ = 0;
  Clock::time_point started_;
  std::vector<std::uint8_t> buffer_;
  std::size_t readPos_ = 0;
  std::optional<PendingRead> pending_;
  CURLcode code_ = CURLE_OK;
  bool readPosted_ = false;
  bool ended_ = false;
  bool paused_ = false;
  bool cancelPending_ = false;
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
  c->timeoutMs_ = headerTimeoutSeconds > 0 ? static_cast<int>(std::min<long long>(headerTimeoutSeconds * 1000LL, 2000000000LL)) : 0;
  return c;
}

AsyncHttpClient::~AsyncHttpClient() { CancelAll(); }

void AsyncHttpClient::SetDefaultRequestHeader(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
    return;
  detail::SetHeader(defaults_, name, value);
}

std::shared_ptr<AsyncHttpResponse> AsyncHttpClient::GetAsync(const std::string& url, HeadersCallback onHeaders) {
  auto resp = std::make_shared<AsyncHttpResponse>();
  resp->url_ = url;
  auto t = std::make_shared<detail::AsyncTransfer>(resp, std::move(onHeaders), timeoutMs_);
  resp->transfer_ = t;
  transfers_.erase(std::remove_if(transfers_.begin(), transfers_.end(), [](auto& w) { return w.expired(); }),
                   transfers_.end());
  transfers_.push_back(t);
  t->Start(defaults_);
  return resp;
}

void AsyncHttpClient::CancelAll() {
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

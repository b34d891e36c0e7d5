/*
 * Runs one HTTP request on the calling thread by driving its own curl multi handle. GetResponse
 * sets up the transfer and pumps it until the final headers are in; Read then hands out buffered
 * body bytes and pumps again whenever the buffer is drained. The curl callbacks run inside those
 * pumps and pass headers, body and timing on through the shared Impl. GetResponse has to come
 * first, and once a failure is recorded Read returns -1.
 */
#include "engine/BlockingHttp.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine/NetCurl.h"

namespace engine {

namespace {
using Clock = std::chrono::steady_clock;
constexpr int kPollMs = 50;  // how soon a blocked call notices Abort

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Gives -1 for anything but plain digits. The limit of 18 digits keeps the value below 10^18, so
// the 64-bit sum cannot overflow.
std::int64_t ParseLength(const std::string& text) {
  if (text.empty() || text.size() > 18) return -1;
  std::int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v;
}
}  // namespace

// All of it is touched only by the thread that runs the request, except `abort` of the owner.
struct BlockingHttpRequest::Impl {
  BlockingHttpRequest* owner = nullptr;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  detail::HeaderList headers;
  long status = 0;
  bool headersDone = false;
  bool badResponse = false;  // the headers disagree on the body's length
  bool finished = false;
  CURLcode code = CURLE_OK;
  std::vector<std::uint8_t> buffer;
  // Bytes before this index were already handed out by Read.
  std::size_t readPos = 0;
  Clock::time_point started;
  // Refreshed by header lines and body blocks; Pump measures the read timeout from it.
  Clock::time_point lastActivity;

  // The order matters: the easy handle leaves the multi handle before either is cleaned up, and
  // the header list is freed last because the transfer points to it.
  ~Impl() {
    if (multi && easy) curl_multi_remove_handle(multi, easy);
    if (easy) curl_easy_cleanup(easy);
    if (multi) curl_multi_cleanup(multi);
    if (headerList) curl_slist_free_all(headerList);
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* im = static_cast<Impl*>(self);
    if (im->headersDone) return size * n;  // trailers
    if (detail::ParseHeaderLine(std::string_view(data, size * n), im->headers, im->status)) {
      const bool interim = im->status < 200;
      // Interim answers and redirects to be followed leave headersDone false, so Pump keeps
      // waiting. A 302 with a Location is passed over, while a 304 without one counts as final.
      const bool redirect = im->status / 100 == 3 && !detail::FindHeader(im->headers, "Location").empty();
      if (!interim && !redirect) {
        if (detail::LengthsDisagree(im->headers)) {
          im->badResponse = true;
          // Accepting fewer bytes than offered makes curl end the transfer; badResponse lets
          // GetResponse tell this from other errors.
          return 0;
        }
        im->headersDone = true;
      }
    }
    im->lastActivity = Clock::now();
    return size * n;
  }

  static size_t OnWrite(char* data, size_t size, size_t n, void* self) {
    auto* im = static_cast<Impl*>(self);
    if (im->owner->aborted()) return 0;
    im->buffer.insert(im->buffer.end(), data, data + size * n);
    im->lastActivity = Clock::now();
    return size * n;
  }

  // A nonzero result ends the transfer with CURLE_ABORTED_BY_CALLBACK, which GetResponse and Read
  // report as Aborted.
  static int OnProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Impl*>(self)->owner->aborted() ? 1 : 0;
  }
};

BlockingHttpRequest::BlockingHttpRequest(std::string url) : url_(std::move(url)) { detail::RegisterBlocking(this); }

BlockingHttpRequest::~BlockingHttpRequest() {
  detail::UnregisterBlocking(this);
  impl_.reset();
}

// Silently drops a header whose name is empty or holds a colon, or whose name or value holds a
// line break, since it would corrupt the request's header lines. Headers set after GetResponse has
// no effect on the request, which uses a copy.
void BlockingHttpRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (name.empty() || name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
    return;
  detail::SetHeader(requestHeaders_, name, value);
}

std::string BlockingHttpRequest::GetResponseHeader(const std::string& name) const {
  return detail::FindHeader(responseHeaders_, name);
}

// Only the first failure is kept, so a later one cannot hide the cause. The constant false lets
// callers return the call directly.
bool BlockingHttpRequest::Fail(BlockingHttpFailure kind, HttpTransportStatus status, std::string text) {
  if (failure_ == BlockingHttpFailure::None) {
    failure_ = kind;
    transportStatus_ = status;
    error_ = std::move(text);
  }
  return false;
}

bool BlockingHttpRequest::GetResponse() {
  // A repeated call sends nothing and reports the outcome of the first.
  if (impl_) return failure_ == BlockingHttpFailure::None && impl_->headersDone;
  impl_ = std::make_unique<Impl>();
  auto& im = *impl_;
  im.owner = this;
  im.multi = curl_multi_init();
  im.easy = curl_easy_init();
  if (!im.multi || !im.easy) return Fail(BlockingHttpFailure::WithoutResponse, HttpTransportStatus::UnknownError, "Out of memory");
  curl_multi_setopt(im.multi, CURLMOPT_MAX_HOST_CONNECTIONS, 128L);

  CURL* e = im.easy;
  detail::ApplyCommonOptions(e, HttpSettings{});
  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);  // keep-alive off
  curl_easy_setopt(e, CURLOPT_TCP_NODELAY, 1L);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Impl::OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &im);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &im);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Impl::OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &im);

  detail::HeaderList headers = requestHeaders_;
  // A rangeFrom_ of 500 asks for "bytes=500-", the content from byte 500 to its end.
  if (rangeFrom_ > 0) detail::SetHeader(headers, "Range", "bytes=" + std::to_string(rangeFrom_) + "-");
  detail::SetHeader(headers, "Connection", "close");
  detail::SetHeaders(e, im.headerList, headers);
  // A name with a colon and no value tells curl to leave out the Expect header it might add
  // itself.
  im.headerList = curl_slist_append(im.headerList, "Expect:");
  // Set after the append, which returns a new list head if the list was empty. curl does not copy
  // the list, so Impl keeps it until the handles are gone.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, im.headerList);

  if (curl_multi_add_handle(im.multi, e) != CURLM_OK)
    return Fail(BlockingHttpFailure::WithoutResponse, HttpTransportStatus::UnknownError, "Unknown Error");
  im.started = im.lastActivity = Clock::now();
  if (!Pump(true)) return false;
  if (!im.headersDone) {  // ended before any final response
    // Checked first, because curl itself only sees a callback that refused data.
    if (im.badResponse)
      return Fail(BlockingHttpFailure::WithoutResponse, HttpTransportStatus::ServerProtocolViolation,
                  detail::ErrorTextFromCurl(CURLE_WEIRD_SERVER_REPLY));
    if (im.code == CURLE_ABORTED_BY_CALLBACK || aborted())
      return Fail(BlockingHttpFailure::Aborted, HttpTransportStatus::RequestCanceled, "Request aborted");
    return Fail(BlockingHttpFailure::WithoutResponse, detail::StatusFromCurl(im.code), detail::ErrorTextFromCurl(im.code));
  }
  status_ = static_cast<int>(im.status);
  responseHeaders_ = im.headers;
  contentLength_ = ParseLength(detail::FindHeader(responseHeaders_, "Content-Length"));
  // Status, headers and length are stored before this, so they stay readable after a 404, but the
  // recorded failure makes Read refuse the body.
  if (status_ >= 400)
    return Fail(BlockingHttpFailure::WithResponse, HttpTransportStatus::ProtocolError, detail::ProtocolErrorText(status_));
  return true;
}

// Returns true when the awaited headers or bytes are there, or when the transfer ended with
// whatever result, so callers must look at finished and code. False means that an abort or timeout
// was recorded.
bool BlockingHttpRequest::Pump(bool untilHeaders) {
  auto& im = *impl_;
  for (;;) {
    if (aborted()) return Fail(BlockingHttpFailure::Aborted, HttpTransportStatus::RequestCanceled, "Request aborted");
    int running = 0;
    curl_multi_perform(im.multi, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(im.multi, &left))
      if (msg->msg == CURLMSG_DONE) {
        im.finished = true;
        im.code = msg->data.result;
      }
    // Tested before the end and the timeouts, so data that has already arrived is delivered first.
    if (untilHeaders ? im.headersDone : im.readPos < im.buffer.size()) return true;
    if (im.finished) return true;
    // Before the headers the limit covers the whole wait since the start; after them it covers
    // only the silence since the last activity, so a long body may take longer in total. Zero
    // turns either limit off.
    if (!im.headersDone && responseTimeoutMs_ > 0 && MsSince(im.started) > responseTimeoutMs_)
      return Fail(BlockingHttpFailure::WithoutResponse, HttpTransportStatus::Timeout, "Request timeout");
    if (im.headersDone && readWriteTimeoutMs_ > 0 && MsSince(im.lastActivity) > readWriteTimeoutMs_)
      return Fail(BlockingHttpFailure::WithoutResponse, HttpTransportStatus::Timeout, "Request timeout");
    curl_multi_poll(im.multi, nullptr, 0, kPollMs, nullptr);
  }
}

std::int64_t BlockingHttpRequest::Read(std::uint8_t* buffer, std::size_t maxBytes) {
  if (!impl_ || !impl_->headersDone || failure_ != BlockingHttpFailure::None || !buffer) return -1;
  if (maxBytes == 0) return 0;
  auto& im = *impl_;
  // Entered only when every buffered byte was handed out, so clearing loses nothing and keeps the
  // buffer from collecting the whole body. It also means that the last bytes are delivered before
  // the end or an error is reported.
  while (im.readPos >= im.buffer.size()) {
    im.buffer.clear();
    im.readPos = 0;
    if (im.finished) {
      if (im.code == CURLE_OK) return 0;
      if (im.code == CURLE_ABORTED_BY_CALLBACK || aborted())
        Fail(BlockingHttpFailure::Aborted, HttpTransportStatus::RequestCanceled, "Request aborted");
      else
        Fail(BlockingHttpFailure::WithoutResponse, detail::StatusFromCurl(im.code), detail::ErrorTextFromCurl(im.code));
      return -1;
    }
    if (!Pump(false)) return -1;
  }
  // May return less than asked, without waiting for more. With 10 bytes buffered and maxBytes 4,
  // three calls return 4, 4 and 2.
  std::size_t n = std::min(maxBytes, im.buffer.size() - im.readPos);
  std::memcpy(buffer, im.buffer.data() + im.readPos, n);
  im.readPos += n;
  return static_cast<std::int64_t>(n);
}

}  // namespace engine

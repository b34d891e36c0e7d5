#include "engine/WebRequest.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <mutex>

#include "engine/Debug.h"
#include "engine/NetCurl.h"
#include "engine/Time.h"

namespace engine {

// ---------------------------------------------------------------- handlers

DownloadHandler::~DownloadHandler() = default;
bool DownloadHandler::Begin(long) { return true; }
bool DownloadHandler::Receive(const std::uint8_t*, std::size_t) { return true; }
bool DownloadHandler::EndBody() { return true; }
bool DownloadHandler::Complete() { return true; }
void DownloadHandler::Fail(bool) {}

bool DownloadHandlerBuffer::Receive(const std::uint8_t* p, std::size_t n) {
  const std::uint64_t limit = NetTransport::bodyLimits().maxBufferedBytes;
  // Compares with the room left instead of adding, so the sum cannot overflow. With a limit of 100
  // and 90 bytes stored, 10 more fit and 11 are refused; if the limit is already passed, std::min
  // makes the room 0.
  if (n > limit - std::min<std::uint64_t>(bytes().size(), limit)) {
    SetError("The response body is larger than " + std::to_string(limit) + " bytes");
    return false;
  }
  bytes().insert(bytes().end(), p, p + n);
  return true;
}

DownloadHandlerFile::DownloadHandlerFile(std::string path) : path_(std::move(path)) {}

DownloadHandlerFile::~DownloadHandlerFile() { CloseFile(); }

// True also when nothing is open, so it can be called repeatedly. fd_ is cleared even if close
// fails, because the number may soon belong to another file. The result matters: a delayed write
// error can first show up at close.
bool DownloadHandlerFile::CloseFile() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  return ok;
}

bool DownloadHandlerFile::Begin(long status) {
  // The body of an error status is not the file asked for: it is not written.
  writeBody_ = status == 0 || (status >= 200 && status < 300);
  if (!writeBody_) return true;
  // O_TRUNC empties an earlier file at the path at this point, before any body byte has arrived.
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0 && errno == ENOENT) {  // missing folders are made only when the open needs them
    std::error_code ec;
    auto parent = std::filesystem::path(path_).parent_path();
    // The error code is not looked at: if the folders could not be made, the second open fails and
    // reports it. The parent is empty for a bare file name.
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  }
  if (fd_ < 0) {
    SetError("Cannot create file");
    return false;
  }
  // Set only after a successful open. EndBody and Fail use it to tell a file this handler opened
  // from one it never touched.
  started_ = true;
  return true;
}

bool DownloadHandlerFile::Receive(const std::uint8_t* p, std::size_t n) {
  // The body of an error status is accepted and dropped, so the transfer runs to its end and the
  // status can be reported.
  if (!writeBody_) return true;
  while (n > 0) {
    const ssize_t w = fd_ < 0 ? -1 : ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      SetError("Cannot write file");
      return false;
    }
    // write may take fewer bytes than asked, so the loop goes on with the rest.
    p += w;
    n -= static_cast<std::size_t>(w);
    written_.fetch_add(static_cast<std::uint64_t>(w), std::memory_order_release);
  }
  return true;
}

bool DownloadHandlerFile::EndBody() {
  if (!started_) return true;  // nothing written: an error status
  if (CloseFile()) return true;
  SetError("Cannot write file");
  return false;
}

void DownloadHandlerFile::Fail(bool aborted) {
  (void)aborted;
  // Closed before the removal, and also when the file is to be kept. After a 404 started_ is still
  // false, so a file from an earlier download survives.
  CloseFile();
  // Only a file this handler started is removed: an older file at the path is not ours.
  if (started_ && removeFileOnAbort_) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

// ---------------------------------------------------------------- the transfer

namespace detail {

// One request. The main thread owns req_ and the ending; the network thread runs curl's
// callbacks and the handler's body hooks. mutex_ orders the handler's calls of both threads:
// after an abort (aborted_ set under it) the network thread leaves the handler alone.
class WebTransfer final : public CurlJob {
 public:
  enum class Mode { Curl, File, FailLater };

  // The transfer takes its own references to both handlers, so they outlive a Dispose of the
  // request while the network thread uses them. req_ is declared before them and therefore is set
  // when they are read through it.
  explicit WebTransfer(std::shared_ptr<WebRequest> req)
      : req_(std::move(req)), handler_(req_->download_), upload_(req_->upload_) {}
  ~WebTransfer() override {
    // curl stores only the pointer to this list, so it has to live as long as the transfer.
    if (headerList_) curl_slist_free_all(headerList_);
  }

  // ---- main thread

  void Start() {
    const std::string& url = req_->url_;
    if (url.rfind("file://", 0) == 0) {
      mode_ = Mode::File;
      filePath_ = DecodePath(url.substr(7));
      Track(shared_from_this());
      StartNetworkWork(shared_from_this());
      return;
    }
    if (!Configure()) {
      // A setup failure is not reported from inside SendWebRequest: OnFrame ends the request in a
      // later frame, so the caller has the operation and can set its callback first. Started in
      // frame 10, it ends in frame 11 at the earliest.
      mode_ = Mode::FailLater;
      startFrame = Time::frameCount();
      Track(shared_from_this());
      return;
    }
    Track(shared_from_this());
    StartTransfer(shared_from_this());
  }

  void Abort() {
    if (!req_) return;
    {
      // Taking the lock waits for a handler hook that is still running; once aborted_ is set, no
      // new one starts, so Fail cannot overlap Receive. The lock is released before End, which
      // runs the completion callback.
      std::lock_guard lock(mutex_);
      aborted_ = true;
      if (handler_) handler_->Fail(true);
    }
    StopTransfer(this);
    End(WebRequestResult::ConnectionError, "Request aborted");
  }

  void OnFrame() override {
    if (mode_ != Mode::FailLater || Time::frameCount() <= startFrame || !req_) return;
    if (handler_) handler_->Fail(false);
    End(WebRequestResult::ConnectionError, ErrorTextFromCurl(CURLE_URL_MALFORMAT));
  }

  // Progress as of this network phase.
  void AfterPoll() override {
    if (!req_) return;
    req_->downloadTotal_ = dlTotal_.load(std::memory_order_relaxed);
    req_->downloadNow_ = dlNow_.load(std::memory_order_relaxed);
    req_->uploadedBytes_ = ulNow_.load(std::memory_order_relaxed);
    req_->downloadedBytes_ = bodyBytes_.load(std::memory_order_relaxed);
  }

  void OnDone(CURLcode code) override {
    // An ended request has given up req_, so a late result is ignored.
    if (!req_) return;
    AfterPoll();
    req_->transportStatus_ = StatusFromCurl(code);
    req_->responseCode_ = finalStatus_;
    req_->responseHeaders_ = std::move(finalHeaders_);
    if (result_ == WebRequestResult::Success) {
      // The handler has the last word: if Complete refuses the finished body, a network success
      // turns into a data processing error.
      if (handler_ && !handler_->Complete()) return FailData();
      // A reply without a known length leaves the total at -1. After 5000 received bytes the total
      // becomes 5000.
      if (req_->downloadTotal_ < 0) req_->downloadTotal_ = req_->downloadNow_;
      End(WebRequestResult::Success, "");
      return;
    }
    if (handler_) handler_->Fail(false);
    End(result_, std::move(errorText_));
  }

  // Ends the request much as Abort does, but sets the operation's done_ directly instead of going
  // through Finish, so no user callback runs. The caller needs its own reference to the transfer,
  // since transfer_.reset() drops the request's one and req_ is touched afterwards.
  void OnReset() override {
    if (!req_) return;
    {
      std::lock_guard lock(mutex_);
      aborted_ = true;
      if (handler_) {
        handler_->Fail(true);
        handler_->done_ = true;
      }
    }
    req_->result_ = WebRequestResult::ConnectionError;
    req_->error_ = "Request aborted";
    if (req_->operation_) req_->operation_->done_ = true;  // ended, but its callback does not run
    req_->transfer_.reset();
    req_.reset();
  }

  // ---- network thread

  CURLcode RunOnNetwork() override {
    // Held for the whole file read: an Abort either comes first, and nothing is read, or waits
    // until the read has ended.
    std::lock_guard lock(mutex_);
    if (aborted_) return CURLE_ABORTED_BY_CALLBACK;
    ReadFile();
    return CURLE_OK;
  }

  void OnNetworkDone(CURLcode code) override {
    std::lock_guard lock(mutex_);
    if (aborted_) return;
    long status = 0;
    curl_easy_getinfo(easy(), CURLINFO_RESPONSE_CODE, &status);
    finalStatus_ = status;
    finalHeaders_ = headers_;
    // Checked before the curl code, because OnHeader stops the transfer by returning 0 and curl
    // then reports only a general write error.
    if (badResponse_) return SetOutcome(WebRequestResult::ConnectionError, ErrorTextFromCurl(CURLE_WEIRD_SERVER_REPLY));
    if (code == CURLE_OK && status >= 400) {
      // Without a body OnWrite never ran, so the handler learns the status here. Its answer is
      // ignored, as the outcome is a protocol error either way.
      if (!begun_ && handler_) handler_->Begin(status);
      return SetOutcome(WebRequestResult::ProtocolError, ProtocolErrorText(status));
    }
    if (code == CURLE_OK) {
      // An empty successful reply still needs Begin: it is what makes DownloadHandlerFile create
      // its empty file.
      if (!begun_ && !BeginBody(status)) return SetDataFailure();
      if (handler_ && !handler_->EndBody()) return SetDataFailure();
      return SetOutcome(WebRequestResult::Success, "");
    }
    // curl gives CURLE_WRITE_ERROR whenever OnWrite returns 0 for a non-empty chunk, so the flags
    // set there tell a failed handler from a refused decoded size.
    if (code == CURLE_WRITE_ERROR && handlerFailed_) return SetDataFailure();
    if (code == CURLE_WRITE_ERROR && decoded_.refused())
      return SetOutcome(WebRequestResult::DataProcessingError, decoded_.error());
    if (code == CURLE_BAD_CONTENT_ENCODING)
      return SetOutcome(WebRequestResult::DataProcessingError, ErrorTextFromCurl(code));
    SetOutcome(WebRequestResult::ConnectionError, ErrorTextFromCurl(code));
  }

 private:
  bool Configure() {
    CURL* e = easy();
    if (!e) return false;
    ApplyCommonOptions(e, NetTransport::settings());
    curl_easy_setopt(e, CURLOPT_URL, req_->url_.c_str());
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    if (req_->timeoutMs_ > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(req_->timeoutMs_));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &WebTransfer::OnWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &WebTransfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, this);
    // Despite the name this turns progress on: curl calls OnProgress only when NOPROGRESS is 0.
    curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &WebTransfer::OnProgress);
    curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);

    HeaderList headers;
    std::string acceptEncoding = NetTransport::SupportedEncodings();
    for (auto& [k, v] : req_->requestHeaders_) {
      // The caller's Accept-Encoding goes into the curl option and not into the header list,
      // because only the option makes curl decode the reply.
      if (IEquals(k, "Accept-Encoding"))
        acceptEncoding = NetTransport::FilterAcceptEncoding(v);
      else
        headers.emplace_back(k, v);
    }
    // The transport decodes what it asks for; an empty list asks for the plain body.
    curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, acceptEncoding.empty() ? "identity" : acceptEncoding.c_str());

    const std::string& method = req_->method_;
    if (upload_) {
      // A Content-Type set as a request header wins, then the upload handler's own, then the
      // generic binary type. With none at all, curl would label the body as a web form.
      if (FindHeader(headers, "Content-Type").empty())
        headers.emplace_back("Content-Type",
                             upload_->contentType().empty() ? "application/octet-stream" : upload_->contentType());
      // The size is given explicitly because the body may contain zero bytes, at which curl would
      // otherwise stop counting.
      curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(upload_->data().size()));
      // curl does not copy this data, so upload_ must keep it alive and unchanged until the
      // transfer ends. An empty body passes "" because a null pointer would make curl ask a read
      // callback for the data.
      curl_easy_setopt(e, CURLOPT_POSTFIELDS, upload_->data().empty() ? "" : reinterpret_cast<const char*>(upload_->data().data()));
      // POSTFIELDS already selects POST; other methods, such as PUT, replace only the method name.
      if (method != "POST") curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "HEAD") {
      // Naming HEAD through CUSTOMREQUEST would leave curl waiting for a body that never comes.
      curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
    } else if (method != "GET") {
      curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
    SetHeaders(e, headerList_, headers);
    if (FindHeader(headers, "Expect").empty()) {  // no wait for "100 Continue" before a body
      // A name with nothing after the colon removes the header curl would add itself. The list is
      // set again because appending to an empty list yields a new head.
      headerList_ = curl_slist_append(headerList_, "Expect:");
      curl_easy_setopt(e, CURLOPT_HTTPHEADER, headerList_);
    }
    return true;
  }

  // Gets one header line per call, for each response of a redirect chain. Any return value other
  // than size * n makes curl stop the transfer. It takes no lock, since the fields it changes
  // belong to the network thread.
  static size_t OnHeader(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<WebTransfer*>(self);
    long status = t->headerStatus_;
    const bool blockEnds = ParseHeaderLine(std::string_view(data, size * n), t->headers_, status);
    t->headerStatus_ = status;
    // Lengths are compared only once the block is complete, and interim 1xx replies are passed
    // over.
    if (blockEnds && status >= 200 && LengthsDisagree(t->headers_)) {
      t->badResponse_ = true;
      return 0;
    }
    return size * n;
  }

  static size_t OnWrite(char* data, size_t size, size_t n, void* self) {
    auto* t = static_cast<WebTransfer*>(self);
    const size_t len = size * n;
    std::lock_guard lock(t->mutex_);
    if (t->aborted_) return 0;
    // Begin waits for the first body chunk, when the status and headers are known.
    if (!t->begun_) {
      long status = 0;
      curl_easy_getinfo(t->easy(), CURLINFO_RESPONSE_CODE, &status);
      if (!t->BeginBody(status)) return 0;
    }
    // Runs before the handler, so a chunk that is refused here never reaches it.
    if (!t->decoded_.Add(t->easy(), len)) return 0;
    if (t->handler_ && !t->Guard([&] { return t->handler_->Receive(reinterpret_cast<const std::uint8_t*>(data), len); })) {
      t->handlerFailed_ = true;
      return 0;
    }
    // Counts decoded bytes handed to the handler, while dlNow_ holds curl's transfer count; the
    // two can differ for a compressed reply.
    t->bodyBytes_.fetch_add(len, std::memory_order_relaxed);
    return len;
  }

  static int OnProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow) {
    auto* t = static_cast<WebTransfer*>(self);
    (void)ulTotal;
    // curl passes 0 while the length is unknown; it is stored as -1, which downloadProgress
    // reports as unknown.
    t->dlTotal_.store(dlTotal > 0 ? static_cast<std::int64_t>(dlTotal) : -1, std::memory_order_relaxed);
    t->dlNow_.store(static_cast<std::int64_t>(dlNow), std::memory_order_relaxed);
    t->ulNow_.store(static_cast<std::uint64_t>(ulNow), std::memory_order_relaxed);
    return 0;
  }

  // A handler's body hook; an exception is its failure.
  template <class F>
  bool Guard(F&& hook) {
    // An exception must not travel up through curl's C code, so it becomes an ordinary false with
    // its text as the handler's error.
    try {
      return hook();
    } catch (const std::exception& e) {
      if (handler_) handler_->SetError(e.what());
      return false;
    }
  }

  // Network thread, holding mutex_.
  bool BeginBody(long status) {
    // Reached from the first OnWrite, from OnNetworkDone for a successful reply without a body, or
    // from ReadFile. begun_ keeps the first two from both starting the handler.
    begun_ = true;
    decoded_.Begin(headers_);
    if (handler_ && !Guard([&] { return handler_->Begin(status); })) {
      handlerFailed_ = true;
      return false;
    }
    return true;
  }

  void SetOutcome(WebRequestResult result, std::string text) {
    result_ = result;
    errorText_ = std::move(text);
  }
  void SetDataFailure() {
    SetOutcome(WebRequestResult::DataProcessingError,
               handler_ && !handler_->error().empty() ? handler_->error() : ErrorTextFromCurl(CURLE_WRITE_ERROR));
  }

  // Network thread, holding mutex_. Only a regular file is read: a device or a pipe named by a
  // URL would block the thread.
  void ReadFile() {
    finalStatus_ = 0;
    // Without O_NONBLOCK, opening a pipe that has no writer would block before fstat could reject
    // it.
    const int fd = ::open(filePath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (fd >= 0) ::close(fd);
      return SetOutcome(WebRequestResult::ConnectionError, ErrorTextFromCurl(CURLE_COULDNT_CONNECT));
    }
    // A readable file counts as status 200, so handlers treat it like a successful HTTP reply.
    finalStatus_ = 200;
    if (!BeginBody(200)) {
      ::close(fd);
      return SetDataFailure();
    }
    std::vector<std::uint8_t> buf(256 * 1024);
    for (;;) {
      const ssize_t got = ::read(fd, buf.data(), buf.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        ::close(fd);
        return SetOutcome(WebRequestResult::ConnectionError, ErrorTextFromCurl(CURLE_READ_ERROR));
      }
      if (got == 0) break;
      const auto n = static_cast<std::size_t>(got);
      if (handler_ && !Guard([&] { return handler_->Receive(buf.data(), n); })) {
        ::close(fd);
        return SetDataFailure();
      }
      bodyBytes_.fetch_add(n, std::memory_order_relaxed);
      dlNow_.fetch_add(static_cast<std::int64_t>(n), std::memory_order_relaxed);
    }
    ::close(fd);
    // Set only after the last read, so the total stays unknown while the file is being read.
    dlTotal_.store(dlNow_.load());
    if (handler_ && !Guard([&] { return handler_->EndBody(); })) return SetDataFailure();
    SetOutcome(WebRequestResult::Success, "");
  }

  // "file:///a%20b" -> "/a b"; "file://localhost/x" -> "/x".
  static std::string DecodePath(std::string rest) {
    // Removes the 9 letters of "localhost" and leaves the slash that starts the path.
    if (rest.rfind("localhost/", 0) == 0) rest.erase(0, 9);
    std::string out;
    for (std::size_t i = 0; i < rest.size(); ++i) {
      // Both hex digits must be present; otherwise the percent sign is kept, as in "50%" or "%zz".
      // Decoded output is not scanned again, so "%2541" becomes "%41".
      if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
          std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
        out += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
        i += 2;
      } else {
        out += rest[i];
      }
    }
    return out;
  }

  // Main thread.
  void FailData() {
    // The text is taken before Fail runs, in case the handler changes its error there.
    std::string text = handler_ && !handler_->error().empty() ? handler_->error() : ErrorTextFromCurl(CURLE_WRITE_ERROR);
    if (handler_) handler_->Fail(false);
    End(WebRequestResult::DataProcessingError, text);
  }

  void End(WebRequestResult result, std::string error) {
    Untrack(this);
    // With req_ empty, a further Abort or OnDone made from the completion callback does nothing.
    // The local reference keeps the request alive through Finish, which may drop the last
    // reference to this transfer, so no member is used after that call.
    auto req = std::move(req_);  // breaks the request <-> transfer cycle
    req_.reset();
    if (!req) return;
    if (handler_) handler_->done_ = true;
    req->Finish(result, std::move(error));
  }

  // ---- main thread only
  std::shared_ptr<WebRequest> req_;
  Mode mode_ = Mode::Curl;
  // ---- set before the start, then read-only
  std::shared_ptr<DownloadHandler> handler_;
  std::shared_ptr<UploadHandlerRaw> upload_;
  curl_slist* headerList_ = nullptr;
  std::string filePath_;
  // ---- network thread; read by the main thread after OnDone (the news hand them over)
  HeaderList headers_;
  HeaderList finalHeaders_;
  long headerStatus_ = 0;
  long finalStatus_ = 0;
  bool begun_ = false;
  bool handlerFailed_ = false;
  bool badResponse_ = false;
  DecodeMeter decoded_;  // network thread
  // Starts as a failure, so only an explicit SetOutcome can make the request succeed.
  WebRequestResult result_ = WebRequestResult::ConnectionError;
  std::string errorText_;
  // ---- both threads
  std::mutex mutex_;
  bool aborted_ = false;  // under mutex_
  std::atomic<std::int64_t> dlTotal_{-1};
  std::atomic<std::int64_t> dlNow_{0};
  std::atomic<std::uint64_t> ulNow_{0};
  std::atomic<std::uint64_t> bodyBytes_{0};
};

}  // namespace detail

// ---------------------------------------------------------------- operation

float WebRequestAsyncOperation::progress() const {
  // A finished operation shows 1 even if the request failed. An unknown size (-1) and a request
  // that no longer exists both show as 0.
  if (done_) return 1.0f;
  auto r = request_.lock();
  if (!r) return 0.0f;
  float p = r->downloadProgress();
  return p < 0 ? 0.0f : p;
}

std::shared_ptr<WebRequest> WebRequestAsyncOperation::webRequest() const {
  auto r = request_.lock();
  return r && !r->isDisposed() ? r : nullptr;
}

void WebRequestAsyncOperation::set_completed(std::function<void(WebRequestAsyncOperation&)> fn) {
  // A callback set after the end runs at once, inside this call; before the end, a new one
  // replaces the old.
  if (done_) {
    if (fn) fn(*this);
    return;
  }
  completed_ = std::move(fn);
}

void WebRequestAsyncOperation::Finish() {
  if (done_) return;
  // done_ is set and the callback moved out before it runs, so it sees a finished operation, runs
  // at most once, and may call set_completed itself.
  done_ = true;
  auto fn = std::move(completed_);
  completed_ = nullptr;
  if (fn) fn(*this);
}

// ---------------------------------------------------------------- request

WebRequest::WebRequest(std::string method, std::string url) : method_(std::move(method)), url_(std::move(url)) {}

// Not reached while a transfer is in flight: the transfer's req_ keeps the request alive even if
// the caller has dropped it.
WebRequest::~WebRequest() = default;

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  auto r = std::make_shared<WebRequest>("GET", std::move(url));
  r->download_ = std::make_shared<DownloadHandlerBuffer>();
  return r;
}

// Escapes byte by byte in the style of web forms: "a b/c" gives "a+b%2Fc", and each byte of a
// UTF-8 character gets its own %XX. The unsigned type keeps bytes above 127 valid for isalnum and
// for the index into hex.
std::string WebRequest::EscapeURL(std::string_view text) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, const FormFields& form) {
  std::string body;
  for (auto& [k, v] : form) {
    // Each pair adds at least "=", so a non-empty body means a pair came before. {a: 1, b: "x y"}
    // gives "a=1&b=x+y".
    if (!body.empty()) body += '&';
    body += EscapeURL(k) + "=" + EscapeURL(v);
  }
  return Post(std::move(url), std::vector<std::uint8_t>(body.begin(), body.end()), "application/x-www-form-urlencoded");
}

std::shared_ptr<WebRequest> WebRequest::Post(std::string url, std::vector<std::uint8_t> body, std::string contentType) {
  auto r = std::make_shared<WebRequest>("POST", std::move(url));
  r->upload_ = std::make_shared<UploadHandlerRaw>(std::move(body));
  r->upload_->set_contentType(std::move(contentType));
  r->download_ = std::make_shared<DownloadHandlerBuffer>();
  return r;
}

std::shared_ptr<WebRequest> WebRequest::Put(std::string url, std::vector<std::uint8_t> body) {
  auto r = std::make_shared<WebRequest>("PUT", std::move(url));
  r->upload_ = std::make_shared<UploadHandlerRaw>(std::move(body));
  r->download_ = std::make_shared<DownloadHandlerBuffer>();
  return r;
}

std::shared_ptr<WebRequest> WebRequest::GetAssetBundle(std::string url) {
  auto r = std::make_shared<WebRequest>("GET", std::move(url));
  r->download_ = std::make_shared<DownloadHandlerAssetBundle>();
  return r;
}

std::shared_ptr<WebRequest> WebRequest::GetTexture(std::string url, bool readable) {
  auto r = std::make_shared<WebRequest>("GET", std::move(url));
  r->download_ = std::make_shared<DownloadHandlerTexture>(readable);
  return r;
}

std::shared_ptr<WebRequest> WebRequest::GetAudioClip(std::string url) {
  auto r = std::make_shared<WebRequest>("GET", std::move(url));
  r->download_ = std::make_shared<DownloadHandlerAudioClip>();
  return r;
}

void WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
  if (sent_) {
    Debug::LogError("WebRequest: headers cannot be changed after the request was sent");
    return;
  }
  // A line break would end the header early and start another one in the request, and a colon
  // would cut the name short.
  if (name.empty() || name.find_first_of(":\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
    Debug::LogError("WebRequest: invalid header name or value");
    return;
  }
  detail::SetHeader(requestHeaders_, name, value);
}

std::string WebRequest::GetRequestHeader(const std::string& name) const {
  return detail::FindHeader(requestHeaders_, name);
}

void WebRequest::set_timeout(int seconds) {
  // Zero or less means no timeout. The product is computed as long long and capped to fit an int:
  // 30 gives 30000 ms, while 3000000 seconds would give 3000000000 and becomes 2000000000.
  timeoutMs_ = seconds > 0 ? static_cast<int>(std::min<long long>(seconds * 1000LL, 2000000000LL)) : 0;
}

std::shared_ptr<WebRequestAsyncOperation> WebRequest::SendWebRequest() {
  if (disposed_) {
    Debug::LogError("WebRequest: send after Dispose");
    auto op = std::make_shared<WebRequestAsyncOperation>();
    // This operation is born finished and has no request, so webRequest() gives null and a
    // callback set on it runs immediately.
    op->done_ = true;
    return op;
  }
  if (sent_) {
    Debug::LogError("WebRequest: the request was sent already");
    return operation_;
  }
  sent_ = true;
  operation_ = std::make_shared<WebRequestAsyncOperation>();
  // Weak because the request owns the operation; a strong reference would keep both alive forever.
  // The request itself must be held by a shared_ptr, as shared_from_this requires.
  operation_->request_ = weak_from_this();
  auto transfer = std::make_shared<detail::WebTransfer>(shared_from_this());
  transfer_ = transfer;
  transfer->Start();
  return operation_;
}

float WebRequest::downloadProgress() const {
  if (result_ == WebRequestResult::Success) return 1.0f;
  if (!sent_) return 0.0f;
  // Covers an unknown size and also a total of 0, which could not be divided by. Otherwise 300 of
  // 1200 bytes give 0.25, and a failed request keeps its last ratio.
  if (downloadTotal_ <= 0) return -1.0f;
  return std::clamp(static_cast<float>(static_cast<double>(downloadNow_) / static_cast<double>(downloadTotal_)), 0.0f, 1.0f);
}

float WebRequest::uploadProgress() const {
  // With no body to measure, the value is 0 before the send, -1 while in flight and 1 at the end,
  // whatever the result.
  if (!upload_ || upload_->data().empty()) return isDone() ? 1.0f : (sent_ ? -1.0f : 0.0f);
  if (result_ == WebRequestResult::Success) return 1.0f;
  return std::clamp(static_cast<float>(static_cast<double>(uploadedBytes_) / static_cast<double>(upload_->data().size())), 0.0f, 1.0f);
}

std::string WebRequest::GetResponseHeader(const std::string& name) const {
  return detail::FindHeader(responseHeaders_, name);
}

void WebRequest::Abort() {
  if (isDone() || !transfer_) return;
  auto t = transfer_;  // Abort ends the request and drops transfer_
  t->Abort();
}

void WebRequest::Dispose() {
  if (disposed_) return;
  // Comes before the rest so that a completion callback run by the abort still finds the request
  // undisposed and its handlers in place.
  Abort();
  disposed_ = true;
  download_.reset();
  upload_.reset();
}

void WebRequest::Finish(WebRequestResult result, std::string error) {
  result_ = result;
  error_ = std::move(error);
  auto keep = shared_from_this();  // the transfer may have held the last reference
  // Dropped before the callback runs, so an Abort made from it returns at once. Result and error
  // are already set for the callback to read.
  transfer_.reset();
  if (operation_) operation_->Finish();
}

}  // namespace engine

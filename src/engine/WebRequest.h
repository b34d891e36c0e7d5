// The engine's web request: one HTTP(S) or file:// request with a download handler, driven by
// the frame loop and observed on the main thread.
//
//   auto req = WebRequest::Get(url);
//   req->SetRequestHeader("Accept-Encoding", "deflate, gzip");
//   req->set_timeout(20);
//   auto op = req->SendWebRequest();
//   ... each frame: if (req->isDone()) { req->result(), req->error(), req->responseCode() ... }
//
// - The timeout covers the whole request, in seconds; <= 0 leaves it unset (no limit).
// - Redirects are followed (at most 10, to http or https only).
// - Content is decoded (gzip, deflate, and br when the transport supports it) before it reaches
//   the download handler, so a file handler's file holds the decoded bytes. An Accept-Encoding
//   header set by the caller is filtered to what the transport decodes.
// - "file://" URLs read the file (a regular file only) and complete on the next frame.
// - The transfer runs on the transport's network thread: body bytes reach the download handler
//   there (a file handler writes its file there). Completions, progress and response headers
//   become visible only in the frame loop's NetworkPoll phase, never in the frame of
//   SendWebRequest's call; between two such phases the request's state does not change.
// - error() is made from codes (never from text the server sent).
// Main thread only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/NetTransport.h"

namespace engine {

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

namespace detail {
class WebTransfer;
}

// Receives the (decoded) body. The base keeps nothing; Buffer and the typed handlers keep the
// bytes in memory.
//
// Threads: Begin, Receive and EndBody run on the network thread, one at a time and never after
// the request was aborted; Complete and Fail run on the main thread, after the network thread is
// done with the handler (Fail(true) of an abort may come at any moment, and then nothing of the
// network thread follows). data(), text() and error() are for the main thread once the request is
// done.
class DownloadHandler {
 public:
  virtual ~DownloadHandler();
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;

  // The received bytes (empty for a file handler).
  const std::vector<std::uint8_t>& data() const { return bytes_; }
  // The bytes as text (UTF-8, as received).
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }
  // True once the request ended and the handler finished its work.
  bool isDone() const { return done_; }
  // Failure text of the handler itself (a file that could not be written, a body that could not
  // be decoded); "" when none.
  const std::string& error() const { return error_; }

 protected:
  DownloadHandler() = default;
  // Network thread. Begin: the final response starts (status 0 for file://); false stops the
  // request as a data-processing error. Receive: a piece of the decoded body. EndBody: the whole
  // body of a successful response arrived (a file handler closes its file); false fails the
  // request with error().
  virtual bool Begin(long status);
  virtual bool Receive(const std::uint8_t* bytes, std::size_t n);
  virtual bool EndBody();
  // Main thread. The request succeeded with the whole body received: the place where typed
  // handlers decode their bytes (bundles, textures, clips). False fails the request with
  // error().
  virtual bool Complete();
  // Main thread. The request failed (aborted true when by Abort or Dispose).
  virtual void Fail(bool aborted);
  void SetError(std::string text) { error_ = std::move(text); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  friend class detail::WebTransfer;
  std::vector<std::uint8_t> bytes_;
  std::string error_;
  bool done_ = false;
};

// Keeps the whole body in memory, up to BodyLimits::maxBufferedBytes: a longer body fails the
// request as a data-processing error.
class DownloadHandlerBuffer : public DownloadHandler {
 public:
  DownloadHandlerBuffer() = default;

 protected:
  bool Receive(const std::uint8_t* bytes, std::size_t n) override;
};

// Streams the body of a successful (2xx) response into `path`, creating missing folders. The
// file is created (truncated) when the body starts; a body of an error status is not written.
// With removeFileOnAbort the file is deleted when the request is aborted or disposed before it
// completed, and also when the request fails after the file was started (so a truncated file is
// never left behind as if it were complete). Bytes are written with plain write calls (no
// buffering in the process), so writtenBytes() bytes of the file are readable at any moment.
class DownloadHandlerFile : public DownloadHandler {
 public:
  explicit DownloadHandlerFile(std::string path);
  ~DownloadHandlerFile() override;

  const std::string& path() const { return path_; }
  bool removeFileOnAbort() const { return removeFileOnAbort_; }
  void set_removeFileOnAbort(bool v) { removeFileOnAbort_ = v; }
  // Bytes written to the file so far (any thread).
  std::uint64_t writtenBytes() const { return written_.load(std::memory_order_acquire); }

 protected:
  bool Begin(long status) override;
  bool Receive(const std::uint8_t* bytes, std::size_t n) override;
  bool EndBody() override;
  void Fail(bool aborted) override;

 private:
  bool CloseFile();
  std::string path_;
  int fd_ = -1;
  bool started_ = false;
  bool writeBody_ = true;
  bool removeFileOnAbort_ = false;
  std::atomic<std::uint64_t> written_{0};
};

class AssetBundle;
class Texture2D;
class AudioClip;
template <class T>
class Ref;

// Typed memory handlers: they keep the bytes (data()) and, when the request succeeds, make the
// object from them (AssetDownloadHandlers.cpp); a body that does not decode fails the request
// as a data-processing error with the handler's error().
class DownloadHandlerAssetBundle : public DownloadHandlerBuffer {
 public:
  DownloadHandlerAssetBundle() = default;
  ~DownloadHandlerAssetBundle() override;
  // The bundle, null until the request succeeded.
  Ref<AssetBundle> assetBundle() const;

 protected:
  bool Complete() override;

 private:
  std::shared_ptr<AssetBundle> bundle_;
};

class DownloadHandlerTexture : public DownloadHandlerBuffer {
 public:
  explicit DownloadHandlerTexture(bool readable = false) : readable_(readable) {}
  ~DownloadHandlerTexture() override;
  bool readable() const { return readable_; }
  // The decoded texture (readable only when asked), null until the request succeeded.
  Ref<Texture2D> texture() const;

 protected:
  bool Complete() override;

 private:
  bool readable_;
  std::shared_ptr<Texture2D> texture_;
};

class DownloadHandlerAudioClip : public DownloadHandlerBuffer {
 public:
  DownloadHandlerAudioClip() = default;
  ~DownloadHandlerAudioClip() override;
  // An opaque clip of the body (AudioClip::FromEncodedData), null until the request succeeded.
  Ref<AudioClip> audioClip() const;

 protected:
  bool Complete() override;

 private:
  std::shared_ptr<AudioClip> clip_;
};

// A request body held in memory.
class UploadHandlerRaw {
 public:
  explicit UploadHandlerRaw(std::vector<std::uint8_t> bytes) : data_(std::move(bytes)) {}
  const std::vector<std::uint8_t>& data() const { return data_; }
  const std::string& contentType() const { return contentType_; }
  void set_contentType(std::string v) { contentType_ = std::move(v); }

 private:
  std::vector<std::uint8_t> data_;
  std::string contentType_;
};

class WebRequest;

// What SendWebRequest returns: it keeps its own handle on the send, so it still answers after
// the request was disposed (webRequest() is then null).
class WebRequestAsyncOperation {
 public:
  bool isDone() const { return done_; }
  float progress() const;
  // The request, or null once it was disposed.
  std::shared_ptr<WebRequest> webRequest() const;
  // Called once, in the NetworkPoll phase, when the request ends (at once if it already has).
  void set_completed(std::function<void(WebRequestAsyncOperation&)> fn);

 private:
  friend class WebRequest;
  friend class detail::WebTransfer;
  void Finish();
  std::weak_ptr<WebRequest> request_;
  std::function<void(WebRequestAsyncOperation&)> completed_;
  bool done_ = false;
};

class WebRequest : public std::enable_shared_from_this<WebRequest> {
 public:
  using FormFields = std::vector<std::pair<std::string, std::string>>;  // kept in order

  static std::shared_ptr<WebRequest> Get(std::string url);
  // "application/x-www-form-urlencoded" body of the fields, in order.
  static std::shared_ptr<WebRequest> Post(std::string url, const FormFields& form);
  // A raw body with a memory download handler.
  static std::shared_ptr<WebRequest> Post(std::string url, std::vector<std::uint8_t> body, std::string contentType);
  static std::shared_ptr<WebRequest> Put(std::string url, std::vector<std::uint8_t> body);
  static std::shared_ptr<WebRequest> GetAssetBundle(std::string url);
  static std::shared_ptr<WebRequest> GetTexture(std::string url, bool readable = false);
  static std::shared_ptr<WebRequest> GetAudioClip(std::string url);

  // Percent-encoding of form values (RFC 3986 unreserved kept, space as "+").
  static std::string EscapeURL(std::string_view text);

  WebRequest(std::string method, std::string url);
  ~WebRequest();
  WebRequest(const WebRequest&) = delete;
  WebRequest& operator=(const WebRequest&) = delete;

  // Before sending only (later calls are ignored with an error log). A second value for a name
  // replaces the first.
  void SetRequestHeader(const std::string& name, const std::string& value);
  std::string GetRequestHeader(const std::string& name) const;

  int timeout() const { return timeoutMs_ / 1000; }
  void set_timeout(int seconds);
  // Finer form of the same whole-request limit (tests).
  void set_timeoutMilliseconds(int ms) { timeoutMs_ = ms > 0 ? ms : 0; }

  const std::shared_ptr<DownloadHandler>& downloadHandler() const { return download_; }
  void set_downloadHandler(std::shared_ptr<DownloadHandler> h) { download_ = std::move(h); }
  const std::shared_ptr<UploadHandlerRaw>& uploadHandler() const { return upload_; }
  void set_uploadHandler(std::shared_ptr<UploadHandlerRaw> h) { upload_ = std::move(h); }

  // Starts the request. A second send, or a send after Dispose, starts nothing: the returned
  // operation is done at once (after Dispose its webRequest() is null and the request keeps
  // its state; an error is logged).
  std::shared_ptr<WebRequestAsyncOperation> SendWebRequest();

  bool isDone() const { return result_ != WebRequestResult::InProgress; }
  WebRequestResult result() const { return result_; }
  // "" while in progress or on success.
  const std::string& error() const { return error_; }
  // The final HTTP status, 0 without a response (file:// gives 200 when read).
  long responseCode() const { return responseCode_; }
  // How the transfer ended (ReceiveFailure: the connection failed while the body arrived);
  // Success while in progress, after an abort and for file:// reads.
  HttpTransportStatus transportStatus() const { return transportStatus_; }
  // 0..1; -1 when unknown (no length announced).
  float downloadProgress() const;
  float uploadProgress() const;
  // Decoded body bytes handed to the handler.
  std::uint64_t downloadedBytes() const { return downloadedBytes_; }
  std::uint64_t uploadedBytes() const { return uploadedBytes_; }
  const std::string& method() const { return method_; }
  const std::string& url() const { return url_; }
  bool isSent() const { return sent_; }
  bool isDisposed() const { return disposed_; }

  // Case-insensitive; "" when absent. Headers of the final response only.
  std::string GetResponseHeader(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& responseHeaders() const { return responseHeaders_; }

  // Ends a request in flight at once: ConnectionError "Request aborted"; the handler's Fail runs
  // (a file handler with removeFileOnAbort deletes its file). No effect when done or not sent.
  void Abort();
  // Aborts when in flight, then releases the handlers. The object stays valid.
  void Dispose();

 private:
  friend class detail::WebTransfer;
  void Finish(WebRequestResult result, std::string error);

  std::string method_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> requestHeaders_;
  std::vector<std::pair<std::string, std::string>> responseHeaders_;
  std::shared_ptr<DownloadHandler> download_;
  std::shared_ptr<UploadHandlerRaw> upload_;
  std::shared_ptr<WebRequestAsyncOperation> operation_;
  std::shared_ptr<detail::WebTransfer> transfer_;
  int timeoutMs_ = 0;
  WebRequestResult result_ = WebRequestResult::InProgress;
  std::string error_;
  long responseCode_ = 0;
  HttpTransportStatus transportStatus_ = HttpTransportStatus::Success;
  std::uint64_t downloadedBytes_ = 0;
  std::uint64_t uploadedBytes_ = 0;
  std::int64_t downloadTotal_ = -1;  // encoded length announced by the server
  std::int64_t downloadNow_ = 0;     // encoded bytes received (as of the last network phase)
  bool sent_ = false;
  bool disposed_ = false;
};

}  // namespace engine

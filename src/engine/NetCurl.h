// Internal to the transport (WebRequest, AsyncHttp, BlockingHttp, NetTransport): the shared
// libcurl plumbing. Not for other code.
#pragma once

#include <curl/curl.h>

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

// A transfer driven by the shared multi handle on the main thread.
class CurlJob : public std::enable_shared_from_this<CurlJob> {
 public:
  CurlJob();
  virtual ~CurlJob();
  CurlJob(const CurlJob&) = delete;
  CurlJob& operator=(const CurlJob&) = delete;

  CURL* easy() const { return easy_; }
  // curl ended the transfer (the handle is already out of the multi handle).
  virtual void OnDone(CURLcode code) = 0;
  // Once per Poll before curl runs (deadlines and the like).
  virtual void OnFrame() {}
  // After curl ran in this Poll (hand buffered data to readers).
  virtual void AfterPerform() {}
  // Dropped by ResetForTests: end quietly, no user callbacks.
  virtual void OnReset() = 0;

  // The frame the job was added in; curl's completion is held back to a later frame.
  std::int32_t startFrame = 0;

 private:
  CURL* easy_;
};

// Adds the job to the multi handle (main thread). False if curl refused it.
bool AddJob(const std::shared_ptr<CurlJob>& job);
// Takes the job out (no OnDone). Safe when it is not in.
void RemoveJob(CurlJob* job);
// Jobs that run only through OnFrame (file:// reads) are kept here without a curl transfer.
void AddFrameJob(const std::shared_ptr<CurlJob>& job);
void RemoveFrameJob(CurlJob* job);
// True while Poll runs curl (callbacks of curl must not add or remove jobs).
bool InPerform();

// TLS, validation, keep-alive, protocols, no signals, no proxy.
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

// Blocking requests alive now, so the reset can abort them (any thread).
void RegisterBlocking(BlockingHttpRequest* r);
void UnregisterBlocking(BlockingHttpRequest* r);

}  // namespace engine::detail

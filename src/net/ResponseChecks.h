// Checks of an answer against its request, shared by the download kinds: a partial answer (206)
// is taken only for a range that was asked for, and only as the rest of the file from where the
// request resumed; a body that ended before its end is named as cut short.
//
// Error texts are made from numbers the checks parsed, never from text the server sent.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/WebRequest.h"

namespace QelGame {

// "bytes <first>-<last>/<complete>" of a Content-Range header; complete -1 for "*".
struct ContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t complete = -1;
};

// The range of a Content-Range value (unit "bytes", case-insensitive; white space around the
// parts allowed); nullopt for anything else, also for last < first or last >= complete.
std::optional<ContentRange> ParseContentRange(std::string_view value);

// Why an answer does not fit a request for the bytes from `offset` to the end of the file
// (offset 0: the whole file, sent without a Range header); nullopt when it fits. A 206 fits only
// a ranged request, with a Content-Range that starts at offset, runs to the end of the file and
// agrees with the Content-Length (-1: none stated). Other statuses are not judged here: a 200 to
// a ranged request is the whole file, and the caller starts again from byte 0.
//   "Range Not Match: Expected the whole file, but current is a part (206)"
//   "Range Not Match: Expected bytes 1000-, but current is 206 bytes 0-4/11"
std::optional<std::string> PartialAnswerFault(int status, std::string_view contentRange, std::int64_t offset,
                                              std::int64_t contentLength);

// The error of a body whose connection failed before its end:
//   "Body Cut Short: received 1000 of 100000 bytes" (announced < 0: "received 1000 bytes")
std::string BodyCutShortText(std::int64_t received, std::int64_t announced);

// The length a response states for its body as it reaches the reader: its Content-Length, or -1
// when it states none, an unusable one, or a content coding (the stated length is then of the
// encoded bytes).
std::int64_t StatedBodyLength(std::string_view contentLength, std::string_view contentEncoding);

// The error text and type of an engine request of a download kind that did not succeed: a
// refused partial answer ("Http", the fault), a 2xx body cut short ("Web"), else "Http" with
// "{engine error}: {status}".
std::pair<std::string, std::string_view> RequestFailure(const engine::WebRequest& request);

// Whether a handler refused a partial answer (main thread, once the request is done).
class PartialAnswerRefusal {
 public:
  virtual ~PartialAnswerRefusal() = default;
  bool refusedPartialAnswer() const { return refused_; }

 protected:
  bool refused_ = false;  // set on the network thread, read once the request is done
};

// A download handler of the engine request that takes whole files only: a partial answer (206)
// fails the request before any byte reaches the handler, with the fault as the handler's error.
// For kinds that send no Range header.
template <class Handler>
class WholeAnswerHandler : public Handler, public PartialAnswerRefusal {
 public:
  using Handler::Handler;

 protected:
  bool Begin(long status) override {
    if (auto fault = PartialAnswerFault(static_cast<int>(status), {}, 0, -1)) {
      refused_ = true;
      this->SetError(std::move(*fault));
      return false;
    }
    return Handler::Begin(status);
  }
};

}  // namespace QelGame

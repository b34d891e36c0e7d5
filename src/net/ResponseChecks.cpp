/*
 * Judges whether an HTTP answer fits the download that asked for it, and words the failure when it
 * does not. Small helpers consume a string_view from the front, and ParseContentRange chains them
 * into a strict parser. PartialAnswerFault compares the parsed range with the resume offset, while
 * RequestFailure picks the text and error type for a failed request. Throughout, -1 stands for an
 * unknown length.
 */
#include "net/ResponseChecks.h"

#include <cctype>

#include "foundation/Format.h"
#include "net/HttpErrors.h"

namespace QelGame {
namespace {

void SkipSpace(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

// Up to 18 decimal digits (no overflow); false when there are none or more.
bool TakeNumber(std::string_view& s, std::int64_t& out) {
  SkipSpace(s);
  std::size_t n = 0;
  std::int64_t v = 0;
  while (n < s.size() && s[n] >= '0' && s[n] <= '9') {
    // A nineteenth digit is refused: 18 nines still fit in int64, so v cannot overflow.
    if (n == 18) return false;
    v = v * 10 + (s[n] - '0');
    ++n;
  }
  if (n == 0) return false;
  s.remove_prefix(n);
  SkipSpace(s);
  out = v;
  return true;
}

bool TakeChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

std::string RangeText(const ContentRange& r) {
  return Format("bytes {0}-{1}/{2}", r.first, r.last, r.complete < 0 ? std::string("*") : std::to_string(r.complete));
}

}  // namespace

// Accepts, for example, "bytes 100-199/200" as first 100, last 199, complete 200; a "*" as the
// total gives complete -1.
std::optional<ContentRange> ParseContentRange(std::string_view s) {
  SkipSpace(s);
  constexpr std::string_view kUnit = "bytes";
  // The text must be longer than the unit, or front() below would read an empty view.
  if (s.size() <= kUnit.size()) return std::nullopt;
  for (std::size_t i = 0; i < kUnit.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != kUnit[i]) return std::nullopt;
  s.remove_prefix(kUnit.size());
  if (s.front() != ' ' && s.front() != '\t') return std::nullopt;
  ContentRange r;
  if (!TakeNumber(s, r.first) || !TakeChar(s, '-') || !TakeNumber(s, r.last) || !TakeChar(s, '/')) return std::nullopt;
  SkipSpace(s);
  if (TakeChar(s, '*')) {
    r.complete = -1;
    SkipSpace(s);
  } else if (!TakeNumber(s, r.complete)) {
    return std::nullopt;
  }
  // Positions are inclusive and count from 0, so with a total of 200 the last may be at most 199.
  // Trailing text also fails.
  if (!s.empty() || r.last < r.first || (r.complete >= 0 && r.last >= r.complete)) return std::nullopt;
  return r;
}

std::optional<std::string> PartialAnswerFault(int status, std::string_view contentRange, std::int64_t offset,
                                              std::int64_t contentLength) {
  if (status != 206) return std::nullopt;
  const auto range = ParseContentRange(contentRange);
  // A resumed answer must start at the offset and run to the end of a known total. For offset 100,
  // "bytes 100-199/200" passes with a length of 100 or an unknown one; "bytes 100-149/200" is a
  // fault.
  if (offset > 0 && range && range->first == offset && range->complete >= 0 && range->last == range->complete - 1 &&
      (contentLength < 0 || contentLength == range->last - range->first + 1))
    return std::nullopt;
  if (offset <= 0) return std::string("Range Not Match: Expected the whole file, but current is a part (206)");
  const std::string expected = Format("bytes {0}-", offset);
  std::string current = range ? "206 " + RangeText(*range) : std::string("206 without a valid Content-Range");
  // Names the length only when it contradicts the range, which would otherwise look correct in the
  // message.
  if (range && contentLength >= 0 && contentLength != range->last - range->first + 1)
    current += Format(" in {0} bytes", contentLength);
  return Format("Range Not Match: Expected {0}, but current is {1}", expected, current);
}

std::string BodyCutShortText(std::int64_t received, std::int64_t announced) {
  if (announced < 0) return Format("Body Cut Short: received {0} bytes", received);
  return Format("Body Cut Short: received {0} of {1} bytes", received, announced);
}

std::int64_t StatedBodyLength(std::string_view contentLength, std::string_view contentEncoding) {
  std::string_view encoding = contentEncoding;
  SkipSpace(encoding);
  // With a content encoding, Content-Length counts the encoded bytes and says nothing certain
  // about the decoded size.
  if (!encoding.empty() && encoding != "identity") return -1;
  std::int64_t n = 0;
  std::string_view s = contentLength;
  if (!TakeNumber(s, n) || !s.empty()) return -1;
  return n;
}

std::pair<std::string, std::string_view> RequestFailure(const engine::WebRequest& request) {
  const long status = request.responseCode();
  const engine::DownloadHandler* handler = request.downloadHandler().get();
  // A missing handler is fine, as dynamic_cast of a null pointer gives null.
  const auto* refusal = dynamic_cast<const PartialAnswerRefusal*>(handler);
  // The refusal is tested first because the handler's own text says more than the general
  // transport error.
  if (refusal && refusal->refusedPartialAnswer()) return {handler->error(), HttpErrors::TYPE_HTTP};
  // A success status with a receive failure means the body broke off after good headers, so it is
  // reported as Web with byte counts.
  if (status >= 200 && status <= 299 && request.transportStatus() == engine::HttpTransportStatus::ReceiveFailure)
    return {BodyCutShortText(static_cast<std::int64_t>(request.downloadedBytes()),
                             StatedBodyLength(request.GetResponseHeader("Content-Length"),
                                              request.GetResponseHeader("Content-Encoding"))),
            HttpErrors::TYPE_WEB};
  return {Format("{0}: {1}", request.error(), static_cast<std::int64_t>(status)), HttpErrors::TYPE_HTTP};
}

}  // namespace QelGame

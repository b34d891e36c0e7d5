/*
 * Walks the raw bytes one head at a time, skipping well-formed 1xx answers, until it reaches a
 * final status or something it cannot accept. The result is filled in stages: the status first,
 * then the body and the plain flag together once every header has passed. An early return
 * therefore leaves whatever was certain so far, and a caller must look at the plain flag before it
 * relies on the body.
 */
#include "HttpAnswer.h"

#include <cctype>
#include <vector>

namespace fuzz {
namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// An empty line is refused too, and so is a lone CR or LF inside a line.
bool Printable(const std::string& line) {
  for (unsigned char c : line)
    if ((c < 0x20 && c != '\t') || c > 0x7e) return false;
  return !line.empty();
}

}  // namespace

HttpAnswer ReadHttpAnswer(const std::string& sent) {
  HttpAnswer a;
  std::size_t at = 0;
  for (;;) {
    const std::size_t headEnd = sent.find("\r\n\r\n", at);
    if (headEnd == std::string::npos) return a;
    std::vector<std::string> lines;
    for (std::size_t p = at; p < headEnd;) {
      const std::size_t e = sent.find("\r\n", p);
      // The last line ends where the blank-line marker begins, so its end is headEnd itself.
      lines.push_back(sent.substr(p, (e == std::string::npos || e > headEnd ? headEnd : e) - p));
      p = e == std::string::npos || e >= headEnd ? headEnd : e + 2;
    }
    if (lines.empty()) return a;
    for (const auto& l : lines)
      if (!Printable(l)) return a;
    const std::string& first = lines.front();
    // The length test comes first because the later ones index up to 11; "HTTP/1.1 200" is exactly
    // 12 characters and passes.
    if (first.size() < 12 || first.compare(0, 7, "HTTP/1.") != 0 || first[8] != ' ' ||
        !std::isdigit(static_cast<unsigned char>(first[9])) || !std::isdigit(static_cast<unsigned char>(first[10])) ||
        !std::isdigit(static_cast<unsigned char>(first[11])) || (first.size() > 12 && first[12] != ' '))
      return a;
    const int status = (first[9] - '0') * 100 + (first[10] - '0') * 10 + (first[11] - '0');
    if (status < 200) {
      at = headEnd + 4;  // an interim answer: the next one follows
      continue;
    }
    a.status = status;
    if (status == 204 || status == 304) return a;  // no body, whatever the head says
    // -1 means no Content-Length yet, so a second one is refused even when it repeats the same
    // value.
    long length = -1;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::size_t colon = lines[i].find(':');
      if (colon == 0 || colon == std::string::npos) return a;
      const std::string name = Lower(lines[i].substr(0, colon));
      if (name.find_first_of(" \t") != std::string::npos) return a;  // also a folded line
      std::string value = lines[i].substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.erase(0, 1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.pop_back();
      if (name == "transfer-encoding" || name == "content-encoding" || name == "location") return a;
      if (name != "content-length") continue;
      // Nine digits reach at most 999999999, which fits a 32-bit long.
      if (length >= 0 || value.empty() || value.size() > 9) return a;
      length = 0;
      for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return a;
        length = length * 10 + (c - '0');
      }
    }
    // headEnd + 4 never exceeds the size, so the subtraction cannot wrap. Bytes beyond the
    // declared length are left out of the body: length 3 before "abcde" gives "abc".
    if (length < 0 || sent.size() - headEnd - 4 < static_cast<std::size_t>(length)) return a;
    a.plain = true;
    a.body = sent.substr(headEnd + 4, static_cast<std::size_t>(length));
    return a;
  }
}

}  // namespace fuzz

#include "resources/ResourceLists.h"

#include <charconv>

namespace QelGame::reslists {

namespace {
bool IsLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool IsExtChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

bool IsValidMd5(std::string_view md5) {
  if (md5.size() != 32) return false;
  for (char c : md5)
    if (!IsLowerHex(c)) return false;
  return true;
}

bool IsValidExtension(std::string_view ext) {
  if (ext.empty()) return true;
  int parts = 0;
  while (!ext.empty()) {
    if (ext[0] != '.' || ++parts > 2) return false;
    ext.remove_prefix(1);
    std::size_t n = 0;
    while (n < ext.size() && IsExtChar(ext[n])) ++n;
    if (n == 0 || n > 15) return false;
    ext.remove_prefix(n);
  }
  return true;
}

bool IsSafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view seg = path.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    for (char c : seg)
      if (c == '\\' || c == ':' || c == '\0') return false;
    start = end + 1;
  }
  return true;
}

std::optional<std::int32_t> ParseInt32(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::int32_t v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v, 10);
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

RecordParse ParseResListRecord(std::string_view line, ResListRecord& out) {
  if (line.size() < 2) return RecordParse::TooShort;
  const std::string_view inner = line.size() > 4 ? line.substr(2, line.size() - 4) : std::string_view();
  // Fields in place; quotes are dropped while a field is copied out.
  std::string_view fields[6];
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = inner.find(',', start);
    const std::size_t end = comma == std::string_view::npos ? inner.size() : comma;
    if (count < 6) fields[count] = inner.substr(start, end - start);
    ++count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count < 5) return RecordParse::TooFew;
  auto unquoted = [](std::string_view f, std::string& to) {
    to.clear();
    to.reserve(f.size());
    for (char c : f)
      if (c != '\'') to.push_back(c);
  };
  unquoted(fields[0], out.logicalPath);
  unquoted(fields[1], out.md5);
  std::string sizeText;
  unquoted(fields[4], sizeText);
  const auto size = ParseInt32(sizeText);
  if (!size || !IsSafeRelativePath(out.logicalPath) || !IsValidMd5(out.md5)) return RecordParse::BadField;
  out.size = *size;
  if (count >= 6) {
    std::string ext;
    unquoted(fields[5], ext);
    if (!IsValidExtension(ext)) return RecordParse::BadField;
    out.ext = std::move(ext);
  } else {
    out.ext.reset();
  }
  return RecordParse::Ok;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

std::string WriteResListText(const std::vector<std::vector<ResListEntry>>& sections) {
  std::string text;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    if (s > 0) text += '\n';  // the empty line that ends the section before
    for (const auto& e : sections[s]) {
      text += "['";
      text += e.logicalPath;
      text += "','";
      text += e.md5;
      text += "','0','0','";
      text += std::to_string(e.size);
      text += "','";
      text += e.ext;
      text += "']\n";
    }
  }
  return text;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

PackageListLine ParsePackageListLine(std::string_view line) {
  PackageListLine out;
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) {
    out.physical = line;
    return out;
  }
  out.physical = line.substr(0, eq);
  std::string_view rest = line.substr(eq + 1);
  const std::size_t eq2 = rest.find('=');
  out.logical = eq2 == std::string_view::npos ? rest : rest.substr(0, eq2);
  return out;
}

std::string WritePackageListText(const std::vector<PackageListEntry>& launch, const std::vector<PackageListEntry>& rest) {
  std::string text;
  auto put = [&text](const PackageListEntry& e) {
    text += e.physical;
    if (!e.logical.empty()) {
      text += '=';
      text += e.logical;
    }
    text += '\n';
  };
  for (const auto& e : launch) put(e);
  text += '\n';
  for (const auto& e : rest) put(e);
  return text;
}

}  // namespace QelGame::reslists

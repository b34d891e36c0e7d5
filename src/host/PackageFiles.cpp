// "com.qelworks.kvn.utils.ResourceLoader": package files read from a folder.
#include <fstream>
#include <limits>

#include "host/AndroidHost.h"
#include "host/detail/HostClasses.h"

namespace host::detail {
namespace fs = std::filesystem;

namespace {

// A check of the text alone; the disk is not touched. Only a whole ".." component is refused:
// "a/../b" fails, while "a..b/c" passes.
bool SafeRelative(std::string_view p) {
  if (p.empty() || p.front() == '/') return false;
  if (p.find('\\') != std::string_view::npos || p.find('\0') != std::string_view::npos) return false;
  std::size_t start = 0;
  // The bound includes p.size(), so the empty component after a trailing slash is visited too and
  // the loop then ends: for "a/" the starts are 0, 2 and 3.
  while (start <= p.size()) {
    std::size_t end = p.find('/', start);
    if (end == std::string_view::npos) end = p.size();
    if (p.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// True when `inner` is `outer` or lies below it, compared component by component.
bool IsWithin(const fs::path& outer, const fs::path& inner) {
  auto o = outer.begin(), i = inner.begin();
  for (; o != outer.end(); ++o, ++i) {
    if (o->empty()) continue;  // a trailing separator's empty component
    // Whole components are compared because a plain text prefix would accept "/data/app2/x" as
    // lying below "/data/app".
    if (i == inner.end() || *o != *i) return false;
  }
  return true;
}

// Indexing args[0] needs no size check: each descriptor registered below starts with a String. A
// null argument ends like a refused path.
std::optional<fs::path> ArgPath(const std::vector<JValue>& args) {
  auto text = args[0].asString();
  if (!text) return std::nullopt;
  return ResolvePackagePath(AndroidHost::packageRoot(), *text);
}

// The file's bytes as a text or a byte array (read straight into it).
template <class Buffer = std::string>
std::optional<Buffer> ReadAll(const fs::path& path) {
  // The error_code form reports a missing file as nullopt instead of throwing a filesystem_error
  // through the host method.
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  // A Java byte[] holds at most 2^31 - 1 bytes.
  if (size > static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()))
    throw JavaException(java::kOutOfMemoryError, "package file too large: " + path.string());
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // Parentheses choose the constructor taking a count and a fill value; braces would mean a list
  // of elements.
  Buffer data(static_cast<std::size_t>(size), 0);
  in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
  data.resize(static_cast<std::size_t>(in.gcount()));  // a file that shrank meanwhile
  if (in.bad()) return std::nullopt;
  return data;
}

// A line of only spaces or tabs counts as blank, not just one of length zero.
bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r\f\v") == std::string_view::npos; }

// The lines before the n-th blank line, joined with "\n"; everything when n <= 0 or there are
// fewer blank lines.
std::string LinesBeforeEmptyLine(const std::string& text, std::int32_t n) {
  // For "a\nb\n\nc", n = 1 stops at the third line and gives "a\nb"; n = 2 finds only one blank
  // line and gives the whole text.
  std::string out;
  std::int32_t blanks = 0;
  std::size_t start = 0;
  bool first = true;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string_view line(text.data() + start, end - start);
    // Lines ending in "\r\n" lose the carriage return, so the result uses "\n" throughout.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The counter moves only when n is positive and the line is blank, so the order of these
    // conditions matters.
    if (n > 0 && IsBlank(line) && ++blanks == n) break;
    if (last && line.empty() && !first) break;  // the text's final line feed
    // The flag is tested rather than whether out is empty, so a blank first line is kept: "\nx"
    // with n = 0 stays "\nx".
    if (!first) out += '\n';
    out.append(line);
    first = false;
    if (last) break;
    start = end + 1;
  }
  return out;
}

}  // namespace

// The text check comes first, then the disk is asked. A directory or a missing file gives nullopt
// as well.
std::optional<fs::path> ResolvePackagePath(const fs::path& root, std::string_view relative) {
  if (!SafeRelative(relative) || root.empty()) return std::nullopt;
  fs::path full = root / fs::path(std::string(relative));
  std::error_code ec;
  if (!fs::is_regular_file(full, ec)) return std::nullopt;
  fs::path realRoot = fs::canonical(root, ec);
  if (ec) return std::nullopt;
  // Canonical paths have symbolic links resolved, so a link inside the root that leads out of it
  // is refused. The path returned is still the unresolved one.
  fs::path realFile = fs::canonical(full, ec);
  if (ec || !IsWithin(realRoot, realFile)) return std::nullopt;
  return full;
}

JClass MakeResourceLoaderClass() {
  auto c = JClassBase::Create(kResourceLoaderClass);
  c->AddStaticMethod("isAssetExists", "(Ljava/lang/String;)Z",
                     [](const JObject&, const std::vector<JValue>& a) { return JValue(ArgPath(a).has_value()); });
  c->AddStaticMethod("getAssetString", "(Ljava/lang/String;)Ljava/lang/String;",
                     [](const JObject&, const std::vector<JValue>& a) {
                       auto path = ArgPath(a);
                       // Null covers both a refused path and an unreadable file; an existing empty
                       // file gives "".
                       return path ? JValue(ReadAll(*path)) : JValue::Null();
                     });
  c->AddStaticMethod("getAssetBytes", "(Ljava/lang/String;)[B", [](const JObject&, const std::vector<JValue>& a) {
    auto path = ArgPath(a);
    auto data = path ? ReadAll<JBytes>(*path) : std::nullopt;
    if (!data) return JValue::Null();
    return JValue(std::move(*data));
  });
  c->AddStaticMethod("readByEmptyLines", "(Ljava/lang/String;I)Ljava/lang/String;",
                     [](const JObject&, const std::vector<JValue>& a) {
                       auto path = ArgPath(a);
                       auto text = path ? ReadAll(*path) : std::nullopt;
                       if (!text) return JValue::Null();
                       return JValue(LinesBeforeEmptyLine(*text, a[1].asInt()));
                     });
  return c;
}

}  // namespace host::detail

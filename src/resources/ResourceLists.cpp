/*
 * Turns resource lists and package lists into records and back, and lays out content under names
 * made from its MD5. Reading splits a text into lines, parses each as a record and checks its
 * fields by the same rules the layout applies to its inputs. LayOutResources names and hashes the
 * inputs, writes the list text, protects it and hashes the protected bytes; MakePackageList reads
 * such a plain list back to match package files to logical paths. Nothing is shared between calls,
 * but several results are views into the caller's text, which must outlive them.
 */
#include "resources/ResourceLists.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>

#include "foundation/XStringTools.h"
#include "native/ProtectedBuffer.h"

namespace QelGame::reslists {

namespace {
// Ranges are written out, so the answer does not depend on the C locale and bytes from 0x80 up are
// refused whether char is signed or not. No quote, comma or line feed is among them, so a valid
// extension cannot break up a list record.
bool IsExtChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }
}  // namespace

namespace {
// Eight lower-case hexadecimal digits (text[0] the first) into four bytes, with no branch per
// digit: false when one is none. Bytes of 8 characters at once: each is tested against the two
// ranges by adding to it what carries it into bit 7 exactly when it is in range.
bool DecodeHex8(const char* text, std::uint8_t* out) {
  std::uint64_t x;
  // Copied rather than read through a cast pointer, as `text` may have any alignment. Eight
  // characters must be readable here.
  std::memcpy(&x, text, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);  // text[0] lowest
  constexpr std::uint64_t kOnes = 0x0101010101010101u, kHigh = kOnes * 0x80;
  // For '0' to '9' this adds 0x50 and 0x46 to each byte. '5' (0x35) gives 0x85 and 0x7b: only the
  // first has bit 7, so it is in range. ':' (0x3a) gives 0x8a and 0x80, both with bit 7, and is
  // out; '/' (0x2f) gives 0x7f and is out as well.
  const auto inRange = [x](unsigned lo, unsigned hi) {
    return (x + kOnes * (0x80 - lo)) & ~(x + kOnes * (0x7f - hi)) & kHigh;
  };
  const std::uint64_t digit = inRange('0', '9'), letter = inRange('a', 'f');
  // A byte of 0x80 or more could carry into its neighbour and spoil that one's test, so such text
  // is refused outright. Upper-case letters are in neither range and fail too.
  if ((x & kHigh) != 0 || (digit | letter) != kHigh) return false;
  // The low four bits of 'a' (0x61) are 1 and those of 'f' are 6; adding 9 for letters gives 10
  // and 15. Digits already have their value there.
  const std::uint64_t v = (x & kOnes * 0x0f) + (letter >> 7) * 9;  // each byte's value, 0 to 15
  // For "1f" byte 0 holds 1 and byte 1 holds 15: the left shift makes byte 0 0x10, the right shift
  // brings 0x0f down to it, and together they are 0x1f. The odd bytes hold mixed pairs and are
  // masked off.
  const std::uint64_t pairs = (v << 4 | v >> 8) & 0x00ff00ff00ff00ffu;  // even bytes: two digits
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(pairs >> (16 * i));
  return true;
}
}  // namespace

// Decodes into a digest it throws away, so the check and the decoding cannot disagree.
bool IsValidMd5(std::string_view md5) {
  std::uint8_t digest[16];
  return DecodeMd5(md5, digest);
}

bool DecodeMd5(std::string_view md5, std::uint8_t (&digest)[16]) {
  // Must come first: DecodeHex8 reads eight characters without knowing the length.
  if (md5.size() != 32) return false;
  bool ok = true;
  // `&=` does not stop early, so all four groups are decoded even after a bad one; on false the
  // digest may be partly written.
  for (int i = 0; i < 4; ++i) ok &= DecodeHex8(md5.data() + 8 * i, digest + 4 * i);
  return ok;
}

// Takes one dot and its run of characters per turn: ".tar.gz" passes in two turns, ".a.b.c" fails
// at its third dot, and "." fails because its run is empty.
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
  // `<=` lets a final slash be seen: for "a/" the second turn starts at 2, the size, finds an
  // empty segment and refuses the path. For "a/b" start becomes 4 and the loop ends.
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view seg = path.substr(start, end - start);
    if (seg.empty() || seg == "." || seg == "..") return false;
    // Backslashes and colons would act as separators or drive names on Windows, and a NUL would
    // cut the path short in a C call.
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
  // from_chars reports overflow, so "2147483648" is refused, and it stops at the first character
  // that is no digit, so "12a" fails on `p != end`. It takes no leading blank or "+".
  if (ec != std::errc() || p != end) return std::nullopt;
  return v;
}

// `out` may be reused from line to line. It is untouched on TooShort and TooFew, but after
// BadField it can hold part of the refused record, so use it only on Ok.
RecordParse ParseResListRecord(std::string_view line, ResListRecord& out) {
  if (line.size() < 2) return RecordParse::TooShort;
  // Takes off "['" and "']", so the first field has lost its opening quote and the sixth its
  // closing one. A line of 2 to 4 characters leaves nothing, counts as one field and ends as
  // TooFew.
  const std::string_view inner = line.size() > 4 ? line.substr(2, line.size() - 4) : std::string_view();
  // Fields in place, each found by its comma with the count of quotes in it; quotes are dropped
  // while a field is copied out. Fields after the sixth are only counted.
  std::string_view fields[6];
  std::size_t quotes[6] = {};
  std::size_t count = 0;
  for (std::size_t start = 0;;) {
    // After six fields the search stops and whatever is left counts as one more, so `count` ends
    // at 7 at most; only "under 5" and "6 or more" matter below.
    const std::size_t comma = count < 6 ? inner.find(',', start) : std::string_view::npos;
    if (count < 6) {
      fields[count] = inner.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
      for (char c : fields[count]) quotes[count] += c == '\'';
    }
    ++count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (count < 5) return RecordParse::TooFew;
  // Writers quote every field; the quotes are then only at its ends. A result is used before the
  // next call (a field with inner quotes is unquoted into the one scratch text).
  std::string scratch;
  auto unquoted = [&](std::size_t k) -> std::string_view {
    std::string_view f = fields[k];
    // Counts the quotes that are not at the ends. An empty last field arrives as a single "'",
    // which is both front and back; the size test keeps it from being subtracted twice, which
    // would wrap the unsigned count.
    const std::size_t q = quotes[k] - (!f.empty() && f.front() == '\'') - (f.size() > 1 && f.back() == '\'');
    if (!f.empty() && f.front() == '\'') f.remove_prefix(1);
    if (!f.empty() && f.back() == '\'') f.remove_suffix(1);
    if (q == 0) return f;
    scratch.clear();
    for (char c : f)
      if (c != '\'') scratch.push_back(c);
    return scratch;
  };
  out.logicalPath.assign(unquoted(0));
  out.md5.assign(unquoted(1));
  const auto size = ParseInt32(unquoted(4));
  if (!size || !IsSafeRelativePath(out.logicalPath) || !IsValidMd5(out.md5)) return RecordParse::BadField;
  out.size = *size;
  // An empty sixth field gives a present but empty extension, while five fields give none at all.
  if (count >= 6) {
    const std::string_view ext = unquoted(5);
    if (!IsValidExtension(ext)) return RecordParse::BadField;
    if (out.ext)
      out.ext->assign(ext);
    else
      out.ext.emplace(ext);
  } else {
    // Needed because a reused `out` may still carry the extension of the line before.
    out.ext.reset();
  }
  return RecordParse::Ok;
}

// "a\n\nb\n" gives "a", "" and "b". A carriage return stays on its line, and the views point into
// `text`.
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
    // Written between sections even when one is empty, so the numbering holds: with no launch
    // entries the text starts with an empty line, and the next entries are still read as section
    // 1.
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

// "p=l=x" gives physical "p" and logical "l", and the rest is dropped; "p=" gives a logical part
// that is present but empty. Both are views into `line`.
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
  // Always written, so without launch files the others still come after the first section.
  text += '\n';
  for (const auto& e : rest) put(e);
  return text;
}

namespace {
// Changes only ASCII letters; bytes of multi-byte characters pass unchanged.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}
// The extension of the last segment ("" when none).
std::string ExtensionOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t dot = path.rfind('.');
  // "a.b/c" and "x." have no extension, "x.tar.gz" has ".gz", and a name such as ".abc" is all
  // extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) || dot + 1 == path.size())
    return {};
  return std::string(path.substr(dot));
}
}  // namespace

std::string ResListPath(std::string_view language) { return "ResList/" + Lower(language) + "_astc.txt"; }

std::string PublishedResListPath(std::string_view language, std::string_view md5) {
  return "ResList/" + std::string(md5.substr(0, 2)) + "/" + std::string(md5) + "_" + Lower(language) + "_astc.txt";
}

// Unlike the two resource list paths, this one keeps the language's case: "EN" gives
// "ttttt_EN.txt" here but "en_astc.txt" there.
std::string PackageListPath(std::string_view language) {
  return language.empty() ? "AssetOptimize/ttttt.txt" : "AssetOptimize/ttttt_" + std::string(language) + ".txt";
}

// Checks each input before hashing it and throws at the first bad one, so a caller gets a whole
// layout or none.
ResourceLayout LayOutResources(const std::vector<ResourceInput>& inputs, std::string_view language) {
  ResourceLayout out;
  std::vector<std::vector<ResListEntry>> sections(3);
  std::set<std::string> seen;
  for (const auto& in : inputs) {
    if (!IsSafeRelativePath(in.logicalPath)) throw std::invalid_argument("not a safe relative path: " + in.logicalPath);
    if (!seen.insert(in.logicalPath).second) throw std::invalid_argument("given twice: " + in.logicalPath);
    if (in.section < 0 || in.section > 2) throw std::invalid_argument("no section " + std::to_string(in.section));
    // The record stores the size as an int32, so a larger count could not survive the cast below.
    if (in.bytes.size() > static_cast<std::size_t>(INT32_MAX)) throw std::invalid_argument("too large: " + in.logicalPath);
    const std::string ext = ExtensionOf(in.logicalPath);
    if (!IsValidExtension(ext)) throw std::invalid_argument("an extension the list cannot carry: " + in.logicalPath);
    ResListEntry e{in.logicalPath, XStringTools::ToMD5(in.bytes), static_cast<std::int32_t>(in.bytes.size()), ext};
    // Must come before `e` is moved into its section. Inputs with equal bytes and extension get
    // the same path, which then appears in `files` once for each.
    out.files.push_back({"GameAssets/" + e.md5.substr(0, 2) + "/" + e.md5 + ext, in.bytes});
    sections[static_cast<std::size_t>(in.section)].push_back(std::move(e));
  }
  out.listText = WriteResListText(sections);
  std::vector<std::uint8_t> list = native::ProtectBuffer(reinterpret_cast<const std::uint8_t*>(out.listText.data()),
                                                         out.listText.size(), "");
  // An empty result is taken as failure, so no empty list is ever laid out.
  if (list.empty()) throw std::invalid_argument("the resource list is too large to protect");
  out.listMd5 = XStringTools::ToMD5(list);
  out.listSize = static_cast<std::int32_t>(list.size());
  // Copies the list, as the next line moves it away; swapping the two would publish an empty file.
  out.files.push_back({PublishedResListPath(language, out.listMd5), list});
  out.files.push_back({ResListPath(language), std::move(list)});
  return out;
}

std::string MakePackageList(const std::vector<std::string>& packageFiles, std::string_view resListText) {
  struct Listed {
    std::string logical;
    int section;
  };
  std::map<std::string, Listed> byPhysical;
  int section = 0;
  ResListRecord r;
  for (const std::string_view line : SplitLines(resListText)) {
    // Counted before parsing, since an empty line is a section mark and not a record.
    if (line.empty()) {
      ++section;
      continue;
    }
    if (ParseResListRecord(line, r) != RecordParse::Ok) continue;
    // The key must be built as LayOutResources builds its paths, or no package file would match.
    // emplace keeps the first entry for a key, so content listed under several logical paths takes
    // the earliest one and its section.
    byPhysical.emplace("GameAssets/" + r.md5.substr(0, 2) + "/" + r.md5 + r.ext.value_or(""), Listed{r.logicalPath, section});
  }
  std::vector<PackageListEntry> launch, rest;
  for (const auto& f : packageFiles) {
    // rfind from position 0 tests only the start, so this skips the package lists of every
    // language.
    if (f.rfind("AssetOptimize/ttttt", 0) == 0) continue;
    auto it = byPhysical.find(f);
    if (it == byPhysical.end()) {
      // An empty logical path makes the writer leave out the "=". Files of sections 1 and 2 also
      // go to `rest`, and both groups keep the order of packageFiles.
      rest.push_back({f, ""});
    } else {
      (it->second.section == 0 ? launch : rest).push_back({f, it->second.logical});
    }
  }
  return WritePackageListText(launch, rest);
}

}  // namespace QelGame::reslists

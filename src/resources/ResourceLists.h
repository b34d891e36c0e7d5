// The two list formats of the resource book, read by the client and written by qelpack.
//
// Package list ("AssetOptimize/ttttt[_{language}].txt", plain UTF-8): one line per package
// file, "physical" or "physical=logical" for listed resources, trimmed; an empty line ends a
// section (section 0: the launch assets).
//
// Resource list ("ResList/{language}_astc.txt", a protected buffer under the empty key): UTF-8
// lines split at line feeds only, untrimmed; an empty line ends a section. A record drops its
// first two and last two characters, loses every "'", and splits at commas into logical path,
// MD5, two unread fields, size and an optional extension. The writer emits
//   ['logical','md5','0','0','size','ext']
// with line feeds, the launch assets first, then an empty line, section 1, an empty line, the
// rest.
//
// Everything here is pure: no logging, no files.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QelGame::reslists {

// ---- field rules (what a record must hold before it may name a file)

// 32 lower-case hexadecimal digits, as XStringTools::ToMD5 gives them.
bool IsValidMd5(std::string_view md5);
// Empty, or "." then 1 to 15 of [A-Za-z0-9_-], optionally again after one more ".".
bool IsValidExtension(std::string_view ext);
// Relative, "/"-separated, without "." or ".." segments, empty segments, "\", ":" or NUL.
bool IsSafeRelativePath(std::string_view path);
// A decimal int32 (an optional "-", digits, no blanks).
std::optional<std::int32_t> ParseInt32(std::string_view text);

// ---- resource list

struct ResListRecord {
  std::string logicalPath;
  std::string md5;
  std::int32_t size = 0;
  std::optional<std::string> ext;  // field [5] when present
};

enum class RecordParse {
  Ok,
  TooShort,   // under 2 characters: skipped silently
  TooFew,     // fewer than 5 fields: reported and skipped
  BadField,   // a field that may not name a file (or a size that is no int32): reported, skipped
};

// Parses one non-empty line into `out`.
RecordParse ParseResListRecord(std::string_view line, ResListRecord& out);

// Splits at line feeds only (a final line feed gives no extra empty line).
std::vector<std::string_view> SplitLines(std::string_view text);

struct ResListEntry {
  std::string logicalPath;
  std::string md5;
  std::int32_t size = 0;
  std::string ext;  // "" for none
};
// The plain text of a resource list of these sections (0: launch, 1: read at launch, 2: rest).
std::string WriteResListText(const std::vector<std::vector<ResListEntry>>& sections);

// ---- package list

struct PackageListLine {
  std::string_view physical;
  std::optional<std::string_view> logical;  // the part after the first "=", when present
};
// Splits one trimmed, non-empty line.
PackageListLine ParsePackageListLine(std::string_view line);
// Trims blanks (space, tab, CR, LF, VT, FF) at both ends.
std::string_view Trim(std::string_view s);

struct PackageListEntry {
  std::string physical;
  std::string logical;  // "" for a file that is no listed resource
};
std::string WritePackageListText(const std::vector<PackageListEntry>& launch, const std::vector<PackageListEntry>& rest);

}  // namespace QelGame::reslists

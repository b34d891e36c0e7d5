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
#include <cstdint>

namespace QelGame::reslists {

// ---- field rules (what a record must hold before it may name a file)

// 32 lower-case hexadecimal digits, as XStringTools::ToMD5 gives them.
bool IsValidMd5(std::string_view md5);
// The 16 bytes of a valid MD5; false (digest undefined) when md5 is not one.
bool DecodeMd5(std::string_view md5, std::uint8_t (&digest)[16]);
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

// ---- laying out content as the book reads it (qelpack's reslist and pkglist)

// "ResList/{language lower-cased}_astc.txt": where the resource list lies in a root.
std::string ResListPath(std::string_view language);
// "ResList/{md5[0..2]}/{md5}_{language}_astc.txt": where a content host publishes it.
std::string PublishedResListPath(std::string_view language, std::string_view md5);
// "AssetOptimize/ttttt_{language}.txt", or "AssetOptimize/ttttt.txt" for an empty language.
std::string PackageListPath(std::string_view language);

struct ResourceInput {
  std::string logicalPath;  // a safe relative path; its extension becomes the record's
  std::vector<std::uint8_t> bytes;
  int section = 2;  // 0 launch assets, 1 read at launch, 2 the rest
};
struct LaidOutFile {
  std::string path;  // relative to the root
  std::vector<std::uint8_t> bytes;
};
struct ResourceLayout {
  std::vector<LaidOutFile> files;  // the MD5-named resources, then both copies of the list
  std::string listText;            // the plain list
  std::string listMd5;             // of the protected list as stored (what LoadResList takes)
  std::int32_t listSize = 0;
};
// Each resource under its MD5 name, and the resource list, protected under the empty key, under
// ResListPath and PublishedResListPath. Throws std::invalid_argument for an unsafe or repeated
// logical path, an extension the list cannot carry, or a section outside 0..2.
ResourceLayout LayOutResources(const std::vector<ResourceInput>& inputs, std::string_view language);

// The package list of these package files (root-relative, "/"-separated): listed resources of
// `resListText` (a plain resource list, may be empty) as "physical=logical", its launch assets
// first. The package list's own path is left out.
std::string MakePackageList(const std::vector<std::string>& packageFiles, std::string_view resListText);

}  // namespace QelGame::reslists

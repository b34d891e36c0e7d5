// Text and digest helpers for the framework and the Lua scripts.
//
// ToMD5 is the framework's one checksum routine: resource lists and downloads compare files by
// the 32-character lower-case hexadecimal MD5 it returns. Failures reach the caller as
// exceptions (these are script helpers, they do not log).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace QelGame {

using Bytes = std::vector<uint8_t>;

class XStringTools {
 public:
  // MD5 of data, each digest byte as two lower-case hex digits.
  static std::string ToMD5(std::span<const uint8_t> data);
  // "" for an empty text (nothing is hashed); else ToMD5 of the UTF-8 bytes.
  static std::string StringToMD5(std::string_view str);
  // "" for an empty path. Opens the file for reading and writing, so a read-only or missing
  // file raises std::filesystem::filesystem_error.
  static std::string FileToMd5(const std::string& filePath);

  // fileName: text after the last "/" (lower-cased), empty when the path has no "/".
  // ext: text after the last "." of the whole path (lower-cased).
  // trimExt: fileName with every "." + ext removed, empty when fileName is.
  static void SplitFileName(std::string_view path, std::string& fileName, std::string& ext,
                            std::string& trimExt);
  // "_tex", "_mat", "_ani", "_fnt" for "jpg"/"png", "mat", "anim", "font" (case-sensitive).
  static std::optional<std::string> GetAssetBundleExtName(std::string_view ext);
  static std::string GetFileName(std::string_view fullPath);
  // The leading decimal id of an object's or file's name ("models/10023_body.ab" -> "10023"),
  // as text, or "" when there is none.
  static std::string SplitPathId(std::string_view path);

  // A gzip member of data. Not the inverse of Decompress.
  static Bytes Compress(std::span<const uint8_t> data);
  // Inflates zlib-wrapped data: the 2-byte header is skipped and the Adler-32 is not checked.
  // Failures raise std::runtime_error carrying only the message.
  static Bytes Decompress(std::span<const uint8_t> data);
  // Base64 (standard alphabet, padded) of Compress of the UTF-8 bytes.
  static std::string CompressString(std::string_view str);
  // Decompress of the Base64-decoded text, as UTF-8.
  static std::string DecompressString(std::string_view str);

  // Reproducible Fisher-Yates shuffle of the text's UTF-16 units under the runtime's standard
  // seeded generator. It may split a surrogate pair; a lone surrogate is written back as U+FFFD.
  static std::string ShuffleWithSeed(std::string_view input, int32_t seed);
};

// UTF-8 <-> UTF-16 for operations defined on UTF-16 units. Invalid UTF-8 input and lone
// surrogates become U+FFFD.
namespace Utf16 {
std::u16string FromUtf8(std::string_view text);
std::string ToUtf8(std::u16string_view text);
}  // namespace Utf16

// Base64, RFC 4648 standard alphabet with padding. Decode skips white space and raises
// std::invalid_argument on anything else that is not a valid encoding.
namespace Base64 {
std::string Encode(std::span<const uint8_t> data);
Bytes Decode(std::string_view text);
}  // namespace Base64

}  // namespace QelGame

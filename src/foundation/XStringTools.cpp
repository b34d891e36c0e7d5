/*
 * Implements the checksum, file-name, compression and shuffle helpers, with the Utf16 and Base64
 * converters they rest on. Both MD5 routes end in DigestToHex, so a file and a buffer with the
 * same bytes give the same text. CompressString feeds Compress into Base64::Encode, while
 * DecompressString runs Base64::Decode before Decompress. Trimming and shuffling convert to UTF-16
 * units and back. Nothing is kept between calls, and failures leave as exceptions.
 */
#include "foundation/XStringTools.h"

#include <fcntl.h>
#include <unistd.h>

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "foundation/ZipUtil.h"

namespace QelGame {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::string DigestToHex(const unsigned char* md, unsigned len) {
  std::string out(len * 2, '\0');
  for (unsigned i = 0; i < len; ++i) {
    // High half first, so byte 0x0A becomes "0a" and the text is twice as long as the digest.
    out[2 * i] = kHexDigits[md[i] >> 4];
    out[2 * i + 1] = kHexDigits[md[i] & 0xF];
  }
  return out;
}

// Lets unique_ptr free the OpenSSL context on every way out of FileToMd5, including the throws.
struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

[[noreturn]] void ThrowDigestFailure() { throw std::runtime_error("MD5 digest failed"); }

// Closes the descriptor when the scope ends, also on a throw. It must not be copied, or the same
// descriptor would be closed twice.
struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// Lower-cases ASCII letters only: file and bundle names are ASCII in practice, and a
// locale-independent mapping keeps results the same on every machine.
std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  // An empty pattern is found at each position without moving pos forward, so the loop below would
  // not end.
  if (from.empty()) return;
  std::string out;
  size_t pos = 0;
  // The search goes on behind each hit in the source text, so inserted text is not searched again.
  for (size_t hit; (hit = s.find(from, pos)) != std::string::npos; pos = hit + from.size())
    out.append(s, pos, hit - pos).append(to);
  out.append(s, pos, std::string::npos);
  s = std::move(out);
}

// Tests single UTF-16 units. The listed characters all fit in one unit, so half of a surrogate
// pair does not match.
bool IsWhiteSpaceUnit(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Trims Unicode white space at both ends.
std::string TrimWhiteSpace(std::string_view s) {
  std::u16string u = Utf16::FromUtf8(s);
  size_t b = 0, e = u.size();
  while (b < e && IsWhiteSpaceUnit(u[b])) ++b;
  while (e > b && IsWhiteSpaceUnit(u[e - 1])) --e;
  return Utf16::ToUtf8(std::u16string_view(u).substr(b, e - b));
}

// Integer-style parse of a 32-bit signed decimal: optional white space around, one optional
// sign, at least one digit, no overflow.
bool ParsesAsInt32(std::string_view s) {
  auto isSpace = [](char c) { return (c >= 0x09 && c <= 0x0D) || c == ' '; };
  size_t i = 0, n = s.size();
  while (i < n && isSpace(s[i])) ++i;
  while (n > i && isSpace(s[n - 1])) --n;
  bool negative = false;
  // The sign is consumed here, so a second sign or a space after it fails the digit test below.
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Reached with no digits left for "", for blanks and for a lone sign.
  if (i == n) return false;
  int64_t value = 0;
  // The negative range is one larger: "-2147483648" passes and "2147483648" does not.
  const int64_t limit = negative ? int64_t{1} << 31 : (int64_t{1} << 31) - 1;
  for (; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    value = value * 10 + (s[i] - '0');
    // Checking after each digit keeps value near the 32-bit limit, so the 64-bit arithmetic cannot
    // overflow however long the text is.
    if (value > limit) return false;
  }
  return true;
}

// The runtime's standard seeded generator (Knuth's subtractive method). The reference wraps
// silently on 32-bit overflow, so differences are taken in 64 bits and truncated to 32.
class SubtractiveRandom {
 public:
  // Fills entries 1 to 55 from the seed and then mixes them four times. Entry 0 stays unused,
  // which is why the indices here and in NextSample start at 1. The same seed gives the same
  // sequence.
  explicit SubtractiveRandom(int32_t seed) {
    // The smallest int32 has no positive counterpart, so negating it would overflow; kM stands in
    // for it. Seeds 5 and -5 give the same sequence.
    const int32_t s = seed == std::numeric_limits<int32_t>::min() ? kM : (seed < 0 ? -seed : seed);
    int32_t mj = kSeed - s;
    state_[55] = mj;
    int32_t mk = 1;
    for (int i = 1; i < 55; ++i) {
      // 21 and 55 share no factor, so i from 1 to 54 reaches each of the entries 1 to 54 once, in
      // scattered order: 21, 42, 8 and so on.
      const int ii = (21 * i) % 55;
      state_[ii] = mk;
      mk = Sub(mj, mk);
      if (mk < 0) mk = Add(mk, kM);
      mj = state_[ii];
    }
    for (int round = 0; round < 4; ++round)
      for (int i = 1; i < 56; ++i) {
        // The partner index stays within 1 to 55: i = 1 uses entry 32, and i = 25 wraps to entry
        // 1. Entries are changed in place, so later steps read values already mixed in this round.
        state_[i] = Sub(state_[i], state_[1 + (i + 30) % 55]);
        if (state_[i] < 0) state_[i] = Add(state_[i], kM);
      }
  }

  // Subtracts two entries of the ring and stores the result in place of the first, so each draw
  // changes the state and the order of draws matters.
  int32_t NextSample() {
    // Both positions step together and skip entry 0. The first draw uses entries 1 and 22.
    if (++inext_ >= 56) inext_ = 1;
    if (++inextp_ >= 56) inextp_ = 1;
    int32_t r = Sub(state_[inext_], state_[inextp_]);
    // Stepping kM down keeps sample / kM below 1, so Next(n) stays below n.
    if (r == kM) --r;
    if (r < 0) r = Add(r, kM);
    state_[inext_] = r;
    return r;
  }

  // Whole part of sample * (1/M) * n, in double precision in that order.
  int32_t Next(int32_t n) { return static_cast<int32_t>(NextSample() * (1.0 / kM) * n); }

 private:
  static constexpr int32_t kM = std::numeric_limits<int32_t>::max();
  static constexpr int32_t kSeed = 161803398;
  // Going through uint32_t keeps the low 32 bits without signed overflow: 2147483648 becomes
  // -2147483648.
  static int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
  static int32_t Sub(int32_t a, int32_t b) { return Wrap(int64_t{a} - b); }
  static int32_t Add(int32_t a, int32_t b) { return Wrap(int64_t{a} + b); }

  std::array<int32_t, 56> state_{};
  int inext_ = 0;
  int inextp_ = 21;
};

}  // namespace

std::string XStringTools::ToMD5(std::span<const uint8_t> data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // One-shot form for data already in memory. OpenSSL reports success as 1, so anything else is a
  // failure.
  if (EVP_Digest(data.data(), data.size(), md, &len, EVP_md5(), nullptr) != 1) ThrowDigestFailure();
  return DigestToHex(md, len);
}

std::string XStringTools::StringToMD5(std::string_view str) {
  // An empty text gives "" here, while ToMD5 on an empty span returns a real digest.
  if (str.empty()) return "";
  return ToMD5({reinterpret_cast<const uint8_t*>(str.data()), str.size()});
}

std::string XStringTools::FileToMd5(const std::string& filePath) {
  if (filePath.empty()) return "";
  // Read and write access on purpose: a file that may not be written is refused.
  const int fd = ::open(filePath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0)
    throw std::filesystem::filesystem_error("FileToMd5", filePath,
                                            std::error_code(errno, std::generic_category()));
  // Takes over the descriptor before anything else can throw.
  FdCloser closer{fd};
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) ThrowDigestFailure();
  // The file is hashed in pieces of 65536 bytes, so memory use does not grow with its size.
  std::vector<unsigned char> buf(1 << 16);
  for (;;) {
    const ssize_t got = ::read(fd, buf.data(), buf.size());
    // A read interrupted by a signal has delivered nothing and is simply repeated.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0)
      throw std::filesystem::filesystem_error("FileToMd5", filePath,
                                              std::error_code(errno, std::generic_category()));
    // Zero means end of file. An empty file therefore reaches the final step and gets the digest
    // of no bytes, unlike an empty path.
    if (got == 0) break;
    if (EVP_DigestUpdate(ctx.get(), buf.data(), static_cast<size_t>(got)) != 1) ThrowDigestFailure();
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) ThrowDigestFailure();
  return DigestToHex(md, len);
}

// "UI/Icon.PNG" gives "icon.png", "png" and "icon". A bare "Icon.PNG" gives only the extension,
// since both names depend on a "/".
void XStringTools::SplitFileName(std::string_view path, std::string& fileName, std::string& ext,
                                 std::string& trimExt) {
  // Outputs are cleared first because the branches below may leave any of them unset.
  fileName.clear();
  ext.clear();
  trimExt.clear();
  if (const size_t slash = path.rfind('/'); slash != std::string_view::npos)
    fileName = AsciiLower(path.substr(slash + 1));
  if (const size_t dot = path.rfind('.'); dot != std::string_view::npos)
    ext = AsciiLower(path.substr(dot + 1));
  if (!fileName.empty()) {
    trimExt = fileName;
    // Each occurrence goes, not just the last: "a.png.png" becomes "a". Both sides are already
    // lower case, so the match does not depend on the case in the path.
    ReplaceAll(trimExt, "." + ext, "");
  }
}

// Expects the form SplitFileName produces, lower case and without the dot; ".png" or "PNG" gives
// nullopt.
std::optional<std::string> XStringTools::GetAssetBundleExtName(std::string_view ext) {
  if (ext == "jpg" || ext == "png") return "_tex";
  if (ext == "mat") return "_mat";
  if (ext == "anim") return "_ani";
  if (ext == "font") return "_fnt";
  return std::nullopt;
}

std::string XStringTools::GetFileName(std::string_view fullPath) {
  const size_t slash = fullPath.rfind('/');
  return std::string(slash == std::string_view::npos ? fullPath : fullPath.substr(slash + 1));
}

// Narrows the name step by step: folder, extension, "(Instance)" marks, outer white space, then
// everything from the first underscore. "10023(Instance)" and "models/10023_body.ab" both give
// "10023", while "body_10023" gives "".
std::string XStringTools::SplitPathId(std::string_view path) {
  std::string name = GetFileName(path);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
  if (!name.empty()) {
    ReplaceAll(name, "(Instance)", "");
    name = TrimWhiteSpace(name);
  }
  if (const size_t underscore = name.find('_'); underscore != std::string::npos) name.resize(underscore);
  // The number is only checked, not converted, so the text comes back as written and "007" keeps
  // its zeros.
  return ParsesAsInt32(name) ? name : "";
}

// Failures come back as a plain error carrying only the message, whatever raised them.
Bytes XStringTools::Compress(std::span<const uint8_t> data) {
  try {
    // A gzip header is longer than the two bytes Decompress skips, so this output cannot be passed
    // to it.
    return ZlibStream::Deflate(data, -1, ZlibStream::Wrapper::Gzip);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

Bytes XStringTools::Decompress(std::span<const uint8_t> data) {
  try {
    // subspan(2) requires at least two bytes. This error passes through the handler below and
    // comes out with the same message.
    if (data.size() < 2) throw std::runtime_error("Compressed data is shorter than its header");
    return ZlibStream::Inflate(data.subspan(2), ZlibStream::Wrapper::Raw);
  } catch (const std::exception& e) {
    throw std::runtime_error(e.what());
  }
}

std::string XStringTools::CompressString(std::string_view str) {
  return Base64::Encode(Compress({reinterpret_cast<const uint8_t*>(str.data()), str.size()}));
}

std::string XStringTools::DecompressString(std::string_view str) {
  // Decoding happens before Decompress is entered, so bad Base64 raises std::invalid_argument
  // while bad compressed data raises std::runtime_error.
  const Bytes raw = Decompress(Base64::Decode(str));
  return std::string(raw.begin(), raw.end());
}

// Runs from the last unit down, swapping each with one at or before it. Each step takes one draw,
// so the permutation depends only on the seed and the number of units; changing the direction or
// the draws would change the result for existing seeds.
std::string XStringTools::ShuffleWithSeed(std::string_view input, int32_t seed) {
  if (input.empty()) return std::string(input);
  SubtractiveRandom random(seed);
  std::u16string units = Utf16::FromUtf8(input);
  for (int32_t i = static_cast<int32_t>(units.size()) - 1; i > 0; --i)
    std::swap(units[i], units[random.Next(i + 1)]);
  return Utf16::ToUtf8(units);
}

namespace Utf16 {

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  // Enough for any input: no sequence yields more units than it has bytes, and four bytes give
  // two.
  out.reserve(text.size());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const uint8_t b0 = static_cast<uint8_t>(text[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int len = 0;
    uint32_t cp = 0, min = 0;
    // The lead byte sets the length, its payload bits and the smallest code point that length may
    // carry. Bytes outside these ranges, such as a stray continuation byte, leave len at 0 and
    // count as invalid.
    if (b0 >= 0xC2 && b0 <= 0xDF) len = 2, cp = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF) len = 3, cp = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4) len = 4, cp = b0 & 0x07, min = 0x10000;
    // The length test comes first so that a sequence cut off at the end is not read past the text.
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      const uint8_t b = static_cast<uint8_t>(text[i + k]);
      ok = (b & 0xC0) == 0x80;
      // Each continuation byte adds six bits: E2 82 AC grows from 0x2 to 0x82 to 0x20AC, the euro
      // sign.
      cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms, values above U+10FFFF and encoded surrogates. E0 80 80, for example,
    // decodes to 0, below its minimum of 0x800.
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (!ok) {
      out.push_back(0xFFFD);
      // Only one byte is skipped, so decoding resumes at the next one and a valid character behind
      // a broken lead byte survives. A cut-off E2 82 gives two U+FFFD.
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // The remaining 20 bits split into two halves of ten: U+1F600 leaves 0xF600 and becomes D83D
      // DE00.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
    i += len;
  }
  return out;
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Picks the shortest form, from one to four bytes. Callers below pass no surrogates, so the
  // three-byte branch does not write them.
  auto put = [&out](uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Reverses the split in FromUtf8: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra increment then skips the low half.
      put(0x10000 + ((uint32_t{c} - 0xD800) << 10) + (uint32_t{text[i + 1]} - 0xDC00));
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(c);
    }
  }
  return out;
}

}  // namespace Utf16

namespace Base64 {

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet. The padding sign also gives -1, so "=" before the counted padding is
// rejected by Decode.
int DecodeDigit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string Encode(std::span<const uint8_t> data) {
  std::string out;
  // Exact size: every started group of three bytes takes four characters.
  out.reserve((data.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    // Three bytes form 24 bits, read as four digits of six bits from the top: "Man" becomes
    // "TWFu".
    const uint32_t v = (uint32_t{data[i]} << 16) | (uint32_t{data[i + 1]} << 8) | data[i + 2];
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(v >> shift) & 0x3F]);
  }
  const size_t rest = data.size() - i;
  if (rest > 0) {
    // Missing bytes count as zero bits and padding fills the group: "M" gives "TQ==" and "Ma"
    // gives "TWE=".
    uint32_t v = uint32_t{data[i]} << 16;
    if (rest == 2) v |= uint32_t{data[i + 1]} << 8;
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

Bytes Decode(std::string_view text) {
  std::string digits;
  digits.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') digits.push_back(c);
  // Measured after white space is removed, so line breaks do not matter, but text without its
  // padding is refused. Empty text passes and gives no bytes.
  if (digits.size() % 4 != 0) throw std::invalid_argument("Invalid Base64 length");
  size_t pad = 0;
  while (pad < 2 && pad < digits.size() && digits[digits.size() - 1 - pad] == '=') ++pad;
  Bytes out;
  out.reserve(digits.size() / 4 * 3);
  uint32_t acc = 0;
  // Padding is left out of the loop, so a padded last group never reaches its fourth digit and is
  // finished after the loop.
  const size_t count = digits.size() - pad;
  for (size_t i = 0; i < count; ++i) {
    const int d = DecodeDigit(digits[i]);
    if (d < 0) throw std::invalid_argument("Invalid Base64 character");
    acc = (acc << 6) | static_cast<uint32_t>(d);
    if (i % 4 == 3) {
      out.push_back(static_cast<uint8_t>(acc >> 16));
      out.push_back(static_cast<uint8_t>(acc >> 8));
      out.push_back(static_cast<uint8_t>(acc));
      acc = 0;
    }
  }
  if (pad == 1) {  // 3 digits = 18 bits -> 2 bytes
    // For "TWE=" acc is 79236: shifted by 10 it gives 77, "M", and by 2 it gives 97, "a", once the
    // cast keeps the low eight bits.
    out.push_back(static_cast<uint8_t>(acc >> 10));
    out.push_back(static_cast<uint8_t>(acc >> 2));
  } else if (pad == 2) {  // 2 digits = 12 bits -> 1 byte
    out.push_back(static_cast<uint8_t>(acc >> 4));
  }
  return out;
}

}  // namespace Base64

}  // namespace QelGame

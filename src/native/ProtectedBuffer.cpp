/*
 * Wraps plain bytes into a checked, encrypted buffer and unwraps them again. Writing deflates
 * first, then encrypts, and puts a checksum of the plain bytes in the header. Reading goes the
 * other way: header checks, decryption, inflation, checksum. Each step runs only when the one
 * before it succeeded, and the first failure decides the result code.
 */
#include "native/ProtectedBuffer.h"

#include <libdeflate.h>

#include <cstring>
#include <memory>
#include <new>

#include "native/Compression.h"
#include "native/XXTEA.h"

namespace native {
namespace {

// Header layout; all integers little-endian.
constexpr size_t kOffVersion = 4;
constexpr size_t kOffFlags = 5;
constexpr size_t kOffReserved = 6;   // uint16, 0
constexpr size_t kOffPlainSize = 8;  // uint32
constexpr size_t kOffPayloadSize = 12;
constexpr size_t kOffCrc = 16;

uint32_t LoadLE32(const uint8_t* p) {
  // Each byte is widened to unsigned 32 bits before its shift, so the top byte never reaches a
  // sign bit. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreLE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t Crc32(const uint8_t* data, size_t n) { return libdeflate_crc32(0, data, n); }

// Inflates the zlib stream into exactly plainSize bytes, in one call: kProtectOk, kProtectWrongKey
// when the stream holds more or fewer bytes than the header says (the header itself is then
// damaged), kProtectInflateFailed for a damaged stream or bytes after its end.
int InflateExactly(const uint8_t* data, size_t n, size_t plainSize, std::vector<uint8_t>& out) {
  struct Free {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
  };
  const std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
  if (!d) throw std::bad_alloc();
  out.resize(plainSize);
  size_t in = 0, made = 0;
  // Asking for the produced count makes libdeflate accept a stream shorter than the output, so
  // success alone proves neither length: both counts are compared below.
  const libdeflate_result r = libdeflate_zlib_decompress_ex(d.get(), data, n, out.data(), out.size(), &in, &made);
  int code = kProtectOk;
  if (r == LIBDEFLATE_INSUFFICIENT_SPACE)
    code = kProtectWrongKey;
  else if (r != LIBDEFLATE_SUCCESS || in != n)
    code = kProtectInflateFailed;
  else if (made != plainSize)
    code = kProtectWrongKey;
  if (code != kProtectOk) out.clear();
  return code;
}

}  // namespace

int ReadProtectedHeader(const uint8_t* data, size_t n, ProtectedHeader& out, size_t maxPlain) {
  out = {};
  // Only the magic bytes present are compared, so the two bytes "QE" count as truncated, while
  // "QX" is a bad magic.
  const size_t seen = n < sizeof kProtectMagic ? n : sizeof kProtectMagic;
  if (!data || n == 0 || std::memcmp(data, kProtectMagic, seen) != 0) return kProtectBadMagic;
  if (n < kProtectHeaderSize) return kProtectTruncated;
  out.version = data[kOffVersion];
  out.flags = data[kOffFlags];
  out.reserved = uint16_t(data[kOffReserved] | data[kOffReserved + 1] << 8);
  out.plainSize = LoadLE32(data + kOffPlainSize);
  out.payloadSize = LoadLE32(data + kOffPayloadSize);
  out.checksum = LoadLE32(data + kOffCrc);
  if (out.version != kProtectVersion || out.flags != 0 || out.reserved != 0) return kProtectBadVersion;
  const size_t plainSize = out.plainSize;
  const size_t payloadSize = out.payloadSize;
  if (plainSize > maxPlain) return kProtectTooLarge;
  // At least a whole header is present here, so the subtraction cannot wrap. With 60 bytes, 40 are
  // available: a payload size of 44 is truncated, one of 36 malformed.
  const size_t available = n - kProtectHeaderSize;
  if (payloadSize > available) return kProtectTruncated;
  if (payloadSize < available) return kProtectMalformed;
  // XXTEA works on whole 32-bit words and needs at least two of them.
  if (payloadSize < 8 || payloadSize % 4 != 0) return kProtectMalformed;
  // Refused here, before InflateExactly sizes its output by this field.
  if (plainSize > MaxInflatedSize(payloadSize)) return kProtectMalformed;
  return kProtectOk;
}

const char* ProtectResultText(int code) {
  switch (code) {
    case kProtectOk: return "ok";
    case kProtectBadMagic: return "not a protected buffer";
    case kProtectBadVersion: return "unsupported protected-buffer version or flags";
    case kProtectTruncated: return "protected buffer truncated";
    case kProtectWrongKey: return "wrong key or damaged data";
    case kProtectTooLarge: return "plain size over the limit";
    case kProtectInflateFailed: return "compressed data damaged";
    case kProtectMalformed: return "malformed protected-buffer header";
  }
  return "unknown protected-buffer result";
}

bool LooksProtected(const uint8_t* data, size_t n) {
  // Needs all four magic bytes, unlike ReadProtectedHeader, which also accepts a shorter prefix as
  // a truncated buffer.
  return data && n >= sizeof kProtectMagic && std::memcmp(data, kProtectMagic, sizeof kProtectMagic) == 0;
}

std::vector<uint8_t> ProtectBuffer(const uint8_t* plain, size_t n, std::string_view key) {
  // The header stores the size in 32 bits. An empty result means failure, since a success holds at
  // least the header; null is accepted only with n == 0.
  if (n > UINT32_MAX || (!plain && n != 0)) return {};
  const std::vector<uint8_t> deflated = Deflate(plain, n, 9);
  if (deflated.empty()) return {};
  const std::vector<uint8_t> payload = QelGame::XXTEA::Encrypt(deflated, key);
  if (payload.empty() || payload.size() > UINT32_MAX) return {};
  // The zero fill also sets the flags and reserved fields, which ReadProtectedHeader requires to
  // be 0.
  std::vector<uint8_t> out(kProtectHeaderSize + payload.size(), 0);
  std::memcpy(out.data(), kProtectMagic, sizeof kProtectMagic);
  out[kOffVersion] = kProtectVersion;
  StoreLE32(out.data() + kOffPlainSize, uint32_t(n));
  StoreLE32(out.data() + kOffPayloadSize, uint32_t(payload.size()));
  StoreLE32(out.data() + kOffCrc, n ? Crc32(plain, n) : Crc32(nullptr, 0));
  std::memcpy(out.data() + kProtectHeaderSize, payload.data(), payload.size());
  return out;
}

int UnprotectBuffer(const uint8_t* data, size_t n, std::string_view key, std::vector<uint8_t>& out,
                    size_t maxPlain) {
  // Cleared before any check and filled only by the final move, so every early return leaves it
  // empty. The input must not point into out.
  out.clear();
  ProtectedHeader header;
  if (const int rc = ReadProtectedHeader(data, n, header, maxPlain); rc != kProtectOk) return rc;
  const size_t plainSize = header.plainSize;
  const auto deflated =
      QelGame::XXTEA::Decrypt({data + kProtectHeaderSize, n - kProtectHeaderSize}, key);
  if (!deflated) return kProtectWrongKey;
  std::vector<uint8_t> plain;
  if (const int rc = InflateExactly(deflated->data(), deflated->size(), plainSize, plain); rc != kProtectOk) return rc;
  // Last check: catches a wrong key or damage that still decrypted and inflated to the right
  // length.
  if (Crc32(plain.data(), plain.size()) != header.checksum) return kProtectWrongKey;
  out = std::move(plain);
  return kProtectOk;
}

}  // namespace native

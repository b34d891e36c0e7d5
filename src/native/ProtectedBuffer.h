// Protected buffers: a 20-byte header (magic "QELP", version, flags, plain size, payload size,
// CRC-32 of the plain bytes) followed by the zlib stream of the plain bytes, encrypted with XXTEA's
// byte form under the key text (docs/formats.md, "Protected buffers"). "" is a valid key.
//
// Not an authentication: the checksum finds wrong keys and damage, not forgeries (packs carry a
// signature for that). Every size in the header is checked against the byte count and the cap
// before anything is allocated. Thread-safe: no shared state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace native {

inline constexpr uint8_t kProtectMagic[4] = {'Q', 'E', 'L', 'P'};
inline constexpr uint8_t kProtectVersion = 1;
inline constexpr size_t kProtectHeaderSize = 20;
// Default cap of UnprotectBuffer's output (fits the int32 sizes of the library's C entry points).
inline constexpr size_t kDefaultMaxPlainSize = size_t{256} << 20;

// Result codes of UnprotectBuffer (0 = success). They avoid -2 and -100, which the library's
// callers give other meanings.
inline constexpr int kProtectOk = 0;
inline constexpr int kProtectBadMagic = -10;       // not a protected buffer (also: null data)
inline constexpr int kProtectBadVersion = -11;     // unknown version or flags
inline constexpr int kProtectTruncated = -12;      // fewer bytes than the header says
inline constexpr int kProtectWrongKey = -13;       // wrong key or damaged data (length word or CRC)
inline constexpr int kProtectTooLarge = -14;       // plain size over the caller's cap
inline constexpr int kProtectInflateFailed = -15;  // decrypted fine but the zlib stream is bad
inline constexpr int kProtectMalformed = -16;      // inconsistent header sizes, trailing bytes

const char* ProtectResultText(int code);

// True when the bytes start with the protected-buffer magic (says nothing of their validity).
bool LooksProtected(const uint8_t* data, size_t n);

// The fields of a protected buffer's header (offsets 0 to 19).
struct ProtectedHeader {
  uint8_t version = 0;
  uint8_t flags = 0;
  uint16_t reserved = 0;
  uint32_t plainSize = 0;
  uint32_t payloadSize = 0;
  uint32_t checksum = 0;  // CRC-32 of the plain bytes
};

// The reading steps that need no key (magic, version, flags, sizes): kProtectOk or the failure
// UnprotectBuffer would give for them. out is filled whenever the bytes start with the magic
// and hold a whole header, also when the result is a failure.
int ReadProtectedHeader(const uint8_t* data, size_t n, ProtectedHeader& out, size_t maxPlain = kDefaultMaxPlainSize);

std::vector<uint8_t> ProtectBuffer(const uint8_t* plain, size_t n, std::string_view key);

// On success out holds exactly the plain bytes; on failure out is empty.
int UnprotectBuffer(const uint8_t* data, size_t n, std::string_view key, std::vector<uint8_t>& out,
                    size_t maxPlain = kDefaultMaxPlainSize);

}  // namespace native

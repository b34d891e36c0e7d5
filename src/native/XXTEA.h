// XXTEA (the corrected block TEA) on 32-bit little-endian words, 6 + 52/n rounds, delta 0x9E3779B9.
//
// Key text -> 128-bit key: the first 16 bytes of the text, zero-padded when shorter, so "" is
// the all-zero key (valid), and texts that agree on their first 16 bytes are the same key.
//
// Byte form (Encrypt / Decrypt): the plain bytes, zero padding up to a multiple of 4 bytes (4 zero
// bytes for empty plain), then the plain length as a 32-bit little-endian word; the whole is
// encrypted as one block of n >= 2 words. Decrypt checks the length word and the zero padding, so
// a wrong key or damaged data is refused (with a 2^-32-ish chance of a miss), never returned.
// Thread-safe: no shared state.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace QelGame {

class XXTEA {
 public:
  using Key = std::array<uint32_t, 4>;

  static Key MakeKey(std::string_view keyText);

  // Any byte count (0 included). The result is EncryptedSize(n) bytes.
  static std::vector<uint8_t> Encrypt(std::span<const uint8_t> plain, std::string_view key);
  // None when the size is not a valid encrypted size or the length word does not match
  // (wrong key, damaged or truncated data).
  static std::optional<std::vector<uint8_t>> Decrypt(std::span<const uint8_t> data, std::string_view key);

  static size_t EncryptedSize(size_t plainSize);

  // In place, on n >= 2 words (fewer: left unchanged).
  static void EncryptWords(uint32_t* words, size_t n, const Key& key);
  static void DecryptWords(uint32_t* words, size_t n, const Key& key);
};

}  // namespace QelGame

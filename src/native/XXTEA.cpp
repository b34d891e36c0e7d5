/*
 * Encrypts byte strings by packing them with padding and a length word into one array of 32-bit
 * words, which is then mixed in place. Decrypt runs the same steps backwards and uses the length
 * and padding to judge the result. Both directions share Mx and the round count formula, so a
 * change to either must suit both.
 */
#include "native/XXTEA.h"

#include <algorithm>
#include <cstring>

namespace QelGame {
namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

uint32_t Mx(uint32_t sum, uint32_t y, uint32_t z, size_t p, uint32_t e, const XXTEA::Key& k) {
  // Both p & 3 and e lie in 0..3, so their XOR is always a valid index into the four key words.
  return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

// Assembling the value byte by byte gives the same words on any host and needs no alignment.
uint32_t LoadLE32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void StoreLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

std::vector<uint32_t> ToWords(const uint8_t* bytes, size_t n) {
  std::vector<uint32_t> words(n / 4);
  for (size_t i = 0; i < words.size(); ++i) words[i] = LoadLE32(bytes + 4 * i);
  return words;
}

std::vector<uint8_t> ToBytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) StoreLE32(bytes.data() + 4 * i, words[i]);
  return bytes;
}

// Rounds up to whole words, with one word as the minimum: 0 gives 4, 4 gives 4, 5 gives 8. With
// the length word added, the cipher always gets the two words it needs.
size_t PaddedBodySize(size_t plainSize) { return std::max<size_t>(4, (plainSize + 3) / 4 * 4); }

}  // namespace

XXTEA::Key XXTEA::MakeKey(std::string_view keyText) {
  uint8_t raw[16] = {};
  if (!keyText.empty()) std::memcpy(raw, keyText.data(), std::min<size_t>(keyText.size(), sizeof raw));
  return {LoadLE32(raw), LoadLE32(raw + 4), LoadLE32(raw + 8), LoadLE32(raw + 12)};
}

void XXTEA::EncryptWords(uint32_t* v, size_t n, const Key& key) {
  if (n < 2) return;
  // Short blocks get more rounds: 2 words give 32, 53 or more give 6.
  uint32_t rounds = uint32_t(6 + 52 / n);
  uint32_t sum = 0;
  uint32_t z = v[n - 1];
  while (rounds-- > 0) {
    sum += kDelta;
    const uint32_t e = (sum >> 2) & 3;
    size_t p = 0;
    for (; p < n - 1; ++p) {
      const uint32_t y = v[p + 1];
      z = v[p] += Mx(sum, y, z, p, e, key);
    }
    // The loop leaves p at n - 1, and the last word takes the already changed v[0] as its right
    // neighbour.
    z = v[n - 1] += Mx(sum, v[0], z, p, e, key);
  }
}

void XXTEA::DecryptWords(uint32_t* v, size_t n, const Key& key) {
  if (n < 2) return;
  uint32_t rounds = uint32_t(6 + 52 / n);
  // The product wraps modulo 2^32 just as the repeated additions in EncryptWords do, so this is
  // the sum of its last round.
  uint32_t sum = rounds * kDelta;
  uint32_t y = v[0];
  while (rounds-- > 0) {
    const uint32_t e = (sum >> 2) & 3;
    // Words are restored from last to first, so each step sees the same neighbours as when that
    // word was encrypted.
    size_t p = n - 1;
    for (; p > 0; --p) {
      const uint32_t z = v[p - 1];
      y = v[p] -= Mx(sum, y, z, p, e, key);
    }
    y = v[0] -= Mx(sum, y, v[n - 1], p, e, key);
    sum -= kDelta;
  }
}

size_t XXTEA::EncryptedSize(size_t plainSize) { return PaddedBodySize(plainSize) + 4; }

std::vector<uint8_t> XXTEA::Encrypt(std::span<const uint8_t> plain, std::string_view key) {
  // The length word is 32-bit; larger inputs cannot be represented.
  if (plain.size() > UINT32_MAX) return {};
  std::vector<uint8_t> block(EncryptedSize(plain.size()), 0);
  if (!plain.empty()) std::memcpy(block.data(), plain.data(), plain.size());
  StoreLE32(block.data() + block.size() - 4, uint32_t(plain.size()));
  std::vector<uint32_t> words = ToWords(block.data(), block.size());
  EncryptWords(words.data(), words.size(), MakeKey(key));
  return ToBytes(words);
}

std::optional<std::vector<uint8_t>> XXTEA::Decrypt(std::span<const uint8_t> data, std::string_view key) {
  if (data.size() < 8 || data.size() % 4 != 0) return std::nullopt;
  std::vector<uint32_t> words = ToWords(data.data(), data.size());
  DecryptWords(words.data(), words.size(), MakeKey(key));
  std::vector<uint8_t> block = ToBytes(words);
  const size_t plainSize = words.back();
  // The first test bounds the length before it is rounded up. The second demands the exact size: a
  // 12-byte block can only hold 5 to 8 plain bytes.
  if (plainSize > block.size() - 4 || EncryptedSize(plainSize) != block.size()) return std::nullopt;
  const auto padEnd = block.end() - 4;
  if (std::any_of(block.begin() + plainSize, padEnd, [](uint8_t b) { return b != 0; })) return std::nullopt;
  block.resize(plainSize);
  return block;
}

}  // namespace QelGame

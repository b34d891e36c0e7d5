/*
 * Checks the XXTEA cipher at two levels: the word functions, which work in place on a block, and
 * Encrypt and Decrypt, which take bytes of any length and a text key. Decrypt returns nullopt for
 * a wrong key, a bad size or damaged data.
 */
#include <gtest/gtest.h>

#include <string>

#include "native/XXTEA.h"

using QelGame::XXTEA;

namespace {

std::vector<uint8_t> BytesOf(std::string_view s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(FormatsXxtea, KnownAnswerForZeroKeyAndBlock) {
  uint32_t v[2] = {0, 0};
  // Fixed expected words catch a change that breaks both directions alike, which a round trip
  // would miss.
  XXTEA::EncryptWords(v, 2, XXTEA::MakeKey(""));
  EXPECT_EQ(v[0], 0x053704abu);
  EXPECT_EQ(v[1], 0x575d8c80u);
  XXTEA::DecryptWords(v, 2, XXTEA::MakeKey(""));
  EXPECT_EQ(v[0], 0u);
  EXPECT_EQ(v[1], 0u);
}

TEST(FormatsXxtea, KeyTextIsZeroPaddedOrTruncatedTo16Bytes) {
  EXPECT_EQ(XXTEA::MakeKey(""), (XXTEA::Key{0, 0, 0, 0}));
  // Key bytes fill words low byte first: "a" is 0x61 and "b" is 0x62, giving 0x6261.
  EXPECT_EQ(XXTEA::MakeKey("ab"), (XXTEA::Key{0x6261, 0, 0, 0}));
  EXPECT_EQ(XXTEA::MakeKey("0123456789abcdef"), XXTEA::MakeKey("0123456789abcdefXYZ"));
}

TEST(FormatsXxtea, RoundTripsEverySmallSizeAndRefusesWrongKey) {
  std::string plain;
  // plain grows by one letter per round, so it holds n bytes here. Sizes 0 to 39 cover all
  // remainders modulo 4, and even empty input gives 8 bytes, since XXTEA needs two words.
  for (size_t n = 0; n < 40; ++n) {
    const auto data = BytesOf(plain);
    const auto enc = XXTEA::Encrypt(data, "key");
    ASSERT_EQ(enc.size(), XXTEA::EncryptedSize(n));
    EXPECT_EQ(enc.size() % 4, 0u);
    EXPECT_GE(enc.size(), 8u);
    EXPECT_EQ(XXTEA::Decrypt(enc, "key"), data) << n;
    EXPECT_EQ(XXTEA::Decrypt(enc, "kez"), std::nullopt) << n;
    plain.push_back(char('a' + n % 26));
  }
}

TEST(FormatsXxtea, RefusesBadSizesAndDamage) {
  auto enc = XXTEA::Encrypt(BytesOf("some plain text"), "");
  EXPECT_EQ(XXTEA::Decrypt({enc.data(), 4}, ""), std::nullopt);
  EXPECT_EQ(XXTEA::Decrypt({enc.data(), enc.size() - 1}, ""), std::nullopt);
  // This size is still a multiple of 4 and above the minimum, so the refusal has to come from the
  // decrypted content.
  EXPECT_EQ(XXTEA::Decrypt({enc.data(), enc.size() - 4}, ""), std::nullopt);
  enc[3] ^= 0x10;
  EXPECT_EQ(XXTEA::Decrypt(enc, ""), std::nullopt);
}

/*
 * Checks compression and the protected buffer built by ProtectBuffer, which UnprotectBuffer opens
 * again with the same key. The tests pack known bytes, then change the data, the key or the size
 * cap and compare the returned code. A refused buffer must also leave the output empty, so callers
 * never see partly decoded bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "native/Compression.h"
#include "native/ProtectedBuffer.h"

using namespace native;

namespace {

std::vector<uint8_t> BytesOf(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> Protect(const std::vector<uint8_t>& plain, std::string_view key) {
  return ProtectBuffer(plain.data(), plain.size(), key);
}

int Unprotect(const std::vector<uint8_t>& data, std::string_view key, std::vector<uint8_t>& out,
              size_t cap = kDefaultMaxPlainSize) {
  return UnprotectBuffer(data.data(), data.size(), key, out, cap);
}

// Overwrites four existing bytes from offset at, low byte first: 10u << 20 is 0x00A00000 and is
// stored as 00 00 A0 00.
void StoreLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

TEST(FormatsCompression, RoundTripAndBounds) {
  const std::vector<uint8_t> plain(100000, 'x');
  const auto z = Deflate(plain.data(), plain.size());
  std::vector<uint8_t> out;
  ASSERT_EQ(Inflate(z.data(), z.size(), plain.size(), out), InflateStatus::kOk);
  EXPECT_EQ(out, plain);
  // The third argument is a limit and not the expected size. SIZE_MAX has to work, so the limit
  // cannot be used as the amount to allocate.
  ASSERT_EQ(Inflate(z.data(), z.size(), SIZE_MAX, out), InflateStatus::kOk);
  EXPECT_EQ(out, plain);
  // One byte less than the output needs is already too little, and the result of the previous call
  // must be cleared.
  EXPECT_EQ(Inflate(z.data(), z.size(), plain.size() - 1, out), InflateStatus::kTooLarge);
  EXPECT_TRUE(out.empty());
  // The cut falls inside the 4-byte checksum that ends a zlib stream, so the stream counts as
  // truncated even if the data itself is complete.
  EXPECT_EQ(Inflate(z.data(), z.size() - 3, plain.size(), out), InflateStatus::kTruncated);
  auto trailing = z;
  trailing.push_back(0);
  EXPECT_EQ(Inflate(trailing.data(), trailing.size(), plain.size(), out), InflateStatus::kCorrupt);
  // In a zlib stream the low four bits of the first byte name the method and must be 8; "d" is
  // 0x64, which gives 4.
  const auto garbage = BytesOf("definitely not zlib");
  EXPECT_EQ(Inflate(garbage.data(), garbage.size(), 1000, out), InflateStatus::kCorrupt);
}

TEST(FormatsProtected, RoundTripsUnderEmptyAndNonEmptyKeys) {
  for (const std::string& text : {std::string(), std::string("a"), std::string(5000, 'q') + "end"}) {
    for (std::string_view key : {"", "secret", "a key longer than sixteen bytes"}) {
      const auto data = Protect(BytesOf(text), key);
      ASSERT_TRUE(LooksProtected(data.data(), data.size()));
      // Old content must be replaced rather than appended to, also when the plain text is empty.
      std::vector<uint8_t> out{1, 2, 3};
      ASSERT_EQ(Unprotect(data, key, out), kProtectOk) << key;
      EXPECT_EQ(out, BytesOf(text));
    }
  }
}

TEST(FormatsProtected, WrongKeyIsAFailureNeverGarbage) {
  const auto data = Protect(BytesOf("resource list text"), "right");
  // Near misses count as wrong too: "righ" lacks the last letter and "Right" differs only in case.
  for (std::string_view key : {"", "wrong", "righ", "Right"}) {
    std::vector<uint8_t> out;
    EXPECT_EQ(Unprotect(data, key, out), kProtectWrongKey) << key;
    EXPECT_TRUE(out.empty());
  }
  // Keys are zero-padded to 16 bytes, so a trailing NUL names the same key.
  std::vector<uint8_t> out;
  // The length 6 is given explicitly because a view built from the bare literal would stop at the
  // NUL.
  EXPECT_EQ(Unprotect(data, std::string_view("right\0", 6), out), kProtectOk);
}

TEST(FormatsProtected, HeaderProblemsGiveTheirCodes) {
  const auto good = Protect(BytesOf("hello hello hello"), "k");
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
    int code;
  };
  auto with = [&](auto change) {
    auto d = good;
    change(d);
    return d;
  };
  // Offsets used below: version at 4, flags at 5, plain size at 8, payload size at 12 and checksum
  // at 16; byte 24 lies in the payload. The text has 17 bytes, so a stored size of 16 is off by
  // one and is reported as a wrong key, like a damaged checksum or payload. The short payload
  // could never inflate to 10u << 20 bytes, as zlib reaches only about 1000 to 1. A payload size
  // of 0xFFFFFFF0 would wrap if the header's length were added in 32 bits.
  const Case cases[] = {
      {"empty", {}, kProtectBadMagic},
      {"other magic", with([](auto& d) { d[0] = 'X'; }), kProtectBadMagic},
      {"magic only", {good.begin(), good.begin() + 4}, kProtectTruncated},
      {"header cut", {good.begin(), good.begin() + 12}, kProtectTruncated},
      {"payload cut", {good.begin(), good.end() - 4}, kProtectTruncated},
      {"trailing byte", with([](auto& d) { d.push_back(0); }), kProtectMalformed},
      {"version 2", with([](auto& d) { d[4] = 2; }), kProtectBadVersion},
      {"unknown flag", with([](auto& d) { d[5] = 1; }), kProtectBadVersion},
      {"huge plain size", with([](auto& d) { StoreLE32(d, 8, 0xFFFFFFFFu); }), kProtectTooLarge},
      {"plain size beyond zlib's ratio", with([](auto& d) { StoreLE32(d, 8, 10u << 20); }), kProtectMalformed},
      {"huge payload size", with([](auto& d) { StoreLE32(d, 12, 0xFFFFFFF0u); }), kProtectTruncated},
      {"plain size off by one", with([](auto& d) { StoreLE32(d, 8, 16); }), kProtectWrongKey},
      {"checksum flipped", with([](auto& d) { d[16] ^= 1; }), kProtectWrongKey},
      {"payload bit flipped", with([](auto& d) { d[24] ^= 0x40; }), kProtectWrongKey},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out{9};
    EXPECT_EQ(Unprotect(c.data, "k", out), c.code) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
  std::vector<uint8_t> out;
  // A null pointer is refused even with a nonzero size, so it must be checked before the magic is
  // read.
  EXPECT_EQ(UnprotectBuffer(nullptr, 100, "k", out), kProtectBadMagic);
}

TEST(FormatsProtected, CapIsAppliedBeforeInflating) {
  const std::vector<uint8_t> plain(4096, 'z');
  const auto data = Protect(plain, "");
  std::vector<uint8_t> out;
  // The cap is inclusive: 4096 plain bytes fail at 4095 and pass at 4096.
  EXPECT_EQ(Unprotect(data, "", out, 4095), kProtectTooLarge);
  EXPECT_EQ(Unprotect(data, "", out, 4096), kProtectOk);
}

TEST(FormatsProtected, EveryFlippedBitIsRefused) {
  const auto good = Protect(BytesOf("every single bit of this buffer matters"), "key");
  for (size_t bit = 0; bit < good.size() * 8; ++bit) {
    auto d = good;
    // Bit 13, for example, is in byte 1 with mask 0x20. The code varies with the field that was
    // hit, so the test asks only for a failure.
    d[bit / 8] ^= uint8_t(1u << (bit % 8));
    std::vector<uint8_t> out;
    EXPECT_NE(Unprotect(d, "key", out), kProtectOk) << "bit " << bit;
    EXPECT_TRUE(out.empty());
  }
}

/*
 * Checks the C-style vosklib calls that open a protected buffer and release the result.
 * vosklib_decryptZippedBuffer hands out a buffer owned by the library, which the caller returns
 * once through vosklib_freeBuffer. Both report through integer codes, where 0 means success, and a
 * failed decryption must leave no buffer to free.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/ProtectedBuffer.h"
#include "native/vosklib.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

TEST(VosklibDecrypt, GivesPlainBytesInALibraryBufferFreedOnce) {
  for (const char* key : {"", "k3y"}) {
    const std::vector<uint8_t> plain = Bytes(std::string("resource list\n", 14) + std::string(1000, 'x'));
    const std::vector<uint8_t> packed = native::ProtectBuffer(plain.data(), plain.size(), key);
    uint8_t* out = nullptr;
    int32_t outSize = -1;
    ASSERT_EQ(vosklib_decryptZippedBuffer(packed.data(), int32_t(packed.size()), key, &out, &outSize), 0)
        << key;
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(out, out + outSize), plain);
    EXPECT_EQ(vosklib_freeBuffer(out), 0);
    // The library has to recognise which pointers are still handed out; passing this one to the
    // heap again would be undefined behaviour.
    EXPECT_EQ(vosklib_freeBuffer(out), VOSKLIB_ERROR_UNKNOWN_BUFFER);  // double free refused
  }
}

TEST(VosklibDecrypt, EveryDecryptionHasItsOwnBuffer) {
  const std::vector<uint8_t> packed = native::ProtectBuffer(nullptr, 0, "");
  uint8_t* first = nullptr;
  uint8_t* second = nullptr;
  int32_t size = -1;
  ASSERT_EQ(vosklib_decryptZippedBuffer(packed.data(), int32_t(packed.size()), "", &first, &size), 0);
  EXPECT_EQ(size, 0);
  // A null key opens what was packed with an empty one. The first buffer is still held, so the two
  // addresses must differ, and even a result of 0 bytes gets a real pointer that can be freed.
  ASSERT_EQ(vosklib_decryptZippedBuffer(packed.data(), int32_t(packed.size()), nullptr, &second, &size), 0);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(first, second);
  EXPECT_EQ(vosklib_freeBuffer(first), 0);
  EXPECT_EQ(vosklib_freeBuffer(second), 0);
}

TEST(VosklibDecrypt, FailuresAreCodesWithNoBuffer) {
  const std::vector<uint8_t> plain = Bytes("config");
  const std::vector<uint8_t> packed = native::ProtectBuffer(plain.data(), plain.size(), "right");
  std::vector<uint8_t> damaged = packed;
  damaged.back() ^= 0x40;
  const std::vector<uint8_t> garbage = Bytes("not a protected buffer at all");
  uint8_t* out = nullptr;
  int32_t outSize = 0;
  struct Case {
    const char* what;
    const uint8_t* data;
    int32_t size;
    const char* key;
    uint8_t** out;
    int32_t* outSize;
    int32_t expected;
  } cases[] = {
      {"null data", nullptr, 4, "", &out, &outSize, VOSKLIB_ERROR_INVALID_ARGUMENT},
      {"negative size", packed.data(), -1, "right", &out, &outSize, VOSKLIB_ERROR_INVALID_ARGUMENT},
      {"null out", packed.data(), int32_t(packed.size()), "right", nullptr, &outSize,
       VOSKLIB_ERROR_INVALID_ARGUMENT},
      {"null outSize", packed.data(), int32_t(packed.size()), "right", &out, nullptr,
       VOSKLIB_ERROR_INVALID_ARGUMENT},
      {"wrong key", packed.data(), int32_t(packed.size()), "wrong", &out, &outSize, native::kProtectWrongKey},
      {"damaged", damaged.data(), int32_t(damaged.size()), "right", &out, &outSize, native::kProtectWrongKey},
      {"truncated", packed.data(), int32_t(packed.size()) - 3, "right", &out, &outSize,
       native::kProtectTruncated},
      {"garbage", garbage.data(), int32_t(garbage.size()), "", &out, &outSize, native::kProtectBadMagic},
  };
  for (const Case& c : cases) {
    out = reinterpret_cast<uint8_t*>(&outSize);  // anything but null, to see it cleared
    outSize = 99;
    EXPECT_EQ(vosklib_decryptZippedBuffer(c.data, c.size, c.key, c.out, c.outSize), c.expected) << c.what;
    // Whichever output pointer was given must be cleared even if the other one is null: the "null
    // out" case still sets outSize to 0, and "null outSize" still sets out to null.
    if (c.out) {
      EXPECT_EQ(out, nullptr) << c.what;
    }
    if (c.outSize) {
      EXPECT_EQ(outSize, 0) << c.what;
    }
  }
}

TEST(VosklibFreeBuffer, RefusesPointersItDidNotHandOut) {
  // An address on the stack was never handed out, so it must be turned down by lookup before any
  // attempt to free it.
  uint8_t local[4] = {};
  EXPECT_EQ(vosklib_freeBuffer(nullptr), VOSKLIB_ERROR_UNKNOWN_BUFFER);
  EXPECT_EQ(vosklib_freeBuffer(local), VOSKLIB_ERROR_UNKNOWN_BUFFER);
}

}  // namespace

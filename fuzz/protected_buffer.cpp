// Protected buffers (native::UnprotectBuffer) and the entry point that hands them out
// (vosklib_decryptZippedBuffer, vosklib_freeBuffer).
//
// Input: one byte choosing the key, then the buffer. Checks: only the documented codes; a
// failure leaves no output; a success gives exactly the header's plain size and checksum, the
// same bytes through the C entry point, and protecting them again reads back the same.
#include <zlib.h>

#include <cstring>
#include <set>
#include <string_view>

#include "FuzzSupport.h"
#include "native/ProtectedBuffer.h"
#include "native/vosklib.h"

namespace {

// "" is the key used in practice; a short and an over-long one (only 16 bytes count).
constexpr std::string_view kKeys[] = {"", "qel", "0123456789abcdef-and-more"};

std::uint32_t LE32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::string_view key = kKeys[in.Byte() % std::size(kKeys)];
  const auto buffer = in.Rest();

  static const std::set<int> kCodes = {native::kProtectOk,        native::kProtectBadMagic,
                                       native::kProtectBadVersion, native::kProtectTruncated,
                                       native::kProtectWrongKey,   native::kProtectTooLarge,
                                       native::kProtectInflateFailed, native::kProtectMalformed};
  std::vector<std::uint8_t> plain{1, 2, 3};  // must be emptied on failure
  const int code = native::UnprotectBuffer(buffer.data(), buffer.size(), key, plain);
  QEL_FUZZ_CHECK(kCodes.count(code), "undocumented code " + std::to_string(code));

  // The C entry point agrees, and its buffer is freed exactly once.
  const std::string keyText(key);
  std::uint8_t* out = reinterpret_cast<std::uint8_t*>(1);
  std::int32_t outSize = -1;
  const int cCode = vosklib_decryptZippedBuffer(buffer.data(), static_cast<std::int32_t>(buffer.size()),
                                                keyText.c_str(), &out, &outSize);
  // Null data is an argument error there (an empty input replayed from a file has no bytes at all).
  const int expected = buffer.data() ? code : VOSKLIB_ERROR_INVALID_ARGUMENT;
  QEL_FUZZ_CHECK(cCode == expected, "entry point says " + std::to_string(cCode) + ", reader " + std::to_string(code));

  if (code != native::kProtectOk) {
    QEL_FUZZ_CHECK(plain.empty(), "output left after a failure");
    QEL_FUZZ_CHECK(out == nullptr && outSize == 0, "entry point output left after a failure");
    return 0;
  }

  QEL_FUZZ_CHECK(buffer.size() >= native::kProtectHeaderSize, "accepted a short buffer");
  QEL_FUZZ_CHECK(plain.size() == LE32(buffer.data() + 8), "plain size differs from the header");
  const std::uint32_t crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0), plain.data(),
                                                             static_cast<uInt>(plain.size())));
  QEL_FUZZ_CHECK(crc == LE32(buffer.data() + 16), "checksum differs from the header");

  QEL_FUZZ_CHECK(out != nullptr && outSize == static_cast<std::int32_t>(plain.size()), "entry point size");
  QEL_FUZZ_CHECK(plain.empty() || std::memcmp(out, plain.data(), plain.size()) == 0, "entry point bytes");
  QEL_FUZZ_CHECK(vosklib_freeBuffer(out) == VOSKLIB_OK, "free refused");
  QEL_FUZZ_CHECK(vosklib_freeBuffer(out) == VOSKLIB_ERROR_UNKNOWN_BUFFER, "second free accepted");

  const std::vector<std::uint8_t> again = native::ProtectBuffer(plain.data(), plain.size(), key);
  std::vector<std::uint8_t> back;
  QEL_FUZZ_CHECK(native::UnprotectBuffer(again.data(), again.size(), key, back) == native::kProtectOk,
                 "round trip refused");
  QEL_FUZZ_CHECK(back == plain, "round trip changed the bytes");
  return 0;
}

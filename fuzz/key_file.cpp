// The packs' key files (native::ParseKeyFile), as a package's "luapack.pub" is read.
//
// Input: a byte choosing the half asked for (bit 0: private), then the file's text. Checks: a
// refusal says why; an accepted key, written as a key file of that half, reads back the same,
// and the same text asked as the other half is refused unless it is the bare 64 digits.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "native/Signing.h"

using native::KeyHalf;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const KeyHalf half = in.Bool() ? KeyHalf::kPrivate : KeyHalf::kPublic;
  const KeyHalf other = half == KeyHalf::kPrivate ? KeyHalf::kPublic : KeyHalf::kPrivate;
  const std::string text = in.RestText();
  std::string error;
  const auto key = native::ParseKeyFile(text, half, error);
  if (!key) {
    QEL_FUZZ_CHECK(!error.empty(), "a refusal without a reason");
    return 0;
  }
  std::string again;
  const auto back = native::ParseKeyFile(native::KeyFileText(*key, half), half, again);
  QEL_FUZZ_CHECK(back && *back == *key, "the written key file reads back differently: " + again);
  std::string otherError;
  const auto asOther = native::ParseKeyFile(native::KeyFileText(*key, half), other, otherError);
  QEL_FUZZ_CHECK(!asOther, "a key file read as the other half");
  const bool bare = native::KeyFromHex(text).has_value();
  QEL_FUZZ_CHECK(bare == native::ParseKeyFile(text, other, otherError).has_value(),
                 "the same text read as the other half: bare digits only");
  return 0;
}

// The signing key of the fuzz seeds: a fixed, public test key (never used for real content), so
// that the signed seed packs verify in the harness.
#pragma once

#include <algorithm>
#include <string_view>

#include "native/Signing.h"

namespace fuzz {

inline native::Ed25519PrivateKey SeedSigningKey() {
  constexpr std::string_view kSeed = "qel fuzz seeds: not a secret key";
  native::Ed25519PrivateKey key{};
  std::copy_n(kSeed.begin(), key.size(), key.begin());
  return key;
}

}  // namespace fuzz

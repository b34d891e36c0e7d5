// Trust settings of compiled-Lua packs, read by ReadLuaPack. Process-wide, main thread only.
//
// Default: no public key (no signature verifies, so every signed pack is refused) and unsigned
// packs refused, i.e. nothing loads until the key shipped with the package is set.
// AllowUnsignedPacks is a development setting: it takes packs without a signature, and signed
// packs while no key is set, unverified. A set key still refuses a pack whose signature fails.
#pragma once

#include <optional>

#include "native/Signing.h"

namespace native {

class PackSettings {
 public:
  static void SetPublicKey(const Ed25519PublicKey& key);
  static void ClearPublicKey();
  static const std::optional<Ed25519PublicKey>& PublicKey();

  static void SetAllowUnsignedPacks(bool allow);
  static bool AllowUnsignedPacks();

  // Back to the defaults (tests, relaunch).
  static void Reset();
};

}  // namespace native

/*
 * Keeps the pack settings in one function-local static, which every setter and getter and Reset
 * reach through Current().
 */
#include "native/PackSettings.h"

namespace native {
namespace {

struct Settings {
  std::optional<Ed25519PublicKey> publicKey;
  bool allowUnsigned = false;
};

Settings& Current() {
  static Settings settings;
  return settings;
}

}  // namespace

void PackSettings::SetPublicKey(const Ed25519PublicKey& key) { Current().publicKey = key; }
void PackSettings::ClearPublicKey() { Current().publicKey.reset(); }
// The reference points into the shared settings, so a later set, clear or Reset changes what a
// holder sees.
const std::optional<Ed25519PublicKey>& PackSettings::PublicKey() { return Current().publicKey; }
void PackSettings::SetAllowUnsignedPacks(bool allow) { Current().allowUnsigned = allow; }
bool PackSettings::AllowUnsignedPacks() { return Current().allowUnsigned; }
void PackSettings::Reset() { Current() = Settings{}; }

}  // namespace native

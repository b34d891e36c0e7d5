// Compiled-Lua packs (native::ReadLuaPack) and the entry point that takes them
// (vosklib_addLuacZip), under the three trust settings.
//
// Input: a byte choosing the trust setting and the XXTEA key, then the pack. Checks: only the
// documented codes, nothing taken on a refusal; a pack taken while a public key is set and
// unsigned packs are refused is signed and verifies under that key; every chunk has a valid,
// unique name and Lua 5.4 bytecode; the chunks written again as a pack read back the same; the
// entry point takes what the reader takes.
#include <cstring>
#include <set>
#include <string_view>

#include "FuzzKeys.h"
#include "FuzzSupport.h"
#include "native/LuaPack.h"
#include "native/PackSettings.h"
#include "native/ProtectedBuffer.h"
#include "native/vosklib.h"

namespace {

constexpr std::string_view kKeys[] = {"", "qel"};

enum class Trust { kSignedOnly, kDevelopment, kDevelopmentWithKey };

const native::Ed25519PublicKey& PublicKey() {
  static const native::Ed25519PublicKey key = *native::DeriveEd25519PublicKey(fuzz::SeedSigningKey());
  return key;
}

void Apply(Trust trust) {
  native::PackSettings::Reset();
  if (trust != Trust::kDevelopment) native::PackSettings::SetPublicKey(PublicKey());
  native::PackSettings::SetAllowUnsignedPacks(trust != Trust::kSignedOnly);
}

bool ValidName(const std::string& name) {
  if (name.empty() || name.size() > native::kPackMaxNameSize) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

bool IsLua54(const std::string& code) {
  static const char kHeader[] = "\x1bLuaT\x00\x19\x93\r\n\x1a\n";
  return code.size() > 12 && std::memcmp(code.data(), kHeader, 12) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader in(data, size);
  const std::uint8_t choice = in.Byte();
  const Trust trust = static_cast<Trust>(choice % 3);
  const std::string_view key = kKeys[(choice / 3) % std::size(kKeys)];
  const auto pack = in.Rest();
  Apply(trust);

  static const std::set<int> kCodes = {
      native::kPackOk,           native::kPackUnsigned,      native::kPackNoPublicKey, native::kPackBadSignature,
      native::kPackMalformed,    native::kPackTooLarge,      native::kPackBadVersion,  native::kPackBadChunk,
      native::kPackWrongName,
      native::kProtectBadMagic,  native::kProtectBadVersion, native::kProtectTruncated, native::kProtectWrongKey,
      native::kProtectInflateFailed, native::kProtectMalformed};
  std::vector<native::LuaChunk> chunks{{"left", "over"}};
  const int code = native::ReadLuaPack(pack.data(), pack.size(), "s0.txt", key, chunks);
  QEL_FUZZ_CHECK(kCodes.count(code), "undocumented code " + std::to_string(code));

  // The entry point takes the same, and takes nothing on a refusal.
  vosklib_LuaCache cache = vosklib_getOrCreateLuaCache();
  const std::string keyText(key);
  std::int32_t taken = -1;
  const int cCode = vosklib_addLuacZip(cache, "s0.txt", pack.data(), static_cast<std::int32_t>(pack.size()),
                                       keyText.c_str(), &taken);
  vosklib_destroyLuaCache();  // one pack's chunks at a time
  if (pack.empty()) {
    QEL_FUZZ_CHECK(cCode == VOSKLIB_ERROR_DATA_NULL && taken == 0, "empty pack: " + std::to_string(cCode));
  } else {
    QEL_FUZZ_CHECK(cCode == code, "entry point says " + std::to_string(cCode) + ", reader " + std::to_string(code));
    QEL_FUZZ_CHECK(taken == static_cast<std::int32_t>(code == native::kPackOk ? chunks.size() : 0),
                   "entry point took " + std::to_string(taken));
  }

  if (code != native::kPackOk) {
    QEL_FUZZ_CHECK(chunks.empty(), "chunks left after a refusal");
    return 0;
  }

  // What was signed, and whether it had to be.
  std::vector<std::uint8_t> plain(pack.begin(), pack.end());
  if (native::LooksProtected(pack.data(), pack.size())) {
    QEL_FUZZ_CHECK(native::UnprotectBuffer(pack.data(), pack.size(), key, plain, native::kPackMaxSize) ==
                       native::kProtectOk,
                   "took a wrapped pack that does not unwrap");
  }
  QEL_FUZZ_CHECK(plain.size() >= native::kPackHeaderSize, "took a pack shorter than its header");
  const bool isSigned = (plain[6] & 1) != 0;
  if (trust == Trust::kSignedOnly) QEL_FUZZ_CHECK(isSigned, "took an unsigned pack");
  if (isSigned && trust != Trust::kDevelopment) {
    QEL_FUZZ_CHECK(plain.size() >= native::kPackHeaderSize + native::kPackSignatureSize, "signed pack too short");
    native::Ed25519Signature sig;
    std::memcpy(sig.data(), plain.data() + plain.size() - sig.size(), sig.size());
    QEL_FUZZ_CHECK(native::VerifyEd25519(PublicKey(), plain.data(), plain.size() - sig.size(), sig),
                   "took a pack whose signature does not verify");
  }

  std::set<std::string> names;
  native::LuaPackWriter writer;
  for (const native::LuaChunk& c : chunks) {
    QEL_FUZZ_CHECK(ValidName(c.name), "bad chunk name");
    QEL_FUZZ_CHECK(names.insert(c.name).second, "duplicate chunk name " + c.name);
    QEL_FUZZ_CHECK(IsLua54(c.bytecode), "chunk " + c.name + " is not Lua 5.4 bytecode");
    QEL_FUZZ_CHECK(writer.AddChunk(c.name, c.bytecode), "writer refuses chunk " + c.name);
  }
  const std::vector<std::uint8_t> again = writer.Write("s0.txt", std::nullopt, key);
  Apply(Trust::kDevelopment);
  std::vector<native::LuaChunk> back;
  QEL_FUZZ_CHECK(native::ReadLuaPack(again.data(), again.size(), "s0.txt", key, back) == native::kPackOk, "round trip refused");
  QEL_FUZZ_CHECK(back.size() == chunks.size(), "round trip chunk count");
  for (std::size_t i = 0; i < back.size(); ++i)
    QEL_FUZZ_CHECK(back[i].name == chunks[i].name && back[i].bytecode == chunks[i].bytecode, "round trip chunk");
  return 0;
}

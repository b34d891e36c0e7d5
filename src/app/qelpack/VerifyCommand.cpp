// qelpack verify: checks a compiled-Lua pack as the client will, through the native library's
// own reader under the given public key, and lists its chunks.
#include <filesystem>

#include "app/qelpack/Commands.h"
#include "native/PackSettings.h"
#include "native/Signing.h"

namespace qelpack {
namespace {

// The pack trust settings for one check, and the caller's back afterwards.
class TrustOnly {
 public:
  explicit TrustOnly(const native::Ed25519PublicKey& key)
      : savedKey_(native::PackSettings::PublicKey()), savedAllowUnsigned_(native::PackSettings::AllowUnsignedPacks()) {
    native::PackSettings::SetAllowUnsignedPacks(false);
    native::PackSettings::SetPublicKey(key);
  }
  ~TrustOnly() {
    native::PackSettings::SetAllowUnsignedPacks(savedAllowUnsigned_);
    if (savedKey_)
      native::PackSettings::SetPublicKey(*savedKey_);
    else
      native::PackSettings::ClearPublicKey();
  }
  TrustOnly(const TrustOnly&) = delete;
  TrustOnly& operator=(const TrustOnly&) = delete;

 private:
  std::optional<native::Ed25519PublicKey> savedKey_;
  bool savedAllowUnsigned_;
};

}  // namespace

int CmdVerify(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--key-file", true}, {"--xxtea", true}, {"--name", true}}, 1);
  const auto keyFile = p.Option("--key-file");
  if (!keyFile) throw UsageError("--key-file PUBLIC is required");
  std::string error;
  const auto key = native::ReadKeyFile(*keyFile, native::KeyHalf::kPublic, error);
  if (!key) throw Failure(error);
  const std::string& packPath = p.positionals[0];
  const Bytes data = ReadInputFile(packPath, kMaxPackInput);
  // The name the client will add it under: the file's own name unless given.
  const std::string packName = p.Option("--name").value_or(std::filesystem::path(packPath).filename().string());

  std::vector<native::LuaChunk> chunks;
  int rc;
  {
    TrustOnly trust(*key);
    rc = native::ReadLuaPack(data.data(), data.size(), packName, p.Option("--xxtea").value_or(""), chunks);
  }
  if (rc != native::kPackOk)
    throw Failure(packPath + ": " + native::PackResultText(rc) + " (" + std::to_string(rc) + ")");
  out << packPath << ": signature verified with " << *keyFile << " for pack " << packName << ", " << chunks.size()
      << (chunks.size() == 1 ? " chunk\n" : " chunks\n");
  for (const native::LuaChunk& c : chunks) out << "  " << c.name << " (" << c.bytecode.size() << " bytes)\n";
  return kExitOk;
}

}  // namespace qelpack

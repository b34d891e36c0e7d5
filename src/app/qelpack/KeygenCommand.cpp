// qelpack keygen: an Ed25519 key pair for signing compiled-Lua packs, in two key files that name
// their half (docs/formats.md, "Compiled-Lua packs", Keys).
#include <sys/stat.h>

#include <filesystem>

#include "app/qelpack/Commands.h"
#include "native/Signing.h"

namespace qelpack {
namespace {

// Whether two paths name one file: the same file when both exist, else the same full path.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  std::error_code ea, eb;
  const auto ca = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ea);
  const auto cb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), eb);
  return ea || eb ? a == b : ca == cb;
}

}  // namespace

int CmdKeygen(const Args& args, std::ostream& out) {
  const Parsed p = ParseArgs(args, {{"--force", false}}, 2);
  const std::string& privatePath = p.positionals[0];
  const std::string& publicPath = p.positionals[1];
  if (SameFile(privatePath, publicPath)) throw UsageError("the private and the public key need two different files");
  if (!p.Flag("--force"))
    for (const std::string& path : {privatePath, publicPath})
      if (PathExists(path)) throw Failure(path + " exists; give --force to replace it");

  const auto pair = native::GenerateEd25519KeyPair();
  if (!pair) throw Failure("cannot generate a key pair");
  // Both halves are written aside first; the private key is put in place last, and if that
  // fails the public key file is put back as it was.
  OutputFile publicFile(publicPath, native::KeyFileText(pair->publicKey, native::KeyHalf::kPublic));
  OutputFile privateFile(privatePath, native::KeyFileText(pair->privateKey, native::KeyHalf::kPrivate),
                         OutputAccess::kPrivate);
  publicFile.Commit(/*keepOld=*/true);
  try {
    privateFile.Commit();
  } catch (const Failure& e) {
    if (!publicFile.Revert())
      throw Failure(std::string(e.what()) + "; " + publicPath + " now holds a public key without its private key");
    throw;
  }
  out << "wrote " << privatePath << " (private) and " << publicPath << " (public "
      << native::KeyToHex(pair->publicKey) << ")\n";
  return kExitOk;
}

}  // namespace qelpack

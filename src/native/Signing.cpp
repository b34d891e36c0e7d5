#include "native/Signing.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>

namespace native {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtxPtr = std::unique_ptr<EVP_MD_CTX, MdCtxFree>;

PkeyPtr PrivateKeyObject(const Ed25519PrivateKey& key) {
  return PkeyPtr(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
}

// A few kilobytes is far more than any key file; refuse to read anything larger.
constexpr std::streamsize kMaxKeyFileSize = 4096;

}  // namespace

std::optional<Ed25519PublicKey> DeriveEd25519PublicKey(const Ed25519PrivateKey& privateKey) {
  const PkeyPtr pkey = PrivateKeyObject(privateKey);
  if (!pkey) return std::nullopt;
  Ed25519PublicKey pub{};
  size_t len = pub.size();
  if (EVP_PKEY_get_raw_public_key(pkey.get(), pub.data(), &len) != 1 || len != pub.size()) return std::nullopt;
  return pub;
}

std::optional<Ed25519KeyPair> GenerateEd25519KeyPair() {
  Ed25519KeyPair pair;
  if (RAND_priv_bytes(pair.privateKey.data(), int(pair.privateKey.size())) != 1) return std::nullopt;
  const auto pub = DeriveEd25519PublicKey(pair.privateKey);
  if (!pub) return std::nullopt;
  pair.publicKey = *pub;
  return pair;
}

std::optional<Ed25519Signature> SignEd25519(const Ed25519PrivateKey& privateKey, const uint8_t* data,
                                            size_t n) {
  const PkeyPtr pkey = PrivateKeyObject(privateKey);
  const MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return std::nullopt;
  static const uint8_t kEmpty = 0;
  Ed25519Signature sig{};
  size_t len = sig.size();
  if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1 ||
      EVP_DigestSign(ctx.get(), sig.data(), &len, data ? data : &kEmpty, data ? n : 0) != 1 ||
      len != sig.size())
    return std::nullopt;
  return sig;
}

bool VerifyEd25519(const Ed25519PublicKey& publicKey, const uint8_t* data, size_t n,
                   const Ed25519Signature& signature) {
  const PkeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  const MdCtxPtr ctx(EVP_MD_CTX_new());
  if (!pkey || !ctx) return false;
  static const uint8_t kEmpty = 0;
  return EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data ? data : &kEmpty,
                          data ? n : 0) == 1;
}

std::string KeyToHex(const std::array<uint8_t, 32>& key) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(64);
  for (uint8_t b : key) {
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 15]);
  }
  return text;
}

std::optional<std::array<uint8_t, 32>> KeyFromHex(std::string_view text) {
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  if (text.size() != 64) return std::nullopt;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::array<uint8_t, 32> key{};
  for (size_t i = 0; i < key.size(); ++i) {
    const int hi = nibble(text[2 * i]), lo = nibble(text[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    key[i] = uint8_t(hi << 4 | lo);
  }
  return key;
}

bool WriteKeyFile(const std::string& path, const std::array<uint8_t, 32>& key, bool isPrivate,
                  std::string& error) {
  // A private key is created 0600 and an existing file narrowed to 0600 before the key is written.
  const mode_t mode = isPrivate ? 0600 : 0644;
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = KeyToHex(key) + "\n";
  bool ok = !isPrivate || ::fchmod(fd, mode) == 0;
  ok = ok && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ok = (::close(fd) == 0) && ok;
  if (!ok) error = "cannot write " + path + ": " + std::strerror(errno);
  return ok;
}

std::optional<std::array<uint8_t, 32>> ReadKeyFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::string text(size_t(kMaxKeyFileSize) + 1, '\0');
  in.read(text.data(), kMaxKeyFileSize + 1);
  text.resize(size_t(in.gcount()));
  if (text.size() > size_t(kMaxKeyFileSize)) {
    error = path + " is not a key file (too large)";
    return std::nullopt;
  }
  auto key = KeyFromHex(text);
  if (!key) error = path + " is not a key file (expected 64 hexadecimal digits)";
  return key;
}

}  // namespace native

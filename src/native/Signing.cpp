/*
 * Turns raw 32-byte keys into OpenSSL key objects to derive, sign and verify, and converts keys to
 * and from hexadecimal text and labelled key files. Signing, derivation and verification build
 * their key object afresh on each call, so no state passes between calls. Reading a key file runs
 * from ReadKeyFile, which checks and loads the file, through ParseKeyFile, which settles the
 * label, to KeyFromHex, which decodes the digits.
 */
#include "native/Signing.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>

namespace native {
namespace {

// Lets unique_ptr release the OpenSSL object on every return path, the early failures included.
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

// ParseKeyFile compares the first line with these texts exactly, so changing one makes files
// already written with it unreadable.
constexpr std::string_view kPrivateLabel = "qel-ed25519-private";
constexpr std::string_view kPublicLabel = "qel-ed25519-public";

std::string_view Trimmed(std::string_view text) {
  // The cast keeps bytes above 127 from reaching isspace as negative values, which is undefined
  // behaviour.
  auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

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
  // Any 32 bytes are a valid Ed25519 seed, so the random bytes serve as the private key directly.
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
  // Stands in for a null data pointer, which is signed as the empty message whatever n says.
  static const uint8_t kEmpty = 0;
  Ed25519Signature sig{};
  size_t len = sig.size();
  // The digest argument is null because Ed25519 does its own hashing, and the message goes in with
  // one call because it cannot be fed in pieces. len enters as the buffer's capacity and comes
  // back as the length written.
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
  // OpenSSL reports a mismatch as 0 and some errors as negative values, so only a result of
  // exactly 1 counts as verified.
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
  text = Trimmed(text);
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
    // The first digit is the high half: "af" gives 10 << 4 | 15 = 175.
    key[i] = uint8_t(hi << 4 | lo);
  }
  return key;
}

const char* KeyHalfName(KeyHalf half) { return half == KeyHalf::kPrivate ? "private" : "public"; }

std::string KeyFileText(const std::array<uint8_t, 32>& key, KeyHalf half) {
  return std::string(half == KeyHalf::kPrivate ? kPrivateLabel : kPublicLabel) + "\n" + KeyToHex(key) + "\n";
}

std::optional<std::array<uint8_t, 32>> ParseKeyFile(std::string_view text, KeyHalf half, std::string& error) {
  // Trimming comes before the search for a line break: otherwise the break that ends a file of
  // bare digits would make those digits look like a label line.
  text = Trimmed(text);
  const size_t lineEnd = text.find('\n');
  if (lineEnd != std::string_view::npos) {
    const std::string_view label = Trimmed(text.substr(0, lineEnd));
    const KeyHalf other = half == KeyHalf::kPrivate ? KeyHalf::kPublic : KeyHalf::kPrivate;
    // The other half's label is tested first so that a mixed-up file gets its own message instead
    // of the general one below.
    if (label == (other == KeyHalf::kPrivate ? kPrivateLabel : kPublicLabel)) {
      error = std::string("holds the ") + KeyHalfName(other) + " key, not the " + KeyHalfName(half) + " key";
      return std::nullopt;
    }
    if (label != (half == KeyHalf::kPrivate ? kPrivateLabel : kPublicLabel)) {
      error = "is not a key file (its first line names no key half)";
      return std::nullopt;
    }
    text = text.substr(lineEnd + 1);
  }
  // All that follows the label must be the 64 digits and white space around them, so a further
  // line of text is refused by the length check.
  auto key = KeyFromHex(text);
  if (!key) error = "is not a key file (expected 64 hexadecimal digits)";
  return key;
}

std::optional<std::array<uint8_t, 32>> ReadKeyFile(const std::string& path, KeyHalf half, std::string& error) {
  // O_NONBLOCK: a FIFO is refused below instead of waiting for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = "cannot read " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  struct stat st {};
  std::string text;
  bool readable = false;
  // The checks use the open descriptor, not the path, so they describe the very file that is read
  // even if the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    error = path + " is not a key file (not a regular file)";
  } else if (st.st_size > off_t(kMaxKeyFileSize)) {
    error = path + " is not a key file (over " + std::to_string(kMaxKeyFileSize) + " bytes)";
  } else {
    readable = true;
    text.resize(size_t(st.st_size));
    size_t got = 0;
    // A read may return fewer bytes than asked, so the loop continues until the size seen by fstat
    // is reached. If the file ends sooner, the text is cut to what arrived and the parser judges
    // that.
    while (got < text.size()) {
      const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += size_t(n);
    }
    text.resize(got);
  }
  ::close(fd);
  if (!readable) return std::nullopt;
  auto key = ParseKeyFile(text, half, error);
  // ParseKeyFile's messages start with a verb ("holds the...", "is not a..."), so putting the path
  // in front makes a full sentence.
  if (!key) error = path + " " + error;
  return key;
}

}  // namespace native

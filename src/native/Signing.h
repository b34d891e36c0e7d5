// Ed25519 (RFC 8032, pure) through OpenSSL's EVP interface. A private key is its 32-byte seed,
// a public key its 32-byte encoding, a signature 64 bytes.
//
// Key files (docs/formats.md, "Compiled-Lua packs", Keys) name their half on the first line and
// hold the key as 64 hexadecimal digits on the second. Thread-safe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace native {

using Ed25519PrivateKey = std::array<uint8_t, 32>;
using Ed25519PublicKey = std::array<uint8_t, 32>;
using Ed25519Signature = std::array<uint8_t, 64>;

struct Ed25519KeyPair {
  Ed25519PrivateKey privateKey{};
  Ed25519PublicKey publicKey{};
};

std::optional<Ed25519KeyPair> GenerateEd25519KeyPair();
std::optional<Ed25519PublicKey> DeriveEd25519PublicKey(const Ed25519PrivateKey& privateKey);

std::optional<Ed25519Signature> SignEd25519(const Ed25519PrivateKey& privateKey, const uint8_t* data,
                                            size_t n);
bool VerifyEd25519(const Ed25519PublicKey& publicKey, const uint8_t* data, size_t n,
                   const Ed25519Signature& signature);

// Hex text of a 32-byte key, and back (exactly 64 hex digits, surrounding white space ignored).
std::string KeyToHex(const std::array<uint8_t, 32>& key);
std::optional<std::array<uint8_t, 32>> KeyFromHex(std::string_view text);

enum class KeyHalf { kPrivate, kPublic };

// "private" or "public".
const char* KeyHalfName(KeyHalf half);

// The text of a key file: "qel-ed25519-private" or "qel-ed25519-public", a line break, the key
// in hexadecimal and a line break.
std::string KeyFileText(const std::array<uint8_t, 32>& key, KeyHalf half);

// The key of a key file's text, which must name `half`. A text of the 64 digits alone (key files
// written before the halves were named) is taken as the half asked for. None, with the reason in
// error, for anything else; a file of the other half says so.
std::optional<std::array<uint8_t, 32>> ParseKeyFile(std::string_view text, KeyHalf half, std::string& error);

// ParseKeyFile of a regular file of at most kMaxKeyFileSize bytes; the error names the path.
inline constexpr size_t kMaxKeyFileSize = 4096;
std::optional<std::array<uint8_t, 32>> ReadKeyFile(const std::string& path, KeyHalf half, std::string& error);

}  // namespace native

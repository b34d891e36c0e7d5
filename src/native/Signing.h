// Ed25519 (RFC 8032, pure) through OpenSSL's EVP interface. A private key is its 32-byte seed,
// a public key its 32-byte encoding, a signature 64 bytes.
//
// Key files hold the key as 64 hexadecimal digits (either case) and an optional line break;
// private key files are written with mode 0600. Thread-safe.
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

// False (with a reason in error) when the file cannot be written.
bool WriteKeyFile(const std::string& path, const std::array<uint8_t, 32>& key, bool isPrivate,
                  std::string& error);
// None (with a reason in error) when the file is missing, too large or not a key.
std::optional<std::array<uint8_t, 32>> ReadKeyFile(const std::string& path, std::string& error);

}  // namespace native

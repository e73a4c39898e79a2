#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Sha256.h"

// Ed25519 keys of the auditors who sign seals, through OpenSSL's EVP_PKEY interface, and the
// short texts a seal is known by off the machine.
//
// A public key is one line: "ledra-ed25519 BASE64 COMMENT" (BASE64: the 32 raw bytes of the key,
// RFC 4648 with padding; COMMENT: who holds it). A secret key file is one line of the same shape,
// "ledra-ed25519-secret BASE64 COMMENT", BASE64 being the 32-byte seed (RFC 8032's private key),
// and is readable by its owner only.

using Ed25519PublicKey = std::array<uint8_t, 32>;
using Ed25519Signature = std::array<uint8_t, 64>;

struct SealPublicKey {
  Ed25519PublicKey key{};
  std::string comment;
};

class CKSealSecretKey {
 public:
  CKSealSecretKey() = default;
  ~CKSealSecretKey();  // wipes the seed
  CKSealSecretKey(const CKSealSecretKey&) = delete;
  CKSealSecretKey& operator=(const CKSealSecretKey&) = delete;

  /// A new key from the system's random source; false when none could be had.
  bool Generate(std::string comment);
  /// A key of `seed` (RFC 8032's 32-byte private key).
  bool FromSeed(std::span<const uint8_t, 32> seed, std::string comment);
  /// Reads a secret key file; false with `problem` (a file that group or others may read is
  /// refused, as ssh refuses one).
  bool Read(const std::string& path, std::string& problem);
  /// The file's text: one line ended by a line feed.
  std::string FileText() const;

  const SealPublicKey& Public() const { return m_public; }
  /// The Ed25519 signature of `message`.
  bool Sign(std::string_view message, Ed25519Signature& signature) const;

 private:
  std::array<uint8_t, 32> m_seed{};
  SealPublicKey m_public;
  bool m_valid = false;
};

/// "ledra-ed25519 BASE64 COMMENT" (no line feed).
std::string PublicKeyLine(const SealPublicKey& key);
/// Reads a public key line (surrounding white space and a line feed allowed); false when it is
/// none.
bool ParsePublicKeyLine(std::string_view line, SealPublicKey& key);
/// A public key given as a file holding its line, or as the line itself; false with `problem`.
bool ReadPublicKey(const std::string& fileOrLine, SealPublicKey& key, std::string& problem);
/// Whether `signature` is the Ed25519 signature of `message` by `key`.
bool VerifyEd25519(const Ed25519PublicKey& key, std::string_view message,
                   const Ed25519Signature& signature);
/// The key's id: the first 8 bytes of the SHA-256 of its 32 bytes, as 16 hex digits.
std::string KeyId(const Ed25519PublicKey& key);

/// Overwrites `text` (a secret) before it is freed.
void WipeSecret(std::string& text);

/// RFC 4648 base64 with padding, and back (false when `text` is not exactly `size` bytes so).
std::string Base64(const uint8_t* bytes, size_t size);
bool FromBase64(std::string_view text, uint8_t* bytes, size_t size);

/// A seal's visit code: the first 100 bits of `digest` (the SHA-256 of the seal file) in RFC
/// 4648 base32 (A-Z, 2-7), 20 characters in five groups of four joined by "-".
std::string VisitCode(const Sha256Digest& digest);
/// A code as a user may type it (lower case, without the dashes, with spaces) in VisitCode's
/// form; empty when it is none.
std::string NormalVisitCode(std::string_view text);

// The fingerprint of a line takes OpenSSL's SHA-256 functions without EVP (deprecated in favour
// of it): EVP allocates, copies and wipes a context per message, which makes a log line of 240
// bytes take a fifth longer. Both run the same code with the processor's SHA instructions.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "Sha256.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <new>

namespace {

const EVP_MD* Sha256Method() {
  // Fetched once: a lookup per line would cost more than hashing it.
  static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return method;
}

}  // namespace

CKSha256::CKSha256() : m_ctx(EVP_MD_CTX_new()), m_fresh(EVP_MD_CTX_new()) {
  if (m_ctx == nullptr || m_fresh == nullptr || Sha256Method() == nullptr ||
      EVP_DigestInit_ex2(m_fresh, Sha256Method(), nullptr) != 1) {
    EVP_MD_CTX_free(m_ctx);
    EVP_MD_CTX_free(m_fresh);
    throw std::bad_alloc();
  }
  Reset();
}

CKSha256::~CKSha256() {
  EVP_MD_CTX_free(m_ctx);
  EVP_MD_CTX_free(m_fresh);
}

void CKSha256::Reset() {
  EVP_MD_CTX_copy_ex(m_ctx, m_fresh);
}

void CKSha256::Update(const void* bytes, size_t size) {
  EVP_DigestUpdate(m_ctx, bytes, size);
}

Sha256Digest CKSha256::Final() {
  Sha256Digest digest{};
  unsigned size = 0;
  EVP_DigestFinal_ex(m_ctx, digest.data(), &size);
  Reset();
  return digest;
}

Sha256Digest CKSha256::Current() const {
  Sha256Digest digest{};
  EVP_MD_CTX* copy = EVP_MD_CTX_new();
  if (copy == nullptr) throw std::bad_alloc();
  unsigned size = 0;
  if (EVP_MD_CTX_copy_ex(copy, m_ctx) == 1) EVP_DigestFinal_ex(copy, digest.data(), &size);
  EVP_MD_CTX_free(copy);
  return digest;
}

uint64_t CKSha256::Fingerprint(const char* bytes, size_t size) {
  SHA256_CTX context;
  SHA256_Init(&context);
  SHA256_Update(&context, bytes, size);
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256_Final(digest, &context);
  uint64_t fingerprint = 0;
  std::memcpy(&fingerprint, digest, sizeof fingerprint);
  return fingerprint;
}

Sha256Digest CKSha256::Of(const void* bytes, size_t size) {
  // Without EVP's contexts, which a short message (a node of a seal's tree) pays for many times.
  // (SHA256() itself fetches the method anew at every call.)
  SHA256_CTX context;
  SHA256_Init(&context);
  SHA256_Update(&context, bytes, size);
  Sha256Digest digest{};
  SHA256_Final(digest.data(), &context);
  return digest;
}

std::string CKSha256::Hex(const Sha256Digest& digest) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const uint8_t byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 15];
  }
  return text;
}

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

struct evp_md_ctx_st;

using Sha256Digest = std::array<uint8_t, 32>;

// SHA-256 through OpenSSL's EVP interface, which takes the processor's SHA instructions where
// there are any. One object per thread: a context is not shared. Fingerprint takes the same
// code without EVP.
class CKSha256 {
 public:
  CKSha256();
  ~CKSha256();
  CKSha256(const CKSha256&) = delete;
  CKSha256& operator=(const CKSha256&) = delete;

  void Reset();
  void Update(const void* bytes, size_t size);
  Sha256Digest Final();
  /// The digest of the bytes so far; the hash goes on.
  Sha256Digest Current() const;

  /// The first 8 bytes of the SHA-256 of `size` bytes, as they lie in memory: the fingerprint of
  /// a line. Any thread.
  static uint64_t Fingerprint(const char* bytes, size_t size);

  static Sha256Digest Of(const void* bytes, size_t size);
  /// 64 lower-case hex digits.
  static std::string Hex(const Sha256Digest& digest);

 private:
  evp_md_ctx_st* m_ctx = nullptr;
  // A context just initialised: copying it is cheaper than initialising one anew.
  evp_md_ctx_st* m_fresh = nullptr;
};

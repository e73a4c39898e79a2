#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "SealKeys.h"
#include "Sha256.h"

// A seal: what a log held when it was sealed, to tell later which of its lines changed.
//
// Format 1: a header of kHeaderBytes, text lines "key value" ended by a line feed and padded with
// NUL bytes:
//   LEDRA-SEAL 1                      the format and its version
//   sealed-at 2026-12-10T14:02:33Z    when, in UTC
//   ledra-version 1.0.0.1             the version of the program that sealed
//   size 1048576                      the bytes sealed, from the start of the log
//   sha256 <64 hex digits>            the SHA-256 of those bytes
//   lines 4200                        the lines in them (a last line without line feed counts)
//   fingerprint-bytes 8
// then per line the first 8 bytes of the SHA-256 of the line's bytes without its line feed, in
// file order, then the SHA-256 of everything before it (32 bytes).
//
// Format 2: the same, "LEDRA-SEAL 2" first, with the header keys
//   merkle-root <64 hex digits>       the RFC 6962 tree head over the fingerprints (MerkleTree.h)
//   after-sha256 <64 hex digits>      the SHA-256 of the previous visit's seal file (--after)
//   signed ed25519                    a signature block of kSignatureBytes follows the checksum
// The signature block: text lines "key value" ended by a line feed, padded with NUL bytes:
//   LEDRA-SIGNATURE 1
//   key <base64 of the 32-byte Ed25519 public key>
//   signer <the key's comment>
//   comment <the seal's comment>
//   signature <base64 of the 64-byte Ed25519 signature of SignedMessage()>
// README tells the bytes signed.
struct SealHeader {
  int version = 0;
  std::string sealedAt;  // ISO 8601 in UTC, as written
  std::string ledraVersion;
  uint64_t size = 0;
  Sha256Digest sha256{};
  uint64_t lines = 0;
  bool hasMerkleRoot = false;  // format 2
  Sha256Digest merkleRoot{};
  bool hasAfter = false;  // format 2, sealed with --after
  Sha256Digest afterSha256{};
  bool isSigned = false;  // format 2: a signature block follows
};

struct SealSignature {
  SealPublicKey key;  // its comment: the signer's name
  std::string comment;
  Ed25519Signature signature{};
};

// What a seal of format 2 holds beyond the log's fingerprints.
struct SealWriteOptions {
  const CKSealSecretKey* signer = nullptr;  // null: not signed
  std::string comment;                      // with a signer
  bool hasAfter = false;
  Sha256Digest afterSha256{};
};

enum class SealStatus {
  kOk,
  kCannotRead,          // error: errno
  kNotASeal,            // does not begin as a seal does
  kUnsupportedVersion,  // a seal of a later format
  kDamaged,             // its checksum, size or header does not add up
  kInconsistent,        // whole, but its header says what cannot be (a sealed-at of no time)
  kTargetIsLog,         // writing: the target is the log itself, under some name
  kTargetNotAFile,      // writing: the target is a folder, a device, a FIFO
  kCannotWrite,         // writing: error: errno
  kLogChanged,          // writing: the log shrank while it was read
};

/// Why a seal could not be read: "not a seal", "damaged seal: ...", "inconsistent seal: ...";
/// for the statuses of Open.
const char* SealStatusText(SealStatus status);

class CKLogSeal {
 public:
  CKLogSeal() = default;
  ~CKLogSeal();
  CKLogSeal(const CKLogSeal&) = delete;
  CKLogSeal& operator=(const CKLogSeal&) = delete;

  // Written by Write; WriteFingerprints (the viewer's seen logs) writes format 1.
  static constexpr int kFormatVersion = 2;
  static constexpr size_t kHeaderBytes = 512;
  static constexpr size_t kFingerprintBytes = 8;
  static constexpr size_t kSignatureBytes = 512;
  // The signer's name and a seal's comment: printable text without line feeds, this long at most.
  static constexpr size_t kMostCommentBytes = 160;

  /// Opens `path` and checks it whole (its checksum); the fingerprints stay on disk.
  SealStatus Open(const char* path, int& error);
  const SealHeader& GetHeader() const { return m_header; }
  /// The SHA-256 of the whole seal file, as Open read it: its visit code's source, and what the
  /// next visit's seal names with after-sha256.
  const Sha256Digest& GetFileDigest() const { return m_fileDigest; }
  std::string GetCode() const { return VisitCode(m_fileDigest); }
  /// A signed seal's signature block, as read (not yet verified; empty when it does not parse).
  const SealSignature& GetSignature() const { return m_signature; }
  /// Whether the signature block is the signature of this seal by its key.
  bool SignatureHolds() const;
  /// The bytes an Ed25519 signature of a seal signs: the SHA-256 of the seal up to its checksum's
  /// end, the key, the signer and the comment.
  static std::string SignedMessage(const Sha256Digest& body, const SealPublicKey& key,
                                   const std::string& comment);
  /// Who signed, for a reader: "signed by key ID (it calls itself \"NAME\")", "not signed",
  /// or "its signature does not hold". Not checked against trusted keys.
  std::string SignerText() const;
  /// The visit code of the seal this one was sealed after; empty without one.
  std::string GetAfterCode() const {
    return m_header.hasAfter ? VisitCode(m_header.afterSha256) : std::string();
  }
  /// Whether `text` may be a signer's name or a seal's comment.
  static bool IsCommentText(std::string_view text);
  /// The sealed lines' fingerprints, read again and checked against the checksum once more.
  SealStatus ReadFingerprints(std::vector<uint64_t>& fingerprints, int& error) const;

  /// Seals the log open as `logFd` into `target`: written to a new file in the target's folder
  /// and renamed into place once complete, so that a failure leaves the old target or none.
  /// Refuses a target that is the log itself (any name of it) or no regular file.
  static SealStatus Write(int logFd, const std::string& target, const std::string& ledraVersion,
                          std::time_t now, SealHeader& written, int& error);
  /// Seals the log open as `logFd` into `sealFd`, an empty file open for reading and writing
  /// (the caller names it, syncs it and removes it after a failure).
  static SealStatus Write(int logFd, int sealFd, const std::string& ledraVersion, std::time_t now,
                          SealHeader& written, int& error);
  /// The same with a signature, a comment and the previous seal (format 2).
  static SealStatus Write(int logFd, int sealFd, const SealWriteOptions& extra,
                          const std::string& ledraVersion, std::time_t now, SealHeader& written,
                          int& error);

  /// Writes a seal of `header` and the `fingerprints` it counts to `target`, as Write does (a new
  /// file renamed into place); `sync`: on disk before it takes the name.
  static SealStatus WriteFingerprints(const SealHeader& header,
                                      std::span<const uint64_t> fingerprints,
                                      const std::string& target, bool sync, int& error);
  /// Hands fingerprints to `take` in file order, a chunk at a time; false when they cannot be
  /// had (`error` set) or `take` refused one.
  using FingerprintChunks =
      std::function<bool(const std::function<bool(std::span<const uint64_t>)>& take, int& error)>;
  /// The same with the fingerprints given chunk by chunk, so that they need not be held at once.
  static SealStatus WriteFingerprints(const SealHeader& header, const FingerprintChunks& chunks,
                                      const std::string& target, bool sync, int& error);

  /// The SHA-256 of all that `fd` holds (a seal just written).
  static bool FileDigest(int fd, Sha256Digest& digest, int& error);

  /// "2026-12-10T14:02:33Z".
  static std::string FormatTime(std::time_t time);
  /// Whether `text` is a time as FormatTime writes it: a real date and time of day.
  static bool IsTime(std::string_view text);

 private:
  // The checksum of the seal over what `fd` holds now, the fingerprints into `fingerprints` when
  // given; kOk, kDamaged or kCannotRead.
  SealStatus Check(std::vector<uint64_t>* fingerprints, int& error) const;
  bool ReadSignature(int& error);

  // Up to the checksum's end: the file without its signature block.
  uint64_t BodySize() const { return m_fileSize - (m_header.isSigned ? kSignatureBytes : 0); }

  friend class CKSealReader;

  int m_fd = -1;
  uint64_t m_fileSize = 0;
  SealHeader m_header;
  SealSignature m_signature;
  bool m_signatureRead = true;  // false: a signed seal whose signature block does not parse
  Sha256Digest m_bodyDigest{};
  Sha256Digest m_fileDigest{};
  mutable Sha256Digest m_checkBody{};  // of the last Check
  mutable Sha256Digest m_checkFile{};
};

// The fingerprints of an open seal a part at a time, in file order, so that they need not all be
// in memory; the seal's checksum is taken over everything read and checked at the end.
class CKSealReader {
 public:
  explicit CKSealReader(const CKLogSeal& seal) : m_seal(seal) {}

  /// The next fingerprints, at most `most`, into `part`. An empty part: all were read and the
  /// checksum holds. kDamaged when it does not, kCannotRead (error) on a failed read.
  SealStatus Next(std::vector<uint64_t>& part, size_t most, int& error);

 private:
  const CKLogSeal& m_seal;
  CKSha256 m_hash;
  uint64_t m_read = 0;  // fingerprints
  bool m_begun = false;
  bool m_ended = false;
  SealStatus m_end = SealStatus::kOk;
};

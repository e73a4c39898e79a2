#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
struct SealHeader {
  int version = 0;
  std::string sealedAt;  // ISO 8601 in UTC, as written
  std::string ledraVersion;
  uint64_t size = 0;
  Sha256Digest sha256{};
  uint64_t lines = 0;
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

  static constexpr int kFormatVersion = 1;
  static constexpr size_t kHeaderBytes = 512;
  static constexpr size_t kFingerprintBytes = 8;

  /// Opens `path` and checks it whole (its checksum); the fingerprints stay on disk.
  SealStatus Open(const char* path, int& error);
  const SealHeader& GetHeader() const { return m_header; }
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

  /// "2026-12-10T14:02:33Z".
  static std::string FormatTime(std::time_t time);
  /// Whether `text` is a time as FormatTime writes it: a real date and time of day.
  static bool IsTime(std::string_view text);

 private:
  // The checksum of the seal over what `fd` holds now, the fingerprints into `fingerprints` when
  // given; kOk, kDamaged or kCannotRead.
  SealStatus Check(std::vector<uint64_t>* fingerprints, int& error) const;

  friend class CKSealReader;

  int m_fd = -1;
  uint64_t m_fileSize = 0;
  SealHeader m_header;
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

/*
 * Writes, opens and checks seal files: a text header padded with zero bytes to a fixed size, one
 * fingerprint per line of the log, a SHA-256 over both and, in a signed seal, a signature block
 * behind it. Writing passes once over the log, puts the header in front last and then reads the
 * result back for the checksum; the variants that take a target name build a temporary file beside
 * it and rename that. Reading starts with Open, which verifies the checksum before it parses a
 * field and leaves the descriptor, header and digests for the other methods. ReadFingerprints then
 * fetches the fingerprints in one go, while CKSealReader hands them out in parts and knows only at
 * the end whether the checksum holds.
 */
#include "LogSeal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <string_view>

#include "FileBytes.h"
#include "KeyValueText.h"
#include "LineHasher.h"
#include "LogReader.h"
#include "LogStream.h"
#include "MerkleTree.h"
#include "OpenFile.h"
#include "TemporaryFiles.h"

namespace {

constexpr std::string_view kMagic = "LEDRA-SEAL ";
constexpr std::string_view kSignatureMagic = "LEDRA-SIGNATURE 1\n";
// The line feeds on both sides make a search match a whole line, so that a value such as
// "ledra-version x signed ed25519" does not announce a signature.
constexpr std::string_view kSignedLine = "\nsigned ed25519\n";
// Must stay a multiple of the fingerprint size: Check copies fingerprints out of single blocks and
// has no handling for one that lies across two.
constexpr size_t kBlockBytes = size_t{1} << 20;

// Takes decimal digits and nothing else: a sign, a space, an empty text or a value beyond 64 bits
// fails, and "12a" fails because the parse ends before the text does.
bool ReadNumber(std::string_view text, uint64_t& value) {
  const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
  return problem == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Each pair of characters must be used up whole: of "4g" from_chars takes the 4 and stops one
// character early, which the test of `end` catches.
bool ReadDigest(std::string_view hex, Sha256Digest& digest) {
  if (hex.size() != 64) return false;
  for (size_t i = 0; i < 32; ++i) {
    const auto [end, problem] =
        std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, digest[i], 16);
    if (problem != std::errc() || end != hex.data() + 2 * i + 2) return false;
  }
  return CKSha256::Hex(digest) == hex;  // lower case only, one form per digest
}

// Parses the header text (after its first line); false when a field is missing or malformed.
bool ParseHeader(std::string_view text, SealHeader& header) {
  // The caller sets header.version first, as it decides which keys count. A key given twice keeps
  // its last value, and for the flags set from a parse the last result decides too.
  bool haveTime = false, haveVersion = false, haveSize = false, haveHash = false, haveLines = false,
       haveWidth = false;
  while (!text.empty()) {
    std::string_view key;
    std::string_view value;
    if (!TakeKeyValueLine(text, key, value)) return false;
    uint64_t width = 0;
    // In a format 1 header the three keys below are passed over like unknown ones, so a "signed"
    // line there makes no signed seal.
    const bool later = header.version >= 2;
    if (later && key == "merkle-root") {
      header.hasMerkleRoot = ReadDigest(value, header.merkleRoot);
      if (!header.hasMerkleRoot) return false;
    } else if (later && key == "after-sha256") {
      header.hasAfter = ReadDigest(value, header.afterSha256);
      if (!header.hasAfter) return false;
    } else if (later && key == "signed") {
      if (value != "ed25519") return false;
      header.isSigned = true;
    } else if (key == "sealed-at") {
      header.sealedAt = value;
      haveTime = true;
    } else if (key == "ledra-version") {
      header.ledraVersion = value;
      haveVersion = true;
    } else if (key == "size") {
      haveSize = ReadNumber(value, header.size);
    } else if (key == "sha256") {
      haveHash = ReadDigest(value, header.sha256);
    } else if (key == "lines") {
      haveLines = ReadNumber(value, header.lines);
    } else if (key == "fingerprint-bytes") {
      // The width is checked and not stored, since all offsets into the fingerprints are computed
      // with kFingerprintBytes.
      haveWidth = ReadNumber(value, width) && width == CKLogSeal::kFingerprintBytes;
    }
    // Other keys are for later readers of format 1.
  }
  // A line holds at least one byte, its line feed or a character, so more lines than bytes cannot
  // come from a log.
  return haveTime && haveVersion && haveSize && haveHash && haveLines && haveWidth &&
         header.lines <= header.size && (header.version < 2 || header.hasMerkleRoot);
}

// A name for the new seal beside its target, not yet taken.
int CreateBeside(const std::string& target, std::string& name, int& error) {
  // The temporary file lies in the target's own folder, because rename works only within one file
  // system. For target "logs/a.seal", process 41 and counter 0 the name is
  // "logs/.a.seal.seal-41-0"; without a slash the folder is empty and the name is relative, as the
  // target is.
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = folder + "." + base + ".seal-" + std::to_string(::getpid()) + "-" +
           std::to_string(counter.fetch_add(1));
    const int fd = CKTemporaryFiles::Create(name, O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    // A taken name is worth another try with the next number. Other errors, such as a missing
    // folder, would come back for each name, so they end the loop with errno intact for the
    // caller.
    if (errno != EEXIST) break;
  }
  error = errno;
  return -1;
}

void RemoveTemporary(const std::string& name) {
  CKTemporaryFiles::Remove(name);
}

// The header of `header`, padded to its size.
std::string HeaderBytes(const SealHeader& header) {
  // Versions below 2 are written as format 1, which leaves out the tree head, the link to another
  // digest and the signed line even when `header` has them.
  const int version = header.version >= 2 ? 2 : 1;
  std::string text = std::string(kMagic) + std::to_string(version) + "\nsealed-at " +
                     header.sealedAt + "\nledra-version " + header.ledraVersion + "\nsize " +
                     std::to_string(header.size) + "\nsha256 " + CKSha256::Hex(header.sha256) +
                     "\nlines " + std::to_string(header.lines) + "\nfingerprint-bytes " +
                     std::to_string(CKLogSeal::kFingerprintBytes) + "\n";
  if (version >= 2) {
    text += "merkle-root " + CKSha256::Hex(header.merkleRoot) + "\n";
    if (header.hasAfter) text += "after-sha256 " + CKSha256::Hex(header.afterSha256) + "\n";
    if (header.isSigned) text += "signed ed25519\n";
  }
  std::string bytes(CKLogSeal::kHeaderBytes, '\0');
  // The text must fit into kHeaderBytes: replace would lengthen the string by the excess, and the
  // header would run into the first fingerprints. The zero bytes left behind the text mark its end
  // for Open.
  bytes.replace(0, text.size(), text);
  return bytes;
}

// The signature block of `signature`, padded to its size.
std::string SignatureBytes(const SealSignature& signature) {
  const std::string text =
      std::string(kSignatureMagic) + "key " + Base64(signature.key.key.data(), 32) + "\nsigner " +
      signature.key.comment + "\ncomment " + signature.comment + "\nsignature " +
      Base64(signature.signature.data(), signature.signature.size()) + "\n";
  std::string bytes(CKLogSeal::kSignatureBytes, '\0');
  bytes.replace(0, text.size(), text);
  return bytes;
}

// Reads back what SignatureBytes wrote, up to the first zero byte. Keys may come in any order and
// unknown ones are skipped, but all four known ones must be present and well formed. On false,
// `signature` may be partly filled, so the caller has to clear it.
bool ParseSignature(std::string_view text, SealSignature& signature) {
  text = text.substr(0, text.find('\0'));
  if (!text.starts_with(kSignatureMagic)) return false;
  text.remove_prefix(kSignatureMagic.size());
  bool haveKey = false, haveSigner = false, haveComment = false, haveSignature = false;
  while (!text.empty()) {
    std::string_view key;
    std::string_view value;
    if (!TakeKeyValueLine(text, key, value)) return false;
    if (key == "key") {
      haveKey = FromBase64(value, signature.key.key.data(), signature.key.key.size());
    } else if (key == "signer") {
      signature.key.comment = value;
      haveSigner = CKLogSeal::IsCommentText(value);
    } else if (key == "comment") {
      signature.comment = value;
      haveComment = CKLogSeal::IsCommentText(value);
    } else if (key == "signature") {
      haveSignature = FromBase64(value, signature.signature.data(), signature.signature.size());
    }
  }
  return haveKey && haveSigner && haveComment && haveSignature;
}

}  // namespace

// The descriptor stays open from Open until here or the next Open, because ReadFingerprints and
// CKSealReader::Next read through it.
CKLogSeal::~CKLogSeal() {
  if (m_fd >= 0) ::close(m_fd);
}

// Gives UTC in the shape that IsTime accepts, so that a seal reads the same in any time zone: 0
// becomes "1970-01-01T00:00:00Z".
std::string CKLogSeal::FormatTime(std::time_t time) {
  std::tm parts{};
  gmtime_r(&time, &parts);
  char text[40];
  snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", parts.tm_year + 1900,
           parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return text;
}

bool CKLogSeal::IsTime(std::string_view text) {
  static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
  if (text.size() != kShape.size()) return false;
  // The shape is compared first, so that `number` below meets nothing but digits at the places it
  // reads.
  for (size_t i = 0; i < kShape.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return false;
  }
  const auto number = [&](size_t from, size_t count) {
    int value = 0;
    for (size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month has to be in range before it serves as an index into kDays.
  if (year < 1970 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The leap flag adds one day to February alone: 2000-02-29 passes, as 2000 divides by 400, while
  // 2100-02-29 is refused, as 2100 divides by 100 but not by 400.
  if (day > kDays[month - 1] + (month == 2 && leap)) return false;
  // A leap second is a time too.
  return number(11, 2) < 24 && number(14, 2) < 60 && number(17, 2) <= 60;
}

// Hashes the seal from its start to the stored checksum and compares the two; with `fingerprints`
// it also collects them on the way. Open calls it without, as the line count is not parsed at that
// point. The values are appended before the checksum is known, so a caller may use them only after
// kOk.
SealStatus CKLogSeal::Check(std::vector<uint64_t>* fingerprints, int& error) const {
  // Also guards the subtraction in the next line, and those in Open, against wrapping below zero
  // for a file too short to hold a header and a checksum.
  if (BodySize() < kHeaderBytes + 32 || m_fileSize < BodySize()) return SealStatus::kDamaged;
  const uint64_t body = BodySize() - 32;
  const std::unique_ptr<char[]> block(new char[kBlockBytes]);
  CKSha256 hash;
  const uint64_t firstFingerprint = kHeaderBytes;
  const uint64_t fingerprintsEnd = kHeaderBytes + m_header.lines * kFingerprintBytes;
  for (uint64_t offset = 0; offset < body;) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, body - offset));
    if (!ReadAt(m_fd, block.get(), size, offset, error)) return SealStatus::kCannotRead;
    hash.Update(block.get(), size);
    if (fingerprints != nullptr) {
      // The blocks of fingerprints begin at the header's end, a multiple of 8 bytes.
      const uint64_t from = std::max(offset, firstFingerprint);
      // Clips the block to the part that holds fingerprints: the first block begins with the
      // header, and the last may end in bytes behind them. Where nothing is left, `from` is not
      // below `to` and the loop does not run.
      const uint64_t to = std::min(offset + size, fingerprintsEnd);
      for (uint64_t at = from; at < to; at += kFingerprintBytes) {
        uint64_t value = 0;
        std::memcpy(&value, block.get() + (at - offset), kFingerprintBytes);
        fingerprints->push_back(value);
      }
    }
    offset += size;
  }
  Sha256Digest stored{};
  if (!ReadAt(m_fd, reinterpret_cast<char*>(stored.data()), stored.size(), body, error))
    return SealStatus::kCannotRead;
  // Current leaves the hash open for more input, so that the two digests below go on from the same
  // state without a second read.
  if (hash.Current() != stored) return SealStatus::kDamaged;
  // The digests of the seal up to its checksum's end and of the whole file, from the same read.
  hash.Update(stored.data(), stored.size());
  m_checkBody = hash.Current();
  const size_t rest = static_cast<size_t>(m_fileSize - BodySize());
  // The remainder is read at once and must fit into the one block. Without any, the digest of the
  // whole file equals that of the body.
  if (rest > 0) {
    if (!ReadAt(m_fd, block.get(), rest, BodySize(), error)) return SealStatus::kCannotRead;
    hash.Update(block.get(), rest);
  }
  m_checkFile = hash.Final();
  return SealStatus::kOk;
}

// A line feed in a comment would begin a new key line in the signature block and in the signed
// message, and a zero byte would cut the block short, so control characters are refused. Bytes
// from 0x80 up pass, which lets UTF-8 through, and so does an empty text.
bool CKLogSeal::IsCommentText(std::string_view text) {
  if (text.size() > kMostCommentBytes) return false;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return false;
  }
  return true;
}

// Write signs this text and SignatureHolds rebuilds it, so both must get the same bytes: any
// change of wording or order here makes existing signatures fail. As key, signer and comment are
// part of it, altering one of them in the signature block breaks the signature, although the
// checksum does not cover that block.
std::string CKLogSeal::SignedMessage(const Sha256Digest& body, const SealPublicKey& key,
                                     const std::string& comment) {
  return "LEDRA-SEAL-SIGNATURE 1\nseal-sha256 " + CKSha256::Hex(body) + "\nkey " +
         Base64(key.key.data(), key.key.size()) + "\nsigner " + key.comment + "\ncomment " +
         comment + "\n";
}

// Checks against the key that stands in the seal itself. True means that this key signed this body
// with this comment; whose key it is has to be settled by the caller, which is why SignerText
// quotes the name as the key's own claim.
bool CKLogSeal::SignatureHolds() const {
  if (!m_header.isSigned || !m_signatureRead) return false;
  return VerifyEd25519(m_signature.key.key,
                       SignedMessage(m_bodyDigest, m_signature.key, m_signature.comment),
                       m_signature.signature);
}

std::string CKLogSeal::SignerText() const {
  if (!m_header.isSigned) return "not signed";
  if (!SignatureHolds()) return "its signature does not hold";
  return "signed by key " + KeyId(m_signature.key.key) + " (it calls itself \"" +
         m_signature.key.comment + "\")";
}

bool CKLogSeal::ReadSignature(int& error) {
  char block[kSignatureBytes];
  if (!ReadAt(m_fd, block, sizeof block, BodySize(), error)) return false;
  return ParseSignature(std::string_view(block, sizeof block), m_signature);
}

SealStatus CKLogSeal::Open(const char* path, int& error) {
  if (m_fd >= 0) ::close(m_fd);
  m_header = {};
  // A seal is read at offsets: a FIFO or pipe is refused, never taken for an empty seal.
  m_fd = OpenRegularFile(path, error);
  if (m_fd < 0) return SealStatus::kCannotRead;
  struct stat info {};
  if (::fstat(m_fd, &info) != 0) {
    error = errno;
    return SealStatus::kCannotRead;
  }
  m_fileSize = static_cast<uint64_t>(info.st_size);
  char header[kHeaderBytes] = {};
  // A file shorter than a header is read as far as it goes and the rest stays zero. With the right
  // first bytes it passes the test for a seal and is then reported as damaged by Check.
  const size_t headSize = static_cast<size_t>(std::min<uint64_t>(kHeaderBytes, m_fileSize));
  if (!ReadAt(m_fd, header, headSize, 0, error)) return SealStatus::kCannotRead;
  const std::string_view head(header, headSize);
  if (!head.starts_with(kMagic)) return SealStatus::kNotASeal;
  m_signature = {};
  m_signatureRead = true;
  // A signed seal's checksum ends before its signature block, which the header announces.
  const std::string_view announced = head.substr(0, head.find('\0'));
  // Has to be known before Check, as BodySize depends on it. It is a provisional answer from bytes
  // not yet verified, and is compared with the parsed header further down.
  m_header.isSigned = announced.starts_with("LEDRA-SEAL 2\n") &&
                      announced.find(kSignedLine) != std::string_view::npos;
  // The checksum comes before the parse, so that a flipped byte in the header is reported as
  // damage and not as a strange version or time.
  const SealStatus checked = Check(nullptr, error);
  if (checked != SealStatus::kOk) return checked;
  m_bodyDigest = m_checkBody;
  m_fileDigest = m_checkFile;
  std::string_view text(header, kHeaderBytes);
  text = text.substr(0, text.find('\0'));
  const size_t firstEnd = text.find('\n');
  uint64_t version = 0;
  if (firstEnd == std::string_view::npos ||
      !ReadNumber(text.substr(kMagic.size(), firstEnd - kMagic.size()), version))
    return SealStatus::kDamaged;
  if (version != 1 && version != 2) return SealStatus::kUnsupportedVersion;
  const bool isSigned = m_header.isSigned;
  m_header.version = static_cast<int>(version);
  // ParseHeader decides anew, and its answer must agree with the one the body size was based on. A
  // first line ending in "02" shows why: it parses as version 2, but the search above did not take
  // it for a signed seal, so a "signed" line below it makes the two differ.
  m_header.isSigned = false;
  if (!ParseHeader(text.substr(firstEnd + 1), m_header) || m_header.isSigned != isSigned)
    return SealStatus::kDamaged;
  // The division comes first because the product could wrap: with 8-byte fingerprints, 2^61 lines
  // would give 0 bytes. After it the sizes must match exactly, so no bytes can hide between the
  // last fingerprint and the checksum.
  if (m_header.lines > (BodySize() - kHeaderBytes - 32) / kFingerprintBytes ||
      kHeaderBytes + m_header.lines * kFingerprintBytes + 32 != BodySize())
    return SealStatus::kDamaged;
  // A signature block that does not read as one is a signature that fails, not a damaged seal:
  // the checksum does not cover it.
  if (m_header.isSigned && !ReadSignature(error)) {
    if (error != 0) return SealStatus::kCannotRead;
    // ParseSignature may have filled some fields before it failed. Cleared and marked as not read,
    // the signature makes SignatureHolds return false while the seal itself still opens.
    m_signature = {};
    m_signatureRead = false;
  }
  // Sealed bytes without a line, or lines without bytes, cannot be.
  if (!IsTime(m_header.sealedAt) || (m_header.size == 0) != (m_header.lines == 0))
    return SealStatus::kInconsistent;
  return SealStatus::kOk;
}

// Reads the seal once more from the file, so a change made since Open shows up as kDamaged here.
SealStatus CKLogSeal::ReadFingerprints(std::vector<uint64_t>& fingerprints, int& error) const {
  fingerprints.clear();
  fingerprints.reserve(m_header.lines);
  const SealStatus status = Check(&fingerprints, error);
  if (status == SealStatus::kOk && fingerprints.size() != m_header.lines)
    return SealStatus::kDamaged;
  return status;
}

// Call until it returns an empty part or a status other than kOk. With 5 lines and `most` 2 the
// parts hold 2, 2, 1 and 0 fingerprints, and the call with 0 compares the checksum; what was
// handed out before counts as verified only when that call gives kOk. `most` must be at least 1,
// as a count of 0 is taken for the end.
SealStatus CKSealReader::Next(std::vector<uint64_t>& part, size_t most, int& error) {
  part.clear();
  if (m_ended) return m_end;
  const SealHeader& header = m_seal.m_header;
  if (!m_begun) {
    char head[CKLogSeal::kHeaderBytes];
    // The header is hashed from the file and not from the parsed fields, as the checksum covers
    // its exact bytes, padding included.
    if (!ReadAt(m_seal.m_fd, head, sizeof head, 0, error)) return SealStatus::kCannotRead;
    m_hash.Update(head, sizeof head);
    m_begun = true;
  }
  const uint64_t count = std::min<uint64_t>(most, header.lines - m_read);
  const uint64_t offset = CKLogSeal::kHeaderBytes + m_read * CKLogSeal::kFingerprintBytes;
  if (count == 0) {
    // Open found the fingerprints to end where the checksum begins.
    Sha256Digest stored{};
    if (!ReadAt(m_seal.m_fd, reinterpret_cast<char*>(stored.data()), stored.size(), offset, error))
      return SealStatus::kCannotRead;
    // Set after the read has succeeded, so a failed read can be tried again; once set, further
    // calls repeat the same verdict.
    m_ended = true;
    m_end = m_hash.Final() == stored ? SealStatus::kOk : SealStatus::kDamaged;
    return m_end;
  }
  part.resize(static_cast<size_t>(count));
  char* bytes = reinterpret_cast<char*>(part.data());
  const size_t size = static_cast<size_t>(count * CKLogSeal::kFingerprintBytes);
  if (!ReadAt(m_seal.m_fd, bytes, size, offset, error)) return SealStatus::kCannotRead;
  m_hash.Update(bytes, size);
  // Moves on only after a successful read and its hashing, which keeps the position and the hash
  // in step when a call fails and is repeated.
  m_read += count;
  return SealStatus::kOk;
}

// Writes the seal to a temporary file and gives it the target's name at the very end, so a failure
// at any step leaves an existing target as it was.
SealStatus CKLogSeal::Write(int logFd, const std::string& target, const std::string& ledraVersion,
                            std::time_t now, SealHeader& written, int& error) {
  struct stat log {};
  struct stat existing {};
  if (::fstat(logFd, &log) != 0) {
    error = errno;
    return SealStatus::kCannotRead;
  }
  // Any name of the log (a link, a relative path, a hard link) is the same device and inode.
  if (::stat(target.c_str(), &existing) == 0) {
    if (existing.st_dev == log.st_dev && existing.st_ino == log.st_ino)
      return SealStatus::kTargetIsLog;
    // The rename would replace a device or a FIFO by a regular file, so such a target is refused
    // before anything is created.
    if (!S_ISREG(existing.st_mode)) return SealStatus::kTargetNotAFile;
  }
  std::string temporary;
  const int fd = CreateBeside(target, temporary, error);
  if (fd < 0) return SealStatus::kCannotWrite;
  SealStatus status = Write(logFd, fd, ledraVersion, now, written, error);
  // A seal is evidence: it is on disk before it takes the target's name.
  if (status == SealStatus::kOk && ::fsync(fd) != 0) {
    error = errno;
    status = SealStatus::kCannotWrite;
  }
  // The descriptor is closed in any case, but a failure to close counts only when nothing failed
  // before, which keeps the first error for the caller.
  if (::close(fd) != 0 && status == SealStatus::kOk) {
    error = errno;
    status = SealStatus::kCannotWrite;
  }
  if (status == SealStatus::kOk && ::rename(temporary.c_str(), target.c_str()) != 0) {
    error = errno;
    status = SealStatus::kCannotWrite;
  }
  if (status != SealStatus::kOk)
    RemoveTemporary(temporary);
  else
    CKTemporaryFiles::Forget(temporary);
  // After a successful rename no file of the temporary name is left to remove.
  return status;
}

SealStatus CKLogSeal::Write(int logFd, int fd, const std::string& ledraVersion, std::time_t now,
                            SealHeader& written, int& error) {
  return Write(logFd, fd, SealWriteOptions{}, ledraVersion, now, written, error);
}

// `fd` must be an empty file open for reading and writing: it is filled by offset, read back for
// the checksum and not truncated. On any status but kOk it holds an incomplete seal, which the
// caller has to discard.
SealStatus CKLogSeal::Write(int logFd, int fd, const SealWriteOptions& extra,
                            const std::string& ledraVersion, std::time_t now, SealHeader& written,
                            int& error) {
  MerkleTree::CHead tree;
  // Fingerprints go out as they come, after the room for the header.
  std::string pending;
  uint64_t offset = kHeaderBytes;
  int writeError = 0;
  // Once a write has failed, later calls write nothing and return false again, so the first error
  // stays in writeError.
  const auto flush = [&] {
    if (writeError == 0 && !WriteAt(fd, pending.data(), pending.size(), offset, writeError))
      return false;
    offset += pending.size();
    pending.clear();
    return writeError == 0;
  };
  LineHashOptions options;
  options.wholeHash = true;
  options.checkUnchanged = true;
  LineHashOutcome outcome;
  const int result = CKLineHasher::Run(
      logFd, options,
      [&](std::span<const uint64_t> fingerprints) {
        tree.Add(fingerprints);
        pending.append(reinterpret_cast<const char*>(fingerprints.data()),
                       fingerprints.size_bytes());
        // Gathers about a block before writing, 131072 fingerprints of 8 bytes to 1 MiB; what is
        // left at the end goes out with the flush after Run.
        return pending.size() < kBlockBytes || flush();
      },
      outcome);
  // Size, hash and fingerprints could stem from different states of the log, so no seal is made of
  // them.
  if (result == kLoadChanged) return SealStatus::kLogChanged;
  // Tested before the result of Run, so that a full disk is reported as a failed write and not as
  // a log that could not be read.
  if (writeError != 0 || !flush()) {
    error = writeError;
    return SealStatus::kCannotWrite;
  }
  if (result != kLoadOk) {
    error = outcome.error;
    return SealStatus::kCannotRead;
  }
  written = {};
  written.version = kFormatVersion;
  written.sealedAt = FormatTime(now);
  written.ledraVersion = ledraVersion.substr(0, 64);
  written.size = outcome.bytes;
  written.sha256 = outcome.sha256;
  written.lines = outcome.lines;
  written.hasMerkleRoot = true;
  written.merkleRoot = tree.Head();
  written.hasAfter = extra.hasAfter;
  written.afterSha256 = extra.afterSha256;
  written.isSigned = extra.signer != nullptr;
  // Size, hash, line count and tree head are known only after the whole log has been read, so the
  // header goes into the room kept for it after the fingerprints.
  const std::string header = HeaderBytes(written);
  if (!WriteAt(fd, header.data(), header.size(), 0, error)) return SealStatus::kCannotWrite;
  // The seal's own checksum, over what was written.
  CKSha256 hash;
  const std::unique_ptr<char[]> block(new char[kBlockBytes]);
  // The header comes first in the checksum but was written last, so the hash cannot be built along
  // with the fingerprints and runs over the file again. `offset` is now the end of the
  // fingerprints.
  for (uint64_t at = 0; at < offset;) {
    const size_t size = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, offset - at));
    if (!ReadAt(fd, block.get(), size, at, error)) return SealStatus::kCannotWrite;
    hash.Update(block.get(), size);
    at += size;
  }
  const Sha256Digest checksum = hash.Current();
  if (!WriteAt(fd, reinterpret_cast<const char*>(checksum.data()), checksum.size(), offset, error))
    return SealStatus::kCannotWrite;
  if (extra.signer == nullptr) return SealStatus::kOk;
  // The signature covers the body with its checksum, the same bytes that give m_checkBody in
  // Check; the two must stay alike for SignatureHolds to succeed.
  hash.Update(checksum.data(), checksum.size());
  SealSignature signature;
  signature.key = extra.signer->Public();
  signature.comment = extra.comment;
  if (!extra.signer->Sign(SignedMessage(hash.Final(), signature.key, signature.comment),
                          signature.signature)) {
    error = EINVAL;
    return SealStatus::kCannotWrite;
  }
  const std::string trailer = SignatureBytes(signature);
  if (!WriteAt(fd, trailer.data(), trailer.size(), offset + checksum.size(), error))
    return SealStatus::kCannotWrite;
  return SealStatus::kOk;
}

SealStatus CKLogSeal::WriteFingerprints(const SealHeader& header,
                                        std::span<const uint64_t> fingerprints,
                                        const std::string& target, bool sync, int& error) {
  return WriteFingerprints(
      header, [fingerprints](const auto& take, int&) { return take(fingerprints); }, target, sync,
      error);
}

// Writes a seal from a header and fingerprints that already exist, without the log. `chunks`
// passes them to its callback in order, piece by piece, and should stop and return false when the
// callback does. The line count can be checked only after the last piece.
SealStatus CKLogSeal::WriteFingerprints(const SealHeader& header, const FingerprintChunks& chunks,
                                        const std::string& target, bool sync, int& error) {
  // Must start at 0, as the test before the rename takes any other value for a failure.
  error = 0;
  std::string temporary;
  const int fd = CreateBeside(target, temporary, error);
  if (fd < 0) return SealStatus::kCannotWrite;
  // Format 1: its header is written before the fingerprints that a tree head would need.
  SealHeader first = header;
  first.version = 1;
  const std::string head = HeaderBytes(first);
  CKSha256 hash;
  hash.Update(head.data(), head.size());
  uint64_t offset = kHeaderBytes;
  uint64_t lines = 0;
  bool written = WriteAt(fd, head.data(), head.size(), 0, error) &&
                 chunks(
                     [&](std::span<const uint64_t> chunk) {
                       const auto* body = reinterpret_cast<const char*>(chunk.data());
                       hash.Update(body, chunk.size_bytes());
                       lines += chunk.size();
                       if (!WriteAt(fd, body, chunk.size_bytes(), offset, error)) return false;
                       offset += chunk.size_bytes();
                       return true;
                     },
                     error);
  const bool counted = lines == header.lines;
  // A wrong number of fingerprints gets no checksum, as the file is thrown away below.
  if (written && counted) {
    const Sha256Digest checksum = hash.Final();
    written = WriteAt(fd, reinterpret_cast<const char*>(checksum.data()), checksum.size(), offset,
                      error) &&
              (!sync || ::fsync(fd) == 0 || (error = errno, false));
  }
  if (::close(fd) != 0 && written && counted) error = errno;
  // The rename stands last in the condition, so it is tried only when the writing, the count and
  // the close have all succeeded.
  if (!written || !counted || error != 0 || ::rename(temporary.c_str(), target.c_str()) != 0) {
    if (written && error == 0) error = errno;
    RemoveTemporary(temporary);
    // Tells a source that does not match its header, such as 9 fingerprints for 10 lines, from a
    // failure to produce or write the file.
    return written && !counted ? SealStatus::kDamaged : SealStatus::kCannotWrite;
  }
  CKTemporaryFiles::Forget(temporary);
  return SealStatus::kOk;
}

bool CKLogSeal::FileDigest(int fd, Sha256Digest& digest, int& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
    return false;
  }
  // The size is taken once, so bytes appended while the digest is computed are left out of it.
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  const std::unique_ptr<char[]> block(new char[kBlockBytes]);
  CKSha256 hash;
  for (uint64_t at = 0; at < size;) {
    const size_t part = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, size - at));
    if (!ReadAt(fd, block.get(), part, at, error)) return false;
    hash.Update(block.get(), part);
    at += part;
  }
  digest = hash.Final();
  return true;
}

const char* SealStatusText(SealStatus status) {
  switch (status) {
    case SealStatus::kNotASeal:
      return "not a seal";
    case SealStatus::kUnsupportedVersion:
      return "a seal of a later format than this program reads";
    case SealStatus::kDamaged:
      return "damaged seal: its checksum or size does not match";
    case SealStatus::kInconsistent:
      return "inconsistent seal: its header says what cannot be (sealed-at is no time, or size "
             "and lines disagree); it proves nothing";
    // Also reached for kOk and the statuses of writing, so this text suits only results of opening
    // or reading a seal.
    default:
      return "cannot read the seal";
  }
}

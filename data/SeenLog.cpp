#include "SeenLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "LineHasher.h"
#include "LogReader.h"

namespace {

// Appended lines are few between two looks at the file: one read of this size takes them.
constexpr size_t kExtendBlockBytes = size_t{1} << 20;

}  // namespace

int CKSeenLog::Read(int fd, uint64_t size, const std::atomic<bool>* cancel, int& error) {
  m_fingerprints.clear();
  m_whole.Reset();
  m_size = 0;
  m_lastLineStart = 0;
  LineHashOptions options;
  options.wholeHash = true;
  options.wholeInto = &m_whole;
  options.limit = size;
  LineHashOutcome outcome;
  try {
    const int result = CKLineHasher::Run(
        fd, options,
        [&](std::span<const uint64_t> part) {
          if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return false;
          // Room for all lines at the first batch's rate, as a seal's verification does.
          if (m_fingerprints.empty() && size > options.batchBytes)
            m_fingerprints.reserve(part.size() +
                                   part.size() * (size / options.batchBytes) * 21 / 20);
          m_fingerprints.insert(m_fingerprints.end(), part.begin(), part.end());
          return true;
        },
        outcome);
    if (cancel != nullptr && cancel->load()) return kLoadCancelled;
    if (result == kLoadOk && outcome.bytes < size) return kLoadChanged;
    if (result != kLoadOk) {
      error = outcome.error;
      return result;
    }
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    return kLoadFailed;
  }
  m_size = outcome.bytes;
  m_lastLineStart = m_size;
  if (outcome.lastLineCut) {
    // The cut line is read again by the next Extend: where it begins is where the line feed
    // before it ends.
    uint64_t from = m_size;
    char byte = 0;
    while (from > 0) {
      const ssize_t got = ::pread(fd, &byte, 1, static_cast<off_t>(from - 1));
      if (got != 1) {
        error = got < 0 ? errno : EIO;
        return kLoadFailed;
      }
      if (byte == '\n') break;
      --from;
    }
    m_lastLineStart = from;
  }
  return kLoadOk;
}

int CKSeenLog::Extend(int fd, uint64_t size, int& error) {
  if (size <= m_size) return kLoadOk;
  try {
    std::vector<char> block(kExtendBlockBytes);
    CKSha256 line;
    const bool cut = IsLastLineCut();
    if (cut) m_fingerprints.pop_back();
    uint64_t lineStart = m_lastLineStart;
    std::vector<char> pending;  // the line read so far
    for (uint64_t at = lineStart; at < size;) {
      const size_t want = static_cast<size_t>(std::min<uint64_t>(block.size(), size - at));
      const ssize_t got = ::pread(fd, block.data(), want, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        error = got < 0 ? errno : 0;
        return got < 0 ? kLoadFailed : kLoadChanged;
      }
      const size_t length = static_cast<size_t>(got);
      // Bytes before m_size are in the whole hash already (the cut line read again).
      if (at + length > m_size) {
        const size_t skip = at < m_size ? static_cast<size_t>(m_size - at) : 0;
        m_whole.Update(block.data() + skip, length - skip);
      }
      size_t begin = 0;
      while (begin < length) {
        const void* feed = std::memchr(block.data() + begin, '\n', length - begin);
        if (feed == nullptr) {
          pending.insert(pending.end(), block.data() + begin, block.data() + length);
          break;
        }
        const size_t end = static_cast<size_t>(static_cast<const char*>(feed) - block.data());
        pending.insert(pending.end(), block.data() + begin, block.data() + end);
        m_fingerprints.push_back(line.Fingerprint(pending.data(), pending.size()));
        pending.clear();
        begin = end + 1;
        lineStart = at + begin;
      }
      at += length;
    }
    m_size = size;
    m_lastLineStart = lineStart;
    if (lineStart < size)
      m_fingerprints.push_back(line.Fingerprint(pending.data(), pending.size()));
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    return kLoadFailed;
  }
  return kLoadOk;
}

std::vector<LineChange> CKSeenLog::Compare(int fd, const std::vector<uint64_t>& older,
                                           uint64_t olderSize, CKLineComparison& comparison) const {
  comparison.Compare({older, m_fingerprints, m_size < olderSize, IsLastLineCut()});
  std::vector<LineChange> changes = comparison.GetChanges();
  if (changes.empty() || older.empty() || olderSize == 0 || m_size < olderSize) return changes;
  LineChange& last = changes.back();
  if (last.kind != LineChangeKind::kEdited || last.oldLine != older.size()) return changes;
  // The old end was inside a line when that line's bytes up to the old size hash as it did.
  char byte = 0;
  if (::pread(fd, &byte, 1, static_cast<off_t>(olderSize - 1)) != 1 || byte == '\n') return changes;
  uint64_t from = olderSize - 1;
  std::vector<char> line;
  while (from > 0) {
    if (::pread(fd, &byte, 1, static_cast<off_t>(from - 1)) != 1) return changes;
    if (byte == '\n') break;
    --from;
  }
  line.resize(static_cast<size_t>(olderSize - from));
  if (::pread(fd, line.data(), line.size(), static_cast<off_t>(from)) !=
      static_cast<ssize_t>(line.size()))
    return changes;
  CKSha256 hash;
  if (hash.Fingerprint(line.data(), line.size()) == older.back()) changes.pop_back();
  return changes;
}

SealHeader CKSeenLog::Header(const std::string& ledraVersion, std::time_t now) const {
  SealHeader header;
  header.version = CKLogSeal::kFormatVersion;
  header.sealedAt = CKLogSeal::FormatTime(now);
  header.ledraVersion = ledraVersion.substr(0, 64);
  header.size = m_size;
  header.sha256 = m_whole.Current();
  header.lines = m_fingerprints.size();
  return header;
}

SealStatus CKSeenLog::Write(const std::string& target, const std::string& ledraVersion,
                            std::time_t now, int& error) const {
  return CKLogSeal::WriteFingerprints(Header(ledraVersion, now), m_fingerprints, target, false,
                                      error);
}

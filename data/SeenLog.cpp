/*
 * Keeps a fingerprint per line and a running SHA-256 of a log, to compare with an older seal or to
 * write as a new one. Read starts over and fills both, and Extend carries on from m_size; Compare,
 * Header and Write use what those two gathered. Fingerprints pass through Push into m_pending and,
 * in full batches, on to the spill file. A last line without its line feed counts as a line too,
 * and its fingerprint is replaced when the log grows.
 */
#include "SeenLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "FileBytes.h"
#include "IntegrityReport.h"
#include "LineHasher.h"
#include "LogReader.h"

namespace {

// Appended lines are few between two looks at the file: one read of this size takes them.
constexpr size_t kExtendBlockBytes = size_t{1} << 20;
constexpr size_t kReadBatchBytes = size_t{512} << 10;
// Fingerprints held before they go to the file, and read back at a time: 512 KB.
constexpr size_t kPendingFingerprints = size_t{1} << 16;

}  // namespace

CKSeenLog::CKSeenLog(std::string spillFolder) : m_spillFolder(std::move(spillFolder)) {}

CKSeenLog::~CKSeenLog() {
  if (m_spill >= 0) ::close(m_spill);
}

// The spill file stays open for reuse: with m_spilled at 0 the next batch is written over its
// beginning.
void CKSeenLog::Reset() {
  m_spilled = 0;
  m_pending.clear();
  m_whole.Reset();
  m_size = 0;
  m_lastLineStart = 0;
}

bool CKSeenLog::Push(uint64_t fingerprint, int& error) {
  m_pending.push_back(fingerprint);
  return m_pending.size() < kPendingFingerprints || WritePending(error);
}

void CKSeenLog::PopBack() {
  // A fingerprint already written is written over by the next.
  if (!m_pending.empty())
    m_pending.pop_back();
  else if (m_spilled > 0)
    --m_spilled;
}

// m_pending is emptied only after the whole batch is written, so a failed write drops no
// fingerprint. With 65536 already in the file, the next batch begins at byte 524288.
bool CKSeenLog::WritePending(int& error) {
  if (m_pending.empty()) return true;
  if (m_spill < 0) {
    int folderError = 0;
    // A folder that cannot take the file is no failure yet: its error is dropped, and only the
    // second attempt reports one.
    if (!m_spillFolder.empty()) m_spill = OpenSpillFile(m_spillFolder, folderError);
    if (m_spill < 0) m_spill = OpenSpillFile(error);
    if (m_spill < 0) return false;
  }
  if (!WriteAt(m_spill, m_pending.data(), m_pending.size() * sizeof(uint64_t),
               m_spilled * sizeof(uint64_t), error))
    return false;
  m_spilled += m_pending.size();
  m_pending.clear();
  return true;
}

// Hands out the fingerprints in line order, file first and memory last: 150000 lines come as
// 65536, 65536 and 18928. It stops when `take` returns false, which by itself sets no `error`.
bool CKSeenLog::ForEachChunk(const std::function<bool(std::span<const uint64_t>)>& take,
                             int& error) const {
  std::vector<uint64_t> chunk;
  for (uint64_t done = 0; done < m_spilled;) {
    chunk.resize(static_cast<size_t>(std::min<uint64_t>(kPendingFingerprints, m_spilled - done)));
    if (!ReadAt(m_spill, chunk.data(), chunk.size() * sizeof(uint64_t), done * sizeof(uint64_t),
                error) ||
        !take(chunk))
      return false;
    done += chunk.size();
  }
  return m_pending.empty() || take(m_pending);
}

bool CKSeenLog::GetFingerprints(std::vector<uint64_t>& fingerprints, int& error) const {
  fingerprints.clear();
  fingerprints.reserve(static_cast<size_t>(GetLineCount()));
  return ForEachChunk(
      [&](std::span<const uint64_t> chunk) {
        fingerprints.insert(fingerprints.end(), chunk.begin(), chunk.end());
        return true;
      },
      error);
}

int CKSeenLog::Read(int fd, uint64_t size, const std::atomic<bool>* cancel, int& error) {
  Reset();
  LineHashOptions options;
  options.wholeHash = true;
  options.wholeInto = &m_whole;
  options.limit = size;
  // It reads while the log's records are held: smaller reads keep the viewer's peak low, at no
  // cost to the speed of the hash.
  options.batchBytes = kReadBatchBytes;
  LineHashOutcome outcome;
  int spillError = 0;
  try {
    const int result = CKLineHasher::Run(
        fd, options,
        [&](std::span<const uint64_t> part) {
          if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return false;
          for (const uint64_t fingerprint : part)
            if (!Push(fingerprint, spillError)) return false;
          return true;
        },
        outcome);
    // The callback itself ends the run on a cancel or a failed spill, so both are tested before
    // `result` is judged.
    if (cancel != nullptr && cancel->load()) return kLoadCancelled;
    if (spillError != 0) {
      error = spillError;
      return kLoadFailed;
    }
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
    // Steps back a byte at a time: for "ab\ncd" it stops with `from` at 3, and for a log without
    // any line feed at 0.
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
  // A size no larger than the one seen changes nothing and gives kLoadOk, so a shorter file does
  // not show here.
  if (size <= m_size) return kLoadOk;
  try {
    std::vector<char> block(kExtendBlockBytes);
    CKSha256 line;
    // The stored fingerprint covers only part of the cut line, which is read again from its start;
    // left in place, it would count the line twice.
    if (IsLastLineCut()) PopBack();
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
        // With 100 bytes seen and the cut line starting at 90, a first read reaching past 100
        // skips 10 bytes; later reads skip none.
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
        // The line feed stays out of the fingerprint, and `pending` may already hold the line's
        // beginning from earlier blocks.
        pending.insert(pending.end(), block.data() + begin, block.data() + end);
        if (!Push(line.Fingerprint(pending.data(), pending.size()), error)) return kLoadFailed;
        pending.clear();
        begin = end + 1;
        lineStart = at + begin;
      }
      at += length;
    }
    m_size = size;
    m_lastLineStart = lineStart;
    // What follows the last line feed is stored as a cut line; a lineStart below `size` makes
    // IsLastLineCut true, so the next Extend takes it back.
    if (lineStart < size && !Push(line.Fingerprint(pending.data(), pending.size()), error))
      return kLoadFailed;
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    return kLoadFailed;
  }
  return kLoadOk;
}

bool CKSeenLog::Compare(int fd, const std::vector<uint64_t>& older, uint64_t olderSize,
                        CKLineComparison& comparison, std::vector<LineChange>& changes,
                        int& error) const {
  changes.clear();
  {
    std::vector<uint64_t> seen;
    if (!GetFingerprints(seen, error)) return false;
    comparison.Compare({older, seen, m_size < olderSize, IsLastLineCut()});
  }
  changes = comparison.GetChanges();
  if (changes.empty() || older.empty() || olderSize == 0 || m_size < olderSize) return true;
  const LineChange& last = changes.back();
  // Growth can explain only an edit of the last old line; oldLine counts from 1.
  if (last.kind != LineChangeKind::kEdited || last.oldLine != older.size()) return true;
  // The old end was inside a line when that line's bytes up to the old size hash as it did.
  char byte = 0;
  // From here on a failed read keeps the change listed and still returns true. A line feed as the
  // last old byte means the old line was complete, so its edit stays too.
  if (::pread(fd, &byte, 1, static_cast<off_t>(olderSize - 1)) != 1 || byte == '\n') return true;
  uint64_t from = olderSize - 1;
  std::vector<char> line;
  while (from > 0) {
    if (::pread(fd, &byte, 1, static_cast<off_t>(from - 1)) != 1) return true;
    if (byte == '\n') break;
    --from;
  }
  line.resize(static_cast<size_t>(olderSize - from));
  if (::pread(fd, line.data(), line.size(), static_cast<off_t>(from)) !=
      static_cast<ssize_t>(line.size()))
    return true;
  CKSha256 hash;
  // If the old log ended in "12:0" and the line now reads "12:05 ok", its first four bytes still
  // give the old fingerprint, and the change is dropped.
  if (hash.Fingerprint(line.data(), line.size()) == older.back()) changes.pop_back();
  return true;
}

SealHeader CKSeenLog::Header(const std::string& ledraVersion, std::time_t now) const {
  SealHeader header;
  header.version = CKLogSeal::kFormatVersion;
  header.sealedAt = CKLogSeal::FormatTime(now);
  header.ledraVersion = ledraVersion.substr(0, 64);
  header.size = m_size;
  header.sha256 = m_whole.Current();
  header.lines = GetLineCount();
  return header;
}

// ForEachChunk supplies the fingerprints in batches, so this side need not gather them all in
// memory.
SealStatus CKSeenLog::Write(const std::string& target, const std::string& ledraVersion,
                            std::time_t now, int& error) const {
  return CKLogSeal::WriteFingerprints(
      Header(ledraVersion, now),
      [this](const auto& take, int& readError) { return ForEachChunk(take, readError); }, target,
      false, error);
}

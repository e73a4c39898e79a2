#include "LogComparison.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "LineHasher.h"
#include "LogReader.h"
#include "LogSeal.h"

namespace {

bool ByteAt(int fd, uint64_t offset, char& byte, int& error) {
  for (;;) {
    const ssize_t got = ::pread(fd, &byte, 1, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got == 1) return true;
    error = got < 0 ? errno : EIO;
    return false;
  }
}

ComparisonStatus FromLoad(int result) {
  return result == kLoadChanged ? ComparisonStatus::kChangedWhileRead
                                : ComparisonStatus::kCannotRead;
}

// The fingerprints of every line of `fd` up to `size` bytes.
int Fingerprints(int fd, uint64_t size, std::vector<uint64_t>& lines, LineHashOutcome& outcome,
                 std::vector<LineStart>& starts) {
  LineHashOptions options;
  options.limit = size;
  options.lineStarts = &starts;
  lines.clear();
  return CKLineHasher::Run(
      fd, options,
      [&](std::span<const uint64_t> part) {
        // Room for all lines at the first batch's rate: growing by doubling would hold up to
        // three times the fingerprints at its peak.
        if (lines.empty() && size > options.batchBytes)
          lines.reserve(part.size() + part.size() * (size / options.batchBytes) * 21 / 20);
        lines.insert(lines.end(), part.begin(), part.end());
        return true;
      },
      outcome);
}

// The quick way: the sealed bytes are there as they were. False when the lines must be compared.
bool SealedBytesUnchanged(const SealHeader& header, int fd, uint64_t size, ComparisonReport& report,
                          int& error, int& result) {
  result = kLoadOk;
  if (size < header.size) return false;
  LineHashOptions options;
  options.fingerprints = false;
  options.wholeHash = true;
  options.limit = header.size;
  LineHashOutcome outcome;
  result = CKLineHasher::Run(fd, options, {}, outcome);
  if (result != kLoadOk) {
    error = outcome.error;
    return false;
  }
  if (outcome.sha256 != header.sha256) return false;
  char last = '\n';
  if (header.size > 0 && !ByteAt(fd, header.size - 1, last, error))
    return result = kLoadFailed, false;
  const bool sealedCut = header.size > 0 && last != '\n';
  if (sealedCut && size > header.size) {
    // The cut last line went on: unchanged only when what follows is its line feed.
    char next = 0;
    if (!ByteAt(fd, header.size, next, error)) return result = kLoadFailed, false;
    if (next != '\n') return false;
  }
  const int64_t feeds = CKLineHasher::CountLineFeeds(fd, header.size, size, error);
  if (feeds < 0) return result = kLoadFailed, false;
  char end = '\n';
  if (size > header.size && !ByteAt(fd, size - 1, end, error)) return result = kLoadFailed, false;
  const uint64_t fileEndCut = size > header.size ? (end != '\n') : sealedCut;
  report.oldLines = header.lines;
  report.newLines = header.lines - sealedCut + static_cast<uint64_t>(feeds) + fileEndCut;
  report.appended = report.newLines - report.oldLines;
  report.sealedBytesUnchanged = true;
  return true;
}

}  // namespace

ComparisonStatus CKLogComparison::Verify(const CKLogSeal& seal, int fd, ComparisonReport& report,
                                         int& error) {
  report = {};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
    return ComparisonStatus::kCannotRead;
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  const SealHeader& header = seal.GetHeader();
  int result = kLoadOk;
  if (SealedBytesUnchanged(header, fd, size, report, error, result)) return ComparisonStatus::kDone;
  if (result != kLoadOk) return FromLoad(result);

  std::vector<uint64_t> sealed;
  if (seal.ReadFingerprints(sealed, error) != SealStatus::kOk)
    return ComparisonStatus::kSealDamaged;
  std::vector<uint64_t> lines;
  LineHashOutcome outcome;
  result = Fingerprints(fd, size, lines, outcome, report.newStarts);
  if (result != kLoadOk) {
    error = outcome.error;
    return FromLoad(result);
  }
  CKLineComparison comparison;
  comparison.Compare({sealed, lines, size < header.size, outcome.lastLineCut});
  report.changes = comparison.GetChanges();
  report.oldLines = sealed.size();
  report.newLines = lines.size();
  report.appended = comparison.GetAppended();
  report.nothingInCommon = comparison.NothingInCommon();
  return ComparisonStatus::kDone;
}

ComparisonStatus CKLogComparison::Diff(int oldFd, int newFd, ComparisonReport& report, int& error,
                                       int& failedSide) {
  report = {};
  std::vector<uint64_t> sides[2];
  LineHashOutcome outcomes[2];
  const int fds[2] = {oldFd, newFd};
  uint64_t sizes[2] = {};
  for (int side = 0; side < 2; ++side) {
    failedSide = side;
    struct stat info {};
    if (::fstat(fds[side], &info) != 0) {
      error = errno;
      return ComparisonStatus::kCannotRead;
    }
    sizes[side] = static_cast<uint64_t>(info.st_size);
    const int result = Fingerprints(fds[side], sizes[side], sides[side], outcomes[side],
                                    side == 0 ? report.oldStarts : report.newStarts);
    if (result != kLoadOk) {
      error = outcomes[side].error;
      return FromLoad(result);
    }
  }
  CKLineComparison comparison;
  comparison.Compare({sides[0], sides[1], sizes[1] < sizes[0], outcomes[1].lastLineCut});
  report.changes = comparison.GetChanges();
  report.oldLines = sides[0].size();
  report.newLines = sides[1].size();
  report.appended = comparison.GetAppended();
  report.nothingInCommon = comparison.NothingInCommon();
  return ComparisonStatus::kDone;
}

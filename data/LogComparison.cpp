#include "LogComparison.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <span>
#include <thread>
#include <vector>

#include "FileBytes.h"
#include "LineHasher.h"
#include "LogReader.h"
#include "LogSeal.h"
#include "WorkerThreads.h"

namespace {

ComparisonStatus FromLoad(int result) {
  return result == kLoadChanged ? ComparisonStatus::kChangedWhileRead
                                : ComparisonStatus::kCannotRead;
}

// Sealed fingerprints read at a time: 256 KB.
constexpr size_t kSealPart = size_t{1} << 15;
// Batches of the old copy's fingerprints waiting for the comparison in a diff.
constexpr size_t kQueuedBatches = 4;

// Gives the comparison old lines from `next` as long as it asks for them; false when `next`
// fails.
template <typename NextOld>
bool Feed(CKLineComparison& comparison, NextOld&& next) {
  while (comparison.Advance() == CKLineComparison::Need::kOld) {
    if (!next()) return false;
  }
  return true;
}

void TakeResult(const CKLineComparison& comparison, ComparisonReport& report) {
  report.changes = comparison.GetChanges();
  report.oldLines = comparison.GetOldCount();
  report.newLines = comparison.GetNewCount();
  report.appended = comparison.GetAppended();
  report.nothingInCommon = comparison.NothingInCommon();
}

// The quick way's answer, from the hash of the sealed bytes taken beside the fingerprints: the
// sealed bytes are there as they were. False when the lines' comparison stands.
bool SealedBytesUnchanged(const SealHeader& header, int fd, uint64_t size,
                          const LineHashOutcome& outcome, ComparisonReport& report, int& error,
                          bool& failed) {
  failed = false;
  if (size < header.size || outcome.sha256 != header.sha256) return false;
  char last = '\n';
  if (header.size > 0 && !ReadAt(fd, &last, 1, header.size - 1, error)) return failed = true, false;
  if (header.size > 0 && last != '\n' && size > header.size) {
    // The cut last line went on: unchanged only when what follows is its line feed.
    char next = 0;
    if (!ReadAt(fd, &next, 1, header.size, error)) return failed = true, false;
    if (next != '\n') return false;
  }
  report = {};
  report.oldLines = header.lines;
  report.newLines = outcome.lines;
  report.appended = report.newLines - report.oldLines;
  report.sealedBytesUnchanged = true;
  return true;
}

// Whether the sealed bytes, which hash as sealed, hold the lines the header counts (a last
// line without its line feed counts).
bool SealedLinesCounted(const SealHeader& header, int fd, const LineHashOutcome& outcome,
                        int& error, bool& failed) {
  uint64_t lines = outcome.wholeLineFeeds;
  if (header.size > 0) {
    char last = '\n';
    if (!ReadAt(fd, &last, 1, header.size - 1, error)) return !(failed = true);
    lines += last != '\n';
  }
  return lines == header.lines;
}

// The old copy's fingerprints, from the thread that reads it to the one that compares.
//
// Threads: Push on the reading thread, Pop and Abandon on the comparing one, under m_mutex; each
// waits for the other while the queue is full or empty.
class CFingerprintQueue {
 public:
  /// False when the comparing side gave up.
  bool Push(std::span<const uint64_t> part) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_abandoned || m_parts.size() < kQueuedBatches; });
    if (m_abandoned) return false;
    m_parts.emplace_back(part.begin(), part.end());
    m_changed.notify_all();
    return true;
  }
  void Close() {
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
  }
  void Abandon() {
    const std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_changed.notify_all();
  }
  /// False at the end.
  bool Pop(std::vector<uint64_t>& part) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_closed || !m_parts.empty(); });
    if (m_parts.empty()) return false;
    part = std::move(m_parts.front());
    m_parts.pop_front();
    m_changed.notify_all();
    return true;
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::vector<uint64_t>> m_parts;
  bool m_closed = false;
  bool m_abandoned = false;
};

}  // namespace

const char* SealInconsistentText() {
  return "inconsistent seal: every sealed line matches, but the sealed bytes do not hash as its "
         "header says or hold another count of lines; it proves nothing";
}

ComparisonStatus CKLogComparison::Verify(const CKLogSeal& seal, int fd, ComparisonReport& report,
                                         int& error, const ComparisonOptions& options) {
  try {
    return VerifyStreaming(seal, fd, report, error, options);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    return ComparisonStatus::kCannotRead;
  }
}

ComparisonStatus CKLogComparison::Diff(int oldFd, int newFd, ComparisonReport& report, int& error,
                                       int& failedSide, const ComparisonOptions& options) {
  try {
    return DiffStreaming(oldFd, newFd, report, error, failedSide, options);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    return ComparisonStatus::kCannotRead;
  }
}

ComparisonStatus CKLogComparison::VerifyStreaming(const CKLogSeal& seal, int fd,
                                                  ComparisonReport& report, int& error,
                                                  const ComparisonOptions& comparing) {
  report = {};
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = errno;
    return ComparisonStatus::kCannotRead;
  }
  const uint64_t size = static_cast<uint64_t>(info.st_size);
  const SealHeader& header = seal.GetHeader();
  // One pass: the file's fingerprints against the seal's as both are read, and the hash of the
  // sealed bytes beside them, which alone says that nothing in them changed.
  CKSealReader sealed(seal);
  std::vector<uint64_t> part;
  bool sealFailed = false;
  CKLineComparison comparison;
  comparison.Begin();
  const auto nextSealed = [&] {
    const SealStatus status = sealed.Next(part, kSealPart, error);
    if (status != SealStatus::kOk) return !(sealFailed = true);
    if (part.empty()) {
      comparison.EndOld();
    } else {
      comparison.AddOld(part);
    }
    return true;
  };
  LineHashOptions options;
  options.limit = size;
  options.lineStarts = &report.newStarts;
  options.wholeHash = size >= header.size;
  options.wholeBytes = header.size;
  options.countWholeLineFeeds = true;
  options.checkUnchanged = true;
  options.afterRead = comparing.afterRead;
  // A change found: the sealed bytes cannot be as sealed, and their hash is left.
  std::atomic<bool> changed{false};
  options.wholeUnneeded = &changed;
  options.mayStartThread = comparing.mayStartThread;
  LineHashOutcome outcome;
  const int result = CKLineHasher::Run(
      fd, options,
      [&](std::span<const uint64_t> lines) {
        comparison.AddNew(lines);
        const bool fed = Feed(comparison, nextSealed);
        if (comparison.Differs()) changed.store(true, std::memory_order_relaxed);
        return fed;
      },
      outcome);
  if (sealFailed) return ComparisonStatus::kSealDamaged;
  if (result != kLoadOk) {
    error = outcome.error;
    return FromLoad(result);
  }
  comparison.EndNew();
  if (!Feed(comparison, nextSealed)) return ComparisonStatus::kSealDamaged;
  bool failed = false;
  if (options.wholeHash && !comparison.Differs() &&
      SealedBytesUnchanged(header, fd, size, outcome, report, error, failed))
    return SealedLinesCounted(header, fd, outcome, error, failed)
               ? ComparisonStatus::kDone
               : (failed ? ComparisonStatus::kCannotRead : ComparisonStatus::kSealInconsistent);
  if (failed) return ComparisonStatus::kCannotRead;
  // Every sealed line is there, whole, yet the file is shorter than the sealed size: the size
  // is not that of the lines. Only a last line whose line feed went is shorter by right.
  const bool lastFeedGone =
      outcome.lastLineCut && outcome.lines == header.lines && size + 1 == header.size;
  if (!comparison.Differs() && size < header.size && outcome.lines >= header.lines && !lastFeedGone)
    return ComparisonStatus::kSealInconsistent;
  comparison.Finish(size < header.size, outcome.lastLineCut);
  TakeResult(comparison, report);
  // Every sealed line was found as sealed: then the sealed bytes are there as sealed, unless
  // the header does not describe them.
  if (report.changes.empty() && !report.nothingInCommon &&
      (!options.wholeHash || outcome.sha256 != header.sha256))
    return ComparisonStatus::kSealInconsistent;
  return ComparisonStatus::kDone;
}

ComparisonStatus CKLogComparison::DiffStreaming(int oldFd, int newFd, ComparisonReport& report,
                                                int& error, int& failedSide,
                                                const ComparisonOptions& options) {
  report = {};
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
  }
  // Both copies are read at once, the old one on a thread of its own, and compared as they come;
  // the threads and the memory in flight are shared between the two.
  const unsigned threads = static_cast<unsigned>(std::max(1, (WorkerCount() + 1) / 2));
  CFingerprintQueue queue;
  LineHashOptions oldOptions;
  oldOptions.limit = sizes[0];
  oldOptions.lineStarts = &report.oldStarts;
  oldOptions.checkUnchanged = true;
  oldOptions.threads = threads;
  oldOptions.bytesInFlight = InFlight::kHashBytes / 2;
  oldOptions.mayStartThread = options.mayStartThread;
  LineHashOptions newOptions = oldOptions;
  newOptions.limit = sizes[1];
  newOptions.lineStarts = &report.newStarts;
  LineHashOutcome outcomes[2];
  int oldResult = kLoadOk;
  bool oldAbandoned = false;  // the old copy's reader stopped as the new one failed
  CKLineComparison comparison;
  comparison.Begin();
  std::thread oldReader;
  const bool beside = StartThread(oldReader, options.mayStartThread, [&] {
    try {
      oldResult = CKLineHasher::Run(
          oldFd, oldOptions,
          [&](std::span<const uint64_t> part) {
            return queue.Push(part) || (oldAbandoned = true, false);
          },
          outcomes[0]);
    } catch (...) {
      oldResult = kLoadFailed;
      outcomes[0].error = ENOMEM;
    }
    queue.Close();
  });
  // However this ends (a failure, an exception), the old copy's reader stops and is joined.
  struct CJoin {
    CFingerprintQueue& queue;
    std::thread& thread;
    ~CJoin() {
      queue.Abandon();
      if (thread.joinable()) thread.join();
    }
  } join{queue, oldReader};
  if (!beside) {
    // No thread to read it beside the new one: the old copy is read first, on this thread, and
    // its fingerprints (8 bytes a line) are held until the new one is read.
    oldResult = CKLineHasher::Run(
        oldFd, oldOptions,
        [&](std::span<const uint64_t> part) {
          comparison.AddOld(part);
          return true;
        },
        outcomes[0]);
    if (oldResult != kLoadOk) {
      failedSide = 0;
      error = outcomes[0].error;
      return FromLoad(oldResult);
    }
    comparison.EndOld();
    queue.Close();
  }
  std::vector<uint64_t> part;
  const auto nextOld = [&] {
    if (queue.Pop(part)) {
      comparison.AddOld(part);
    } else if (oldResult != kLoadOk) {
      return false;
    } else {
      comparison.EndOld();
    }
    return true;
  };
  const int newResult = CKLineHasher::Run(
      newFd, newOptions,
      [&](std::span<const uint64_t> lines) {
        comparison.AddNew(lines);
        return Feed(comparison, nextOld);
      },
      outcomes[1]);
  if (newResult == kLoadOk) {
    comparison.EndNew();
    Feed(comparison, nextOld);
  }
  queue.Abandon();
  if (oldReader.joinable()) oldReader.join();
  // As when the copies were read one after the other: a failure of the old one first.
  const bool oldFailed = oldResult != kLoadOk && !oldAbandoned;
  if (oldFailed || newResult != kLoadOk) {
    failedSide = oldFailed ? 0 : 1;
    error = outcomes[failedSide].error;
    return FromLoad(oldFailed ? oldResult : newResult);
  }
  comparison.Finish(sizes[1] < sizes[0], outcomes[1].lastLineCut);
  TakeResult(comparison, report);
  return ComparisonStatus::kDone;
}

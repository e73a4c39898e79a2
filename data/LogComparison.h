#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "LineComparison.h"
#include "LineHasher.h"

class CKLogSeal;

enum class ComparisonStatus {
  kDone,
  kCannotRead,        // a log: error is errno
  kChangedWhileRead,  // a log shrank while it was read
  kSealDamaged,       // the seal changed since it was opened
  // Every sealed line is in the log as sealed, but the seal's header does not agree with its
  // lines: the sealed bytes do not hash as it says, or hold another count of lines. A forged or
  // mis-made seal, which proves nothing.
  kSealInconsistent,
};

/// Why a seal was refused with kSealInconsistent: "inconsistent seal: ...".
const char* SealInconsistentText();

struct ComparisonReport {
  std::vector<LineChange> changes;
  uint64_t oldLines = 0;  // sealed lines, or the old copy's
  uint64_t newLines = 0;  // the file's lines (not counted when the sealed bytes are unchanged)
  uint64_t appended = 0;
  bool nothingInCommon = false;
  bool sealedBytesUnchanged = false;  // the quick way: the sealed bytes hash as sealed
  // Where some lines begin, for CKLineCursor: of the old copy (a diff) and of the new one (when
  // its lines were fingerprinted).
  std::vector<LineStart> oldStarts;
  std::vector<LineStart> newStarts;
};

struct ComparisonOptions {
  // For tests: asked before each thread is started (see ThreadGate).
  std::function<bool()> mayStartThread;
  /// Runs after each read of the log, on a reading thread (tests change the file there).
  std::function<void(uint64_t offset, size_t size)> afterRead;
};

// Whole-log comparisons: a log against its seal, and two copies of a log, line by line through
// CKLineComparison, streaming: the fingerprints are compared as they are read, and only the lines
// around a difference are held (see CKLineComparison::Advance).
//
// Threads: Verify reads on the threads of CKLineHasher; Diff reads the old copy on a thread of its
// own beside the new one, both joined before it returns, each with half the threads and half the
// memory in flight. When that thread cannot start, Diff reads the old copy first on the calling
// thread and holds its fingerprints.
class CKLogComparison {
 public:
  /// Compares the log open as `fd` with `seal` (opened and checked), in one pass: the file's
  /// lines are paired with the sealed ones by fingerprint, while the sealed bytes are hashed; when
  /// they hash as sealed, nothing in them changed (the quick way's answer).
  /// The log must stay the file that was read (as the stream commands check it):
  /// kChangedWhileRead when it shrank, was rewritten, or its first or last bytes read differ
  /// from a re-read.
  static ComparisonStatus Verify(const CKLogSeal& seal, int fd, ComparisonReport& report,
                                 int& error, const ComparisonOptions& options = {});
  /// Compares the copy open as `newFd` with the older one open as `oldFd`. `failedSide` tells
  /// which one failed: 0 old, 1 new.
  static ComparisonStatus Diff(int oldFd, int newFd, ComparisonReport& report, int& error,
                               int& failedSide, const ComparisonOptions& options = {});

 private:
  // Verify and Diff; out of memory is their caller's kCannotRead (ENOMEM).
  static ComparisonStatus VerifyStreaming(const CKLogSeal& seal, int fd, ComparisonReport& report,
                                          int& error, const ComparisonOptions& options);
  static ComparisonStatus DiffStreaming(int oldFd, int newFd, ComparisonReport& report, int& error,
                                        int& failedSide, const ComparisonOptions& options);
};

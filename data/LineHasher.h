#pragma once

// Threads: Run uses LineHashOptions::threads (the calling thread and helpers that could start,
// joined before it returns) for the whole run: while one thread takes the running SHA-256 of a
// batch and the line cut by its start, the others read the next batches and fingerprint the lines
// of those read. The sink is called on the calling thread only, in file order. No exception leaves
// a worker.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "Sha256.h"
#include "WorkerThreads.h"

// Where a line begins, to find a line's text by its number without counting from the start.
struct LineStart {
  uint64_t line;    // 1-based
  uint64_t offset;  // of its first byte
};

struct LineHashOptions {
  bool wholeHash = false;  // the SHA-256 of all bytes read
  // With wholeHash: takes the bytes read instead of the outcome's hash, and is left open, so
  // that bytes appended later go on into it.
  CKSha256* wholeInto = nullptr;
  uint64_t wholeBytes = UINT64_MAX;  // with wholeHash: of the first this many bytes only
  // With wholeHash: once set (by the sink), the whole hash stops; the outcome's is then no use.
  const std::atomic<bool>* wholeUnneeded = nullptr;
  bool fingerprints = true;  // a fingerprint per line
  uint64_t limit =
      UINT64_MAX;        // reads at most this many bytes (and never past the size at the start)
  unsigned threads = 0;  // 0: WorkerCount()
  // With fingerprints: takes the start of a line every batch or so (a few hundred a gigabyte),
  // in file order.
  std::vector<LineStart>* lineStarts = nullptr;
  // At the end, the file must still be the one read: not shorter, not rewritten at its size with
  // a newer time, its first bytes and the last ones read as they were (a re-read); else
  // kLoadChanged. What the stream commands check of a log read.
  bool checkUnchanged = false;
  // With wholeHash: the line feeds in the bytes hashed whole, into the outcome's wholeLineFeeds.
  bool countWholeLineFeeds = false;
  /// Runs on a reading thread after each read, with its offset and size (tests change the file
  /// here, at a known point of the run).
  std::function<void(uint64_t offset, size_t size)> afterRead;
  size_t batchBytes = size_t{2} << 20;  // a read at most; two per thread are held at once
  // The bytes of all batches held at once together: more threads read smaller batches.
  size_t bytesInFlight = InFlight::kHashBytes;
  // For tests: asked before each thread is started (see ThreadGate).
  std::function<bool()> mayStartThread;
};

struct LineHashOutcome {
  uint64_t bytes = 0;        // read
  uint64_t lines = 0;        // fingerprinted; a last line without line feed counts
  bool lastLineCut = false;  // the bytes read end in a line without its line feed
  Sha256Digest sha256{};
  uint64_t wholeLineFeeds = 0;  // with countWholeLineFeeds
  int error = 0;                // errno of a failed read, ENOMEM
};

/// Receives fingerprints in file order; false stops the run (kLoadFailed, the sink's own error).
using FingerprintSink = std::function<bool(std::span<const uint64_t>)>;

// Fingerprints the lines of a file and hashes its bytes in one pass of large reads. A line is
// its bytes without the line feed (a CR stays in the line), so a cut last line that later gets
// its line feed keeps its fingerprint.
class CKLineHasher {
 public:
  /// Reads `fd` from its start. Returns kLoadOk, kLoadFailed (outcome.error), or kLoadChanged
  /// when the file ended before the size seen at the start (or, with checkUnchanged, is no
  /// longer the file read).
  static int Run(int fd, const LineHashOptions& options, const FingerprintSink& sink,
                 LineHashOutcome& outcome);
};

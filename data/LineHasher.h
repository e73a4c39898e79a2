#pragma once

// Threads: Run reads on the calling thread and fingerprints every batch of lines on all cores
// (one thread per core for the batch, joined before the next read); the running SHA-256 of the
// bytes and the line cut by a batch border are taken on the calling thread. The sink is called
// on the calling thread only, in file order. No exception leaves a worker.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "Sha256.h"

struct LineHashOptions {
  bool wholeHash = false;  // the SHA-256 of all bytes read
  // With wholeHash: takes the bytes read instead of the outcome's hash, and is left open, so
  // that bytes appended later go on into it.
  CKSha256* wholeInto = nullptr;
  bool fingerprints = true;  // a fingerprint per line
  uint64_t limit =
      UINT64_MAX;        // reads at most this many bytes (and never past the size at the start)
  unsigned threads = 0;  // 0: one per core
  size_t batchBytes = size_t{8} << 20;
};

struct LineHashOutcome {
  uint64_t bytes = 0;        // read
  uint64_t lines = 0;        // fingerprinted; a last line without line feed counts
  bool lastLineCut = false;  // the bytes read end in a line without its line feed
  Sha256Digest sha256{};
  int error = 0;  // errno of a failed read, ENOMEM
};

/// Receives fingerprints in file order; false stops the run (kLoadFailed, the sink's own error).
using FingerprintSink = std::function<bool(std::span<const uint64_t>)>;

// Fingerprints the lines of a file and hashes its bytes in one pass of large reads. A line is
// its bytes without the line feed (a CR stays in the line), so a cut last line that later gets
// its line feed keeps its fingerprint.
class CKLineHasher {
 public:
  /// Reads `fd` from its start. Returns kLoadOk, kLoadFailed (outcome.error), or kLoadChanged
  /// when the file ended before the size seen at the start.
  static int Run(int fd, const LineHashOptions& options, const FingerprintSink& sink,
                 LineHashOutcome& outcome);

  /// The line feeds in [from, to) of `fd`; -1 with `error` on a failed or short read.
  static int64_t CountLineFeeds(int fd, uint64_t from, uint64_t to, int& error);
};

#pragma once

// Threads: CKLogReader::Read runs part 0 of a file on the calling thread and every further part
// on a thread of its own, all reading through the one descriptor that Open made (pread, no shared
// file position). A part hands its reads to its own CKReadSink on its own thread, in file order;
// sinks never meet. Read returns only after every thread it started has ended. The cancel flag
// and the progress counter of LoadOptions may be set and read from any thread; each part checks
// the flag before every read of the file (at most 2 MB apart) and Read checks it once more after
// all parts have ended, so a cancel raised before Read returns always gives kLoadCancelled.
// A part whose thread cannot start is read on the calling thread after part 0. Allocation failure
// ends the read as kLoadFailed (ENOMEM); no exception leaves a reading thread.

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "OpenFile.h"

enum LoadResult : int {
  kLoadOk = 0,
  kLoadCannotOpen = -1,  // LoadOutcome::error: errno, or kErrorNotRegularFile
  kLoadCancelled = -2,   // only with LoadOptions::cancel; the recordset is then empty
  kLoadFailed = -3,      // LoadOutcome::error says why (ENOMEM)
  kLoadChanged = -4,     // the file was truncated or rewritten while it was read
};

struct LoadOptions {
  unsigned threads = 0;  // 0: WorkerCount()
  // Raised by the workers as they go, in bytes of the file; may be read from any thread.
  std::atomic<uint64_t>* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  // A file is split into parts of at least this size, one thread each.
  uint64_t minPartBytes = uint64_t{4} << 20;
  // CKRecordset::Load reads at most this many bytes, as if the file ended there: a first
  // screenful of a big log at once, the rest to be read by LoadTail, with the same result.
  uint64_t maxBytes = UINT64_MAX;
  // For tests: runs on the reading thread before every read of the file, with the offset and the
  // bytes about to be read.
  std::function<void(uint64_t offset, size_t bytes)> beforeRead;
  // For tests: asked before each thread is started (see ThreadGate).
  std::function<bool()> mayStartThread;
};

struct LoadOutcome {
  int error = 0;  // errno of a failed open, or of the read error that ended the load early
  uint64_t fileSize = 0;
  uint64_t lineFeeds = 0;  // the physical lines read, but for a last one without a line feed
  // kLoadChanged of a stream: the first line whose records cannot be trusted (those before it were
  // handed on from the file as it was when they were read).
  uint64_t changedFromLine = 0;
};

/// Receives the reads of one part of a file, on that part's thread.
class CKReadSink {
 public:
  virtual ~CKReadSink() = default;
  /// Memory for the next bytes of the part; the reader fills it from its start and hands out
  /// reads inside it. Memory handed out earlier must stay valid until the read ends.
  virtual std::span<char> NextBuffer() = 0;
  /// One read, inside the last buffer: a line with its line feed, a piece of kMaxLineChars
  /// characters of a longer line, or the file's last line without a line feed. `line` is the
  /// physical line (1-based) counted from the part's first line; `continuation` tells that the
  /// read continues a line begun by the read before. `offset` is where the read lies in the file.
  virtual void TakeRead(const char* read, size_t length, uint64_t line, bool continuation,
                        uint64_t offset) = 0;
};

/// A hash of a few bytes at the start of a big read: a later look at the file can tell whether
/// the bytes loaded there are still what the file holds.
struct ByteSample {
  uint64_t offset;
  uint32_t length;
  uint64_t hash;
};

/// What one part read.
struct PartOutcome {
  uint64_t lineFeeds = 0;
  uint64_t firstLine = 0;  // file offset of the part's first read (its end when it has none)
  uint64_t end = 0;        // file offset after its last read
  // After its last line feed (0 without one), and a hash of the bytes read before it, at most
  // kCheckBytes from checkBegin on: a later look at the file can tell whether they changed.
  uint64_t feedEnd = 0;
  uint64_t checkBegin = 0;
  uint64_t checkHash = 0;
  std::vector<ByteSample> samples;  // one per read of at least kSampleRead bytes, in file order
  int error = 0;                    // errno of the read error that ended the part
  int failure = 0;                  // ENOMEM, or the errno of a failed thread start
  bool changed = false;             // met the end of the file before the size seen at the open
  bool cancelled = false;
};

// Reads a log file in parts, in parallel, and hands every read to a sink per part. A part takes
// the lines that begin in it, so that neighbouring parts together give exactly the reads of one
// sequential read (see ReadPart).
class CKLogReader {
 public:
  static constexpr size_t kCheckBytes = 64 * 1024;
  // A read this big (a block of a load, not a few appended lines) leaves a sample of its first
  // kSampleBytes: a 1 GB log keeps about 500, and all of them are read again in 2 MB.
  static constexpr size_t kSampleRead = 1 << 20;
  static constexpr size_t kSampleBytes = 4096;

  CKLogReader() = default;
  ~CKLogReader();
  CKLogReader(const CKLogReader&) = delete;
  CKLogReader& operator=(const CKLogReader&) = delete;

  /// Opens `path` without ever blocking (a FIFO without writer, a device) and refuses what is not
  /// a regular file: a directory with EISDIR, anything else with kErrorNotRegularFile. Returns
  /// kLoadOk or kLoadCannotOpen with `error` set.
  int Open(const char* path, int& error);
  uint64_t Size() const { return m_size; }
  /// Reads as if the file ended after `bytes`, when it is longer.
  void LimitSize(uint64_t bytes) { m_size = bytes < m_size ? bytes : m_size; }
  int64_t ModifiedNs() const { return m_modifiedNs; }
  dev_t Device() const { return m_device; }
  ino_t Inode() const { return m_inode; }

  /// How many parts Read makes of the bytes from `from` to the size seen at the open.
  unsigned CountParts(uint64_t from, const LoadOptions& options) const;
  /// Reads from `from` (0 or just after a line feed) up to the size seen at the open, part k into
  /// sinks[k], parts of equal size. Returns kLoadOk (a part may still have ended on a read
  /// error, see PartOutcome::error), kLoadCancelled, kLoadFailed with `error`, or kLoadChanged
  /// when the file shrank or was rewritten meanwhile.
  int Read(uint64_t from, std::span<CKReadSink* const> sinks, const LoadOptions& options,
           std::vector<PartOutcome>& parts, int& error);
  /// The border rule. A part takes the reads of the lines that begin at or after `begin`, up to
  /// and including the line that holds the first line feed at or after `border` - 1. A line
  /// begins at `begin` when `begin` is `lineStart`, else after the first line feed at or after
  /// `begin` - 1. A part with border B and one with begin B thereby meet at the same line feed.
  /// Reads no further than the size seen at the open.
  PartOutcome ReadPart(uint64_t begin, uint64_t border, uint64_t lineStart, CKReadSink& sink,
                       const LoadOptions& options) const;
  /// Reads exactly out.size() bytes at `offset`; false on a short read or an error.
  bool ReadAt(uint64_t offset, std::span<char> out) const;

  static uint64_t Hash(const char* bytes, size_t length);

 private:
  int m_fd = -1;
  uint64_t m_size = 0;
  int64_t m_modifiedNs = 0;
  dev_t m_device = 0;
  ino_t m_inode = 0;
  std::atomic<bool> m_abort{false};  // a part failed: the others stop at their next read
};

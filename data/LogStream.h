#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "KRecordset.h"
#include "WorkerThreads.h"

// Streaming a log: whole-log work that needs each record once (checking, dumping, totals) reads
// the file in blocks and sees it one chunk of records at a time, in bounded memory whatever the
// size of the file.
//
// Threads: one thread reads ahead, workers (LoadOptions::threads, 0: WorkerCount()) parse chunks,
// and the calling thread hands the chunks to `consume` in file order; when not even one worker and
// the reader can start, the calling thread does it all, one chunk at a time. `consume` runs on the
// calling thread only and may keep nothing of a chunk after it returns. LoadOptions::cancel is
// checked before every block read.

/// Hands each chunk to the consumer; false stops the stream (a closed output, an early answer).
using ChunkConsumer = std::function<bool(const CKRecordset& chunk)>;

/// Makes the output of a parsed chunk on a worker thread, chunks in any order and several at once.
/// `records` are the chunk's records as GetRecord rebuilds them, made as the chunk was parsed;
/// `text` comes empty (its capacity kept from earlier chunks). The chunk's line numbers count
/// from its own first line here: the lines before it are not known yet.
using ChunkFormatter = std::function<void(const CKRecordset& chunk,
                                          std::span<const UsageRecord> records, std::string& text)>;
/// Receives each chunk with the text made of it, in file order, on the calling thread.
using FormattedConsumer = std::function<bool(const CKRecordset& chunk, std::string_view text)>;

struct StreamLimits {
  static constexpr size_t kMinChunkBytes = 4096;  // above one read of kMaxLineChars
  // A chunk is read into one block of its own recordset, which keeps the bytes where they lie.
  static constexpr size_t kMaxChunkBytes = size_t{2} << 20;
  size_t chunkBytes = size_t{1} << 20;  // file bytes read into one chunk at most
  unsigned chunksInFlight = 0;          // read, parsed or consumed at once; 0: workers + 2
  /// Runs on the reading thread with the bytes of every read of the input, in order, each byte
  /// once: a hash of the file costs no pass of its own.
  std::function<void(std::span<const char> bytes)> onRead;
  // File bytes, and lines of a regular file, of all chunks in flight together: a chunk holds at
  // most its share of each.
  size_t bytesInFlight = InFlight::kStreamBytes;
  uint64_t linesInFlight = InFlight::kStreamLines;
  /// Reads the input instead of the descriptor (which may then be -1), as read(2) does: the
  /// bytes put into the span, 0 at the end, -1 with errno. Called on one thread at a time.
  std::function<ssize_t(std::span<char> into)> read = nullptr;
};

// The stream's own accounting of what it held at once.
struct StreamStats {
  uint64_t chunks = 0;
  uint64_t peakChunks = 0;         // chunks read but not yet consumed, at most
  uint64_t peakBufferedBytes = 0;  // file bytes held in those chunks, at most
  uint64_t peakRecords = 0;        // records held in those chunks, at most
  uint64_t peakTextBytes = 0;      // formatted text held in those chunks, at most
};

/// Reads the log at `path` exactly as CKRecordset::Load does (the same records, line numbers
/// and notes) and hands them to `consume` chunk after chunk. Each chunk is a recordset whose line
/// numbers are the file's own. Returns kLoadOk also when `consume` stopped the stream or a read
/// error ended it (LoadOutcome::error then says why), kLoadCannotOpen (a directory: EISDIR;
/// a device), kLoadCancelled, kLoadFailed (out of memory) or kLoadChanged: a regular file
/// shrank, was rewritten at its size, or its first bytes or those just read differ from a
/// re-read; LoadOutcome::changedFromLine tells from which line on the records were not handed
/// on. Reading threads that cannot start are no failure: the calling thread reads alone.
/// Input from a pipe is handed on as each read brings it.
int StreamLog(const char* path, const LoadOptions& options, const ChunkConsumer& consume,
              LoadOutcome* outcome = nullptr);
/// The same for an open file descriptor, read sequentially from where it stands (a pipe,
/// standard input); it stays open.
int StreamLog(int fd, const LoadOptions& options, const ChunkConsumer& consume,
              LoadOutcome* outcome = nullptr);
/// The same with chosen limits, reporting what the stream held.
int StreamLog(int fd, const LoadOptions& options, const StreamLimits& limits,
              const ChunkConsumer& consume, LoadOutcome* outcome, StreamStats* stats);
/// Streams with the output of every chunk made on the workers by `format`, and handed to
/// `consume` with its chunk in file order: a dump formats on all cores and writes in order. An
/// empty `format` makes no text.
int StreamLog(int fd, const LoadOptions& options, const StreamLimits& limits,
              const ChunkFormatter& format, const FormattedConsumer& consume,
              LoadOutcome* outcome = nullptr, StreamStats* stats = nullptr);
/// The line feeds in `bytes`, sixteen bytes at a time.
uint64_t CountLineFeeds(std::span<const char> bytes);
/// Opens `path` for the forms above that take a descriptor: the descriptor (the caller closes
/// it), or -1 with `error` set. A FIFO is opened to be read as a stream (its open waits for a
/// writer); anything else as OpenRegularFile opens it.
int OpenLogForStream(const char* path, int& error);

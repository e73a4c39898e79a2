#include "LogStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "OpenFile.h"
#include "WorkerThreads.h"

namespace {

// Finds the line feeds of a chunk 64 bytes at a time: one search per line would cost a call each,
// and the lines are short.
class CFeedFinder {
 public:
  CFeedFinder(const char* bytes, size_t size) : m_bytes(bytes), m_size(size) {}

  /// Position of the first line feed in [from, limit), or `limit` when there is none there.
  size_t Find(size_t from, size_t limit) {
    while (from < limit) {
      const size_t window = from & ~size_t{63};
      if (window != m_window) Load(window);
      const uint64_t feeds = m_feeds & (~uint64_t{0} << (from - window));
      if (feeds != 0) return std::min(limit, window + static_cast<size_t>(std::countr_zero(feeds)));
      from = window + 64;
    }
    return limit;
  }

 private:
  void Load(size_t window) {
    m_window = window;
    const char* bytes = m_bytes + window;
    // The last bytes are scanned from a copy, as the chunk may end anywhere.
    char tail[64] = {};
    if (m_size - window < sizeof tail) {
      std::memcpy(tail, bytes, m_size - window);
      bytes = tail;
    }
    uint64_t feeds = 0;
#if defined(__SSE2__)
    const __m128i feed = _mm_set1_epi8('\n');
    for (int i = 0; i < 4; ++i) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
      const auto mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, feed)));
      feeds |= uint64_t{mask} << (16 * i);
    }
#else
    for (int i = 0; i < 64; ++i) feeds |= uint64_t{bytes[i] == '\n'} << i;
#endif
    m_feeds = feeds;
  }

  const char* m_bytes;
  size_t m_size;
  size_t m_window = SIZE_MAX;
  uint64_t m_feeds = 0;  // bit i: a line feed at m_window + i
};

// The reads of a chunk, taken as the sequential line procedure takes them: a read ends after a
// line feed or after kMaxLineChars characters. A chunk begins at a read's first character, and
// its lines are numbered from 1. `parsed`, when given, receives every record as it is made.
// Returns the line feeds of the chunk.
uint64_t ParseChunk(const char* bytes, size_t size, bool continuation, CKRecordset& records,
                    std::vector<UsageRecord>* parsed) {
  CFeedFinder feeds(bytes, size);
  uint64_t line = 1;
  size_t pos = 0;
  while (pos < size) {
    const char* read = bytes + pos;
    const size_t avail = std::min(size - pos, static_cast<size_t>(kMaxLineChars));
    const size_t feed = feeds.Find(pos, pos + avail);
    const bool fed = feed != pos + avail;
    const size_t length = fed ? feed - pos + 1 : avail;
    // A record is made in its place in `parsed`: records are large.
    UsageRecord* record = parsed != nullptr ? &parsed->emplace_back() : nullptr;
    const int status = records.AddRead(std::string_view(read, length), line, continuation, record);
    if (record != nullptr && status == kLineNotRecord) parsed->pop_back();
    continuation = !fed;
    pos += length;
    if (fed) ++line;
  }
  return line - 1;
}

}  // namespace

uint64_t CountLineFeeds(std::span<const char> bytes) {
  const char* data = bytes.data();
  const size_t size = bytes.size();
  uint64_t total = 0;
  size_t at = 0;
#if defined(__SSE2__)
  // Byte counters of 16 lanes, summed before one can overflow.
  const __m128i feed = _mm_set1_epi8('\n');
  while (size - at >= 16) {
    __m128i counts = _mm_setzero_si128();
    const size_t blocks = std::min<size_t>((size - at) / 16, 255);
    for (size_t b = 0; b < blocks; ++b, at += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, feed));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    total += static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
             static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  }
#endif
  for (; at < size; ++at) total += data[at] == '\n' ? 1 : 0;
  return total;
}

namespace {

// A read of a pipe or terminal at most: its lines are not counted before they are parsed.
constexpr size_t kStreamReadBytes = size_t{256} << 10;

// A ring of chunks: the reader fills them in file order, workers parse them, the consumer takes
// them in file order and frees them for the reader. Chunk `seq` lives in slot seq % size.
class CStream {
 public:
  // `alone`: the calling thread reads, parses and consumes, one chunk at a time.
  CStream(int fd, const LoadOptions& options, const StreamLimits& limits, unsigned workers,
          const ChunkFormatter* format, bool alone)
      : m_fd(fd),
        m_options(options),
        m_workers(workers),
        m_format(format),
        m_onRead(limits.onRead ? &limits.onRead : nullptr),
        m_source(limits.read ? &limits.read : nullptr),
        m_alone(alone) {
    const unsigned slots = alone                        ? 1
                           : limits.chunksInFlight != 0 ? limits.chunksInFlight
                                                        : workers + 2;
    m_slotCount = alone ? 1 : std::max(2u, slots);
    // The chunks in flight share one budget: more threads make smaller chunks, not more memory.
    const size_t share = std::max<size_t>(limits.bytesInFlight, 1) / m_slotCount;
    m_chunkBytes = std::clamp(std::min(limits.chunkBytes, share), StreamLimits::kMinChunkBytes,
                              StreamLimits::kMaxChunkBytes);
    m_chunkLines = std::max<uint64_t>(1, limits.linesInFlight / m_slotCount);
    m_slots.reset(new Slot[m_slotCount]);
    m_carry.reset(new char[kMaxLineChars]);
  }

  /// Whether a failure left nothing handed on and the input where it began, so that a run alone
  /// (which needs far less memory) can take it from the start.
  bool CanStartOver() {
    if (m_consumed) return false;
    if (m_offset == 0 && m_carrySize == 0) return true;
    return m_regular && lseek(m_fd, static_cast<off_t>(m_base), SEEK_SET) >= 0;
  }

  int Run(const FormattedConsumer& consume, LoadOutcome& outcome, StreamStats& stats) {
    WatchFile();
    // Workers first, then the reader: when not even one of each can start (a tight address-space
    // limit), the ones that did are ended before anything was read, and the calling thread reads
    // and parses alone.
    std::vector<std::thread> threads;
    bool inline_ = m_alone;
    if (!inline_) {
      threads.reserve(m_workers + 1);
      for (unsigned k = 0; k < m_workers; ++k) {
        std::thread worker;
        if (!StartThread(worker, m_options.mayStartThread, [this] { Guard([this] { Work(); }); }))
          break;
        threads.push_back(std::move(worker));
      }
      std::thread reader;
      if (!threads.empty() &&
          StartThread(reader, m_options.mayStartThread, [this] { Guard([this] { Read(); }); })) {
        threads.push_back(std::move(reader));
      } else {
        Stop();
        for (std::thread& thread : threads) thread.join();
        threads.clear();
        m_stopped = false;
        inline_ = true;
      }
    }
    std::exception_ptr thrown;
    try {
      if (inline_) {
        ConsumeInline(consume);
      } else {
        Consume(consume);
      }
    } catch (const std::bad_alloc&) {
      Fail(ENOMEM);
    } catch (...) {
      thrown = std::current_exception();
      Stop();
    }
    for (std::thread& thread : threads) thread.join();
    if (thrown) std::rethrow_exception(thrown);

    stats = m_stats;
    outcome.lineFeeds = m_lineFeeds;
    outcome.error = m_failure != 0 ? m_failure : m_readError;
    if (m_failure != 0) return kLoadFailed;
    if (m_cancelled) return kLoadCancelled;
    if (m_changed) {
      outcome.changedFromLine = m_lineFeeds + 1;
      return kLoadChanged;
    }
    struct stat status {};
    if (!m_stopped && fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode)) {
      outcome.fileSize = static_cast<uint64_t>(status.st_size);
      if (outcome.fileSize < m_base + m_offset) {
        outcome.changedFromLine = m_lineFeeds + 1;
        return kLoadChanged;
      }
    }
    return kLoadOk;
  }

 private:
  enum class State { kFree, kRead, kParsed };
  struct Slot {
    const char* bytes = nullptr;  // in a block of `records`
    size_t size = 0;
    uint64_t lineFeeds = 0;  // counted by the worker
    bool continuation = false;
    State state = State::kFree;
    CKRLog records;
    std::vector<UsageRecord> parsed;  // for the formatter
    std::string text;                 // made by the formatter
  };

  // Nothing a thread throws may reach std::terminate: it ends the stream as a failure.
  template <typename Body>
  void Guard(Body body) {
    try {
      body();
    } catch (const std::bad_alloc&) {
      Fail(ENOMEM);
    } catch (const std::system_error& e) {
      Fail(e.code().value() != 0 ? e.code().value() : EIO);
    } catch (...) {
      Fail(EIO);
    }
  }

  void Fail(int error) {
    {
      std::lock_guard lock(m_mutex);
      if (m_failure == 0) m_failure = error;
      m_stopped = true;
    }
    WakeEveryone();
  }

  void Stop() {
    {
      std::lock_guard lock(m_mutex);
      m_stopped = true;
    }
    WakeEveryone();
  }

  void WakeEveryone() {
    m_slotFreed.notify_all();
    m_chunkRead.notify_all();
    m_chunkParsed.notify_all();
  }

  // Fills `buffer` from the carry and the input. A pipe or terminal hands on what one read
  // gave, so that lines written to it flow on at once instead of waiting for a full chunk.
  size_t Fill(char* buffer) {
    std::memcpy(buffer, m_carry.get(), m_carrySize);
    size_t size = m_carrySize;
    m_carrySize = 0;
    uint64_t feeds = 0;  // the carry holds none: it follows the last line feed
    while (size < m_chunkBytes && !m_eof) {
      const size_t want = std::min(m_chunkBytes - size, m_regular ? SIZE_MAX : kStreamReadBytes);
      if (m_options.beforeRead) m_options.beforeRead(m_offset, want);
      const ssize_t got = m_source != nullptr ? (*m_source)(std::span<char>(buffer + size, want))
                                              : ::read(m_fd, buffer + size, want);
      if (got < 0) {
        if (errno == EINTR) continue;
        // A read error ends the input like its end; the caller reports it.
        m_readError = errno != 0 ? errno : EIO;
        m_eof = true;
      } else if (got == 0) {
        m_eof = true;
      } else {
        // A file's chunk ends after its m_chunkLines-th line: what is made of a line (a note,
        // an entry) does not grow with its length, so short lines make short chunks. The bytes
        // after it are read again for the next chunk.
        size_t kept = static_cast<size_t>(got);
        if (m_regular && m_source == nullptr) {
          kept = AfterLines(buffer + size, kept, feeds);
          if (kept < static_cast<size_t>(got) &&
              lseek(m_fd, -static_cast<off_t>(static_cast<size_t>(got) - kept), SEEK_CUR) < 0)
            kept = static_cast<size_t>(got);
        }
        if (m_onRead) (*m_onRead)(std::span<const char>(buffer + size, kept));
        size += kept;
        m_offset += kept;
        if (m_options.progress != nullptr)
          m_options.progress->fetch_add(kept, std::memory_order_relaxed);
        if (!m_regular || kept < static_cast<size_t>(got)) break;
      }
    }
    return size;
  }

  // The bytes of `bytes` up to the line feed that makes `feeds` reach m_chunkLines, or all.
  size_t AfterLines(const char* bytes, size_t size, uint64_t& feeds) const {
    constexpr size_t kWindow = size_t{16} << 10;
    for (size_t from = 0; from < size; from += kWindow) {
      const size_t end = std::min(size, from + kWindow);
      const uint64_t inWindow = CountLineFeeds(std::span<const char>(bytes + from, end - from));
      if (feeds + inWindow < m_chunkLines) {
        feeds += inWindow;
        continue;
      }
      for (size_t at = from;; ++at) {
        const char* feed = static_cast<const char*>(std::memchr(bytes + at, '\n', end - at));
        at = static_cast<size_t>(feed - bytes);
        if (++feeds == m_chunkLines) return at + 1;
      }
    }
    return size;
  }

  // What a regular file was when the stream began; nothing can change behind a pipe.
  void WatchFile() {
    struct stat status {};
    m_regular = fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!m_regular) return;
    m_seenSize = static_cast<uint64_t>(status.st_size);
    m_seenTime = status.st_mtim;
    const off_t position = lseek(m_fd, 0, SEEK_CUR);
    m_base = position > 0 ? static_cast<uint64_t>(position) : 0;
#ifdef POSIX_FADV_SEQUENTIAL
    posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  }

  bool SameBytes(const char* bytes, size_t size, uint64_t offset) {
    if (size == 0) return true;
    std::unique_ptr<char[]> again(new char[size]);
    size_t done = 0;
    while (done < size) {
      const ssize_t got =
          ::pread(m_fd, again.get() + done, size - done, static_cast<off_t>(offset + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      done += static_cast<size_t>(got);
    }
    return std::memcmp(again.get(), bytes, size) == 0;
  }

  // After each chunk: whether the file is no longer the one whose bytes were read so far. It is
  // when it is shorter than what was read, rewritten at the same size with a newer time, or,
  // once it changed at all, when its first bytes or the last ones just read differ from a
  // re-read. An untouched file costs one fstat per chunk; a growing log two small re-reads.
  bool ChangedSinceRead(const char* chunk, size_t chunkSize) {
    if (!m_regular) return false;
    struct stat status {};
    if (fstat(m_fd, &status) != 0) return false;
    const auto size = static_cast<uint64_t>(status.st_size);
    if (size < m_base + m_offset) return true;
    const bool touched = size != m_seenSize || status.st_mtim.tv_sec != m_seenTime.tv_sec ||
                         status.st_mtim.tv_nsec != m_seenTime.tv_nsec;
    if (!touched) return false;
    if (size == m_seenSize) return true;
    m_seenSize = size;
    m_seenTime = status.st_mtim;
    constexpr size_t kCheckBytes = 4096;
    const size_t last = std::min(chunkSize, kCheckBytes);
    return !SameBytes(m_head.data(), m_head.size(), m_base) ||
           !SameBytes(chunk + chunkSize - last, last, m_base + m_offset - last);
  }

  // Reads the next chunk into `slot`, cut where the sequential procedure's reads end; the bytes
  // held, 0 at the end of the input.
  size_t FillSlot(Slot& slot, bool& continuation) {
    // The bytes are read into the chunk's own recordset, which keeps its records' reads where
    // they lie.
    const std::span<char> block = slot.records.ReuseForReading(m_chunkBytes);
    if (block.size() < m_chunkBytes) throw std::bad_alloc();
    char* const bytes = block.data();
    slot.bytes = bytes;
    const size_t carried = m_carrySize;
    const size_t size = Fill(bytes);
    if (m_head.empty() && m_regular) m_head.assign(bytes, std::min<size_t>(size, 4096));
    if (size > carried && ChangedSinceRead(bytes, size)) {
      m_changed = true;
      m_eof = true;
      return 0;
    }
    // The chunk ends after its last line feed, or later at a multiple of kMaxLineChars into
    // the line after it, where the sequential procedure's read ends too; the rest, shorter than
    // one read, begins the next chunk.
    size_t cut = size;
    bool nextContinues = false;
    if (!m_eof) {
      const void* last = memrchr(bytes, '\n', size);
      const size_t lineStart =
          last != nullptr ? static_cast<size_t>(static_cast<const char*>(last) - bytes) + 1 : 0;
      cut = lineStart + (size - lineStart) / kMaxLineChars * kMaxLineChars;
      nextContinues = cut > lineStart;
      m_carrySize = size - cut;
      std::memcpy(m_carry.get(), bytes + cut, m_carrySize);
    }
    slot.size = cut;
    slot.continuation = continuation;
    continuation = nextContinues;
    return size;
  }

  bool CancelRequested() const {
    return m_options.cancel != nullptr && m_options.cancel->load(std::memory_order_relaxed);
  }

  void Read() {
    bool continuation = false;
    for (uint64_t seq = 0;; ++seq) {
      Slot& slot = m_slots[seq % m_slotCount];
      {
        std::unique_lock lock(m_mutex);
        m_slotFreed.wait(lock, [&] { return m_stopped || slot.state == State::kFree; });
        if (m_stopped) return;
      }
      if (CancelRequested()) {
        {
          std::lock_guard lock(m_mutex);
          m_cancelled = true;
          m_stopped = true;
        }
        WakeEveryone();
        return;
      }
      const size_t size = FillSlot(slot, continuation);
      const size_t cut = slot.size;
      {
        std::lock_guard lock(m_mutex);
        if (size > 0) {
          slot.state = State::kRead;
          m_read = seq + 1;
          ++m_stats.chunks;
          m_held += 1;
          m_heldBytes += cut;
          m_stats.peakChunks = std::max<uint64_t>(m_stats.peakChunks, m_held);
          m_stats.peakBufferedBytes = std::max(m_stats.peakBufferedBytes, m_heldBytes);
        }
        if (m_eof) m_readDone = true;
      }
      if (!m_eof) {
        m_chunkRead.notify_one();
        continue;
      }
      // The end: idle workers leave, and a consumer waiting past the last chunk learns of it.
      m_chunkRead.notify_all();
      m_chunkParsed.notify_all();
      return;
    }
  }

  // Without threads: the calling thread reads, parses and consumes one chunk at a time.
  void ConsumeInline(const FormattedConsumer& consume) {
    bool continuation = false;
    Slot& slot = m_slots[0];
    while (true) {
      if (CancelRequested()) {
        m_cancelled = true;
        return;
      }
      const size_t size = FillSlot(slot, continuation);
      if (size > 0) {
        ++m_stats.chunks;
        m_stats.peakChunks = 1;
        m_stats.peakBufferedBytes = std::max<uint64_t>(m_stats.peakBufferedBytes, slot.size);
        slot.parsed.clear();
        slot.text.clear();
        const uint64_t feeds = ParseChunk(slot.bytes, slot.size, slot.continuation, slot.records,
                                          m_format != nullptr ? &slot.parsed : nullptr);
        if (m_format != nullptr) (*m_format)(slot.records, slot.parsed, slot.text);
        slot.records.OffsetLines(m_lineFeeds);
        m_lineFeeds += feeds;
        m_consumed = true;
        if (!consume(slot.records, slot.text)) {
          m_stopped = true;
          return;
        }
      }
      if (m_eof) return;
    }
  }

  void Work() {
    while (true) {
      uint64_t seq = 0;
      {
        std::unique_lock lock(m_mutex);
        m_chunkRead.wait(lock, [&] { return m_stopped || m_parse < m_read || m_readDone; });
        if (m_stopped || m_parse == m_read) return;
        seq = m_parse++;
      }
      Slot& slot = m_slots[seq % m_slotCount];
      slot.parsed.clear();
      slot.text.clear();
      slot.lineFeeds = ParseChunk(slot.bytes, slot.size, slot.continuation, slot.records,
                                  m_format != nullptr ? &slot.parsed : nullptr);
      if (m_format != nullptr) (*m_format)(slot.records, slot.parsed, slot.text);
      bool awaited = false;
      {
        std::lock_guard lock(m_mutex);
        slot.state = State::kParsed;
        m_heldRecords += static_cast<uint64_t>(slot.records.GetCount());
        m_heldText += slot.text.size();
        m_stats.peakRecords = std::max(m_stats.peakRecords, m_heldRecords);
        m_stats.peakTextBytes = std::max(m_stats.peakTextBytes, m_heldText);
        awaited = seq == m_consuming;
      }
      // Only the chunk the consumer waits for wakes it; the ones after it wait their turn.
      if (awaited) m_chunkParsed.notify_one();
    }
  }

  void Consume(const FormattedConsumer& consume) {
    for (uint64_t seq = 0;; ++seq) {
      Slot& slot = m_slots[seq % m_slotCount];
      {
        std::unique_lock lock(m_mutex);
        m_consuming = seq;
        m_chunkParsed.wait(lock, [&] {
          return m_stopped || slot.state == State::kParsed || (m_readDone && seq == m_read);
        });
        if (m_stopped || slot.state != State::kParsed) return;
      }
      // The worker numbered the chunk's lines from 1: the lines before it are known only now.
      slot.records.OffsetLines(m_lineFeeds);
      m_lineFeeds += slot.lineFeeds;
      m_consumed = true;
      const bool more = consume(slot.records, slot.text);
      {
        std::lock_guard lock(m_mutex);
        slot.state = State::kFree;
        m_held -= 1;
        m_heldBytes -= slot.size;
        m_heldRecords -= static_cast<uint64_t>(slot.records.GetCount());
        m_heldText -= slot.text.size();
      }
      if (!more) return Stop();
      m_slotFreed.notify_one();
    }
  }

  const int m_fd;
  const LoadOptions& m_options;
  const unsigned m_workers;
  const ChunkFormatter* m_format;                              // nullptr: no text
  const std::function<void(std::span<const char>)>* m_onRead;  // nullptr: none
  const std::function<ssize_t(std::span<char>)>* m_source;     // nullptr: ::read
  const bool m_alone;
  size_t m_chunkBytes = 0;
  uint64_t m_chunkLines = 0;  // of a regular file, at most
  std::unique_ptr<Slot[]> m_slots;
  size_t m_slotCount = 0;

  // Reader thread only (read by Run after the join).
  std::unique_ptr<char[]> m_carry;
  size_t m_carrySize = 0;
  uint64_t m_offset = 0;
  bool m_eof = false;
  int m_readError = 0;
  bool m_regular = false;  // set before any thread starts
  uint64_t m_base = 0;     // where the descriptor stood at the start
  uint64_t m_seenSize = 0;
  timespec m_seenTime{};
  std::string m_head;      // the file's first bytes as read
  bool m_changed = false;  // read by Run after the join

  // Guarded by m_mutex. Each condition wakes only the threads that wait for it: the reader, the
  // workers, the consumer. Every thread waking at every change cost a tenth of the processor.
  std::mutex m_mutex;
  std::condition_variable m_slotFreed;
  std::condition_variable m_chunkRead;
  std::condition_variable m_chunkParsed;
  uint64_t m_read = 0;       // chunks read
  uint64_t m_parse = 0;      // chunks taken by workers
  uint64_t m_consuming = 0;  // the chunk the consumer waits for
  bool m_readDone = false;
  bool m_stopped = false;
  bool m_cancelled = false;
  int m_failure = 0;
  uint64_t m_held = 0;
  uint64_t m_heldBytes = 0;
  uint64_t m_heldRecords = 0;
  uint64_t m_heldText = 0;
  StreamStats m_stats;

  // Consuming thread only: line feeds of the chunks consumed.
  uint64_t m_lineFeeds = 0;
  bool m_consumed = false;
};

}  // namespace

namespace {

int Stream(int fd, const LoadOptions& options, const StreamLimits& limits,
           const ChunkFormatter* format, const FormattedConsumer& consume, LoadOutcome* outcome,
           StreamStats* stats) {
  LoadOutcome localOutcome;
  LoadOutcome& result = outcome != nullptr ? *outcome : localOutcome;
  result = {};
  StreamStats localStats;
  StreamStats& counted = stats != nullptr ? *stats : localStats;
  counted = {};
  const unsigned workers =
      options.threads != 0 ? options.threads : static_cast<unsigned>(WorkerCount());
  // Without memory for chunks and threads in flight, the stream starts over alone when nothing
  // was handed on yet: only when even that fails is memory short.
  for (const bool alone : {false, true}) {
    bool startOver = alone;
    try {
      CStream stream(fd, options, limits, workers, format, alone);
      const int code = stream.Run(consume, result, counted);
      if (alone || code != kLoadFailed || result.error != ENOMEM || !stream.CanStartOver())
        return code;
    } catch (const std::bad_alloc&) {
      startOver = !alone;
    }
    if (!startOver && alone) break;
    result = {};
    counted = {};
  }
  result.error = ENOMEM;
  return kLoadFailed;
}

}  // namespace

int StreamLog(int fd, const LoadOptions& options, const StreamLimits& limits,
              const ChunkFormatter& format, const FormattedConsumer& consume, LoadOutcome* outcome,
              StreamStats* stats) {
  return Stream(fd, options, limits, format ? &format : nullptr, consume, outcome, stats);
}

int StreamLog(int fd, const LoadOptions& options, const StreamLimits& limits,
              const ChunkConsumer& consume, LoadOutcome* outcome, StreamStats* stats) {
  return Stream(
      fd, options, limits, nullptr,
      [&consume](const CKRecordset& chunk, std::string_view) { return consume(chunk); }, outcome,
      stats);
}

int StreamLog(int fd, const LoadOptions& options, const ChunkConsumer& consume,
              LoadOutcome* outcome) {
  return StreamLog(fd, options, StreamLimits{}, consume, outcome, nullptr);
}

int OpenLogForStream(const char* path, int& error) {
  // A FIFO or socket (a pipe by name, <(...)) is read as a stream; opening a FIFO waits for its
  // writer, as cat does. Anything else opens as every file does: a device (/dev/zero, a terminal)
  // would read forever and a directory holds no lines.
  struct stat named {};
  if (stat(path, &named) != 0 || !S_ISFIFO(named.st_mode)) return OpenRegularFile(path, error);
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) error = errno;
  return fd;
}

int StreamLog(const char* path, const LoadOptions& options, const ChunkConsumer& consume,
              LoadOutcome* outcome) {
  LoadOutcome local;
  LoadOutcome& result = outcome != nullptr ? *outcome : local;
  result = {};
  const int fd = OpenLogForStream(path, result.error);
  if (fd < 0) return kLoadCannotOpen;
  const int code = StreamLog(fd, options, consume, &result);
  ::close(fd);
  return code;
}

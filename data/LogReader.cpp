#include "LogReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "LineFormat.h"
#include "WorkerThreads.h"

namespace {

int64_t ModifiedNsOf(const struct stat& info) {
  return static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool IsRaised(const std::atomic<bool>* flag) {
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

}  // namespace

CKLogReader::~CKLogReader() {
  if (m_fd >= 0) close(m_fd);
}

int CKLogReader::Open(const char* path, int& error) {
  struct stat info {};
  const int fd = OpenRegularFile(path, error, &info);
  if (fd < 0) return kLoadCannotOpen;
  if (m_fd >= 0) close(m_fd);
  m_fd = fd;
  m_size = static_cast<uint64_t>(info.st_size);
  m_modifiedNs = ModifiedNsOf(info);
  m_device = info.st_dev;
  m_inode = info.st_ino;
  return kLoadOk;
}

unsigned CKLogReader::CountParts(uint64_t from, const LoadOptions& options) const {
  const unsigned threads =
      options.threads != 0 ? options.threads : static_cast<unsigned>(WorkerCount());
  const uint64_t bytes = m_size > from ? m_size - from : 0;
  return static_cast<unsigned>(
      std::clamp<uint64_t>(bytes / std::max<uint64_t>(1, options.minPartBytes), 1, threads));
}

bool CKLogReader::ReadAt(uint64_t offset, std::span<char> out) const {
  size_t done = 0;
  while (done < out.size()) {
    const ssize_t got =
        pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

uint64_t CKLogReader::Hash(const char* bytes, size_t length) {
  // FNV-1a: enough to tell a rewritten block from the one that was loaded.
  uint64_t hash = 14695981039346656037u;
  for (size_t i = 0; i < length; ++i) {
    hash ^= static_cast<uint8_t>(bytes[i]);
    hash *= 1099511628211u;
  }
  return hash;
}

namespace {

// The state of one part's reading: a buffer of the sink, the bytes read into it so far and the
// position of the next read in it.
class PartScanner {
 public:
  PartScanner(int fd, uint64_t size, CKReadSink& sink, const LoadOptions& options,
              const std::atomic<bool>& abort, PartOutcome& outcome)
      : m_fd(fd),
        m_size(size),
        m_sink(sink),
        m_options(options),
        m_abort(abort),
        m_outcome(outcome) {}

  void Run(uint64_t begin, uint64_t border, uint64_t lineStart) {
    m_buffer = m_sink.NextBuffer();
    m_bufferFile = m_next = begin;
    if (begin != lineStart) {
      m_bufferFile = m_next = begin - 1;
      if (!SkipToLineStart()) return Finish();
      // The part before took every line up to the one that holds the first line feed at or
      // after `border` - 1: a long line may hold several borders.
      if (m_bufferFile + m_pos - 1 >= border - 1) return Finish();
    }
    m_outcome.firstLine = m_reported = m_bufferFile + m_pos;
    m_started = true;
    while (true) {
      char* line = m_buffer.data() + m_pos;
      const size_t avail = m_have - m_pos;
      const size_t limit = std::min(avail, static_cast<size_t>(kMaxLineChars));
      const char* feed = static_cast<const char*>(std::memchr(line, '\n', limit));
      if (feed == nullptr && avail < static_cast<size_t>(kMaxLineChars) && !m_eof) {
        if (!Fill()) break;
        continue;
      }
      if (avail == 0) break;
      // A read ends after the line feed or after kMaxLineChars characters, as fgets does.
      const size_t length = feed != nullptr ? static_cast<size_t>(feed - line) + 1 : limit;
      m_sink.TakeRead(line, length, m_outcome.lineFeeds + 1, m_continuation, m_bufferFile + m_pos);
      m_continuation = feed == nullptr;
      m_pos += length;
      if (feed != nullptr) {
        ++m_outcome.lineFeeds;
        m_feedBuffer = m_buffer.data();
        m_feedBufferFile = m_bufferFile;
        m_outcome.feedEnd = m_bufferFile + m_pos;
        if (m_outcome.feedEnd - 1 >= border - 1) break;
      }
    }
    Finish();
  }

 private:
  // Reads more behind what the buffer holds; a buffer without room passes its unfinished read
  // on to the sink's next one. False when the part must end.
  bool Fill() {
    if (IsRaised(m_options.cancel)) {
      m_outcome.cancelled = true;
      return false;
    }
    if (m_abort.load(std::memory_order_relaxed)) return false;
    Report();
    if (m_have == m_buffer.size()) {
      const std::span<char> next = m_sink.NextBuffer();
      const size_t carry = m_have - m_pos;
      std::memcpy(next.data(), m_buffer.data() + m_pos, carry);
      m_bufferFile += m_pos;
      m_buffer = next;
      m_have = carry;
      m_pos = 0;
    }
    const size_t want =
        static_cast<size_t>(std::min<uint64_t>(m_buffer.size() - m_have, m_size - m_next));
    if (want == 0) {
      m_eof = true;
      return true;
    }
    if (m_options.beforeRead) m_options.beforeRead(m_next, want);
    ssize_t got;
    do {
      got = pread(m_fd, m_buffer.data() + m_have, want, static_cast<off_t>(m_next));
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      // A read error ends the part like the end of the file.
      m_outcome.error = errno != 0 ? errno : EIO;
      m_eof = true;
      return true;
    }
    if (got == 0) {
      // The file ends before the size it had at the open: it shrank meanwhile.
      m_outcome.changed = true;
      return false;
    }
    if (static_cast<size_t>(got) >= CKLogReader::kSampleRead) {
      const auto length = static_cast<uint32_t>(CKLogReader::kSampleBytes);
      m_outcome.samples.push_back(
          {m_next, length, CKLogReader::Hash(m_buffer.data() + m_have, length)});
    }
    m_have += static_cast<size_t>(got);
    m_next += static_cast<uint64_t>(got);
    return true;
  }

  // Before the first line the part only looks for a line feed: the buffer is reused.
  bool SkipToLineStart() {
    while (true) {
      if (m_pos < m_have) {
        const char* start = m_buffer.data() + m_pos;
        const char* feed = static_cast<const char*>(std::memchr(start, '\n', m_have - m_pos));
        if (feed != nullptr) {
          m_pos += static_cast<size_t>(feed - start) + 1;
          return true;
        }
        m_bufferFile += m_have;
        m_have = m_pos = 0;
      }
      if (m_eof || !Fill()) return false;
    }
  }

  void Report() {
    if (!m_started) return;  // the bytes before the first line are the part before's
    const uint64_t done = m_bufferFile + m_pos;
    if (m_options.progress != nullptr && done > m_reported)
      m_options.progress->fetch_add(done - m_reported, std::memory_order_relaxed);
    m_reported = std::max(m_reported, done);
  }

  void Finish() {
    m_outcome.end = m_bufferFile + m_pos;
    if (!m_started) m_outcome.firstLine = m_outcome.end;
    Report();
    if (m_feedBuffer != nullptr) {
      const uint64_t end = m_outcome.feedEnd;
      const uint64_t begin = std::max(
          m_feedBufferFile, end > CKLogReader::kCheckBytes ? end - CKLogReader::kCheckBytes : 0);
      m_outcome.checkBegin = begin;
      m_outcome.checkHash = CKLogReader::Hash(m_feedBuffer + (begin - m_feedBufferFile),
                                              static_cast<size_t>(end - begin));
    }
  }

  const int m_fd;
  const uint64_t m_size;
  CKReadSink& m_sink;
  const LoadOptions& m_options;
  const std::atomic<bool>& m_abort;
  PartOutcome& m_outcome;
  std::span<char> m_buffer;
  size_t m_have = 0;
  size_t m_pos = 0;
  uint64_t m_bufferFile = 0;           // file offset of the buffer's first byte
  uint64_t m_next = 0;                 // file offset of the next read
  uint64_t m_reported = 0;             // progress reported up to this offset
  const char* m_feedBuffer = nullptr;  // the buffer that holds the last line feed taken
  uint64_t m_feedBufferFile = 0;
  bool m_started = false;  // past the bytes before the part's first line
  bool m_eof = false;
  bool m_continuation = false;  // the last read ended without a line feed
};

}  // namespace

PartOutcome CKLogReader::ReadPart(uint64_t begin, uint64_t border, uint64_t lineStart,
                                  CKReadSink& sink, const LoadOptions& options) const {
  PartOutcome outcome;
  try {
    PartScanner(m_fd, m_size, sink, options, m_abort, outcome).Run(begin, border, lineStart);
  } catch (const std::bad_alloc&) {
    outcome.failure = ENOMEM;
  }
  return outcome;
}

int CKLogReader::Read(uint64_t from, std::span<CKReadSink* const> sinks, const LoadOptions& options,
                      std::vector<PartOutcome>& parts, int& error) {
  const auto count = static_cast<unsigned>(sinks.size());
  parts.assign(count, PartOutcome{});
  m_abort = false;
  const uint64_t bytes = m_size > from ? m_size - from : 0;
  const auto nominal = [&](unsigned k) { return from + bytes / count * k; };
  const auto border = [&](unsigned k) { return k + 1 == count ? m_size : nominal(k + 1); };
  const auto readPart = [&](unsigned k) {
    parts[k] = ReadPart(nominal(k), border(k), from, *sinks[k], options);
    if (parts[k].failure != 0) m_abort = true;
  };

  // A part whose thread cannot start is read by the calling thread after its own: the read
  // takes longer, nothing else changes.
  std::vector<std::thread> workers(count);
  for (unsigned k = 1; k < count; ++k)
    StartThread(workers[k], options.mayStartThread, [&readPart, k] { readPart(k); });
  readPart(0);
  for (unsigned k = 1; k < count; ++k)
    if (!workers[k].joinable()) readPart(k);
  for (std::thread& worker : workers)
    if (worker.joinable()) worker.join();

  if (IsRaised(options.cancel)) return kLoadCancelled;
  error = 0;
  for (const PartOutcome& part : parts)
    if (error == 0) error = part.failure;
  if (error != 0) return kLoadFailed;
  bool changed = false;
  for (const PartOutcome& part : parts) {
    if (part.error != 0) break;  // the read ends there, as a sequential read would
    changed = changed || part.changed;
  }
  // A file that shrank, or was written over without growing, may have been read in two states;
  // appending (the file grows) leaves the bytes read as they were.
  struct stat info {};
  if (fstat(m_fd, &info) == 0) {
    const auto size = static_cast<uint64_t>(info.st_size);
    changed = changed || size < m_size || (size == m_size && ModifiedNsOf(info) != m_modifiedNs);
  }
  return changed ? kLoadChanged : kLoadOk;
}

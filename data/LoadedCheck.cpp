/*
 * Reads the file again in slices and matches its reads, in order, against the texts the recordset
 * holds. Run repeats Next and pauses between slices; Next fills the buffer, cuts it into reads,
 * passes each to TakeRead and calls EndLine after a line feed. TakeRead moves m_next past a record
 * whose read matches, and EndLine makes edits of the records of that line still waiting. The
 * buffer position, the line number and m_next outlast each call, so Next goes on where the last
 * slice stopped.
 */
#include "LoadedCheck.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <new>
#include <thread>

#include "KRecordset.h"
#include "LineFormat.h"

namespace {

// Processor time of the calling thread, which stands still while it sleeps; two readings can be
// compared only when taken on the same thread.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string WithoutLineEnd(const char* text, size_t length) {
  if (length > 0 && text[length - 1] == '\n') --length;
  if (length > 0 && text[length - 1] == '\r') --length;
  return std::string(text, length);
}

}  // namespace

CKLoadedCheck::CKLoadedCheck(int fd, const CKRecordset& log)
    : m_fd(fd), m_log(log), m_total(log.GetSource().resume), m_records(log.GetEndedCount()) {}

CKLoadedCheck::~CKLoadedCheck() = default;

CKLoadedCheck::Step CKLoadedCheck::Next(int& error) {
  error = 0;
  try {
    // Kept for all slices. The unfinished read carried over is shorter than kMaxLineChars, so it
    // fits together with a full slice.
    if (!m_buffer) m_buffer.reset(new char[kSliceBytes + kMaxLineChars]);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    return kFailed;
  }
  if (GetBytesDone() >= m_total || m_next >= m_records) return kDone;
  // What is left of the last slice is at most an unfinished read: it moves to the front.
  const size_t carry = m_have - m_pos;
  std::memmove(m_buffer.get(), m_buffer.get() + m_pos, carry);
  // Moves on by as much as m_pos falls back to 0, so GetBytesDone stays the same.
  m_bufferFile += m_pos;
  m_have = carry;
  m_pos = 0;
  const uint64_t fileEnd = m_bufferFile + m_have;
  // Stops at m_total, so bytes appended since the load are not read.
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kSliceBytes, m_total - fileEnd));
  size_t got = 0;
  while (got < want) {
    const ssize_t n =
        ::pread(m_fd, m_buffer.get() + m_have + got, want - got, static_cast<off_t>(fileEnd + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno != 0 ? errno : EIO;
      return kFailed;
    }
    if (n == 0) return kShorter;
    got += static_cast<size_t>(n);
  }
  // Counted only once the whole slice is in; after a failed read, another call asks for the same
  // range again.
  m_have += got;
  const bool atEnd = m_bufferFile + m_have >= m_total;
  while (m_pos < m_have && m_next < m_records) {
    const char* read = m_buffer.get() + m_pos;
    const size_t avail = m_have - m_pos;
    const size_t limit = std::min(avail, static_cast<size_t>(kMaxLineChars));
    const char* feed = static_cast<const char*>(std::memchr(read, '\n', limit));
    // A read ends after its line feed or after kMaxLineChars characters, as the load's did.
    if (feed == nullptr && avail < static_cast<size_t>(kMaxLineChars) && !atEnd) break;
    // The line feed belongs to the read. Without one, the read is kMaxLineChars long, or whatever
    // is left at the end of the compared bytes.
    const size_t length = feed != nullptr ? static_cast<size_t>(feed - read) + 1 : limit;
    TakeRead(read, length, m_continuation);
    // A read without a line feed leaves its line open, so the next one keeps the line number and
    // the stored first text.
    m_continuation = feed == nullptr;
    m_pos += length;
    if (feed != nullptr) EndLine();
  }
  if (m_next >= m_records) m_pos = m_have;
  return GetBytesDone() >= m_total || m_next >= m_records ? kDone : kMore;
}

void CKLoadedCheck::TakeRead(const char* read, size_t length, bool continuation) {
  if (!continuation) m_lineText = WithoutLineEnd(read, length);
  // Records of a long line are some of its reads: each is looked for among the reads after the
  // one before it.
  if (m_next < m_records && m_log.GetLineNumber(m_next) == m_line) {
    const std::string_view loaded = m_log.GetLineText(m_next);
    // On a mismatch the record keeps waiting for a later read of its line: with reads A, B, C and
    // records A and C, B is passed over and C still matches.
    if (loaded.size() == length && std::memcmp(loaded.data(), read, length) == 0) ++m_next;
  }
}

void CKLoadedCheck::EndLine() {
  // A record of this line that no read of it matched: the line was edited.
  while (m_next < m_records && m_log.GetLineNumber(m_next) <= m_line) AddEdit(m_next++);
  ++m_line;
}

void CKLoadedCheck::AddEdit(int position) {
  // EndLine moves m_next on even when the edit is dropped here, so the check still reaches its
  // end.
  if (m_edits.size() >= kMaxEdits) return;
  const std::string_view loaded = m_log.GetLineText(position);
  m_edits.push_back({m_log.GetLineNumber(position), position,
                     WithoutLineEnd(loaded.data(), loaded.size()), m_lineText});
}

CKLoadedCheck::Step CKLoadedCheck::Run(const RecheckPace& pace, const std::atomic<bool>* cancel,
                                       int& error) {
  using Clock = std::chrono::steady_clock;
  // A null flag means the run cannot be cancelled.
  const auto cancelled = [cancel] {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
  };
  for (;;) {
    if (cancelled()) return kCancelled;
    const double busyBefore = ThreadSeconds();
    const Clock::time_point began = Clock::now();
    const uint64_t doneBefore = GetBytesDone();
    const Step step = Next(error);
    const double busy = ThreadSeconds() - busyBefore;
    m_busySeconds += busy;
    if (step != kMore) return step;
    // An edit found: the rest at once, so that all of it shows together.
    if (pace.bytesPerSecond == 0 || !m_edits.empty()) continue;
    // At 20 MiB a second, a slice of 1 MiB should last 0.05 s; if it took 3 ms of processor time,
    // a share of 0.03 asks for 0.1 s. The longer one wins and counts from the start of the slice,
    // so time spent reading shortens the pause.
    const double forRate =
        static_cast<double>(GetBytesDone() - doneBefore) / static_cast<double>(pace.bytesPerSecond);
    const double forShare = pace.maxShare > 0 ? busy / pace.maxShare : 0;
    const Clock::time_point until =
        began + std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(std::max(forRate, forShare)));
    // Sleeps in short steps so that a cancel is noticed during a long pause.
    while (Clock::now() < until) {
      if (cancelled()) return kCancelled;
      std::this_thread::sleep_for(
          std::min<Clock::duration>(until - Clock::now(), std::chrono::milliseconds(kPauseStepMs)));
    }
  }
}

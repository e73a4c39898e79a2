#include "LineHasher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "LogReader.h"
#include "OpenFile.h"
#include "ParallelChunks.h"
#include "WorkerThreads.h"

namespace {

// A batch's lines are fingerprinted in pieces of this size, so that every thread gets a share.
constexpr size_t kPieceBytes = size_t{256} << 10;
// Batches in memory per thread: one being hashed whole while others are read or fingerprinted.
constexpr size_t kSlotsPerThread = 2;
// Smaller reads cost more calls than the memory they save.
constexpr size_t kMinBatchBytes = size_t{64} << 10;

// Reads `size` bytes at `offset`; false on an error or the end of the file.
bool ReadFully(int fd, char* buffer, size_t size, uint64_t offset, int& error, bool& ended) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (got == 0) {
      ended = true;
      return false;
    }
    buffer += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// The first line start at or after `nominal` in [begin, end), where byte end - 1 is a line feed.
size_t LineStartFrom(const char* data, size_t begin, size_t end, size_t nominal) {
  if (nominal <= begin) return begin;
  if (nominal >= end) return end;
  const void* feed = std::memchr(data + nominal - 1, '\n', end - (nominal - 1));
  return static_cast<size_t>(static_cast<const char*>(feed) - data) + 1;
}

void FingerprintLines(const char* data, size_t begin, size_t end, std::vector<uint64_t>& out) {
  // Room for exactly the piece's lines: a vector that doubles would hold up to twice their
  // fingerprints, eight bytes each, and a piece of empty lines has one a byte.
  out.reserve(static_cast<size_t>(std::count(data + begin, data + end, '\n')));
  while (begin < end) {
    const char* feed = static_cast<const char*>(std::memchr(data + begin, '\n', end - begin));
    const size_t lineEnd = static_cast<size_t>(feed - data);
    out.push_back(CKSha256::Fingerprint(data + begin, lineEnd - begin));
    begin = lineEnd + 1;
  }
}

uint64_t FingerprintOf(const Sha256Digest& digest) {
  uint64_t fingerprint = 0;
  std::memcpy(&fingerprint, digest.data(), sizeof fingerprint);
  return fingerprint;
}

// One run of CKLineHasher::Run. Batch k of the file is read into slot k % slots. Each batch
// goes through four steps: read (any thread, once its slot is free), sequence (the whole hash
// and the line cut by the batch's start, batch after batch, one thread at a time), pieces (its
// lines fingerprinted, any thread) and emit (to the sink, on the calling thread, in file order;
// frees the slot). So reading, the whole hash, which cannot be split, and the fingerprints run
// side by side on all cores.
//
// Threads: the calling thread and the helpers take steps from Take under m_mutex; a step's
// work runs outside it on the slot that the step owns. A failure is recorded once and ends every
// thread's loop.
class CHashRun {
 public:
  CHashRun(int fd, const LineHashOptions& options, const struct stat& start, uint64_t size,
           const FingerprintSink& sink, CKSha256& whole, LineHashOutcome& outcome)
      : m_fd(fd),
        m_options(options),
        m_start(start),
        m_size(size),
        m_sink(sink),
        m_whole(whole),
        m_outcome(outcome) {}

  int Run();

 private:
  struct Slot {
    std::unique_ptr<char[]> bytes;
    size_t length = 0;
    // [begin, end): the lines that begin and end in the batch; begin - 1 is its first line feed.
    size_t begin = 0;
    size_t end = 0;
    bool hasFeed = false;
    bool read = false;
    bool sequenced = false;
    bool hasBorder = false;  // `border`: the line that began before the batch and ends in it
    uint64_t wholeLineFeeds = 0;
    uint64_t border = 0;
    size_t pieceCount = 0;
    size_t nextPiece = 0;
    size_t piecesDone = 0;
    std::vector<std::vector<uint64_t>> pieces;
  };
  enum class Step { kEmit, kSequence, kRead, kPiece, kStop };
  struct Task {
    Step step;
    uint64_t batch;
    size_t piece;
  };

  Slot& SlotOf(uint64_t batch) { return m_slots[batch % m_slots.size()]; }
  Task Take(bool caller);
  void Work(bool caller);
  void Do(const Task& task);
  void Read(uint64_t batch);
  void Sequence(uint64_t batch);
  void Piece(uint64_t batch, size_t piece);
  void Emit(uint64_t batch);
  void Fail(int result, int error);
  bool StillTheFileRead();

  const int m_fd;
  const LineHashOptions& m_options;
  const struct stat m_start;
  const uint64_t m_size;
  const FingerprintSink& m_sink;
  CKSha256& m_whole;
  LineHashOutcome& m_outcome;
  size_t m_batchBytes = 1;
  uint64_t m_batches = 0;
  std::vector<Slot> m_slots;
  // With checkUnchanged: the first and the last bytes read, each written by the one thread that
  // reads its batch and compared after the threads were joined.
  std::string m_head;
  std::string m_tail;

  // The line cut by a batch's end, hashed so far: the sequence step's alone.
  CKSha256 m_carry;
  uint64_t m_carryBytes = 0;

  std::mutex m_mutex;
  std::condition_variable m_changed;
  // Under m_mutex:
  uint64_t m_nextRead = 0;
  uint64_t m_nextSequence = 0;
  uint64_t m_emitted = 0;
  bool m_sequencing = false;
  int m_result = kLoadOk;
};

int CHashRun::Run() {
  const int threads = m_options.threads != 0 ? static_cast<int>(m_options.threads) : WorkerCount();
  // The batches in flight share one budget: more threads read smaller batches.
  const size_t wanted = kSlotsPerThread * static_cast<size_t>(threads);
  const size_t budget = std::max(m_options.bytesInFlight, kMinBatchBytes * 2);
  m_batchBytes = std::max<size_t>(
      std::min(m_options.batchBytes, std::max(kMinBatchBytes, budget / wanted)), 1);
  m_batches = (m_size + m_batchBytes - 1) / m_batchBytes;
  const size_t slotBytes = static_cast<size_t>(std::min<uint64_t>(m_batchBytes, m_size));
  const size_t slots = std::min(wanted, std::max<size_t>(2, budget / m_batchBytes));
  m_slots.resize(static_cast<size_t>(std::min<uint64_t>(std::max<uint64_t>(m_batches, 1), slots)));
  for (Slot& slot : m_slots) slot.bytes.reset(new char[slotBytes + 1]);
  std::vector<std::thread> helpers(static_cast<size_t>(std::max(threads - 1, 0)));
  for (std::thread& helper : helpers) {
    // The threads there are do the work.
    if (m_batches == 0 || !StartThread(helper, m_options.mayStartThread, [this] { Work(false); }))
      break;
  }
  Work(true);
  for (std::thread& helper : helpers)
    if (helper.joinable()) helper.join();
  if (m_result != kLoadOk) return m_result;
  if (m_options.checkUnchanged && !StillTheFileRead()) return kLoadChanged;
  m_outcome.bytes = m_size;
  if (m_options.fingerprints && m_carryBytes > 0) {
    const uint64_t fingerprint = FingerprintOf(m_carry.Final());
    ++m_outcome.lines;
    m_outcome.lastLineCut = true;
    if (!m_sink(std::span<const uint64_t>(&fingerprint, 1))) return kLoadFailed;
  }
  if (m_options.wholeHash)
    m_outcome.sha256 = m_options.wholeInto != nullptr ? m_whole.Current() : m_whole.Final();
  return kLoadOk;
}

CHashRun::Task CHashRun::Take(bool caller) {
  std::unique_lock lock(m_mutex);
  for (;;) {
    if (m_result != kLoadOk || m_emitted == m_batches) return {Step::kStop, 0, 0};
    if (caller && m_emitted < m_nextRead) {
      const Slot& slot = SlotOf(m_emitted);
      if (slot.read && slot.sequenced && slot.piecesDone == slot.pieceCount)
        return {Step::kEmit, m_emitted, 0};
    }
    // The whole hash is the longest chain: it goes first.
    if (!m_sequencing && m_nextSequence < m_nextRead && SlotOf(m_nextSequence).read) {
      m_sequencing = true;
      return {Step::kSequence, m_nextSequence++, 0};
    }
    if (m_nextRead < m_batches && m_nextRead < m_emitted + m_slots.size()) {
      Slot& slot = SlotOf(m_nextRead);
      slot.read = slot.sequenced = slot.hasBorder = false;
      return {Step::kRead, m_nextRead++, 0};
    }
    for (uint64_t batch = m_emitted; batch < m_nextRead; ++batch) {
      Slot& slot = SlotOf(batch);
      if (slot.read && slot.nextPiece < slot.pieceCount)
        return {Step::kPiece, batch, slot.nextPiece++};
    }
    m_changed.wait(lock);
  }
}

void CHashRun::Work(bool caller) {
  for (;;) {
    const Task task = Take(caller);
    if (task.step == Step::kStop) return;
    try {
      Do(task);
    } catch (...) {
      Fail(kLoadFailed, ENOMEM);  // a vector that could not grow, a sink that threw
    }
  }
}

void CHashRun::Do(const Task& task) {
  switch (task.step) {
    case Step::kRead:
      Read(task.batch);
      break;
    case Step::kSequence:
      Sequence(task.batch);
      break;
    case Step::kPiece:
      Piece(task.batch, task.piece);
      break;
    case Step::kEmit:
      Emit(task.batch);
      break;
    case Step::kStop:
      break;
  }
}

void CHashRun::Fail(int result, int error) {
  const std::lock_guard lock(m_mutex);
  if (m_result == kLoadOk) {
    m_result = result;
    m_outcome.error = error;
  }
  m_changed.notify_all();
}

bool CHashRun::StillTheFileRead() {
  struct stat now {};
  if (::fstat(m_fd, &now) != 0 || !S_ISREG(now.st_mode)) return true;
  if (static_cast<uint64_t>(now.st_size) < m_size) return false;
  if (now.st_size == m_start.st_size && (now.st_mtim.tv_sec != m_start.st_mtim.tv_sec ||
                                         now.st_mtim.tv_nsec != m_start.st_mtim.tv_nsec))
    return false;
  // A rewrite within the clock's tick keeps the time: what was read first and last is read
  // again.
  const auto same = [&](const std::string& bytes, uint64_t offset) {
    std::string again(bytes.size(), '\0');
    int error = 0;
    bool ended = false;
    return ReadFully(m_fd, again.data(), again.size(), offset, error, ended) && again == bytes;
  };
  return same(m_head, 0) && same(m_tail, m_size - m_tail.size());
}

void CHashRun::Read(uint64_t batch) {
  Slot& slot = SlotOf(batch);
  const uint64_t offset = batch * m_batchBytes;
  slot.length = static_cast<size_t>(std::min<uint64_t>(m_batchBytes, m_size - offset));
  int error = 0;
  bool ended = false;
  if (!ReadFully(m_fd, slot.bytes.get(), slot.length, offset, error, ended))
    return Fail(ended ? kLoadChanged : kLoadFailed, error);
  if (m_options.afterRead) m_options.afterRead(offset, slot.length);
  if (m_options.checkUnchanged) {
    constexpr size_t kCheckBytes = 4096;
    if (batch == 0) m_head.assign(slot.bytes.get(), std::min(slot.length, kCheckBytes));
    if (batch + 1 == m_batches) {
      const size_t tail = std::min(slot.length, kCheckBytes);
      m_tail.assign(slot.bytes.get() + slot.length - tail, tail);
    }
  }
  slot.wholeLineFeeds = 0;
  if (m_options.wholeHash && m_options.countWholeLineFeeds && offset < m_options.wholeBytes) {
    const char* data = slot.bytes.get();
    const size_t hashed =
        static_cast<size_t>(std::min<uint64_t>(slot.length, m_options.wholeBytes - offset));
    slot.wholeLineFeeds = static_cast<uint64_t>(std::count(data, data + hashed, '\n'));
  }
  slot.pieceCount = 0;
  slot.hasFeed = false;
  if (m_options.fingerprints) {
    const char* data = slot.bytes.get();
    const void* first = std::memchr(data, '\n', slot.length);
    slot.hasFeed = first != nullptr;
    if (slot.hasFeed) {
      slot.begin = static_cast<size_t>(static_cast<const char*>(first) - data) + 1;
      slot.end =
          static_cast<size_t>(static_cast<const char*>(memrchr(data, '\n', slot.length)) - data) +
          1;
      slot.pieceCount = (slot.end - slot.begin + kPieceBytes - 1) / kPieceBytes;
      if (slot.pieces.size() < slot.pieceCount) slot.pieces.resize(slot.pieceCount);
    }
  }
  const std::lock_guard lock(m_mutex);
  slot.nextPiece = slot.piecesDone = 0;
  slot.read = true;
  m_changed.notify_all();
}

void CHashRun::Sequence(uint64_t batch) {
  Slot& slot = SlotOf(batch);
  const char* data = slot.bytes.get();
  const uint64_t offset = batch * m_batchBytes;
  const bool unneeded = m_options.wholeUnneeded != nullptr &&
                        m_options.wholeUnneeded->load(std::memory_order_relaxed);
  m_outcome.wholeLineFeeds += slot.wholeLineFeeds;
  if (m_options.wholeHash && offset < m_options.wholeBytes && !unneeded)
    m_whole.Update(
        data, static_cast<size_t>(std::min<uint64_t>(slot.length, m_options.wholeBytes - offset)));
  if (m_options.fingerprints) {
    if (!slot.hasFeed) {
      m_carry.Update(data, slot.length);
      m_carryBytes += slot.length;
    } else {
      // The line begun in an earlier batch (or the file's first line) ends here.
      m_carry.Update(data, slot.begin - 1);
      slot.border = FingerprintOf(m_carry.Final());
      slot.hasBorder = true;
      m_carry.Update(data + slot.end, slot.length - slot.end);
      m_carryBytes = slot.length - slot.end;
    }
  }
  const std::lock_guard lock(m_mutex);
  slot.sequenced = true;
  m_sequencing = false;
  m_changed.notify_all();
}

void CHashRun::Piece(uint64_t batch, size_t piece) {
  Slot& slot = SlotOf(batch);
  const char* data = slot.bytes.get();
  const size_t from = LineStartFrom(data, slot.begin, slot.end, slot.begin + piece * kPieceBytes);
  const size_t to =
      LineStartFrom(data, slot.begin, slot.end, slot.begin + (piece + 1) * kPieceBytes);
  std::vector<uint64_t>& out = slot.pieces[piece];
  out.clear();
  FingerprintLines(data, from, to, out);
  const std::lock_guard lock(m_mutex);
  ++slot.piecesDone;
  m_changed.notify_all();
}

void CHashRun::Emit(uint64_t batch) {
  Slot& slot = SlotOf(batch);
  // Piece by piece, so that no copy of a batch's fingerprints is made.
  const auto hand = [this](std::span<const uint64_t> lines) {
    m_outcome.lines += lines.size();
    return lines.empty() || m_sink(lines);
  };
  if (slot.hasBorder && !hand(std::span<const uint64_t>(&slot.border, 1)))
    return Fail(kLoadFailed, 0);
  for (size_t k = 0; k < slot.pieceCount; ++k)
    if (!hand(slot.pieces[k])) return Fail(kLoadFailed, 0);
  m_outcome.bytes = std::min(m_size, (batch + 1) * m_batchBytes);
  const uint64_t next = batch * m_batchBytes + slot.end;  // the line after the batch's last
  if (m_options.lineStarts != nullptr && slot.hasFeed && next < m_size)
    m_options.lineStarts->push_back({m_outcome.lines + 1, next});
  const std::lock_guard lock(m_mutex);
  ++m_emitted;
  m_changed.notify_all();
}

}  // namespace

int CKLineHasher::Run(int fd, const LineHashOptions& options, const FingerprintSink& sink,
                      LineHashOutcome& outcome) {
  outcome = {};
  try {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      outcome.error = errno;
      return kLoadFailed;
    }
    // A pipe has no size to read up to: it would be taken for an empty file.
    if (!S_ISREG(info.st_mode)) {
      outcome.error = kErrorNotRegularFile;
      return kLoadFailed;
    }
    const uint64_t size = std::min<uint64_t>(options.limit, static_cast<uint64_t>(info.st_size));
    CKSha256 ownWhole;
    CKSha256& whole = options.wholeInto != nullptr ? *options.wholeInto : ownWhole;
    CHashRun run(fd, options, info, size, sink, whole, outcome);
    return run.Run();
  } catch (const std::bad_alloc&) {
    outcome.error = ENOMEM;
    return kLoadFailed;
  }
}

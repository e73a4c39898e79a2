#include "KRecordset.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Large reads: one system call per megabyte, never one per line.
constexpr size_t kReadSize = size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool SeekTo(std::FILE* f, uint64_t offset) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
  return std::fseek(f, static_cast<long>(offset), SEEK_SET) == 0;
#endif
}

}  // namespace

// Records and their physical lines (relative to their segment), side by side in one allocation.
struct CKRecordset::Block {
  // 8 MB per block: large pages come straight from the system, and a part wastes at most one.
  static constexpr size_t kBytes = size_t{8} << 20;
  static constexpr size_t kRecords = kBytes / (sizeof(UsageRecord) + sizeof(uint64_t));

  UsageRecord records[kRecords];
  uint64_t lines[kRecords];
};

namespace {

using Block = CKRecordset::Block;
constexpr size_t kLargePage = size_t{2} << 20;
static_assert(sizeof(Block) <= Block::kBytes);

// Memory per record is a goal for huge logs: a record and its line number, nothing else.
static_assert(sizeof(Block) / Block::kRecords <= sizeof(UsageRecord) + 16);

CKRecordset::BlockPtr NewBlock() {
  void* memory = std::aligned_alloc(kLargePage, Block::kBytes);
  if (memory == nullptr) throw std::bad_alloc();
#ifdef __linux__
  // Faulting in gigabytes of records a 4 KB page at a time costs more than reading the file;
  // large pages cut the faults 512-fold.
  madvise(memory, Block::kBytes, MADV_HUGEPAGE);
#endif
  return CKRecordset::BlockPtr(static_cast<Block*>(memory));
}

// What one worker read: its records in file order, each with its line relative to the part.
struct Part {
  CKRecordset::Segment segment;
  size_t used = Block::kRecords;  // records taken from the last block
  uint64_t lineFeeds = 0;
  std::vector<LineNote> notes;  // lines relative to the part
  int error = 0;
  bool cancelled = false;
};

void AppendRecord(CKRecordset::Segment& segment, size_t& used, const LineFields& fields, int status,
                  uint64_t line) {
  if (used == Block::kRecords) {
    segment.blocks.push_back(NewBlock());
    used = 0;
  }
  Block& block = *segment.blocks.back();
  UsageRecord& record = block.records[used];
  record = UsageRecord{};
  FillRecord(fields, status, record);
  block.lines[used] = line;
  ++used;
  ++segment.count;
}

class PartReader {
 public:
  PartReader(const LoadOptions& options, Part& part) : m_options(options), m_part(part) {}

  // Reads the lines that begin in the part: from `begin` (after the first line feed at or after
  // begin - 1, unless begin is 0) up to the line that ends with the first line feed at or after
  // `stopAt` - 1. Two neighbouring parts thereby meet at the same line feed.
  void Read(std::FILE* f, uint64_t begin, uint64_t stopAt) {
    std::setvbuf(f, nullptr, _IONBF, 0);
    m_buffer.reset(new char[kReadSize + kMaxLineChars + 1]);
    if (begin > 0) {
      if (!SeekTo(f, begin - 1)) return Fail(errno);
      m_filePos = begin - 1;
      if (!SkipToLineStart(f)) return;
      // A long line may hold several borders: the part before took every line up to the one
      // that ends at or after this part's end, so this part has nothing left.
      if (m_filePos + m_pos - 1 >= stopAt - 1) return;
    }
    while (true) {
      if (!m_eof && m_have - m_pos < static_cast<size_t>(kMaxLineChars) && !Fill(f)) return;
      if (m_pos == m_have) return;
      const size_t avail = std::min(m_have - m_pos, static_cast<size_t>(kMaxLineChars));
      char* line = m_buffer.get() + m_pos;
      const char* feed = static_cast<const char*>(std::memchr(line, '\n', avail));
      // A read ends after the line feed or after kMaxLineChars characters, as fgets does.
      const size_t length = feed != nullptr ? static_cast<size_t>(feed - line) + 1 : avail;
      Take(line, length);
      m_continuation = feed == nullptr;
      m_pos += length;
      if (feed != nullptr) {
        ++m_part.lineFeeds;
        if (m_filePos + m_pos - 1 >= stopAt - 1) return;
      }
    }
  }

 private:
  void Fail(int error) { m_part.error = error != 0 ? error : EIO; }

  // Moves what is left to the front and reads the next block behind it.
  bool Fill(std::FILE* f) {
    if (m_options.cancel != nullptr && m_options.cancel->load(std::memory_order_relaxed)) {
      m_part.cancelled = true;
      return false;
    }
    const size_t left = m_have - m_pos;
    std::memmove(m_buffer.get(), m_buffer.get() + m_pos, left);
    m_filePos += m_pos;
    m_pos = 0;
    const size_t got = std::fread(m_buffer.get() + left, 1, kReadSize, f);
    m_have = left + got;
    if (got < kReadSize) {
      m_eof = true;
      // A read error ends the part like the end of the file; the caller stops after it.
      if (std::ferror(f)) Fail(errno);
    }
    if (m_options.progress != nullptr) {
      m_options.progress->fetch_add(got, std::memory_order_relaxed);
    }
    return true;
  }

  bool SkipToLineStart(std::FILE* f) {
    while (true) {
      if (m_pos == m_have) {
        if (m_eof || !Fill(f)) return false;
        if (m_pos == m_have) return false;
      }
      const char* begin = m_buffer.get() + m_pos;
      const char* feed = static_cast<const char*>(std::memchr(begin, '\n', m_have - m_pos));
      if (feed != nullptr) {
        m_pos += static_cast<size_t>(feed - begin) + 1;
        return true;
      }
      m_pos = m_have;
    }
  }

  void Take(const char* line, size_t length) {
    const int status = PrepareLine(line, length, m_fields);
    if (status == kLineNotRecord) {
      const int kind = ClassifySkippedRead(line, length, m_continuation);
      if (kind >= 0)
        m_part.notes.push_back({m_part.lineFeeds + 1, static_cast<LineNoteKind>(kind)});
      return;
    }
    AppendRecord(m_part.segment, m_part.used, m_fields, status, m_part.lineFeeds + 1);
  }

  const LoadOptions& m_options;
  Part& m_part;
  LineFields m_fields;
  std::unique_ptr<char[]> m_buffer;
  size_t m_have = 0;
  size_t m_pos = 0;
  uint64_t m_filePos = 0;  // file offset of the buffer's first byte
  bool m_eof = false;
  bool m_continuation = false;  // the last read ended without a line feed
};

}  // namespace

void CKRecordset::BlockDeleter::operator()(Block* block) const {
  std::free(block);
}

CKRecordset::CKRecordset() = default;

CKRecordset::~CKRecordset() {
  Clear();
}

int ClassifySkippedRead(const char* line, size_t length, bool continuation) {
  const bool bar = std::memchr(line, '|', length) != nullptr;
  if (bar) {
    if (continuation) return kNoteOverLong;
    return line[0] == '#' ? kNoteTooFewFields : kNoteNoHash;
  }
  for (size_t i = 0; i < length; ++i) {
    const char c = line[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return kNoteTextLine;
  }
  return -1;
}

void CKRecordset::Clear() {
  m_segments.clear();
  m_segments.shrink_to_fit();
  m_notes.clear();
  m_notes.shrink_to_fit();
  m_count = 0;
}

void CKRecordset::Swap(CKRecordset& other) noexcept {
  m_segments.swap(other.m_segments);
  m_notes.swap(other.m_notes);
  std::swap(m_count, other.m_count);
}

const CKRecordset::Segment* CKRecordset::Locate(int position, size_t& offset) const {
  if (position < 0 || position >= m_count) return nullptr;
  // One segment per part of the load: a handful at most.
  auto segment = m_segments.begin();
  while (position >= segment->first + segment->count) ++segment;
  offset = static_cast<size_t>(position - segment->first);
  return &*segment;
}

const UsageRecord* CKRecordset::GetRecord(int position) const {
  size_t offset = 0;
  const Segment* segment = Locate(position, offset);
  if (segment == nullptr) return nullptr;
  return &segment->blocks[offset / Block::kRecords]->records[offset % Block::kRecords];
}

bool CKRecordset::GetRecord(int position, UsageRecord& out) const {
  const UsageRecord* record = GetRecord(position);
  if (record == nullptr) return false;
  out = *record;
  return true;
}

std::string_view CKRecordset::GetLineText(int) const {
  return {};
}

uint64_t CKRecordset::GetLineNumber(int position) const {
  size_t offset = 0;
  const Segment* segment = Locate(position, offset);
  if (segment == nullptr) return 0;
  return segment->lineBase +
         segment->blocks[offset / Block::kRecords]->lines[offset % Block::kRecords];
}

int CKRecordset::AddRecord(const LineFields& fields, int status, uint64_t line) {
  if (m_segments.empty()) m_segments.emplace_back();
  Segment& segment = m_segments.back();
  // Every block of a segment is full but its last one.
  size_t used = Block::kRecords;
  if (!segment.blocks.empty()) {
    used = static_cast<size_t>(segment.count) - (segment.blocks.size() - 1) * Block::kRecords;
  }
  AppendRecord(segment, used, fields, status, line - segment.lineBase);
  ++m_count;
  return 0;
}

int CKRecordset::Load(const char* path, const LoadOptions& options, LoadOutcome* outcome) {
  LoadOutcome local;
  LoadOutcome& result = outcome != nullptr ? *outcome : local;
  result = {};
  Clear();

  File first(std::fopen(path, "rb"));
  if (!first) {
    result.error = errno;
    return kLoadCannotOpen;
  }
  std::error_code sizeError;
  const uint64_t size = std::filesystem::file_size(path, sizeError);
  if (!sizeError) result.fileSize = size;

  unsigned threads = options.threads != 0 ? options.threads : std::thread::hardware_concurrency();
  threads = std::max(1u, threads);
  // Without a size (a pipe, a device) one thread reads on to the end.
  if (sizeError) threads = 1;
  threads = static_cast<unsigned>(
      std::clamp<uint64_t>(size / std::max<uint64_t>(1, options.minPartBytes), 1, threads));

  // Part k nominally covers [size * k / threads, size * (k + 1) / threads); the last one reads
  // on to the end, wherever that is by then.
  std::vector<Part> parts(threads);
  const auto nominal = [&](unsigned k) { return size / threads * k; };
  const auto stopAt = [&](unsigned k) { return k + 1 == threads ? UINT64_MAX : nominal(k + 1); };
  std::vector<std::thread> workers;
  for (unsigned k = 1; k < threads; ++k) {
    workers.emplace_back([&, k] {
      File f(std::fopen(path, "rb"));
      if (!f) {
        parts[k].error = errno != 0 ? errno : EIO;
        return;
      }
      PartReader(options, parts[k]).Read(f.get(), nominal(k), stopAt(k));
    });
  }
  PartReader(options, parts[0]).Read(first.get(), 0, stopAt(0));
  for (std::thread& worker : workers) worker.join();

  // Join in file order; a part that failed is the last one taken, as a sequential read would
  // have stopped there.
  for (const Part& part : parts) {
    if (part.cancelled) return kLoadCancelled;
    if (part.error != 0) break;
  }
  uint64_t lineBase = 0;
  for (Part& part : parts) {
    Segment& segment = part.segment;
    segment.first = m_count;
    segment.lineBase = lineBase;
    m_count += segment.count;
    if (segment.count != 0) m_segments.push_back(std::move(segment));
    for (const LineNote& note : part.notes) m_notes.push_back({lineBase + note.line, note.kind});
    lineBase += part.lineFeeds;
    if (part.error != 0) {
      result.error = part.error;
      break;
    }
  }
  result.lineFeeds = lineBase;
  return kLoadOk;
}

#include "KRecordset.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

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

// What one worker read: its records in file order, each with its line relative to the part.
struct Part {
  std::vector<CKRecordset::Block> blocks;
  std::vector<CKRecordset::Entry> entries;
  uint64_t lineFeeds = 0;
  int error = 0;
  bool cancelled = false;
};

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
    if (status == kLineNotRecord) return;
    if (m_used == CKRecordset::kBlockRecords) {
      m_part.blocks.emplace_back(new UsageRecord[CKRecordset::kBlockRecords]);
      m_used = 0;
    }
    UsageRecord* record = &m_part.blocks.back()[m_used++];
    *record = UsageRecord{};
    FillRecord(m_fields, status, *record);
    m_part.entries.push_back({record, m_part.lineFeeds + 1});
  }

  const LoadOptions& m_options;
  Part& m_part;
  LineFields m_fields;
  std::unique_ptr<char[]> m_buffer;
  size_t m_have = 0;
  size_t m_pos = 0;
  uint64_t m_filePos = 0;  // file offset of the buffer's first byte
  bool m_eof = false;
  size_t m_used = CKRecordset::kBlockRecords;
};

}  // namespace

CKRecordset::CKRecordset() = default;

CKRecordset::~CKRecordset() {
  Clear();
}

void CKRecordset::Clear() {
  m_records.clear();
  m_records.shrink_to_fit();
  m_blocks.clear();
  m_blocks.shrink_to_fit();
  m_count = 0;
  m_lastBlockUsed = kBlockRecords;
}

void CKRecordset::Swap(CKRecordset& other) noexcept {
  m_records.swap(other.m_records);
  std::swap(m_count, other.m_count);
  m_blocks.swap(other.m_blocks);
  std::swap(m_lastBlockUsed, other.m_lastBlockUsed);
}

UsageRecord* CKRecordset::NewRecord() {
  if (m_lastBlockUsed == kBlockRecords) {
    m_blocks.emplace_back(new UsageRecord[kBlockRecords]);
    m_lastBlockUsed = 0;
  }
  return &m_blocks.back()[m_lastBlockUsed++];
}

int CKRecordset::AddRecord(const LineFields& fields, int status, uint64_t line) {
  UsageRecord* record = NewRecord();
  *record = UsageRecord{};
  FillRecord(fields, status, *record);
  m_records.push_back({record, line});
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
  size_t total = 0;
  for (const Part& part : parts) {
    if (part.cancelled) {
      Clear();
      return kLoadCancelled;
    }
    total += part.entries.size();
    if (part.error != 0) break;
  }
  m_records.reserve(total);
  uint64_t lineBase = 0;
  for (Part& part : parts) {
    for (const Entry& entry : part.entries)
      m_records.push_back({entry.record, lineBase + entry.line});
    for (Block& block : part.blocks) m_blocks.push_back(std::move(block));
    lineBase += part.lineFeeds;
    if (part.error != 0) {
      result.error = part.error;
      break;
    }
  }
  m_count = static_cast<int32_t>(m_records.size());
  result.physicalLines = lineBase;
  return kLoadOk;
}

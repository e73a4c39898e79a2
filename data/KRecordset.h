#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "LineFormat.h"
#include "UsageRecord.h"

enum LoadResult : int {
  kLoadOk = 0,
  kLoadCannotOpen = -1,
  kLoadCancelled = -2,  // only with LoadOptions::cancel; the recordset is then empty
};

struct LoadOptions {
  unsigned threads = 0;  // 0: one per core
  // Raised by the workers as they go, in bytes of the file; may be read from any thread.
  std::atomic<uint64_t>* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  // A file is split into parts of at least this size, one thread each.
  uint64_t minPartBytes = uint64_t{4} << 20;
};

struct LoadOutcome {
  int error = 0;  // errno of a failed open, or of the read error that ended the load early
  uint64_t fileSize = 0;
  uint64_t physicalLines = 0;
};

// The records of one log file, in file order, owned here. Records live in large blocks that are
// never moved; an entry per record (its address and physical line) gives positional access in
// O(1). Loading splits the file at line feeds across the cores and joins the parts in file order.
class CKRecordset {
 public:
  CKRecordset();
  virtual ~CKRecordset();
  CKRecordset(const CKRecordset&) = delete;
  CKRecordset& operator=(const CKRecordset&) = delete;

  /// Empties the recordset, then reads the file. Returns kLoadOk also for a file without record
  /// lines, kLoadCannotOpen when the file cannot be opened (the recordset then stays empty).
  /// A read error ends the load like the end of the file. The result is the same whatever the
  /// number of threads.
  int Load(const char* path, const LoadOptions& options = {}, LoadOutcome* outcome = nullptr);
  void Clear();
  /// Appends a record built from split fields; `line` is its physical line number (1-based).
  int AddRecord(const LineFields& fields, int status, uint64_t line = 0);
  int GetCount() const { return m_count; }
  /// nullptr when `position` is out of range.
  const UsageRecord* GetRecord(int position) const {
    return position >= 0 && position < m_count ? m_records[position].record : nullptr;
  }
  /// Physical line (1-based) in which the record's text began; 0 when out of range.
  uint64_t GetLineNumber(int position) const {
    return position >= 0 && position < m_count ? m_records[position].line : 0;
  }
  void Swap(CKRecordset& other) noexcept;

  struct Entry {
    UsageRecord* record;
    uint64_t line;
  };
  // Records per block: about 2.5 MB, so that blocks come straight from the system.
  static constexpr size_t kBlockRecords = 4096;
  using Block = std::unique_ptr<UsageRecord[]>;

 private:
  UsageRecord* NewRecord();

  std::vector<Entry> m_records;
  int32_t m_count = 0;
  std::vector<Block> m_blocks;
  size_t m_lastBlockUsed = kBlockRecords;  // records taken from the last block
};

// Memory per record: the record and its entry, no more.
static_assert(sizeof(CKRecordset::Entry) <= 16);

// The recordset of usage log records.
class CKRLog : public CKRecordset {
 public:
  ~CKRLog() override = default;
};

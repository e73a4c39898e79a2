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
  uint64_t lineFeeds = 0;  // the physical lines read, but for a last one without a line feed
};

// The records of one log file, in file order, owned here. Loading splits the file at line feeds
// across the cores; each part's records fill large blocks that are never moved, and the parts
// join in file order as segments. A position finds its segment among a handful (one per part),
// so positional access is O(1) in the number of records.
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
  const UsageRecord* GetRecord(int position) const;
  /// Physical line (1-based) in which the record's text began; 0 when out of range.
  uint64_t GetLineNumber(int position) const;
  void Swap(CKRecordset& other) noexcept;

  struct Block;
  struct BlockDeleter {
    void operator()(Block* block) const;
  };
  using BlockPtr = std::unique_ptr<Block, BlockDeleter>;
  // A run of records read by one part of a load.
  struct Segment {
    int32_t first = 0;  // position of its first record
    int32_t count = 0;
    uint64_t lineBase = 0;  // physical lines before the part began
    std::vector<BlockPtr> blocks;
  };

 private:
  const Segment* Locate(int position, size_t& offset) const;

  std::vector<Segment> m_segments;
  int32_t m_count = 0;
};

// The recordset of usage log records.
class CKRLog : public CKRecordset {
 public:
  ~CKRLog() override = default;
};

#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "LineFormat.h"
#include "UsageRecord.h"

enum LoadResult : int {
  kLoadOk = 0,
  kLoadCannotOpen = -1,
  kLoadCancelled = -2,  // only with LoadOptions::cancel; the recordset is then empty
  kLoadFailed = -3,     // LoadOutcome::error says why (ENOMEM, a thread that could not start)
  kLoadChanged = -4,    // the file was truncated or replaced while it was read
};

// A read that did not become a record but is worth reporting: the integrity scan's evidence of
// skipped lines. Blank reads are not noted.
enum LineNoteKind : uint8_t {
  kNoteNoHash = 0,        // holds a "|" but its first character is not "#"
  kNoteTooFewFields = 1,  // begins with "#" and holds a "|", yet is no record
  kNoteOverLong = 2,      // the remainder of a line longer than one read, holding a "|"
  kNoteTextLine = 3,      // not blank, without any "|"
};

struct LineNote {
  uint64_t line;  // physical line, 1-based
  LineNoteKind kind;
};

/// What a read that PrepareLine did not take is: a LineNoteKind, or -1 for a blank read.
/// `continuation` tells that the read continues a physical line begun by an earlier read.
int ClassifySkippedRead(const char* line, size_t length, bool continuation);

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
  /// Rebuilds the record at `position` into `out`; false when out of range.
  bool GetRecord(int position, UsageRecord& out) const;
  // The values whole-log work needs, without rebuilding the record; `position` must be in range.
  uint8_t GetStatus(int position) const { return GetRecord(position)->status; }
  uint32_t GetIndex(int position) const { return GetRecord(position)->index; }
  LogDateTime GetStart(int position) const { return GetRecord(position)->start; }
  LogDateTime GetEnd(int position) const { return GetRecord(position)->end; }
  LogDuration GetDuration(int position) const { return GetRecord(position)->duration; }
  float GetAmount(int position) const { return GetRecord(position)->amount; }
  uint8_t GetClient(int position) const { return GetRecord(position)->client; }
  uint8_t GetServiceNo(int position) const { return GetRecord(position)->serviceNo; }
  uint32_t GetShiftId(int position) const { return GetRecord(position)->shiftId; }
  uint32_t GetEmpId(int position) const { return GetRecord(position)->empId; }
  uint32_t GetMonthlyId(int position) const { return GetRecord(position)->monthlyId; }
  /// The read the record was made from, as loaded (at most 2047 bytes, its line feed included);
  /// empty while the store keeps no bytes.
  std::string_view GetLineText(int position) const;
  /// Reads that were no records but are evidence or notices, in file order.
  const std::vector<LineNote>& GetLineNotes() const { return m_notes; }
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
  std::vector<LineNote> m_notes;
  int32_t m_count = 0;
};

// The recordset of usage log records.
class CKRLog : public CKRecordset {
 public:
  ~CKRLog() override = default;
};

#pragma once

// Threads: a recordset belongs to one thread at a time. Load and LoadTail run on the thread that
// calls them (a worker, in the viewer) and use further threads of their own (see CKLogReader),
// all ended before they return; the cancel flag and progress counter of LoadOptions are the only
// things shared while they run. Once loaded, the records are read-only: any number of threads
// may read them at once (GetRecord rebuilds into the caller's buffer or a cache of the calling
// thread), as long as no thread changes the recordset (Load, AppendTail, AddRecord, Clear,
// Swap) meanwhile. LoadTail only reads `base`, which must not change until it returns;
// AppendTail then runs on the owner's thread.
//
// Sharing: ShareFrom makes a recordset that shares the loaded blocks, entries and notes of
// another in constant time per segment. What is shared is never changed again: AppendTail,
// and AddRecord on either recordset change only what that one holds alone, so a
// reader of one never sees the other change (the viewer's snapshots rest on this).

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "LargeBlock.h"
#include "LineFormat.h"
#include "LogReader.h"
#include "UsageRecord.h"

// A read that did not become a record but is worth reporting: the integrity scan's evidence of
// skipped lines. Blank reads are not noted.
enum LineNoteKind : uint8_t {
  kNoteNoHash = 0,        // holds a "|" but its first character is not "#"
  kNoteTooFewFields = 1,  // begins with "#" and holds a "|", yet is no record
  kNoteOverLong = 2,      // the remainder of a line longer than one read, holding a "|"
  kNoteTextLine = 3,      // not blank, without any "|"
};

struct LineNote {
  // Where the read lies in the file, in the room the line and kind leave: a note costs no more.
  static constexpr uint64_t kNoOffset = (uint64_t{1} << 48) - 1;

  uint64_t line;  // physical line, 1-based
  LineNoteKind kind;
  uint16_t offsetHigh = 0xffff;
  uint32_t offsetLow = 0xffffffff;

  /// The file offset of the read; kNoOffset when it was not read from a file (AddRead).
  uint64_t Offset() const { return uint64_t{offsetHigh} << 32 | offsetLow; }
  void SetOffset(uint64_t offset) {
    offsetHigh = static_cast<uint16_t>(offset >> 32);
    offsetLow = static_cast<uint32_t>(offset);
  }
};
static_assert(sizeof(LineNote) == 16);

/// What a read that PrepareLine did not take is: a LineNoteKind, or -1 for a blank read.
/// `continuation` tells that the read continues a physical line begun by an earlier read.
int ClassifySkippedRead(const char* line, size_t length, bool continuation);

// The records of one log file, in file order. The loaded bytes of the file are kept as they were
// read, in 2 MB blocks; a record is a small fixed entry (where its read lies, its status, its
// line) with the few values whole-log work needs beside it, and GetRecord rebuilds the rest from
// the read. What was loaded never changes when the file changes on disk. Loading splits the file
// at line feeds across the cores; each part fills a segment of its own, and the segments join in
// file order.
class CKRecordset {
 public:
  CKRecordset();
  virtual ~CKRecordset();
  CKRecordset(const CKRecordset&) = delete;
  CKRecordset& operator=(const CKRecordset&) = delete;

  /// Empties the recordset, then reads the file. Returns kLoadOk also for a file without record
  /// lines; kLoadCannotOpen when the file cannot be opened or is no regular file, kLoadFailed
  /// without memory or threads, kLoadChanged when the file shrank or was rewritten while it was
  /// read, kLoadCancelled: the recordset is then empty. A read error ends the load like the end of
  /// the file (outcome->error tells). The result is the same whatever the number of threads.
  int Load(const char* path, const LoadOptions& options = {}, LoadOutcome* outcome = nullptr);
  /// Empties the recordset, then reads what the file holds behind the last line feed that `base`
  /// loaded from it: records whose line numbers continue base's, ready for base.AppendTail.
  /// Returns kLoadChanged, reading nothing, when the file is no longer what base loaded: another
  /// file, shorter, rewritten (same size, newer), or the last bytes base loaded differ. With
  /// nothing new the tail is empty and AppendTail leaves base as it is.
  int LoadTail(const char* path, const CKRecordset& base, const LoadOptions& options = {},
               LoadOutcome* outcome = nullptr);
  /// What the file was when it was read: where a LoadTail goes on and what it checks. A copy
  /// taken on the owner's thread lets a tail load run while the recordset changes or goes.
  struct Source {
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t resume = 0;     // after the last line feed read
    uint64_t lineFeeds = 0;  // line feeds before `resume`
    uint64_t checkBegin = 0;
    uint64_t checkHash = 0;
    bool isTail = false;    // made by LoadTail with something to append
    uint64_t tailFrom = 0;  // the tail's first byte
    // Samples of the bytes loaded, in file order: a tail is read only while they are still
    // what the file holds, before and after it is read. Shared by the states of one log.
    std::shared_ptr<const std::vector<ByteSample>> samples;
  };
  const Source& GetSource() const { return m_source; }
  /// LoadTail from a copy of what a recordset loaded (GetSource): nothing of that recordset is
  /// read meanwhile.
  int LoadTail(const char* path, const Source& base, const LoadOptions& options = {},
               LoadOutcome* outcome = nullptr);
  /// Moves the records of a tail made by LoadTail on this recordset to its end, in time
  /// proportional to the tail. The records of a last line without a line feed are replaced by
  /// the tail's, which read that line again. Returns the first position whose record is new.
  int AppendTail(CKRecordset& tail);
  void Clear();
  /// Empties the recordset like Clear, but keeps the memory that AddRead and AddRecord filled
  /// for the next ones: a stream fills the same recordset chunk after chunk.
  void ClearForReuse();
  /// Empties the recordset like ClearForReuse and hands out a block of its own for a reader to
  /// fill with the bytes of a file, of at least `bytes` (at most CKLargeBlock::kPageBytes): reads
  /// then given to AddRead that lie in the block, in order, are kept where they lie instead of
  /// copied.
  std::span<char> ReuseForReading(size_t bytes = CKLargeBlock::kPageBytes);
  /// Appends the record of one read (a record line, at most kMaxLineChars bytes) with `status`;
  /// `line` is its physical line number (1-based). Returns -1, adding nothing, when the read is
  /// no record line.
  int AddRecord(std::string_view read, int status, uint64_t line = 0);
  /// The line procedure for the next read of a file read in order: appends its record, or its
  /// note when it is no record but worth one. `continuation` tells that the read continues a
  /// physical line begun by the read before. Returns the line status. `record`, when given,
  /// receives the record of a record read as GetRecord would rebuild it.
  int AddRead(std::string_view read, uint64_t line, bool continuation,
              UsageRecord* record = nullptr);
  int GetCount() const { return m_count; }
  /// The records whose lines have their line feed: those before a last line still being
  /// written. A tail never reads them again, so a newer state of the log keeps them as they are.
  int GetEndedCount() const;
  /// The record at `position`, rebuilt into a cache of the calling thread: valid until that
  /// thread's fourth GetRecord call after it. nullptr when `position` is out of range. Prefer the
  /// form with a buffer.
  const UsageRecord* GetRecord(int position) const;
  /// Rebuilds the record at `position` into `out`, member for member as FillRecord gives it;
  /// false when out of range.
  bool GetRecord(int position, UsageRecord& out) const;
  // The values whole-log work needs, without rebuilding the record; `position` must be in range.
  struct Summary {
    uint64_t line;  // GetLineNumber
    LogDateTime start;
    LogDateTime end;
    LogDuration duration;
    uint32_t index;
    float amount;
    int64_t amountMicros;  // exact, Money.h
    uint8_t status;
    uint8_t client;
  };
  /// The values a pass over every record reads, in one step.
  Summary GetSummary(int position) const;
  uint8_t GetStatus(int position) const;
  uint32_t GetIndex(int position) const;
  LogDateTime GetStart(int position) const;
  LogDateTime GetEnd(int position) const;
  LogDuration GetDuration(int position) const;
  float GetAmount(int position) const;
  /// The Amount's text read exactly, in millionths; kAmountUnreadable when it is no plain decimal.
  int64_t GetAmountMicros(int position) const;
  uint8_t GetClient(int position) const;
  uint8_t GetServiceNo(int position) const;
  uint32_t GetShiftId(int position) const;
  uint32_t GetEmpId(int position) const;
  uint32_t GetMonthlyId(int position) const;
  /// The read the record was made from, as loaded (at most kMaxLineChars bytes, its line feed
  /// included); empty when out of range. Valid as long as the recordset keeps the record.
  std::string_view GetLineText(int position) const;
  /// Reads that were no records but are evidence or notices, in file order.
  size_t GetNoteCount() const { return m_noteCount; }
  /// The note at `index` (< GetNoteCount()).
  const LineNote& GetNote(size_t index) const;
  /// Every note, copied.
  std::vector<LineNote> GetLineNotes() const;
  /// Physical line (1-based) in which the record's text began; 0 when out of range.
  uint64_t GetLineNumber(int position) const;
  void Swap(CKRecordset& other) noexcept;
  /// Empties the recordset, then shares every record and note of `other` (which stays as it is).
  void ShareFrom(const CKRecordset& other);
  /// Moves every record and note `lines` physical lines down the file: a part numbered from its
  /// own first line takes its place behind the lines before it. Only on a recordset that shares
  /// nothing (a stream's chunk).
  void OffsetLines(uint64_t lines);

  struct MemoryUse {
    uint64_t textBytes;    // blocks of loaded bytes
    uint64_t recordBytes;  // entries, their side tables and the notes
  };
  /// Memory the recordset holds, as allocated.
  MemoryUse GetMemoryUse() const;
  /// Bytes per record of the entries in use and their side tables, loaded bytes not counted.
  double GetBytesPerRecord() const;

  struct Segment;

 private:
  struct Located;
  Located Locate(int position) const;
  // Appends the entry of a record whose summary members are filled.
  void AppendRead(std::string_view read, const UsageRecord& record, uint64_t line);
  // kLoadOk while the bytes `was` loaded are still what the file holds, as far as its last bytes
  // and its samples tell; kLoadChanged otherwise.
  static int StillHolds(const CKLogReader& reader, const Source& was, LoadOutcome& result);
  int ReadFrom(CKLogReader& reader, uint64_t from, uint64_t lineBase, const LoadOptions& options,
               LoadOutcome& result);

  // Notes come in chunks, one per load or tail; a chunk that another recordset shares is
  // never changed, so `count` may leave the chunk's later notes unseen by this one.
  struct NoteChunk {
    std::shared_ptr<std::vector<LineNote>> notes;
    size_t first = 0;  // index of its first note among all
    size_t count = 0;
  };
  // The chunk to add notes to, made when the last one is shared or partly seen.
  std::vector<LineNote>& NotesToFill();
  void DropNotesAfter(uint64_t line);

  std::vector<std::shared_ptr<Segment>> m_segments;
  std::vector<NoteChunk> m_noteChunks;
  size_t m_noteCount = 0;
  int32_t m_count = 0;
  Source m_source;
};

// The recordset of usage log records.
class CKRLog : public CKRecordset {
 public:
  ~CKRLog() override = default;
};

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>
#include <vector>

#include "IntegrityReport.h"
#include "KRecordset.h"
#include "Money.h"
#include "Tariff.h"

// One pass over a log, in file order, that finds gaps, repeats and steps backwards of the Index,
// skipped lines and implausible records (IntegrityReport.h). It sees each record once, through
// the recordset's accessors, and keeps O(1) state on a log whose Index runs without a break, so
// it can follow a load chunk by chunk as well as scan a whole loaded log.
//
// Threads: none of its own; one scan is used by one thread at a time.
class CKIntegrityScan {
 public:
  /// Takes the next records and skipped-read notes of the log, in file order. Line numbers are
  /// absolute; positions continue from the chunks before.
  void Add(const CKRecordset& chunk) { Add(chunk, Position{}); }
  /// Where a scan of a log stands: its next record and its next note.
  struct Position {
    int record = 0;
    size_t note = 0;
  };
  /// Takes the records and notes of `log` from `from` on, up to those of physical line
  /// `lastLine`, and returns where it stopped: a log that has grown since goes on from there.
  Position Add(const CKRecordset& log, Position from, uint64_t lastLine = UINT64_MAX);
  /// Ends the scan: drops gaps that later records filled and hands out the report. The scan is
  /// empty again afterwards.
  void Finish(CKIntegrityReport& report);
  /// The file's last line has no line feed (after line `line - 1`): an incomplete-last-line
  /// notice, for a file that is not being written any more.
  void AddIncompleteLastLine(uint64_t line);
  /// What a report makes of a last line without a line feed (`log`'s source tells).
  enum class CutLastLine {
    kTake,              // its record or note, as of any line (the first part of a file)
    kLeaveOut,          // nothing: it is still being written (a followed file)
    kTakeAsIncomplete,  // its record or note and an incomplete-last-line notice
  };
  /// The report Finish would give after adding the records and notes of `log` from `from` on,
  /// the scan left as it is; for a scan without a spill threshold. It costs a copy of the
  /// findings (and of the scan, when there is something to add), not a pass over the records.
  void Snapshot(CKIntegrityReport& report, const CKRecordset& log, Position from,
                CutLastLine cut = CutLastLine::kTake) const;
  /// For a scan that may never end (a followed log): moves the bad records and findings made
  /// since the last call into `found`, which holds nothing else, and keeps the counts. What was
  /// handed out is final: a gap that later records fill stays reported, and a run of skipped
  /// lines goes on as a new finding. Memory stays bounded without a spill file.
  void TakeFound(CKIntegrityReport& found);

  CKIntegrityScan() = default;
  CKIntegrityScan(const CKIntegrityScan& other);
  CKIntegrityScan& operator=(const CKIntegrityScan&) = delete;
  /// Moves the findings, and the bad records, to anonymous temporary files whenever `findings`
  /// of them are held, so that memory stays bounded whatever the log; 0 (the default) keeps them
  /// all in memory. Such a report is one to write out, not to show: it marks no rows (a byte per
  /// record), and HasEvidence and HasFindings of a position are false.
  void SetSpillThreshold(size_t findings) { m_spillAbove = findings; }
  /// What an amount and a duration must stay within; beyond it they are notices, and such an
  /// amount adds 0 to the good amount. Set before the first Add.
  void SetBounds(const PlausibleBounds& bounds) { m_bounds = bounds; }
  /// Checks every amount against `tariff` (amount-off-tariff, checksum-restored); nullptr, the
  /// default, checks none. The tariff must outlive the scan. Set before the first Add.
  void SetTariff(const CKTariff* tariff) { m_tariff = tariff; }
  /// The tariff findings of the records of the next Add (positions in that chunk), made on the
  /// reading workers by CheckTariffChunk, for a scan without a tariff of its own.
  void TakeTariffHits(std::vector<TariffHit> hits) {
    m_hits = std::move(hits);
    m_nextHit = 0;
    m_hitBase = m_report.m_records;
  }

 private:
  void AddNote(uint64_t line, int kind);
  void AddRecord(const CKRecordset::Summary& record, std::string_view read);
  // True when the Index repeats an earlier record's.
  bool CheckIndex(uint32_t index, uint64_t line);
  Finding& Push(FindingKind kind, uint64_t line);
  // Notes waiting for the next record take the one before.
  void SettlePending();
  // Moves the findings that are final from m_open into the report.
  void Flush();
  size_t HeldFindings() const { return m_report.m_findings.size() + m_open.size(); }
  void MarkSeen(uint32_t index);
  bool FindLine(uint32_t index, uint64_t& line) const;
  void Spill();
  void SpillBadRecords();
  // Narrows a gap to the numbers no record has; false when records filled all of it.
  bool SettleGap(Finding& finding) const;
  void Mark(const Finding& finding);

  // A run of records on consecutive lines whose Index rises by one from `first` to `last`: the
  // line of any Index in it is known without a table per record.
  struct Run {
    uint32_t last;
    uint64_t firstLine;
  };
  // The latest-ending good record of a client, for overlaps.
  struct Session {
    int64_t start = 0;
    int64_t end = -1;  // -1: none yet
    uint64_t line = 0;
  };

  CKIntegrityReport m_report;
  // The findings still changing, which the report gets once they are final: those of the record
  // being added, and notes (their nearest record is the next one, and a run of alike lines grows).
  std::vector<Finding> m_open;
  std::map<uint32_t, Run> m_runs;       // by first Index; disjoint
  std::map<uint32_t, uint32_t> m_seen;  // Index ranges seen, merged: first -> last
  std::vector<size_t> m_pendingNear;    // in m_open: waiting for the next record's position
  std::array<Session, 256> m_sessions{};
  uint64_t m_previousLine = 0;  // of the record before
  uint64_t m_lastNoteLine = 0;
  uint64_t m_noteLines = 0;  // distinct lines with a note
  size_t m_spillAbove = 0;
  PlausibleBounds m_bounds;
  const CKTariff* m_tariff = nullptr;
  std::vector<TariffHit> m_hits;
  size_t m_nextHit = 0;
  int m_hitBase = 0;  // the position of the hits' chunk's first record
  uint32_t m_previousIndex = 0;
  uint32_t m_maxIndex = 0;
  // The run that the record before began or lengthened, else m_runs.end().
  std::map<uint32_t, Run>::iterator m_openRun = m_runs.end();
};

/// Scans a whole loaded log into `report`.
void ScanIntegrity(const CKRecordset& log, CKIntegrityReport& report,
                   const PlausibleBounds& bounds = {},
                   CKIntegrityScan::CutLastLine cut = CKIntegrityScan::CutLastLine::kTake);

/// ScanIntegrity with the amounts checked against the tariff inferred from the log (Tariff.h):
/// the viewer's scan of a loaded log.
void ScanIntegrityWithTariff(
    const CKRecordset& log, CKIntegrityReport& report, const PlausibleBounds& bounds = {},
    CKIntegrityScan::CutLastLine cut = CKIntegrityScan::CutLastLine::kTake);

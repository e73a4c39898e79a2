#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Finding.h"
#include "FindingList.h"
#include "Money.h"

/// The human text of a finding after its code: "missing 10 to 14", "no-hash: ...".
std::string FindingDetail(const Finding& finding);
/// Room for the longest detail.
inline constexpr size_t kFindingDetailSize = 256;
/// The same text written into `buffer`, without allocating: a log may hold millions of findings.
std::string_view FindingDetail(const Finding& finding, std::span<char, kFindingDetailSize> buffer);

// A record whose line check failed: its length field or checksum does not match.
struct BadRecord {
  uint64_t line;
  int32_t position;
  uint32_t index;
  uint8_t status;  // kLineLengthMismatch or kLineChecksumMismatch
};
/// "length-mismatch" or "checksum-mismatch".
const char* BadRecordCode(int status);
/// "length field does not match" or "checksum does not match".
const char* BadRecordText(int status);

// One entry of a report in file order: a bad record or a finding, by its place in its list.
struct ReportEntry {
  uint32_t item;
  bool bad;
};

// Findings or bad records a scan moved out of memory, in file order, to an anonymous temporary
// file: a log may hold millions of them.
struct FindingSpill {
  FindingSpill() = default;
  FindingSpill(const FindingSpill&) = delete;
  FindingSpill& operator=(const FindingSpill&) = delete;
  ~FindingSpill();

  int fd = -1;
  uint64_t count = 0;
};

// Spilled findings are read and written in blocks of this many.
inline constexpr size_t kSpillBlock = 4096;
/// The folder of the temporary files: $TMPDIR, else /tmp.
std::string SpillFolder();
/// Opens an anonymous temporary file in SpillFolder(); -1 and errno in `error` on failure.
int OpenSpillFile(int& error);
/// The same in `folder`.
int OpenSpillFile(const std::string& folder, int& error);
/// Reads or writes `count` findings from the `first`-th on; false and errno in `error` on failure.
bool ReadFindings(int fd, uint64_t first, Finding* findings, size_t count, int& error);
bool WriteFindings(int fd, uint64_t first, const Finding* findings, size_t count, int& error);
/// The same for bad records.
bool ReadBadRecords(int fd, uint64_t first, BadRecord* records, size_t count, int& error);
bool WriteBadRecords(int fd, uint64_t first, const BadRecord* records, size_t count, int& error);

// The result of one scan of a whole log: the findings in file order and the counts of the
// records and of the findings by kind. Filled by CKIntegrityScan, read-only afterwards.
class CKIntegrityReport {
 public:
  const CKFindingList& GetFindings() const { return m_findings; }
  /// The records whose line check failed, in file order; of a scan with a spill threshold, only
  /// those after the ones it moved to its temporary file (ForEachInFileOrder gives them all).
  const std::vector<BadRecord>& GetBadRecords() const { return m_bad; }
  /// The bad records and the findings merged by line; on one line the record's line check
  /// comes first, and the finding about the whole file last.
  std::vector<ReportEntry> InFileOrder() const;
  /// The findings a scan with a spill threshold moved to its temporary file; they come before
  /// GetFindings() in file order.
  uint64_t GetSpilledCount() const { return m_spill ? m_spill->count : 0; }
  /// Calls `bad` or `finding` for every bad record and finding, the spilled ones included, in the
  /// order of InFileOrder(). False when the temporary file failed (errno in GetSpillError()).
  bool ForEachInFileOrder(const std::function<void(const BadRecord&)>& bad,
                          const std::function<void(const Finding&)>& finding) const;
  /// errno of the first failed write or read of the temporary file, else 0.
  int GetSpillError() const { return m_spillError; }
  uint64_t GetCount(FindingKind kind) const { return m_counts[static_cast<size_t>(kind)]; }
  /// Any evidence finding (notices do not count).
  bool HasEvidence() const;
  /// The record at `position` carries evidence (index-gap, index-duplicate, index-backwards,
  /// amount-unreadable).
  bool HasEvidence(int position) const;
  /// Any finding belongs to the record at `position`, notices included, or it is the row nearest
  /// to a skipped or text line.
  bool HasFindings(int position) const;

  int GetRecordCount() const { return m_records; }
  /// Records by line status: good, length mismatch, checksum mismatch.
  uint64_t GetStatusCount(int status) const { return m_statusCounts[status <= 2 ? status : 2]; }
  /// Records whose line status is not good.
  uint64_t GetBadCount() const { return m_statusCounts[1] + m_statusCounts[2]; }
  /// The exact amount of the good records in millionths; amounts that do not count (unreadable,
  /// beyond the bound) add 0.
  MoneySum GetGoodAmount() const { return m_goodAmount; }

  void Clear();
  void Swap(CKIntegrityReport& other) noexcept;

  /// Keeps only the bad records and findings of the chosen record positions (a finding of no
  /// record goes), recounts the findings, and takes the counts and good amount of the chosen
  /// records: a check of a filtered log. For a report made without a spill threshold.
  void KeepChosen(const std::function<bool(int position)>& chosen, int records,
                  const std::array<uint64_t, 3>& statusCounts, MoneySum goodAmount);
  /// Whether KeepChosen made this report.
  bool IsOfChosenRecords() const { return m_chosen; }

 private:
  friend class CKIntegrityScan;

  static constexpr uint8_t kMarkEvidence = 1;
  static constexpr uint8_t kMarkFinding = 2;

  CKFindingList m_findings;
  std::vector<BadRecord> m_bad;
  std::array<uint64_t, kFindingKindCount> m_counts{};
  uint64_t m_offTariffEvidence = 0;  // amount-off-tariff findings that are evidence
  std::vector<uint8_t> m_marks;      // per record position: kMark... bits
  int m_records = 0;
  std::array<uint64_t, 3> m_statusCounts{};
  MoneySum m_goodAmount = 0;
  std::shared_ptr<FindingSpill> m_spill;
  std::shared_ptr<FindingSpill> m_badSpill;  // bad records before m_bad
  mutable int m_spillError = 0;
  bool m_chosen = false;
};

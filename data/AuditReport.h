#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "IntegrityReport.h"
#include "LogComparison.h"
#include "Money.h"
#include "Sha256.h"
#include "Totals.h"
#include "UsageRecord.h"

class CKRecordset;

// What an audit report says of one log, made once here and written by several writers (JSON and
// HTML in AuditReportWriter.h, the viewer's PDF): the cover, the summary, the findings, the
// totals, the bad lines and, when the caller attaches one, the result of a seal's verification
// or of a comparison with an older copy. Lists are capped (Options::maxListed), so a damaged log
// of any size gives a report of bounded size; the counts are always complete.
//
// Threads: none of its own; Build runs on the calling thread (the stream it reads uses worker
// threads that end before it returns). A built report is read-only and may be read by any
// thread.

/// A line the report lists: a finding or a bad record.
struct AuditLine {
  uint64_t line = 0;      // physical line, 1-based; 0 for none (no-records)
  uint32_t index = 0;     // the record's Index when `hasIndex`
  bool hasIndex = false;  // a record's line (a skipped line has no Index)
  bool evidence = false;  // evidence (else a notice); bad records are evidence
  bool textCut = false;   // the line was longer than `text`
  std::string code;       // "index-gap", "checksum-mismatch" ...
  std::string detail;     // "missing 10 to 14", "checksum does not match"
  std::string text;       // the line's bytes in the log's code page, without its line end
};

struct AuditCover {
  std::string fileName;  // as given, bytes
  uint64_t fileSize = 0;
  Sha256Digest sha256{};  // of those fileSize bytes
  // The Start of the first and of the last record in file order that have a real date-time.
  std::optional<LogDateTime> firstStart;
  std::optional<LogDateTime> lastStart;
  std::time_t reportTime = 0;
  std::string ledraVersion;
};

struct AuditSummary {
  uint64_t records = 0;
  uint64_t good = 0;
  uint64_t lengthMismatch = 0;
  uint64_t checksumMismatch = 0;
  MoneySum goodAmount = 0;  // exact, of the good records (as check totals it)
  uint64_t evidence = 0;    // findings that are evidence
  uint64_t notices = 0;
  uint64_t gaps = 0;            // index-gap findings
  uint64_t missingIndexes = 0;  // Index values in those gaps
  uint64_t skippedLines = 0;
  std::array<uint64_t, kFindingKindCount> findings{};  // by FindingKind
};

// The money of one calendar day, for the chart. Days without a record between the first and
// the last one are there with nothing, so that a closed day shows.
struct AuditDay {
  uint32_t date = 0;  // YYYYMMDD, as TotalsKey::kDay keys it
  MoneySum amount = 0;
  uint64_t records = 0;
};

// A seal's verification or a comparison with an older copy, as the caller made it.
struct AuditComparison {
  enum class Kind : uint8_t { kSeal, kOlderCopy };
  Kind kind = Kind::kSeal;
  std::string against;   // the seal's or the older copy's file name, bytes
  std::string sealedAt;  // of a seal, "2026-12-10T14:02:33Z"
  uint64_t sealedSize = 0;
  std::optional<Sha256Digest> sealedSha256;
  std::string sealCode;   // of a seal: its visit code
  std::string signer;     // of a seal: CKLogSeal::SignerText, or with its trust said
  std::string afterCode;  // of a seal made --after another: that seal's code
  uint64_t oldLines = 0;  // sealed lines, or the older copy's
  uint64_t lines = 0;     // the file's lines (0 when the sealed bytes hash as sealed)
  uint64_t appended = 0;
  bool sealedBytesUnchanged = false;
  std::array<uint64_t, 4> counts{};  // by LineChangeKind
  struct Change {
    LineChangeKind kind;
    uint64_t line = 0;     // in the file; 0 where there is none
    uint64_t oldLine = 0;  // sealed or old line; 0 where there is none
    std::string text;      // the file's line, bytes, when `line`
    bool textCut = false;
  };
  std::vector<Change> changes;  // in file order, at most the report's maxListed
  uint64_t changesNotListed = 0;

  bool Changed() const { return counts[0] + counts[1] + counts[2] + counts[3] != 0; }
};

/// "line-edited", "line-removed", "line-inserted", "file-shorter".
const char* LineChangeCode(LineChangeKind kind);

enum class AuditStatus {
  kOk,
  kCannotRead,  // error: errno or kErrorNotRegularFile
  kChanged,     // the file shrank or changed while it was read
  kFailed,      // out of memory, a thread that could not start (error: errno)
};

class CKAuditReport {
 public:
  static constexpr size_t kMaxListed = 10'000;
  // A listed line shows at most one read of it.
  static constexpr size_t kMaxTextBytes = 2047;

  struct Options {
    PlausibleBounds bounds;
    std::time_t reportTime = 0;     // the time the report names
    std::string ledraVersion;       // LEDRA_VERSION of the caller
    size_t maxListed = kMaxListed;  // findings, bad lines and changes each
  };

  /// Reads the log at `path` in one streamed pass: the SHA-256 of its bytes is taken as the
  /// blocks are read, the records are scanned and totalled as they come. The texts of listed
  /// findings that are not bad lines are read back afterwards, up to the last such line only.
  AuditStatus Build(const std::string& path, const Options& options, int& error);
  /// From a log already loaded and scanned (what the viewer has open): `log` and its `integrity`
  /// report must come from one scan of the whole log. The SHA-256 is taken of the file's first
  /// bytes as many as `log` read (GetSource().size); kChanged when the file no longer has them.
  /// The texts of listed findings that are no bad lines are read from the file, as above.
  AuditStatus Build(const std::string& path, const CKRecordset& log,
                    const CKIntegrityReport& integrity, const Options& options, int& error);

  /// Attaches a seal's verification or a comparison; without one the report says none was made.
  void SetComparison(AuditComparison comparison) { m_comparison = std::move(comparison); }
  /// Makes the section from a comparison's report, reading the texts of the changed lines from
  /// the log open as `logFd` (not owned); false with errno in `error` when it cannot be read.
  static bool MakeComparison(const ComparisonReport& report, AuditComparison::Kind kind, int logFd,
                             size_t maxListed, AuditComparison& comparison, int& error);

  const AuditCover& GetCover() const { return m_cover; }
  const AuditSummary& GetSummary() const { return m_summary; }
  const PlausibleBounds& GetBounds() const { return m_bounds; }
  /// Evidence first, then notices; each part in file order.
  const std::vector<AuditLine>& GetFindings() const { return m_findings; }
  uint64_t GetFindingsNotListed() const { return m_findingsNotListed; }
  /// Records whose length field or checksum does not match, in file order.
  const std::vector<AuditLine>& GetBadLines() const { return m_badLines; }
  uint64_t GetBadLinesNotListed() const { return m_badLinesNotListed; }
  /// Sorted by key; labels are bytes in the log's code page.
  const std::vector<TotalsGroup>& GetTotals(TotalsKey key) const;
  const TotalsSums& GetTotal() const { return m_total; }
  /// Money of the good records per day, from the first day to the last, for the chart.
  const std::vector<AuditDay>& GetDays() const { return m_days; }
  const std::optional<AuditComparison>& GetComparison() const { return m_comparison; }

 private:
  class CBuilder;
  friend class CBuilder;

  AuditCover m_cover;
  AuditSummary m_summary;
  PlausibleBounds m_bounds;
  std::vector<AuditLine> m_findings;
  uint64_t m_findingsNotListed = 0;
  std::vector<AuditLine> m_badLines;
  uint64_t m_badLinesNotListed = 0;
  std::vector<TotalsGroup> m_byShift;
  std::vector<TotalsGroup> m_byEmployee;
  std::vector<TotalsGroup> m_byDay;
  TotalsSums m_total;
  std::vector<AuditDay> m_days;
  std::optional<AuditComparison> m_comparison;
};

/*
 * Builds the audit report of one log: its size and SHA-256, totals, bad lines and findings with
 * their texts, and the listed changes of a comparison. One Build streams the file and scans it,
 * the other takes records and findings that are already loaded; both feed a CBuilder and then call
 * its Finish. Finish reads the remaining texts back through the open descriptor, so the cover's
 * file size must be set before it. Lists stop at maxListed, while the counts beside them go on
 * over everything found.
 */
#include "AuditReport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <span>
#include <string_view>

#include "Calendar.h"
#include "IntegrityScan.h"
#include "KRecordset.h"
#include "LineCursor.h"
#include "LineFormat.h"
#include "LogStream.h"

namespace {

// Findings the stream's scan holds in memory before it moves them to a temporary file, as check
// does: a log with millions of them is reported in bounded memory.
constexpr size_t kFindingsInMemory = size_t{1} << 16;
// The chart fills the days between the first and the last one only over a span a chart can show.
constexpr uint32_t kMaxFilledDays = 3700;
constexpr size_t kHashBlockBytes = size_t{1} << 20;

// Indexed by the numeric value of LineChangeKind, so the order here must follow that enum and a
// new kind needs its entry.
constexpr const char* kChangeCodes[] = {"line-edited", "line-removed", "line-inserted",
                                        "file-shorter"};

// The line without its line feed and CR, at most kMaxTextBytes of it.
void TakeText(std::string_view read, std::string& text, bool& cut) {
  // The line ending goes before the length is measured, so it never makes a text count as cut. The
  // cut is by bytes and may fall inside a multibyte character.
  if (!read.empty() && read.back() == '\n') read.remove_suffix(1);
  if (!read.empty() && read.back() == '\r') read.remove_suffix(1);
  cut = read.size() > CKAuditReport::kMaxTextBytes;
  text.assign(read.substr(0, CKAuditReport::kMaxTextBytes));
}

// Relies on the groups being in ascending date order. Days without records are added with zero
// sums, unless the span is too long, when only the days with records are returned.
std::vector<AuditDay> DaysOf(const std::vector<TotalsGroup>& byDay) {
  std::vector<AuditDay> days;
  for (const TotalsGroup& group : byDay) {
    if (group.key[0] == 0) continue;  // no real date
    days.push_back({group.key[0], group.sums.amount, group.sums.records});
  }
  // With one day there is no gap to fill, and with none front() and back() would be invalid.
  if (days.size() < 2) return days;
  uint32_t span = 0;
  // Counts the steps from the first to the last day, 3 for the 1st to the 4th of a month. It stops
  // one past the limit, so dates centuries apart do not cost a long walk.
  for (uint32_t d = days.front().date; d < days.back().date && span <= kMaxFilledDays;
       d = NextCalendarDay(d))
    ++span;
  if (span > kMaxFilledDays) return days;
  std::vector<AuditDay> filled;
  filled.reserve(span + 1);
  uint32_t date = days.front().date;
  for (const AuditDay& day : days) {
    // `date` is the next day due. After the 1st it is the 2nd, so a following entry for the 4th
    // first adds zero days for the 2nd and 3rd, then itself.
    for (; date < day.date; date = NextCalendarDay(date)) filled.push_back({date, 0, 0});
    filled.push_back(day);
    date = NextCalendarDay(day.date);
  }
  return filled;
}

// Hashes the first `size` bytes of `fd`; false with errno, or with 0 when the file is shorter.
bool HashPrefix(int fd, uint64_t size, Sha256Digest& digest, int& error) {
  // pread takes its own offset and leaves the descriptor's position alone. A short read just moves
  // `offset` by what came, an interrupted one is repeated from the same place, and a size of 0
  // gives the digest of empty input.
  CKSha256 hash;
  std::unique_ptr<char[]> block(new char[kHashBlockBytes]);
  uint64_t offset = 0;
  while (offset < size) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(kHashBlockBytes, size - offset));
    const ssize_t got = ::pread(fd, block.get(), want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // 0 here means that the file ended before `size` bytes; the caller tells a changed log from
      // a read error by it.
      error = got < 0 ? errno : 0;
      return false;
    }
    hash.Update(block.get(), static_cast<size_t>(got));
    offset += static_cast<uint64_t>(got);
  }
  digest = hash.Final();
  return true;
}

}  // namespace

const char* LineChangeCode(LineChangeKind kind) {
  return kChangeCodes[static_cast<int>(kind)];
}

// Gathers what the passes over the records give (totals, first and last Start, the texts of the
// first bad lines), then makes the report from the integrity report at the end.
class CKAuditReport::CBuilder {
 public:
  CBuilder(CKAuditReport& report, const Options& options)
      : m_report(report),
        m_options(options),
        m_shift(TotalsKey::kShift),
        m_employee(TotalsKey::kEmployee),
        m_day(TotalsKey::kDay) {
    for (CKTotals* totals : {&m_shift, &m_employee, &m_day}) totals->SetBounds(options.bounds);
  }

  // Chunks must come in file order: the first real Start is kept from the earliest chunk, the last
  // is overwritten by later ones, and the bad texts are matched to bad records by position.
  void Add(const CKRecordset& records) {
    m_shift.Add(records);
    m_employee.Add(records);
    m_day.Add(records);
    const int count = records.GetCount();
    for (int i = 0; i < count; ++i) {
      const uint8_t status = records.GetStatus(i);
      // The text is captured now, while the chunk is at hand, so that Finish need not read these
      // lines again. Capture stops at the number that can be listed.
      if (status != kLineGood && m_badTexts.size() < m_options.maxListed) {
        m_badTexts.emplace_back();
        TakeText(records.GetLineText(i), m_badTexts.back().text, m_badTexts.back().cut);
      }
    }
    // Stamps come in date order, so the first and last real ones are near the ends.
    for (int i = 0; i < count && !m_report.m_cover.firstStart; ++i) {
      const LogDateTime start = records.GetStart(i);
      if (IsCalendarDateTime(start)) m_report.m_cover.firstStart = start;
    }
    // A chunk without a real date leaves the value from an earlier chunk in place.
    for (int i = count - 1; i >= 0; --i) {
      const LogDateTime start = records.GetStart(i);
      if (IsCalendarDateTime(start)) {
        m_report.m_cover.lastStart = start;
        break;
      }
    }
  }

  /// The texts of listed findings that are no bad lines are read from `fd`.
  AuditStatus Finish(const CKIntegrityReport& integrity, int fd, int& error) {
    CKAuditReport& r = m_report;
    r.m_bounds = m_options.bounds;
    r.m_cover.reportTime = m_options.reportTime;
    r.m_cover.ledraVersion = m_options.ledraVersion;
    AuditSummary& s = r.m_summary;
    s.records = static_cast<uint64_t>(integrity.GetRecordCount());
    s.good = integrity.GetStatusCount(kLineGood);
    s.lengthMismatch = integrity.GetStatusCount(kLineLengthMismatch);
    s.checksumMismatch = integrity.GetStatusCount(kLineChecksumMismatch);
    s.goodAmount = integrity.GetGoodAmount();
    // Each kind adds to either the evidence or the notices, so that the two sums together cover
    // all findings.
    for (int k = 0; k < kFindingKindCount; ++k) {
      const auto kind = static_cast<FindingKind>(k);
      s.findings[k] = integrity.GetCount(kind);
      (IsEvidence(kind) ? s.evidence : s.notices) += s.findings[k];
    }
    s.gaps = integrity.GetCount(FindingKind::kIndexGap);
    s.skippedLines = integrity.GetCount(FindingKind::kSkippedLine);

    std::vector<AuditLine> evidence, notices;
    uint64_t badSeen = 0;
    char buffer[kFindingDetailSize];
    const bool read = integrity.ForEachInFileOrder(
        [&](const BadRecord& bad) {
          // Counts the bad records past the limit too: with maxListed 2 and 5 bad records, two are
          // listed and 3 are reported as not listed.
          if (badSeen++ >= m_options.maxListed) return;
          AuditLine line;
          line.line = bad.line;
          line.index = bad.index;
          line.hasIndex = true;
          line.evidence = true;
          line.code = BadRecordCode(bad.status);
          line.detail = BadRecordText(bad.status);
          // The number of lines listed so far is also the place of this record's captured text, as
          // both follow file order.
          if (r.m_badLines.size() < m_badTexts.size()) {
            line.text = std::move(m_badTexts[r.m_badLines.size()].text);
            line.textCut = m_badTexts[r.m_badLines.size()].cut;
          }
          r.m_badLines.push_back(std::move(line));
        },
        [&](const Finding& finding) {
          // Both ends of a gap are missing indexes, so a = 5 and b = 7 add 3. This comes before
          // the list limit, so gaps that are not listed count as well.
          if (finding.kind == FindingKind::kIndexGap) s.missingIndexes += finding.b - finding.a + 1;
          const bool isEvidence = IsEvidence(finding);
          // Each list has its own limit, so early notices cannot crowd out evidence found later in
          // the file.
          std::vector<AuditLine>& into = isEvidence ? evidence : notices;
          if (into.size() >= m_options.maxListed) return;
          AuditLine line;
          line.line = finding.line;
          line.index = finding.index;
          line.hasIndex = finding.ofRecord;
          line.evidence = isEvidence;
          line.code = FindingCode(finding.kind);
          line.detail = FindingDetail(finding, buffer);
          into.push_back(std::move(line));
        });
    if (!read) {
      // The error is nonzero even when the spill file gives no reason.
      error = integrity.GetSpillError() != 0 ? integrity.GetSpillError() : EIO;
      return AuditStatus::kFailed;
    }
    r.m_badLinesNotListed = badSeen - r.m_badLines.size();
    const uint64_t findings = s.evidence + s.notices;
    // Notices get only the room that evidence leaves: with maxListed 10 and 7 pieces of evidence,
    // at most 3 notices stay.
    if (notices.size() > m_options.maxListed - std::min(m_options.maxListed, evidence.size()))
      notices.resize(m_options.maxListed - std::min(m_options.maxListed, evidence.size()));
    r.m_findings = std::move(evidence);
    // Evidence comes first, then notices, each in file order, so the joined list is not sorted by
    // line.
    r.m_findings.insert(r.m_findings.end(), std::make_move_iterator(notices.begin()),
                        std::make_move_iterator(notices.end()));
    r.m_findingsNotListed = findings - r.m_findings.size();
    // The bad lines must be complete by now, as their texts are reused for findings on the same
    // line.
    if (!FindTexts(fd, error)) return AuditStatus::kCannotRead;

    r.m_byShift = m_shift.Groups();
    r.m_byEmployee = m_employee.Groups();
    r.m_byDay = m_day.Groups();
    r.m_total = m_shift.Total();
    r.m_days = DaysOf(r.m_byDay);
    return AuditStatus::kOk;
  }

 private:
  // The texts of the listed findings: a bad line's from its capture, the others read from the
  // file front to back up to the last one (a physical line, as an editor shows it, even where
  // the record began in a later read of an over-long line).
  bool FindTexts(int fd, int& error) {
    std::vector<AuditLine>& findings = m_report.m_findings;
    std::vector<size_t> toRead;
    for (size_t i = 0; i < findings.size(); ++i) {
      AuditLine& line = findings[i];
      if (line.line == 0) continue;
      // The binary search needs the bad lines in ascending line order, which the pass in file
      // order gives them.
      const auto bad =
          std::lower_bound(m_report.m_badLines.begin(), m_report.m_badLines.end(), line.line,
                           [](const AuditLine& a, uint64_t number) { return a.line < number; });
      if (bad != m_report.m_badLines.end() && bad->line == line.line) {
        // Copied, not moved: the bad line stays in its own list, and several findings may name the
        // same line.
        line.text = bad->text;
        line.textCut = bad->textCut;
        continue;
      }
      // This includes findings on bad lines that were past the list limit and so have no captured
      // text.
      toRead.push_back(i);
    }
    std::stable_sort(toRead.begin(), toRead.end(),
                     [&](size_t a, size_t b) { return findings[a].line < findings[b].line; });
    CKLineCursor cursor(fd, m_report.m_cover.fileSize);
    std::string text;
    for (const size_t i : toRead) {
      bool cut = false;
      if (!cursor.Text(findings[i].line, kMaxTextBytes, text, cut, error)) {
        if (error != 0) return false;
        continue;  // the file has no such line: nothing to show
      }
      TakeText(text, findings[i].text, findings[i].textCut);
      // The cursor may have shortened the line already, which TakeText cannot see from the text it
      // gets, so either cut sets the flag.
      findings[i].textCut |= cut;
    }
    return true;
  }

  struct Captured {
    std::string text;
    bool cut = false;
  };

  CKAuditReport& m_report;
  // Held by reference, like the report, so both must outlive the builder; in each Build it is a
  // local.
  const Options& m_options;
  CKTotals m_shift;
  CKTotals m_employee;
  CKTotals m_day;
  std::vector<Captured> m_badTexts;  // of the first bad records, in file order
};

// Reads the records and the digest in one pass over the log, then goes back for the listed texts.
// Any earlier content of the report is dropped first, and after a result other than kOk it may be
// only partly filled.
AuditStatus CKAuditReport::Build(const std::string& path, const Options& options, int& error) {
  *this = CKAuditReport();
  error = 0;
  m_cover.fileName = path;
  const int fd = OpenLogForStream(path.c_str(), error);
  if (fd < 0) return AuditStatus::kCannotRead;
  // Closes the descriptor on every return below, and also when an allocation throws.
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  CBuilder builder(*this, options);
  CKIntegrityScan scan;
  scan.SetSpillThreshold(kFindingsInMemory);
  scan.SetBounds(options.bounds);
  CKSha256 hash;
  uint64_t hashed = 0;
  StreamLimits limits;
  // The reading thread hashes each block as it comes, beside the workers' parse.
  limits.onRead = [&](std::span<const char> bytes) {
    hash.Update(bytes.data(), bytes.size());
    hashed += bytes.size();
  };
  LoadOutcome outcome;
  // The scan and the builder see the same chunks in the same order, which lets Finish pair
  // findings with captured texts.
  const int result = StreamLog(
      fd, {}, limits, ChunkFormatter(),
      [&](const CKRecordset& chunk, std::string_view) {
        scan.Add(chunk);
        builder.Add(chunk);
        return true;
      },
      &outcome);
  if (result == kLoadChanged) return AuditStatus::kChanged;
  if (result == kLoadFailed) {
    error = outcome.error != 0 ? outcome.error : ENOMEM;
    return AuditStatus::kFailed;
  }
  // An error beside kLoadOk also fails the build, so a log read only in part gives no report. The
  // fallback code keeps `error` from being 0.
  if (result != kLoadOk || outcome.error != 0) {
    error = outcome.error != 0 ? outcome.error : EIO;
    return AuditStatus::kCannotRead;
  }
  // The size is the count of hashed bytes, so size and digest describe the same data even if the
  // log grows meanwhile. Both are taken only after StreamLog has returned, as the reading thread
  // updates them until then.
  m_cover.fileSize = hashed;
  m_cover.sha256 = hash.Final();
  CKIntegrityReport integrity;
  scan.Finish(integrity);
  return builder.Finish(integrity, fd, error);
}

// Makes the report from a log already loaded, without scanning it again. `integrity` must come
// from the same records, since its bad records are matched in order to the texts captured from
// `log`.
AuditStatus CKAuditReport::Build(const std::string& path, const CKRecordset& log,
                                 const CKIntegrityReport& integrity, const Options& options,
                                 int& error) {
  *this = CKAuditReport();
  error = 0;
  m_cover.fileName = path;
  const int fd = OpenLogForStream(path.c_str(), error);
  if (fd < 0) return AuditStatus::kCannotRead;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  // Only the bytes that were loaded are hashed. If 1000 were loaded and the file now has 1200, the
  // first 1000 count; if it now has 900, the result is kChanged.
  m_cover.fileSize = log.GetSource().size;
  if (!HashPrefix(fd, m_cover.fileSize, m_cover.sha256, error))
    return error != 0 ? AuditStatus::kCannotRead : AuditStatus::kChanged;
  CBuilder builder(*this, options);
  builder.Add(log);
  return builder.Finish(integrity, fd, error);
}

// Counts all changes by kind but lists only the first `maxListed`, with texts read from the new
// log. When it returns false, `comparison` holds the changes listed up to the failure.
bool CKAuditReport::MakeComparison(const ComparisonReport& report, AuditComparison::Kind kind,
                                   int logFd, size_t maxListed, AuditComparison& comparison,
                                   int& error) {
  error = 0;
  comparison.kind = kind;
  comparison.oldLines = report.oldLines;
  comparison.lines = report.newLines;
  comparison.appended = report.appended;
  comparison.sealedBytesUnchanged = report.sealedBytesUnchanged;
  comparison.counts = {};
  comparison.changes.clear();
  for (const LineChange& change : report.changes)
    ++comparison.counts[static_cast<size_t>(change.kind)];
  const size_t listed = std::min(maxListed, report.changes.size());
  comparison.changesNotListed = report.changes.size() - listed;
  CKLineCursor cursor(logFd, UINT64_MAX, report.newStarts);
  std::string text;
  for (size_t i = 0; i < listed; ++i) {
    const LineChange& change = report.changes[i];
    AuditComparison::Change shown{change.kind, change.newLine, change.oldLine, {}, false};
    bool cut = false;
    // A newLine of 0 means that the new log has no such line, so the change is listed without a
    // text.
    if (change.newLine != 0) {
      if (cursor.Text(change.newLine, kMaxTextBytes, text, cut, error)) {
        TakeText(text, shown.text, shown.textCut);
        // Without an error, a line that the cursor cannot find still leaves its change in the
        // list, with an empty text.
        shown.textCut |= cut;
      } else if (error != 0) {
        return false;
      }
    }
    comparison.changes.push_back(std::move(shown));
  }
  return true;
}

// Returns a reference into the report, which the next Build replaces. Keys without totals here get
// a static empty list, so that the reference stays valid for them too.
const std::vector<TotalsGroup>& CKAuditReport::GetTotals(TotalsKey key) const {
  static const std::vector<TotalsGroup> kNone;
  switch (key) {
    case TotalsKey::kShift:
      return m_byShift;
    case TotalsKey::kEmployee:
      return m_byEmployee;
    case TotalsKey::kDay:
      return m_byDay;
    default:
      return kNone;
  }
}

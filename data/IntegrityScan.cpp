#include "IntegrityScan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>

#include "Calendar.h"
#include "KRecordset.h"
#include "LineFormat.h"
#include "Totals.h"

namespace {

// Differences of up to a minute are rounding and clock steps, not findings.
constexpr int64_t kToleranceSeconds = 60;

uint64_t BitsOf(const LogDateTime& stamp) {
  uint64_t bits = 0;
  std::memcpy(&bits, &stamp, sizeof stamp);
  return bits;
}

// Seconds since 1970 of stamps within the calendar. The records of a log come in date order, so
// the day of the last date is kept.
class CStampSeconds {
 public:
  /// False when a member of `stamp` is out of its range.
  bool operator()(const LogDateTime& stamp, int64_t& seconds) {
    if (stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59) return false;
    const uint32_t date = uint32_t{stamp.year} << 16 | uint32_t{stamp.month} << 8 | stamp.day;
    if (date != m_date) {
      if (!CivilDays(stamp.year, stamp.month, stamp.day, m_days)) return false;
      m_date = date;
    }
    seconds = m_days * 86400 + stamp.hour * 3600 + stamp.minute * 60 + stamp.second;
    return true;
  }

 private:
  uint32_t m_date = UINT32_MAX;  // no date: its day is 255
  int64_t m_days = 0;
};

}  // namespace

CKIntegrityScan::CKIntegrityScan(const CKIntegrityScan& other)
    : m_report(other.m_report),
      m_open(other.m_open),
      m_runs(other.m_runs),
      m_seen(other.m_seen),
      m_pendingNear(other.m_pendingNear),
      m_sessions(other.m_sessions),
      m_previousLine(other.m_previousLine),
      m_lastNoteLine(other.m_lastNoteLine),
      m_noteLines(other.m_noteLines),
      m_spillAbove(other.m_spillAbove),
      m_bounds(other.m_bounds),
      m_tariff(other.m_tariff),
      m_hits(other.m_hits),
      m_nextHit(other.m_nextHit),
      m_hitBase(other.m_hitBase),
      m_previousIndex(other.m_previousIndex),
      m_maxIndex(other.m_maxIndex),
      m_openRun(other.m_openRun == other.m_runs.end() ? m_runs.end()
                                                      : m_runs.find(other.m_openRun->first)) {}

CKIntegrityScan::Position CKIntegrityScan::Add(const CKRecordset& log, Position from,
                                               uint64_t lastLine) {
  const size_t notes = log.GetNoteCount();
  size_t next = from.note;
  int i = from.record;
  for (; i < log.GetCount(); ++i) {
    const CKRecordset::Summary record = log.GetSummary(i);
    if (record.line > lastLine) break;
    // A note on the record's own line is the rest of an over-long line: it follows the record.
    for (; next < notes && log.GetNote(next).line < record.line; ++next)
      AddNote(log.GetNote(next).line, log.GetNote(next).kind);
    AddRecord(record, log.GetLineText(i));
    if (m_spillAbove != 0 && HeldFindings() >= m_spillAbove) Spill();
  }
  for (; next < notes && log.GetNote(next).line <= lastLine; ++next)
    AddNote(log.GetNote(next).line, log.GetNote(next).kind);
  return {i, next};
}

Finding& CKIntegrityScan::Push(FindingKind kind, uint64_t line) {
  ++m_report.m_counts[static_cast<size_t>(kind)];
  Finding& finding = m_open.emplace_back();
  finding.kind = kind;
  finding.line = line;
  return finding;
}

void CKIntegrityScan::SettlePending() {
  for (size_t k : m_pendingNear)
    m_open[k].position = m_report.m_records > 0 ? m_report.m_records - 1 : -1;
  m_pendingNear.clear();
}

void CKIntegrityScan::Flush() {
  if (!m_pendingNear.empty()) return;
  for (const Finding& finding : m_open) m_report.m_findings.push_back(finding);
  m_open.clear();
}

void CKIntegrityScan::AddNote(uint64_t line, int kind) {
  if (line != m_lastNoteLine) ++m_noteLines;
  m_lastNoteLine = line;
  const FindingKind findingKind =
      kind == kNoteTextLine ? FindingKind::kTextLine : FindingKind::kSkippedLine;
  const uint8_t reason =
      kind == kNoteTextLine
          ? 0
          : static_cast<uint8_t>(kind == kNoteNoHash         ? SkipReason::kNoHash
                                 : kind == kNoteTooFewFields ? SkipReason::kTooFewFields
                                                             : SkipReason::kOverLong);
  // A run of alike lines with no record among them is one finding with its count of further
  // lines in `b`: a log of millions of such lines is checked in little memory.
  // Such a run is open: a finding in the report lies before a record.
  if (!m_open.empty()) {
    Finding& last = m_open.back();
    const uint64_t lastLine = last.line + last.b;
    if (last.kind == findingKind && last.reason == reason && !last.ofRecord &&
        m_previousLine < last.line && (line == lastLine || line == lastLine + 1)) {
      ++m_report.m_counts[static_cast<size_t>(findingKind)];
      last.b = line - last.line;
      return;
    }
  }
  if (m_spillAbove != 0 && HeldFindings() >= m_spillAbove) Spill();
  Finding& finding =
      Push(kind == kNoteTextLine ? FindingKind::kTextLine : FindingKind::kSkippedLine, line);
  finding.reason = static_cast<uint8_t>(kind == kNoteNoHash         ? SkipReason::kNoHash
                                        : kind == kNoteTooFewFields ? SkipReason::kTooFewFields
                                                                    : SkipReason::kOverLong);
  if (kind == kNoteTextLine) finding.reason = 0;
  m_pendingNear.push_back(m_open.size() - 1);
}

void CKIntegrityScan::AddRecord(const CKRecordset::Summary& record, std::string_view read) {
  const int position = m_report.m_records++;
  const uint64_t line = record.line;
  const uint8_t status = record.status;
  const uint32_t index = record.index;
  const float amount = record.amount;
  const int64_t micros = record.amountMicros;
  ++m_report.m_statusCounts[status <= 2 ? status : 2];
  if (status == kLineGood) {
    m_report.m_goodAmount += CountedAmount(micros, m_bounds);
  } else {
    m_report.m_bad.push_back({line, position, index, status});
    if (m_spillAbove != 0 && m_report.m_bad.size() >= m_spillAbove) SpillBadRecords();
  }

  // Skipped and text lines since the record before: the nearer of the two records is theirs.
  for (size_t k : m_pendingNear) {
    Finding& finding = m_open[k];
    const bool before = position > 0 && finding.line - m_previousLine < line - finding.line;
    finding.position = before ? position - 1 : position;
  }
  m_pendingNear.clear();

  const size_t first = m_open.size();
  const bool repeated = CheckIndex(index, line);

  const LogDateTime& start = record.start;
  const LogDateTime& end = record.end;
  int64_t startSeconds = 0;
  int64_t endSeconds = 0;
  thread_local CStampSeconds stampSeconds;
  const bool startValid = stampSeconds(start, startSeconds);
  const bool endValid = stampSeconds(end, endSeconds);
  if (!startValid) {
    Finding& finding = Push(FindingKind::kInvalidStamp, line);
    finding.reason = 0;
    finding.a = BitsOf(start);
  }
  if (!endValid) {
    Finding& finding = Push(FindingKind::kInvalidStamp, line);
    finding.reason = 1;
    finding.a = BitsOf(end);
  }
  if (startValid && endValid) {
    if (endSeconds < startSeconds) {
      Finding& finding = Push(FindingKind::kEndBeforeStart, line);
      finding.a = BitsOf(start);
      finding.b = BitsOf(end);
    } else {
      const LogDuration& duration = record.duration;
      const int64_t stated = duration.hours * 3600 + duration.minutes * 60 + duration.seconds;
      const int64_t elapsed = endSeconds - startSeconds;
      if (stated - elapsed > kToleranceSeconds || elapsed - stated > kToleranceSeconds) {
        Finding& finding = Push(FindingKind::kDurationMismatch, line);
        finding.a = static_cast<uint64_t>(stated);
        finding.b = static_cast<uint64_t>(elapsed);
      }
      // Client 0 names no workstation: its lines have a layout of their own.
      // A repeated record overlaps its original: the repeat is the finding.
      const uint8_t client = record.client;
      if (status == kLineGood && client != 0 && !repeated) {
        // Only the latest-ending session of the client is kept: in a log ordered by start, any
        // overlap with an earlier session is largest with that one.
        Session& latest = m_sessions[client];
        if (latest.end >= 0) {
          const int64_t overlap =
              std::min(latest.end, endSeconds) - std::max(latest.start, startSeconds);
          if (overlap > kToleranceSeconds) {
            Finding& finding = Push(FindingKind::kStationOverlap, line);
            finding.reason = client;
            finding.a = latest.line;
            finding.b = static_cast<uint64_t>(overlap);
          }
        }
        if (endSeconds > latest.end) latest = {startSeconds, endSeconds, line};
      }
    }
  }
  if (micros == kAmountUnreadable) {
    // The finding keeps the text's first bytes: what was written there is the evidence.
    const std::string_view text = AmountFieldText(read);
    Finding& finding = Push(FindingKind::kAmountUnreadable, line);
    finding.reason = static_cast<uint8_t>(std::min<size_t>(text.size(), kAmountTextLengthMask) |
                                          (IsPlainDecimal(text) ? kAmountOutOfRange : 0));
    char bytes[16] = {};
    std::memcpy(bytes, text.data(), std::min(text.size(), sizeof bytes));
    std::memcpy(&finding.a, bytes, 8);
    std::memcpy(&finding.b, bytes + 8, 8);
  } else if (!IsCountedAmount(micros, m_bounds)) {
    Finding& finding = Push(FindingKind::kAmountImplausible, line);
    finding.a = static_cast<uint64_t>(micros);
    finding.b = static_cast<uint64_t>(m_bounds.maxAmountMicros);
  }
  if (amount < 0) {
    uint32_t bits = 0;
    std::memcpy(&bits, &amount, sizeof bits);
    Push(FindingKind::kNegativeAmount, line).a = bits;
  }
  if (m_tariff != nullptr || m_nextHit < m_hits.size()) {
    const int64_t elapsed =
        startValid && endValid && endSeconds >= startSeconds ? endSeconds - startSeconds : -1;
    Finding found[2];
    int count = 0;
    if (m_tariff != nullptr) count = CheckTariff(*m_tariff, record, read, elapsed, found);
    for (; m_nextHit < m_hits.size() && m_hits[m_nextHit].position + m_hitBase <= position;
         ++m_nextHit)
      if (m_hits[m_nextHit].position + m_hitBase == position && count < 2)
        found[count++] = m_hits[m_nextHit].finding;
    for (int k = 0; k < count; ++k) {
      Finding& finding = Push(found[k].kind, line);
      finding.reason = found[k].reason;
      finding.a = found[k].a;
      finding.b = found[k].b;
      if (IsEvidence(finding) && finding.kind == FindingKind::kAmountOffTariff)
        ++m_report.m_offTariffEvidence;
    }
  }
  if (const uint32_t seconds = DurationSeconds(record.duration);
      seconds > m_bounds.maxDurationSeconds) {
    Finding& finding = Push(FindingKind::kDurationImplausible, line);
    finding.a = seconds;
    finding.b = m_bounds.maxDurationSeconds;
  }

  for (size_t k = first; k < m_open.size(); ++k) {
    Finding& finding = m_open[k];
    finding.position = position;
    finding.index = index;
    finding.ofRecord = true;
  }
  m_previousLine = line;
  Flush();
}

bool CKIntegrityScan::CheckIndex(uint32_t index, uint64_t line) {
  const uint64_t previous = m_previousIndex;
  const bool first = m_report.m_records == 1;
  m_previousIndex = index;
  const auto gap = [&](uint64_t from, uint64_t to) {
    Finding& finding = Push(FindingKind::kIndexGap, line);
    finding.a = from;
    finding.b = to;
  };
  if (first || index > m_maxIndex) {
    // Counted from the highest Index so far, so that a step back does not report a number twice.
    if (!first && index > uint64_t{m_maxIndex} + 1) gap(uint64_t{m_maxIndex} + 1, index - 1);
    // The usual case: the next Index on the next line lengthens the open run.
    if (m_openRun != m_runs.end() && uint64_t{m_openRun->second.last} + 1 == index &&
        line == m_previousLine + 1) {
      m_openRun->second.last = index;
    } else {
      m_openRun = m_runs.emplace_hint(m_runs.end(), index, Run{index, line});
    }
    MarkSeen(index);
    m_maxIndex = index;
    return false;
  }
  uint64_t earlier = 0;
  if (FindLine(index, earlier)) {
    Push(FindingKind::kIndexDuplicate, line).a = earlier;
    m_openRun = m_runs.end();
    return true;
  }
  if (index < previous) Push(FindingKind::kIndexBackwards, line).a = previous;
  m_openRun = m_runs.emplace(index, Run{index, line}).first;
  MarkSeen(index);
  return false;
}

bool CKIntegrityScan::FindLine(uint32_t index, uint64_t& line) const {
  auto run = m_runs.upper_bound(index);
  if (run == m_runs.begin()) return false;
  --run;
  if (index > run->second.last) return false;
  line = run->second.firstLine + (index - run->first);
  return true;
}

void CKIntegrityScan::MarkSeen(uint32_t index) {
  const uint64_t value = index;
  // The usual case: the next Index above all seen lengthens the last range.
  if (!m_seen.empty()) {
    const auto last = std::prev(m_seen.end());
    if (uint64_t{last->second} + 1 == value) {
      last->second = index;
      return;
    }
  }
  auto next = m_seen.upper_bound(index);
  const bool joinsNext = next != m_seen.end() && next->first == value + 1;
  auto before = next == m_seen.begin() ? m_seen.end() : std::prev(next);
  const bool joinsBefore = before != m_seen.end() && uint64_t{before->second} + 1 == value;
  if (joinsBefore && joinsNext) {
    before->second = next->second;
    m_seen.erase(next);
  } else if (joinsBefore) {
    before->second = index;
  } else if (joinsNext) {
    const uint32_t last = next->second;
    m_seen.erase(next);
    m_seen.emplace(index, last);
  } else {
    m_seen.emplace_hint(next, index, index);
  }
}

namespace {

// Moves the items `held` behind those already in `spill`'s temporary file, which is made the
// first time. Once a write has failed (`error`), the items are dropped: the report then says
// that it lacks them.
template <typename Item, typename Write>
void SpillTo(std::shared_ptr<FindingSpill>& spill, std::vector<Item>& held, int& error,
             Write write) {
  if (error == 0 && !spill) {
    spill = std::make_shared<FindingSpill>();
    spill->fd = OpenSpillFile(error);
  }
  if (error == 0 && write(spill->fd, spill->count, held.data(), held.size(), error))
    spill->count += held.size();
  held.clear();
}

}  // namespace

void CKIntegrityScan::Spill() {
  // Lines still waiting for the record after them take the one before.
  SettlePending();
  Flush();
  std::vector<Finding> held;
  held.reserve(kSpillBlock);
  for (const Finding& finding : m_report.m_findings) {
    held.push_back(finding);
    if (held.size() == kSpillBlock)
      SpillTo(m_report.m_spill, held, m_report.m_spillError, WriteFindings);
  }
  SpillTo(m_report.m_spill, held, m_report.m_spillError, WriteFindings);
  m_report.m_findings.clear();
}

void CKIntegrityScan::SpillBadRecords() {
  SpillTo(m_report.m_badSpill, m_report.m_bad, m_report.m_spillError, WriteBadRecords);
}

bool CKIntegrityScan::SettleGap(Finding& finding) const {
  uint64_t from = finding.a;
  uint64_t to = finding.b;
  auto range = m_seen.upper_bound(static_cast<uint32_t>(from));
  if (range != m_seen.begin() && from <= std::prev(range)->second) {
    from = uint64_t{std::prev(range)->second} + 1;
  }
  if (from > to) return false;
  // `from` is missing, so a seen range that holds `to` begins after it.
  range = m_seen.upper_bound(static_cast<uint32_t>(to));
  if (range != m_seen.begin() && to <= std::prev(range)->second) {
    to = uint64_t{std::prev(range)->first} - 1;
  }
  finding.a = from;
  finding.b = to;
  return true;
}

void CKIntegrityScan::Mark(const Finding& finding) {
  if (finding.position < 0 || m_report.m_marks.empty()) return;
  uint8_t& mark = m_report.m_marks[static_cast<size_t>(finding.position)];
  mark |= CKIntegrityReport::kMarkFinding;
  if (finding.ofRecord && IsEvidence(finding)) mark |= CKIntegrityReport::kMarkEvidence;
}

void CKIntegrityScan::Finish(CKIntegrityReport& report) {
  SettlePending();
  Flush();
  if (m_spillAbove == 0) m_report.m_marks.assign(static_cast<size_t>(m_report.m_records), 0);

  // A gap counts only for the numbers that no record of the whole log has: lines that were
  // swapped or moved leave a step backwards, not a gap.
  const auto settleOne = [this](Finding& finding) {
    if (finding.kind == FindingKind::kIndexGap && !SettleGap(finding)) {
      --m_report.m_counts[static_cast<size_t>(FindingKind::kIndexGap)];
      return false;
    }
    Mark(finding);
    return true;
  };
  const auto settle = [&](Finding* findings, size_t count) {
    size_t kept = 0;
    for (size_t k = 0; k < count; ++k)
      if (settleOne(findings[k])) findings[kept++] = findings[k];
    return kept;
  };
  // The spilled findings are settled block by block and moved up over the dropped gaps.
  if (m_report.m_spill && m_report.m_spillError == 0) {
    FindingSpill& spill = *m_report.m_spill;
    std::vector<Finding> block(kSpillBlock);
    uint64_t kept = 0;
    for (uint64_t done = 0; done < spill.count;) {
      const size_t count = static_cast<size_t>(std::min<uint64_t>(kSpillBlock, spill.count - done));
      if (!ReadFindings(spill.fd, done, block.data(), count, m_report.m_spillError)) break;
      const size_t left = settle(block.data(), count);
      // Findings already in their place need not be written again.
      if ((kept != done || left != count) &&
          !WriteFindings(spill.fd, kept, block.data(), left, m_report.m_spillError))
        break;
      kept += left;
      done += count;
    }
    spill.count = kept;
  }
  m_report.m_findings.Rewrite(settleOne);

  // About the whole file: no position, no mark.
  if (m_report.m_records == 0 && m_noteLines != 0) {
    Push(FindingKind::kNoRecords, 0).a = m_noteLines;
    Flush();
  }

  report.Clear();
  report.Swap(m_report);
  m_runs.clear();
  m_seen.clear();
  m_openRun = m_runs.end();
  m_sessions = {};
  m_previousLine = m_lastNoteLine = m_noteLines = 0;
  m_previousIndex = m_maxIndex = 0;
}

void CKIntegrityScan::AddIncompleteLastLine(uint64_t line) {
  Push(FindingKind::kIncompleteLastLine, line);
  // Its record is the last one, if the line is one; otherwise that is the nearest.
  m_pendingNear.push_back(m_open.size() - 1);
}

namespace {

bool EndsInCutLine(const CKRecordset& log) {
  return log.GetSource().resume < log.GetSource().size;
}

}  // namespace

void CKIntegrityScan::Snapshot(CKIntegrityReport& report, const CKRecordset& log, Position from,
                               CutLastLine cut) const {
  const bool cutLine = EndsInCutLine(log);
  const bool notice = cutLine && cut == CutLastLine::kTakeAsIncomplete;
  const uint64_t lastLine =
      cutLine && cut == CutLastLine::kLeaveOut ? log.GetSource().lineFeeds : UINT64_MAX;
  if (from.record < log.GetCount() || from.note < log.GetNoteCount() || notice) {
    CKIntegrityScan copy(*this);
    copy.Add(log, from, lastLine);
    if (notice) copy.AddIncompleteLastLine(log.GetSource().lineFeeds + 1);
    copy.Finish(report);
    return;
  }
  // Finish reads only these of the scan's state.
  CKIntegrityScan copy;
  copy.m_report = m_report;
  copy.m_open = m_open;
  copy.m_seen = m_seen;
  copy.m_pendingNear = m_pendingNear;
  copy.m_noteLines = m_noteLines;
  copy.Finish(report);
}

void CKIntegrityScan::TakeFound(CKIntegrityReport& found) {
  // The findings waiting for the next record's position go: they take the record before.
  SettlePending();
  Flush();
  found.Clear();
  found.m_findings.swap(m_report.m_findings);
  found.m_bad.swap(m_report.m_bad);
}

void ScanIntegrity(const CKRecordset& log, CKIntegrityReport& report, const PlausibleBounds& bounds,
                   CKIntegrityScan::CutLastLine cut) {
  CKIntegrityScan scan;
  scan.SetBounds(bounds);
  scan.Snapshot(report, log, {}, cut);
}

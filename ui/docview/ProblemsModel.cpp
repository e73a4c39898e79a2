/*
 * Merges an integrity report's bad records and findings with the changed lines of a log into one
 * table in file order, and makes a cell's text, icon or alignment when a view asks for it. Attach
 * walks the lists once and passes each entry to AddRow, which stores runs of consecutive entries
 * instead of single rows. Reading goes the other way: RunOf finds the run that holds a row, the
 * run gives the entry's place in its list, and the source decides which code fills the cell. The
 * runs hold only indexes, so they are valid just for the report and changes attached with them.
 */
#include "ProblemsModel.h"

#include <QApplication>
#include <QStyle>
#include <algorithm>
#include <iterator>

#include "LineChanges.h"

namespace {

// A count with the word for one and for more.
QString Count(uint64_t n, const char* one, const char* more) {
  // Only exactly 1 takes the first word; 0 takes the word for more.
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : more));
}

}  // namespace

CProblemsModel::CProblemsModel(QObject* parent) : QAbstractTableModel(parent) {}

void CProblemsModel::Attach(std::shared_ptr<const CKIntegrityReport> report,
                            std::shared_ptr<const CLineChanges> changes) {
  // The rows change only between beginResetModel and endResetModel, so that views drop their
  // indexes and never ask for a row of a half-built table.
  beginResetModel();
  m_report = std::move(report);
  // Tests the member, since `report` has just been moved from. Without a report the changes are
  // dropped too, which leaves the table empty.
  m_changes = m_report ? std::move(changes) : nullptr;
  m_runs.clear();
  m_rowCount = 0;
  const size_t changeCount = m_changes ? m_changes->GetRows().size() : 0;
  // This row has no list behind it: its item is a mere 0, and ChangeData answers for it before it
  // indexes the changes.
  if (m_changes && m_changes->IsDifferentLog()) AddRow(Source::kDifferentLog, 0);
  // The report's entries in its file order (InFileOrder) and the changed lines are merged by line,
  // the report's first at a line; a finding about the whole file (line 0) comes before changes.
  size_t next = 0;
  const auto entry = [&](Source source, size_t item, uint64_t line) {
    for (; next < changeCount && m_changes->GetRows()[next].atLine < line; ++next)
      AddRow(Source::kChange, static_cast<uint32_t>(next));
    AddRow(source, static_cast<uint32_t>(item));
  };
  if (m_report) {
    const std::vector<BadRecord>& bad = m_report->GetBadRecords();
    size_t nextBad = 0;
    size_t item = 0;
    for (const Finding& finding : m_report->GetFindings()) {
      const uint64_t line = finding.line != 0 ? finding.line : UINT64_MAX;
      for (; nextBad < bad.size() && bad[nextBad].line <= line; ++nextBad)
        entry(Source::kBadRecord, nextBad, bad[nextBad].line);
      entry(Source::kFinding, item++, finding.line);
    }
    for (; nextBad < bad.size(); ++nextBad) entry(Source::kBadRecord, nextBad, bad[nextBad].line);
  }
  for (; next < changeCount; ++next) AddRow(Source::kChange, static_cast<uint32_t>(next));
  m_runs.shrink_to_fit();
  endResetModel();
}

// Extends the last run when `item` is the next one of the same source, and starts a new run
// otherwise. With a last run of firstRow 4 and firstItem 10 and 7 rows so far, item 10 + (7 - 4) =
// 13 extends it; item 14 opens a run at row 7.
void CProblemsModel::AddRow(Source source, uint32_t item) {
  if (m_runs.empty() || m_runs.back().source != source ||
      m_runs.back().firstItem + (static_cast<uint32_t>(m_rowCount) - m_runs.back().firstRow) !=
          item) {
    m_runs.push_back({static_cast<uint32_t>(m_rowCount), item, source});
  }
  ++m_rowCount;
}

// Finds the first run that begins after `row` and steps back one. With runs beginning at rows 0, 3
// and 8, row 5 finds the run at 8 and returns the one at 3. `row` must be an existing row: the
// first run begins at row 0, so there is then always a run to step back to.
const CProblemsModel::Run& CProblemsModel::RunOf(int row) const {
  const auto after =
      std::upper_bound(m_runs.begin(), m_runs.end(), static_cast<uint32_t>(row),
                       [](uint32_t wanted, const Run& run) { return wanted < run.firstRow; });
  return *std::prev(after);
}

QVariant CProblemsModel::ChangeData(Source source, uint32_t item, int column, int role) const {
  if (source == Source::kDifferentLog) {
    if (role == kPositionRole) return -1;
    if (role == Qt::DecorationRole && column == kLine)
      return QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation);
    if (role != Qt::DisplayRole) return {};
    switch (column) {
      case kLine:
      case kIndex:
        return QStringLiteral("-");
      case kProblem:
        return QStringLiteral("different-log");
      case kDetail:
        return m_changes->DifferentLogText();
    }
    return {};
  }
  const CLineChanges::Row& change = m_changes->GetRows()[item];
  if (role == kPositionRole) return change.position;
  if (role == Qt::DecorationRole && column == kLine)
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
  if (role == Qt::TextAlignmentRole && column <= kIndex)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (column) {
    case kLine:
      return change.line != 0 ? QString::number(change.line) : QStringLiteral("-");
    case kIndex:
      return change.onRecord ? QString::number(change.index) : QStringLiteral("-");
    case kProblem:
      return CLineChanges::Code(change.kind);
    case kDetail:
      return m_changes->Detail(change);
  }
  return {};
}

QString CProblemsModel::Summary(const CKIntegrityReport& report) {
  QStringList parts{Count(static_cast<uint64_t>(report.GetRecordCount()), "record", "records")};
  // Leaves out a count of zero, so a part appears only when there is something to report.
  const auto add = [&](uint64_t n, const char* one, const char* more) {
    if (n != 0) parts.append(Count(n, one, more));
  };
  add(report.GetBadCount(), "bad", "bad");
  add(report.GetCount(FindingKind::kIndexGap), "gap", "gaps");
  add(report.GetCount(FindingKind::kIndexDuplicate), "repeat", "repeats");
  add(report.GetCount(FindingKind::kIndexBackwards), "step back", "steps back");
  add(report.GetCount(FindingKind::kSkippedLine), "skipped", "skipped");
  if (report.GetCount(FindingKind::kNoRecords) != 0) parts.append(QStringLiteral("no log"));
  // Amounts off the tariff, evidence or notice, are counted apart from the notices.
  add(report.GetCount(FindingKind::kAmountOffTariff), "off tariff", "off tariff");
  add(report.GetCount(FindingKind::kChecksumRestored), "restored", "restored");
  // The casts rely on the kinds being numbered from 0 to kFindingKindCount - 1.
  uint64_t notices = 0;
  for (int k = 0; k < kFindingKindCount; ++k)
    if (!IsEvidence(static_cast<FindingKind>(k)) && FindingKind(k) != FindingKind::kAmountOffTariff)
      notices += report.GetCount(FindingKind(k));
  add(notices, "notice", "notices");
  return parts.join(QStringLiteral(" \u00b7 "));
}

int CProblemsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_rowCount;
}

int CProblemsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant CProblemsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Run& run = RunOf(index.row());
  // The distance from the run's first row is also the distance from its first item.
  const uint32_t item = run.firstItem + (static_cast<uint32_t>(index.row()) - run.firstRow);
  if (run.source == Source::kChange || run.source == Source::kDifferentLog)
    return ChangeData(run.source, item, index.column(), role);
  if (run.source == Source::kBadRecord)
    return BadRecordData(m_report->GetBadRecords()[item], index.column(), role);
  const Finding finding = m_report->GetFindings()[item];
  if (role == kPositionRole) return finding.position;
  // Only findings about a line without a record give their line here. Bad records and changes
  // answer this role with an empty QVariant, which converts to 0 as well.
  if (role == kOtherLineRole) {
    const bool otherLine = !finding.ofRecord && (finding.kind == FindingKind::kSkippedLine ||
                                                 finding.kind == FindingKind::kTextLine);
    return QVariant::fromValue<qulonglong>(otherLine ? finding.line : 0);
  }
  if (role == Qt::DecorationRole && index.column() == kLine) {
    // Evidence warns; a notice only informs.
    return QApplication::style()->standardIcon(
        IsEvidence(finding) ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation);
  }
  if (role == Qt::TextAlignmentRole && index.column() <= kIndex) {
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case kLine:
      return finding.line != 0 ? QString::number(finding.line) : QStringLiteral("-");
    case kIndex:
      return finding.ofRecord ? QString::number(finding.index) : QStringLiteral("-");
    case kProblem:
      return QString::fromLatin1(FindingCode(finding.kind));
    case kDetail:
      return QString::fromStdString(FindingDetail(finding));
  }
  return {};
}

QVariant CProblemsModel::BadRecordData(const BadRecord& record, int column, int role) {
  if (role == kPositionRole) return record.position;
  if (role == Qt::DecorationRole && column == kLine)
    return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
  if (role == Qt::TextAlignmentRole && column <= kIndex)
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  switch (column) {
    case kLine:
      return QString::number(record.line);
    case kIndex:
      return QString::number(record.index);
    case kProblem:
      return QString::fromLatin1(BadRecordCode(record.status));
    case kDetail:
      return QString::fromLatin1(BadRecordText(record.status));
  }
  return {};
}

QVariant CProblemsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The titles stand in the order of the Column enum, which indexes them.
  static const char* const kTitles[] = {"Line", "Index", "Problem", "Detail"};
  return section >= 0 && section < kColumnCount ? QString::fromLatin1(kTitles[section])
                                                : QVariant();
}

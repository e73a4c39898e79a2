/*
 * Feeds a table view from log records in one of three row layouts: straight through, where row and
 * position are equal; through a list of positions; or with other lines set between the records.
 * Attach, SetShownRows and SetOtherLines switch the layout inside a model reset and clear what the
 * previous one left. Queries turn the row into a record position first, then read that record's
 * text or status on demand. Code page, highlight and line changes live outside the layout: they
 * survive a reset, and their setters only announce which cells and roles to refresh.
 */
#include "LogListModel.h"

#include <algorithm>
#include <iterator>

#include "ColumnTexts.h"
#include "KListCtrl.h"
#include "LineChanges.h"
#include "LogColumns.h"

namespace {

// The line status in words, for assistive technology.
const char* const kStatusNames[] = {"good", "length mismatch", "checksum mismatch"};
// What the row images say, by line status.
const char* const kStatusTips[] = {"Good line", "Length field does not match",
                                   "Checksum does not match"};

}  // namespace

CLogListModel::CLogListModel(QObject* parent) : QAbstractTableModel(parent) {}

void CLogListModel::Attach(LogPtr log) {
  beginResetModel();
  m_log = std::move(log);
  // RecordOfRow and RowOfRecord test m_others before m_mapped, so other lines left here would
  // override the new layout.
  m_others.reset();
  m_mapped = false;
  m_rowsInFileOrder = true;
  m_rows.reset();
  m_rowCount = m_log != nullptr ? m_log->GetCount() : 0;
  endResetModel();
}

void CLogListModel::SetShownRows(LogPtr log, std::vector<int32_t> positions) {
  beginResetModel();
  m_log = std::move(log);
  m_others.reset();
  m_mapped = true;
  positions.shrink_to_fit();
  // Decides whether RowOfRecord may use a binary search: {2, 5, 9} allows it, {9, 2, 5} does not.
  // This and the count must be read before the vector is moved from below.
  m_rowsInFileOrder = std::is_sorted(positions.begin(), positions.end());
  m_rowCount = static_cast<int>(positions.size());
  m_rows = std::make_shared<const std::vector<int32_t>>(std::move(positions));
  endResetModel();
}

void CLogListModel::ShowAllRows() {
  // Attach takes its pointer by value, so this copy keeps the records alive while m_log is
  // reassigned.
  Attach(m_log);
}

void CLogListModel::SetOtherLines(LogPtr log, OtherLinesPtr lines) {
  beginResetModel();
  m_log = std::move(log);
  m_mapped = false;
  m_rowsInFileOrder = true;
  m_rows.reset();
  m_others = std::move(lines);
  const int records = m_log != nullptr ? m_log->GetCount() : 0;
  m_rowCount = m_others ? m_others->RowCount(records) : records;
  endResetModel();
}

long CLogListModel::OtherLineOfRow(int row) const {
  if (!m_others || row < 0 || row >= m_rowCount) return -1;
  return m_others->ItemOfRow(row).other;
}

int CLogListModel::RowOfOtherLine(long index) const {
  if (!m_others || index < 0 || static_cast<size_t>(index) >= m_others->GetCount()) return -1;
  return m_others->RowOfLine(static_cast<size_t>(index));
}

int CLogListModel::GetRecordRowCount() const {
  // Each other line takes one row: 103 rows with 3 other lines leave 100 for records.
  return m_others ? m_rowCount - static_cast<int>(m_others->GetCount()) : m_rowCount;
}

void CLogListModel::RecordsAppended(LogPtr grown, int first) {
  // Rows with other lines are made anew for the grown records (the view asks for them).
  if (m_mapped || m_others) return;
  m_log = std::move(grown);
  const int before = m_rowCount;
  const int after = m_log != nullptr ? m_log->GetCount() : 0;
  const int kept = std::min(before, after);
  // Growing from 100 to 120 records with `first` 98 refreshes rows 98 and 99 here, then inserts
  // 100 to 119 below. With `first` 100 no shown row was read again, and only the insertion is
  // announced.
  if (first < kept) emit dataChanged(index(first, 0), index(kept - 1, kColumnCount - 1));
  if (after < before) {
    beginRemoveRows(QModelIndex(), after, before - 1);
    m_rowCount = after;
    endRemoveRows();
  } else if (after > before) {
    // Qt wants the inclusive range announced while rowCount() still gives the old number, so
    // m_rowCount changes between begin and end.
    beginInsertRows(QModelIndex(), before, after - 1);
    m_rowCount = after;
    endInsertRows();
  }
}

int CLogListModel::RowOfRecord(int position) const {
  if (m_log == nullptr || position < 0 || position >= m_log->GetCount()) return -1;
  if (m_others) return m_others->RowOfRecord(position);
  if (!m_mapped) return position;
  const std::vector<int32_t>& rows = *m_rows;
  if (m_rowsInFileOrder) {
    // With rows {2, 5, 9}, position 5 gives row 1. Position 6 stops at the 9, which is not equal,
    // so the record is not shown and the result is -1.
    const auto it = std::lower_bound(rows.begin(), rows.end(), position);
    return it != rows.end() && *it == position ? static_cast<int>(it - rows.begin()) : -1;
  }
  const auto it = std::find(rows.begin(), rows.end(), position);
  return it != rows.end() ? static_cast<int>(it - rows.begin()) : -1;
}

void CLogListModel::SetLineChanges(std::shared_ptr<const CLineChanges> changes) {
  if (!changes && !m_changes) return;
  m_changes = std::move(changes);
  if (m_rowCount > 0) {
    // Column 0 is enough, as data() answers these three roles in no other column.
    emit dataChanged(index(0, 0), index(m_rowCount - 1, 0),
                     {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleDescriptionRole});
  }
}

QVariant CLogListModel::ImageData(int position, int role) const {
  if (position < 0) return QVariant();
  const int status = m_log->GetStatus(position);
  const CLineChanges::Row* change =
      m_changes ? m_changes->ChangeOnRecord(RecordPos(position)) : nullptr;
  if (role == Qt::DecorationRole) return change ? kChangedLineImage : status;
  // This check guards both text tables, so they must keep the same length. The image number has
  // already been returned unchecked above.
  if (status < 0 || static_cast<size_t>(status) >= std::size(kStatusNames)) return QVariant();
  const QString line =
      QString::fromLatin1(role == Qt::ToolTipRole ? kStatusTips[status] : kStatusNames[status]);
  if (!change) return line;
  // What the change says comes first: a re-signed line passes the line check.
  const QString heading = m_changes->Heading(*change);
  if (role == Qt::ToolTipRole) return heading + QStringLiteral("\n") + line;
  // A heading "Changed" on a good line reads "changed; good" here, while the tip puts "Changed"
  // above "Good line".
  return heading.left(1).toLower() + heading.mid(1) + QStringLiteral("; ") + line;
}

void CLogListModel::SetCodePage(const CKCodePage& codePage) {
  m_codePage = codePage;
  if (m_rowCount > 0) {
    emit dataChanged(index(0, 0), index(m_rowCount - 1, kColumnCount - 1), {Qt::DisplayRole});
  }
}

void CLogListModel::SetHighlight(std::shared_ptr<const CFindPattern> pattern) {
  if (!pattern && !m_highlight) return;
  m_highlight = std::move(pattern);
  if (m_rowCount > 0) {
    emit dataChanged(index(0, 0), index(m_rowCount - 1, kColumnCount - 1),
                     {CKListCtrl::kHighlightSpansRole});
  }
}

int CLogListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_rowCount;
}

int CLogListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QString CLogListModel::CellText(int row, int column) const {
  const int position = RecordOfRow(row);
  UsageRecord record;
  if (m_log == nullptr || !m_log->GetRecord(position, record)) return QString();
  char buffer[kColumnTextSize];
  // Decoding copies the characters into a QString, so the result does not depend on `record` or
  // `buffer`, which end with this call.
  return DecodeText(ColumnText(record, column, buffer));
}

QString CLogListModel::DecodeText(std::string_view text) const {
  // One byte becomes exactly one QChar, so the length is known beforehand and the loop fills every
  // uninitialized place.
  QString decoded(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  QChar* out = decoded.data();
  for (const char c : text) {
    // Where char is signed, byte 0xE9 is -23; the cast makes it 233 before the lookup.
    const char32_t u = m_codePage.Decode(static_cast<unsigned char>(c));
    // Every single-byte code page maps into the basic plane; anything else shows as U+FFFD.
    *out++ = u <= 0xFFFF ? QChar(static_cast<char16_t>(u)) : QChar(QChar::ReplacementCharacter);
  }
  return decoded;
}

QVariant CLogListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || m_log == nullptr) return QVariant();
  // Rows of other lines must leave here, since the cases below expect a record.
  if (const long other = OtherLineOfRow(index.row()); other >= 0) {
    // A line that is no record: its text across the row, no cells, no image.
    if (role != CKListCtrl::kRowTextRole || index.column() != 0) return QVariant();
    return DecodeText(m_others->GetText(static_cast<size_t>(other)));
  }
  switch (role) {
    case Qt::DisplayRole:
      return CellText(index.row(), index.column());
    case Qt::DecorationRole:
    case Qt::AccessibleDescriptionRole:
    case Qt::ToolTipRole:
      if (index.column() != 0) return QVariant();
      return ImageData(RecordOfRow(index.row()), role);
    case kDataValueRole: {
      const int position = RecordOfRow(index.row());
      if (position < 0) return QVariant();
      // The record's own index, not its row, so it stays the same under a filter or a sort.
      return static_cast<uint>(m_log->GetIndex(position));
    }
    case CKListCtrl::kHighlightSpansRole:
      if (!m_highlight) return QVariant();
      // Spans are computed on the same decoded text that the cell displays, so their offsets fit
      // it.
      return QVariant::fromValue(
          m_highlight->Spans(index.column(), CellText(index.row(), index.column())));
    default:
      return QVariant();
  }
}

QVariant CLogListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // The range check also protects the kLogColumns lookup below.
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) return QVariant();
  if (role == Qt::DisplayRole) return QString::fromLatin1(ColumnTitle(section));
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(kLogColumns[section].format);
  return QVariant();
}

Qt::ItemFlags CLogListModel::flags(const QModelIndex& index) const {
  // Rows of other lines can be selected too, so code handling a selection must expect RecordOfRow
  // to return -1.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void FillList(CLogListModel::LogPtr log, CLogListModel& list) {
  list.Attach(std::move(log));
}

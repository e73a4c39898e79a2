#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "FindPattern.h"
#include "KCodePage.h"
#include "KRecordset.h"
#include "OtherLines.h"

class CLineChanges;

// The rows of the log list, made on demand from the records: a row shows a record position, its
// texts are the record's column texts decoded with the chosen code page, its image the record's
// line status and its data value the record's own index. Without a filter or a sort a row is its
// record's position and nothing is stored per row, so a fill is O(1) whatever the number of
// records; a filter or a sort keeps one 4-byte position per shown row.
//
// Threads: GUI thread only. The model holds the records it shows (a snapshot's, shared): they
// stay as they are for as long as it shows them, whatever the document takes meanwhile, and its
// rows are always rows of those records.
class CLogListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The row's data value (the record's index), under Qt::UserRole.
  static constexpr int kDataValueRole = Qt::UserRole;
  // The row image of a line changed against an earlier state of the log (a seal, a copy, the log
  // as last opened, the file now); images 0 to 2 of the strip are the line statuses.
  static constexpr int kChangedLineImage = 8;

  explicit CLogListModel(QObject* parent = nullptr);

  using LogPtr = std::shared_ptr<const CKRecordset>;
  /// Shows every record of `log` (none: no rows), in file order.
  void Attach(LogPtr log);
  /// Shows the records of `log` at `positions`, in that order.
  void SetShownRows(LogPtr log, std::vector<int32_t> positions);
  /// Shows every record in file order again.
  void ShowAllRows();
  bool IsMapped() const { return m_mapped; }
  using OtherLinesPtr = std::shared_ptr<const CKOtherLines>;
  /// Shows every record of `log` in file order with `lines` (made of `log`) in their places;
  /// none: the records alone.
  void SetOtherLines(LogPtr log, OtherLinesPtr lines);
  const OtherLinesPtr& GetOtherLines() const { return m_others; }
  /// The index among GetOtherLines() of the line `row` shows; -1 for a record's row.
  long OtherLineOfRow(int row) const;
  int RowOfOtherLine(long index) const;
  /// The rows that show records.
  int GetRecordRowCount() const;
  /// Shows `grown`, the records shown grown at the end: the records from `first` on are new
  /// (those that were shown from there on were read again). Unmapped rows only; the rows before
  /// stay.
  void RecordsAppended(LogPtr grown, int first);
  /// The shown positions while mapped; none otherwise. Shared, never changed: a search on
  /// another thread may keep reading them after the list shows others.
  std::shared_ptr<const std::vector<int32_t>> GetShownRows() const { return m_rows; }
  const CKRecordset* GetLog() const { return m_log.get(); }
  const LogPtr& GetLogShared() const { return m_log; }
  int RecordOfRow(int row) const {
    if (row < 0 || row >= m_rowCount) return -1;
    if (m_others) {
      const CKOtherLines::Item item = m_others->ItemOfRow(row);
      return item.other < 0 ? item.record : -1;
    }
    return m_mapped ? (*m_rows)[static_cast<size_t>(row)] : row;
  }
  /// -1 when the record is not shown. O(log n) unless the rows are in another order than the
  /// file's; then O(n).
  int RowOfRecord(int position) const;

  /// Rows of records that `changes` (of the records shown, placed) finds changed show
  /// kChangedLineImage and say so in their tip; none: every row shows its line status.
  void SetLineChanges(std::shared_ptr<const CLineChanges> changes);

  void SetCodePage(const CKCodePage& codePage);
  /// Matches of `pattern` are highlighted in the cells (CKListCtrl::kHighlightSpansRole); none:
  /// nothing is.
  void SetHighlight(std::shared_ptr<const CFindPattern> pattern);
  const CKCodePage& GetCodePage() const { return m_codePage; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  /// The text of one cell, as the list shows it.
  QString CellText(int row, int column) const;

 private:
  QString DecodeText(std::string_view text) const;
  QVariant ImageData(int position, int role) const;

  LogPtr m_log;
  int m_rowCount = 0;
  bool m_mapped = false;
  bool m_rowsInFileOrder = true;
  std::shared_ptr<const std::vector<int32_t>> m_rows;
  OtherLinesPtr m_others;
  std::shared_ptr<const CFindPattern> m_highlight;
  std::shared_ptr<const CLineChanges> m_changes;
  CKCodePage m_codePage = CKCodePage::Default();
};

/// Replaces all rows of `list` with one row per record of `log`, in recordset order.
void FillList(CLogListModel::LogPtr log, CLogListModel& list);

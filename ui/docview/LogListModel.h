#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <memory>
#include <vector>

#include "FindPattern.h"
#include "KCodePage.h"
#include "KRecordset.h"

// The rows of the log list, made on demand from the records: a row shows a record position, its
// texts are the record's column texts decoded with the chosen code page, its image the record's
// line status and its data value the record's own index. Without a filter or a sort a row is its
// record's position and nothing is stored per row, so a fill is O(1) whatever the number of
// records; a filter or a sort keeps one 4-byte position per shown row.
//
// Threads: GUI thread only. The model reads, never owns, the recordset of the document (a
// background open builds its records elsewhere and never touches these). The document swaps its
// records only in ReplaceLog, which first sends its one "releasing" hint (kHintReleasing): the
// view then calls Attach(nullptr), so the model has let go before any record is freed.
class CLogListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The row's data value (the record's index), under Qt::UserRole.
  static constexpr int kDataValueRole = Qt::UserRole;

  explicit CLogListModel(QObject* parent = nullptr);

  /// Shows the records of `log` (nullptr: no rows). The model reads them until the next Attach,
  /// so whoever frees them must Attach(nullptr) first.
  void Attach(const CKRecordset* log);
  /// Shows the records at `positions`, in that order, in place of all records in file order.
  void SetShownRows(std::vector<int32_t> positions);
  /// Shows every record in file order again.
  void ShowAllRows();
  bool IsMapped() const { return m_mapped; }
  /// The attached records grew at the end: the records from `first` on are new (those that were
  /// shown from there on were read again). Unmapped rows only; the rows before stay.
  void RecordsAppended(int first);
  /// The same for rows mapped in file order: the rows of records from `first` on give way to
  /// those of `added` (positions from `first` on, in file order); the rows before stay.
  void MappedRecordsAppended(int first, const std::vector<int32_t>& added);
  /// The shown positions while mapped; none otherwise. Shared, never changed: a search on
  /// another thread may keep reading them after the list shows others.
  std::shared_ptr<const std::vector<int32_t>> GetShownRows() const { return m_rows; }
  const CKRecordset* GetLog() const { return m_log; }
  int RecordOfRow(int row) const {
    if (row < 0 || row >= m_rowCount) return -1;
    return m_mapped ? (*m_rows)[static_cast<size_t>(row)] : row;
  }
  /// -1 when the record is not shown. O(log n) unless the rows are in another order than the
  /// file's; then O(n).
  int RowOfRecord(int position) const;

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
  const CKRecordset* m_log = nullptr;
  int m_rowCount = 0;
  bool m_mapped = false;
  bool m_rowsInFileOrder = true;
  std::shared_ptr<const std::vector<int32_t>> m_rows;
  std::shared_ptr<const CFindPattern> m_highlight;
  CKCodePage m_codePage = CKCodePage::Default();
};

/// Replaces all rows of `list` with one row per record of `log`, in recordset order.
void FillList(const CKRecordset& log, CLogListModel& list);

#pragma once

#include <QAbstractTableModel>

#include "KCodePage.h"
#include "KRecordset.h"

// The rows of the log list, made on demand from the records: a row is a record position, its
// texts are the record's column texts decoded with the chosen code page, its image the record's
// line status and its data value the record's own index. Nothing is stored per row, so a fill
// is O(1) whatever the number of records.
class CLogListModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The row's data value (the record's index), under Qt::UserRole.
  static constexpr int kDataValueRole = Qt::UserRole;

  explicit CLogListModel(QObject* parent = nullptr);

  /// Shows the records of `log` (nullptr: no rows). The model reads them until the next Attach,
  /// so whoever frees them must Attach(nullptr) first.
  void Attach(const CKRecordset* log);
  void SetCodePage(const CKCodePage& codePage);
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
  CKCodePage m_codePage = CKCodePage::Default();
};

/// Replaces all rows of `list` with one row per record of `log`, in recordset order.
void FillList(const CKRecordset& log, CLogListModel& list);

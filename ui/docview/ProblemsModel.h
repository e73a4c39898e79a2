#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <vector>

#include "IntegrityReport.h"

// The rows of the Problems window: the records whose line check failed and the findings of the
// integrity scan, in file order, each with its line, its record's Index, its problem code and its
// detail. Texts are made on demand; a row keeps only where its entry is.
class CProblemsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kLine, kIndex, kProblem, kDetail, kColumnCount };
  // The record position to select for a row: its record, or the one nearest to its line.
  static constexpr int kPositionRole = Qt::UserRole;

  explicit CProblemsModel(QObject* parent = nullptr);

  /// Shows the findings of `report` (nullptr: no rows), which it keeps until the next Attach.
  void Attach(std::shared_ptr<const CKIntegrityReport> report);

  /// The counts as the status bar shows them: "300 records · 13 bad · 2 gaps · 1 skipped", the
  /// records always, the rest only when present.
  static QString Summary(const CKIntegrityReport& report);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  static QVariant BadRecordData(const BadRecord& record, int column, int role);

  std::shared_ptr<const CKIntegrityReport> m_report;
  std::vector<ReportEntry> m_rows;
};

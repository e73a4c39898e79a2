#pragma once

#include <QAbstractTableModel>
#include <QString>

#include "IntegrityReport.h"

// The rows of the Problems window: one finding of the integrity scan each, in file order, with
// its line, its record's Index, its problem code and its detail. Texts are made on demand; the
// model stores nothing per row.
class CProblemsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kLine, kIndex, kProblem, kDetail, kColumnCount };
  // The record position to select for a row: its record, or the one nearest to its line.
  static constexpr int kPositionRole = Qt::UserRole;

  explicit CProblemsModel(QObject* parent = nullptr);

  /// Shows the findings of `report` (nullptr: no rows). The model reads the report until the next
  /// Attach, so whoever changes or frees it must Attach(nullptr) first.
  void Attach(const CKIntegrityReport* report);

  /// The counts as the status bar shows them: "300 records · 13 bad · 2 gaps · 1 skipped", the
  /// records always, the rest only when present.
  static QString Summary(const CKIntegrityReport& report);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  const CKIntegrityReport* m_report = nullptr;
};

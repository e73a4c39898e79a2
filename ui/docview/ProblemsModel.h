#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <memory>
#include <vector>

#include "IntegrityReport.h"

class CLineChanges;

// The rows of the Problems window: the records whose line check failed and the findings of the
// integrity scan, and the lines changed against an earlier state of the log, in file order, each
// with its line, its record's Index, its problem code and its detail. Texts are made on demand;
// the rows are kept as runs of consecutive entries of one list, so a log with a notice on nearly
// every line costs a few runs, not a row each.
class CProblemsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kLine, kIndex, kProblem, kDetail, kColumnCount };
  // The record position to select for a row: its record, or the one nearest to its line.
  static constexpr int kPositionRole = Qt::UserRole;
  // The line to show for a row about a line that is no record (skipped-line, text-line); 0 for
  // the others.
  static constexpr int kOtherLineRole = Qt::UserRole + 1;

  explicit CProblemsModel(QObject* parent = nullptr);

  /// Shows the findings of `report` (nullptr: no rows) and the changed lines of `changes`, which
  /// it keeps until the next Attach.
  void Attach(std::shared_ptr<const CKIntegrityReport> report,
              std::shared_ptr<const CLineChanges> changes = nullptr);

  /// The counts as the status bar shows them: "300 records · 13 bad · 2 gaps · 1 skipped", the
  /// records always, the rest only when present.
  static QString Summary(const CKIntegrityReport& report);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  // Where a row comes from: a bad record, a finding, a changed line, or the notice of a different
  // log; `item` is its place in its list.
  enum class Source : uint8_t { kBadRecord, kFinding, kChange, kDifferentLog };
  struct Run {
    uint32_t firstRow;
    uint32_t firstItem;  // rows firstRow, firstRow + 1 ... are items firstItem, firstItem + 1 ...
    Source source;
  };
  void AddRow(Source source, uint32_t item);
  const Run& RunOf(int row) const;
  static QVariant BadRecordData(const BadRecord& record, int column, int role);
  QVariant ChangeData(Source source, uint32_t change, int column, int role) const;

  std::shared_ptr<const CKIntegrityReport> m_report;
  std::shared_ptr<const CLineChanges> m_changes;
  std::vector<Run> m_runs;
  int m_rowCount = 0;
};

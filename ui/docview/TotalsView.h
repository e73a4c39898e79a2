#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "BackgroundJob.h"
#include "KCodePage.h"
#include "Totals.h"

class CKRecordset;
class QComboBox;
class QLabel;
class QTableView;

// The rows of the Totals table: one per group, in the chosen order, then the total row, which
// stays last whatever the order.
class CTotalsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kKey, kLabel, kRecords, kGood, kBad, kAmount, kBadAmount, kDuration, kColumns };
  // The share of the largest group's amount, 0 to 1, under this role in the amount column.
  static constexpr int kBarRole = Qt::UserRole + 1;

  explicit CTotalsModel(QObject* parent = nullptr);

  /// Shows `totals` (nullptr: no rows); labels decode with `codePage`.
  void SetTotals(std::shared_ptr<const CKTotals> totals, const CKCodePage& codePage);
  const CKTotals* GetTotals() const { return m_totals.get(); }
  /// The group of `row`; nullptr for the total row and out of range.
  const TotalsGroup* GroupOfRow(int row) const;
  bool IsTotalRow(int row) const { return m_totals && row == static_cast<int>(m_groups.size()); }

  /// The table as tab-separated text: the titles, then every row as shown.
  QString ToTsv() const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

 private:
  QString Text(int row, int column) const;

  std::shared_ptr<const CKTotals> m_totals;
  std::vector<TotalsGroup> m_groups;  // in the shown order
  CKCodePage m_codePage = CKCodePage::Default();
  double m_largestAmount = 0;
  int m_sortColumn = kKey;
  Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
};

// The Totals window's content: a group-by choice above a table of the totals of the records the
// list shows, with a bar in each amount cell and a total row. Double-clicking a group asks for
// the list to be filtered to it (groupActivated).
//
// Threads: the totals are taken by a CBackgroundJob of the view's own, from the records and
// positions it was given, which it holds; the GUI thread never waits for it. Records appended to
// the same rows (the same basis) are added to the totals of the records before them, which the
// view keeps, instead of taking all again; a refresh of the same rows while the job runs does not
// restart it (a growing log would never let it end): the new records are added once it is in.
class CTotalsView : public QWidget {
  Q_OBJECT

 public:
  explicit CTotalsView(QWidget* parent = nullptr);
  ~CTotalsView() override;

  struct Shown {
    std::shared_ptr<const CKRecordset> log;     // none: no totals
    std::optional<std::vector<int>> positions;  // in any order; none: every record
    QString partialNote;  // the records are the first part of the file only: says so
    // The same basis: the same rows, grown by records appended to the log, if at all.
    unsigned basis = 0;
  };
  using ShownRecords = std::function<Shown()>;
  /// Totals of what `shown` gives, asked anew at every computation (an empty function: none).
  /// Recomputes.
  void SetRecords(ShownRecords shown);
  /// The list's shown rows changed: recompute, adding only the records appended since when the
  /// basis is the same.
  void Refresh();
  void SetCodePage(const CKCodePage& codePage);
  void SetKey(TotalsKey key);
  /// Amounts beyond these bounds add 0, as in the log's check; takes effect at the next Refresh.
  void SetBounds(const PlausibleBounds& bounds);
  TotalsKey GetKey() const { return m_key; }
  /// Stops a running computation; never waits.
  void Cancel();
  bool IsComputing() const { return m_job.IsRunning(); }
  /// The totals shown, of the records the list showed when they were taken.
  std::shared_ptr<const CKTotals> GetTotals() const { return m_totals; }
  bool IsFiltered() const { return m_filtered; }

  CTotalsModel& GetModel() { return *m_model; }
  QTableView& GetTable() { return *m_table; }
  /// The width that shows every column of the table whole.
  int PreferredWidth() const;
  /// Copies the table as tab-separated text with its titles.
  void Copy() const;

 signals:
  /// A group was double-clicked: records whose `key` is `value` (label: its label, in the
  /// log's bytes).
  void groupActivated(TotalsKey key, uint32_t value, const QByteArray& label);
  /// New totals are shown.
  void totalsShown();

 private:
  // The totals of the records before the ended count of `log` (those that no append changes),
  // of one basis: appended records are added to a copy of them.
  struct Running {
    std::shared_ptr<const CKTotals> ended;
    int endedCount = 0;
    unsigned basis = 0;
    bool filtered = false;
  };

  void Start(bool again = false);
  void OnFinished(std::shared_ptr<const CKTotals> totals, bool filtered,
                  const QString& partialNote);
  void OnDoubleClicked(const QModelIndex& index);

  QComboBox* m_keyChoice = nullptr;
  QTableView* m_table = nullptr;
  QLabel* m_state = nullptr;
  CTotalsModel* m_model = nullptr;

  PlausibleBounds m_bounds;
  ShownRecords m_shown;
  std::shared_ptr<const CKTotals> m_totals;
  bool m_filtered = false;  // the shown totals are those of a filtered list
  QString m_partialNote;    // of the records the shown totals were taken from
  CKCodePage m_codePage = CKCodePage::Default();
  TotalsKey m_key = TotalsKey::kShift;

  CBackgroundJob m_job;
  bool m_again = false;  // refreshed while the job ran
  unsigned m_jobBasis = 0;
  Running m_running;
};

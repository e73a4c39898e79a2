#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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
// Threads: the totals are taken on a worker thread of the view's own; the GUI thread starts it,
// takes its result through a queued call and never waits for it but in Cancel, which the worker
// answers within one block of 65536 records. The records must stay alive until Cancel returns:
// whoever frees them calls Cancel (or SetRecords(nullptr)) first.
class CTotalsView : public QWidget {
  Q_OBJECT

 public:
  explicit CTotalsView(QWidget* parent = nullptr);
  ~CTotalsView() override;

  using ShownRecords = std::function<std::optional<std::vector<int>>()>;
  /// Totals of `log` (nullptr: none). `shown` gives the positions the list shows, in any order,
  /// or nothing while the list shows every record (so does an empty function). Recomputes.
  void SetRecords(const CKRecordset* log, ShownRecords shown = {});
  /// The list's shown rows changed: recompute.
  void Refresh();
  void SetCodePage(const CKCodePage& codePage);
  void SetKey(TotalsKey key);
  /// Amounts beyond these bounds add 0, as in the log's check; takes effect at the next Refresh.
  void SetBounds(const PlausibleBounds& bounds) { m_bounds = bounds; }
  TotalsKey GetKey() const { return m_key; }
  /// Stops a running computation and waits for it.
  void Cancel();
  bool IsComputing() const { return m_worker.joinable(); }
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
  void Start();
  void OnFinished(unsigned generation, std::shared_ptr<const CKTotals> totals, bool filtered);
  void OnDoubleClicked(const QModelIndex& index);

  QComboBox* m_keyChoice = nullptr;
  QTableView* m_table = nullptr;
  QLabel* m_state = nullptr;
  CTotalsModel* m_model = nullptr;

  const CKRecordset* m_log = nullptr;
  PlausibleBounds m_bounds;
  ShownRecords m_shown;
  std::shared_ptr<const CKTotals> m_totals;
  bool m_filtered = false;  // the shown totals are those of a filtered list
  CKCodePage m_codePage = CKCodePage::Default();
  TotalsKey m_key = TotalsKey::kShift;

  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
  unsigned m_generation = 0;  // results of an older start are dropped
};

/*
 * Sums the records a list shows into groups and presents them as a sortable table that can be
 * copied as text. Start asks the view's callback for the current rows and hands them to a
 * background job, which adds them up in blocks; OnFinished then gives the result to the model,
 * which keeps its own sorted copy of the groups for the table. Refresh lets a later job continue
 * from the sums kept in m_running, as long as basis, key and filtering still match. SetRecords and
 * SetKey drop those sums, so the next job counts from the first record.
 */
#include "TotalsView.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <system_error>

#include "KRecordset.h"
#include "ListColors.h"
#include "Money.h"
#include "TextContrast.h"
#include "TsvText.h"

namespace {

// The worker looks at its cancel flag after each block of records.
constexpr int kBlockRecords = 65536;
constexpr QRgb kAmountBar = ListColors::kGrid;
// For a palette whose text is light: the same blue, dark enough to read light text on.
constexpr QRgb kAmountBarDark = qRgb(0x2E, 0x4F, 0x80);
constexpr int kBarInset = 2;

// Indexed by CTotalsModel::Column, so the order must follow that enum. The first title is empty
// because headerData takes it from the key of the totals.
const char* const kColumnTitles[CTotalsModel::kColumns] = {
    "", "Label", "Records", "Good", "Bad", "Amount", "Bad Amount", "Duration"};
// The constructor stores each index as item data and the combo box's slot casts it back to
// TotalsKey, so the order here must be that of the enum.
const char* const kKeyChoices[kTotalsKeyCount] = {"Shift",   "Employee", "Day",
                                                  "Station", "Service",  "Month"};

// Decides both whether the table shows the label column and whether ToTsv writes it; a new key
// with labels has to be added here.
bool HasLabel(TotalsKey key) {
  return key == TotalsKey::kEmployee || key == TotalsKey::kService;
}

// FormatMoney's return value is used as the length of the text, so only that part of the buffer is
// read.
QString AmountText(MoneySum value) {
  char buffer[kMoneyTextSize];
  return QString::fromLatin1(buffer, FormatMoney(value, buffer));
}

// Draws a bar behind the amount, as long as the cell's share of the largest group's amount.
class CAmountBarDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QVariant share = index.data(CTotalsModel::kBarRole);
    // The total row has no share and so gets no bar. A selected cell gets none either, as its
    // highlight is painted over the same area.
    if (share.isValid() && !(option.state & QStyle::State_Selected)) {
      QRect bar = option.rect.adjusted(kBarInset, kBarInset, -kBarInset, -kBarInset);
      bar.setWidth(qRound(bar.width() * std::clamp(share.toDouble(), 0.0, 1.0)));
      const QColor text = option.palette.color(QPalette::Text);
      const bool readable =
          TextContrast::Ratio(text, QColor(kAmountBar)) >= TextContrast::kMinimumRatio;
      painter->fillRect(bar, QColor(readable ? kAmountBar : kAmountBarDark));
    }
    // The base class draws the text last, on top of the bar. The model returns no background
    // brush, which would cover the bar.
    QStyledItemDelegate::paint(painter, option, index);
  }
};

}  // namespace

CTotalsModel::CTotalsModel(QObject* parent) : QAbstractTableModel(parent) {}

void CTotalsModel::SetTotals(std::shared_ptr<const CKTotals> totals, const CKCodePage& codePage) {
  beginResetModel();
  m_totals = std::move(totals);
  m_codePage = codePage;
  // A copy, since sort reorders the groups while the totals themselves are shared and const.
  m_groups = m_totals ? m_totals->Groups() : std::vector<TotalsGroup>();
  // Starting from 0 means that groups with only negative or zero amounts leave it at 0, and data
  // then gives no bars.
  m_largestAmount = 0;
  for (const TotalsGroup& group : m_groups)
    m_largestAmount = std::max(m_largestAmount, static_cast<double>(group.sums.amount));
  endResetModel();
  headerDataChanged(Qt::Horizontal, kKey, kKey);
  // The new groups come in the order of the totals, so the user's last choice is applied again.
  // This waits until the reset has ended because sort emits layout signals of its own.
  sort(m_sortColumn, m_sortOrder);
}

const TotalsGroup* CTotalsModel::GroupOfRow(int row) const {
  return row >= 0 && row < static_cast<int>(m_groups.size()) ? &m_groups[row] : nullptr;
}

int CTotalsModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !m_totals) return 0;
  // One more for the total row: totals without any group still show one row, no totals show none.
  return static_cast<int>(m_groups.size()) + 1;
}

int CTotalsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

// Serves both the cells and ToTsv, so copied text is the same as what the table shows.
QString CTotalsModel::Text(int row, int column) const {
  if (!m_totals) return {};
  const TotalsGroup* group = GroupOfRow(row);
  if (group == nullptr && !IsTotalRow(row)) return {};
  const TotalsSums& sums = group ? group->sums : m_totals->Total();
  switch (column) {
    case kKey:
      if (!group) return tr("Total");
      return QString::fromStdString(CKTotals::KeyText(m_totals->Key(0), group->key[0]));
    case kLabel: {
      if (!group) return {};
      QString label;
      for (const char c : group->label[0]) {
        // The label is decoded byte by byte. The cast matters where char is signed: byte 0xE9
        // would otherwise reach Decode as a negative number.
        const char32_t u = m_codePage.Decode(static_cast<unsigned char>(c));
        // A code point above 0xFFFF does not fit into one QChar, so the replacement character
        // stands in for it.
        label += u <= 0xFFFF ? QChar(static_cast<char16_t>(u)) : QChar(QChar::ReplacementCharacter);
      }
      return label;
    }
    case kRecords:
      return QString::number(sums.records);
    case kGood:
      return QString::number(sums.good);
    case kBad:
      return QString::number(sums.bad);
    case kAmount:
      return AmountText(sums.amount);
    case kBadAmount:
      return AmountText(sums.badAmount);
    case kDuration:
      return QString::fromStdString(FormatHours(sums.durationSeconds));
    default:
      return {};
  }
}

QVariant CTotalsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row();
  switch (role) {
    case Qt::DisplayRole:
      return Text(row, index.column());
    case Qt::TextAlignmentRole:
      // Relies on the enum's order: every column from kRecords on holds figures and is aligned
      // right.
      return QVariant::fromValue(Qt::AlignVCenter |
                                 (index.column() >= kRecords ? Qt::AlignRight : Qt::AlignLeft));
    case Qt::FontRole:
      if (IsTotalRow(row)) {
        QFont font = QApplication::font();
        font.setBold(true);
        return font;
      }
      return {};
    case kBarRole: {
      const TotalsGroup* group = GroupOfRow(row);
      // Leaving here when the largest amount is 0 also keeps the division below from dividing by
      // zero.
      if (index.column() != kAmount || !group || m_largestAmount <= 0) return {};
      // With a largest amount of 200, a group of 50 gives 0.25 and one of -50 gives 0.
      return std::max(0.0, static_cast<double>(group->sums.amount)) / m_largestAmount;
    }
    default:
      return {};
  }
}

QVariant CTotalsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section == kKey) {
    return QString::fromLatin1(m_totals ? TotalsKeyTitle(m_totals->Key(0)) : "");
  }
  return section >= 0 && section < kColumns ? tr(kColumnTitles[section]) : QVariant();
}

void CTotalsModel::sort(int column, Qt::SortOrder order) {
  // Remembered even when there are no groups yet, so that SetTotals can apply it to the next ones.
  m_sortColumn = column;
  m_sortOrder = order;
  if (m_groups.empty()) return;
  // Counts and durations are widened to MoneySum too, so one comparison serves all the figure
  // columns.
  const auto number = [column](const TotalsGroup& g) -> MoneySum {
    switch (column) {
      case kRecords:
        return g.sums.records;
      case kGood:
        return g.sums.good;
      case kBad:
        return g.sums.bad;
      case kAmount:
        return g.sums.amount;
      case kBadAmount:
        return g.sums.badAmount;
      case kDuration:
        return g.sums.durationSeconds;
      default:
        return 0;
    }
  };
  const auto byKey = [](const TotalsGroup& a, const TotalsGroup& b) {
    return a.key[0] != b.key[0] ? a.key[0] < b.key[0] : a.key[1] < b.key[1];
  };
  // Equal labels or figures fall back to the key, which makes the order definite: two groups of 5
  // records with keys 3 and 7 come as 3, 7 ascending and 7, 3 descending. Labels are compared as
  // stored, before decoding.
  const auto less = [&](const TotalsGroup& a, const TotalsGroup& b) {
    if (column == kLabel && a.label[0] != b.label[0]) return a.label[0] < b.label[0];
    if (column >= kRecords) {
      const MoneySum x = number(a), y = number(b);
      if (x != y) return x < y;
    }
    return byKey(a, b);
  };
  // Sorting only moves rows and keeps their number, so layout signals are enough; a reset would
  // also clear the selection.
  emit layoutAboutToBeChanged();
  std::stable_sort(m_groups.begin(), m_groups.end(),
                   [&](const TotalsGroup& a, const TotalsGroup& b) {
                     // Descending swaps the arguments instead of negating the result: a negated
                     // comparison would be true for equal groups, which std::stable_sort does not
                     // allow.
                     return order == Qt::AscendingOrder ? less(a, b) : less(b, a);
                   });
  emit layoutChanged();
}

QString CTotalsModel::ToTsv() const {
  QString text;
  const auto line = [&text](QStringList fields) {
    // Fields are converted before they are joined, so the tabs and the newline added afterwards
    // remain the separators.
    for (QString& field : fields) field = TsvFieldText(field);
    text += fields.join(QLatin1Char('\t')) + QLatin1Char('\n');
  };
  // Titles and rows use this same test, which keeps their columns aligned.
  const bool label = m_totals && HasLabel(m_totals->Key(0));
  QStringList titles;
  for (int column = 0; column < kColumns; ++column)
    if (column != kLabel || label) titles << headerData(column, Qt::Horizontal).toString();
  line(titles);
  // rowCount includes the total row, so it is written last; without totals only the titles are
  // written.
  for (int row = 0; row < rowCount(); ++row) {
    QStringList fields;
    for (int column = 0; column < kColumns; ++column)
      if (column != kLabel || label) fields << Text(row, column);
    line(fields);
  }
  return text;
}

CTotalsView::CTotalsView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TotalsView"));
  m_keyChoice = new QComboBox(this);
  for (int key = 0; key < kTotalsKeyCount; ++key) m_keyChoice->addItem(tr(kKeyChoices[key]), key);
  m_state = new QLabel(this);
  auto* top = new QHBoxLayout;
  auto* groupBy = new QLabel(tr("Gr&oup by:"), this);
  groupBy->setBuddy(m_keyChoice);
  top->addWidget(groupBy);
  top->addWidget(m_keyChoice);
  top->addStretch();
  top->addWidget(m_state);

  m_model = new CTotalsModel(this);
  m_table = new QTableView(this);
  m_table->setModel(m_model);
  // The table does not take ownership of a delegate, so the parent given here is what deletes it.
  m_table->setItemDelegateForColumn(CTotalsModel::kAmount, new CAmountBarDelegate(m_table));
  m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_table->verticalHeader()->hide();
  // Compact rows, as in the log list.
  m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 6);
  m_table->setSortingEnabled(true);
  // Enabling sorting alone would sort by whatever the header's indicator happens to be; this sets
  // it to the key, ascending, as the model starts out.
  m_table->sortByColumn(CTotalsModel::kKey, Qt::AscendingOrder);
  m_table->setColumnHidden(CTotalsModel::kLabel, true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  layout->addLayout(top);
  layout->addWidget(m_table);

  // Connected after the box is filled, because adding the first item already emits
  // currentIndexChanged.
  connect(m_keyChoice, &QComboBox::currentIndexChanged, this, [this](int index) {
    SetKey(static_cast<TotalsKey>(m_keyChoice->itemData(index).toInt()));
  });
  connect(m_table, &QAbstractItemView::doubleClicked, this, &CTotalsView::OnDoubleClicked);
}

CTotalsView::~CTotalsView() = default;

void CTotalsView::SetRecords(ShownRecords shown) {
  m_shown = std::move(shown);
  // A basis only has meaning within one source: the new one could use the same number for quite
  // different rows.
  m_running = {};
  Start();
}

void CTotalsView::Refresh() {
  if (m_job.IsRunning()) {
    // The same rows, grown: the job goes on, and what was appended is added after it.
    const unsigned basis = m_shown ? m_shown().basis : 0;
    // Several refreshes during one job collapse into this flag, and one further job takes them all
    // in. With another basis the job is counting rows no longer shown, so Start cancels it.
    if (basis == m_jobBasis) {
      m_again = true;
      return;
    }
  }
  Start(true);
}

void CTotalsView::SetCodePage(const CKCodePage& codePage) {
  m_codePage = codePage;
  // Only the labels change: the same totals, decoded anew.
  if (m_totals) m_model->SetTotals(m_totals, m_codePage);
}

void CTotalsView::SetKey(TotalsKey key) {
  if (key == m_key) return;
  // Set before the combo box is moved: that emits currentIndexChanged, which calls SetKey again,
  // and the second call ends at the comparison above.
  m_key = key;
  m_keyChoice->setCurrentIndex(m_keyChoice->findData(static_cast<int>(key)));
  m_running = {};
  Start();
}

void CTotalsView::SetBounds(const PlausibleBounds& bounds) {
  if (bounds.maxAmountMicros != m_bounds.maxAmountMicros ||
      bounds.maxDurationSeconds != m_bounds.maxDurationSeconds)
    m_running = {};  // what counted may not any more: taken anew
  m_bounds = bounds;
}

void CTotalsView::Cancel() {
  m_job.Cancel();
  // A pending rerun goes with the job. Start calls this first too, and loses nothing by it, as it
  // asks for the current rows itself.
  m_again = false;
}

namespace {

// Adds the records at `positions` (ascending), a block at a time, until cancelled.
void AddBlocks(CKTotals& totals, const CKRecordset& log, std::span<const int> positions,
               const std::atomic<bool>& cancelled) {
  // 150000 positions go in blocks of 65536, 65536 and 18928. A cancelled run leaves partial sums,
  // which the caller has to discard.
  for (size_t first = 0; first < positions.size() && !cancelled; first += kBlockRecords)
    totals.Add(log,
               positions.subspan(first, std::min<size_t>(kBlockRecords, positions.size() - first)));
}

void AddBlocks(CKTotals& totals, const CKRecordset& log, int first, int last,
               const std::atomic<bool>& cancelled) {
  // `last` is exclusive, and nothing is added when `first` has already reached it.
  for (; first < last && !cancelled; first += kBlockRecords)
    totals.Add(log, first, std::min(last, first + kBlockRecords));
}

}  // namespace

void CTotalsView::Start(bool again) {
  Cancel();
  Shown shown;
  if (m_shown) shown = m_shown();
  if (shown.log == nullptr) {
    m_running = {};
    m_totals.reset();
    m_model->SetTotals(nullptr, m_codePage);
    m_state->clear();
    return;
  }
  // Read now, because the positions are moved into the job below.
  const bool filtered = shown.positions.has_value();
  // Taken on from the totals of the ended records only for the same rows grown.
  Running base;
  // If anything differs, or the log has become shorter than what was counted, base stays empty and
  // counting starts at record 0. Only then does the state say so; a continued count leaves the
  // present text readable.
  if (again && m_running.ended && m_running.basis == shown.basis &&
      m_running.ended->Key(0) == m_key && m_running.filtered == filtered &&
      shown.log->GetCount() >= m_running.endedCount)
    base = m_running;
  else
    m_state->setText(tr("Computing..."));
  // Refresh compares the current basis with this to tell whether the running job is still of use.
  m_jobBasis = shown.basis;
  // The job owns the log and positions and has copies of the key and bounds, so the worker reads
  // no members of the view; `this` is used only in the closure it returns. The lambda is mutable
  // because it trims and sorts the positions in place.
  const bool started = m_job.Start(
      [this, log = std::move(shown.log), key = m_key, bounds = m_bounds, filtered, base,
       basis = shown.basis, note = shown.partialNote, positions = std::move(shown.positions)](
          const CBackgroundJob::Context& context) mutable -> CBackgroundJob::Apply {
        const std::atomic<bool>& cancelled = context.cancelled;
        std::shared_ptr<CKTotals> totals;
        std::shared_ptr<CKTotals> ended;
        const int endedCount = log->GetEndedCount();
        try {
          if (base.ended) {
            // Added to as a copy: m_running shares the original, which must stay intact if this
            // job is cancelled.
            ended = std::make_shared<CKTotals>(*base.ended);
          } else {
            ended = std::make_shared<CKTotals>(key);
            ended->SetBounds(bounds);
          }
          if (!filtered) {
            // With 1000 records in the base, an ended count of 1500 and 1520 in all, `ended` takes
            // records 1000 to 1499 and `totals` also takes 1500 to 1519. Those last 20 are counted
            // again next time, as they may still change.
            AddBlocks(*ended, *log, base.endedCount, endedCount, cancelled);
            totals = std::make_shared<CKTotals>(*ended);
            AddBlocks(*totals, *log, endedCount, log->GetCount(), cancelled);
          } else {
            // Sums are taken in file order, whatever order the list shows; of the same rows
            // grown, only the records from the ended count before on are added.
            std::vector<int>& all = *positions;
            // Positions below the base's ended count are already in its sums and would be counted
            // twice.
            if (base.ended)
              all.erase(std::remove_if(all.begin(), all.end(),
                                       [from = base.endedCount](int p) { return p < from; }),
                        all.end());
            // Both the search for the split and AddBlocks need ascending positions; the check
            // spares sorting a list already in file order.
            if (!std::is_sorted(all.begin(), all.end())) std::sort(all.begin(), all.end());
            const std::span<const int> rows(all);
            // Positions 3, 8 and 12 with an ended count of 10 split at 2: 3 and 8 go into both
            // sums, 12 only into `totals`.
            const size_t split = static_cast<size_t>(
                std::lower_bound(all.begin(), all.end(), endedCount) - all.begin());
            AddBlocks(*ended, *log, rows.first(split), cancelled);
            totals = std::make_shared<CKTotals>(*ended);
            AddBlocks(*totals, *log, rows.subspan(split), cancelled);
          }
        } catch (const std::exception&) {
          totals.reset();  // out of memory: the window shows no totals
          ended.reset();
        }
        // Cancelled sums may lack blocks, so an empty result is returned and the view keeps what
        // it has.
        if (cancelled) return {};
        // Without totals no ended sums are kept either, so the next computation starts from the
        // beginning.
        Running running{totals ? ended : nullptr, endedCount, basis, filtered};
        return [this, totals, filtered, note, running = std::move(running)] {
          // Stored before OnFinished, which may call Start(true) at once and continue from it.
          m_running = running;
          OnFinished(totals, filtered, note);
        };
      });
  if (!started) {
    // No thread to compute on: the window says so instead of ending the program.
    m_running = {};
    m_model->SetTotals(nullptr, m_codePage);
    m_state->setText(tr("Cannot compute: no thread could start"));
  }
}

void CTotalsView::OnFinished(std::shared_ptr<const CKTotals> totals, bool filtered,
                             const QString& partialNote) {
  m_totals = totals;
  m_filtered = filtered;
  m_partialNote = totals ? partialNote : QString();
  m_table->setColumnHidden(CTotalsModel::kLabel, !HasLabel(m_key));
  m_model->SetTotals(totals, m_codePage);
  if (!totals) {
    m_state->setText(tr("Not enough memory"));
  } else {
    // The model's rows less the total row; this needs the model to have the new totals already.
    const auto groups = m_model->rowCount() - 1;
    const uint64_t records = totals->Total().records;
    const QString recordsText =
        filtered ? (records == 1 ? tr("1 shown record") : tr("%1 shown records").arg(records))
                 : (records == 1 ? tr("1 record") : tr("%1 records").arg(records));
    const QString groupsText = groups == 1 ? tr("1 group") : tr("%1 groups").arg(groups);
    QString text = recordsText + QStringLiteral(", ") + groupsText;
    if (!partialNote.isEmpty()) text += QStringLiteral("; ") + partialNote;
    m_state->setText(text);
  }
  m_table->resizeColumnsToContents();
  // Emitted once the model and column widths are up to date, so a receiver can already use
  // PreferredWidth.
  emit totalsShown();
  // The list changed while they were taken: they are taken again, of what it shows now (of the
  // same rows grown, what was appended is added).
  if (std::exchange(m_again, false)) Start(true);
}

void CTotalsView::OnDoubleClicked(const QModelIndex& index) {
  const TotalsGroup* group = m_model->GroupOfRow(index.row());
  // Double-clicking the total row does nothing, as it belongs to no group.
  if (group == nullptr || !m_model->GetTotals()) return;
  emit groupActivated(m_model->GetTotals()->Key(0), group->key[0],
                      QByteArray::fromStdString(group->label[0]));
}

int CTotalsView::PreferredWidth() const {
  // The scroll bar's width is counted even while it is hidden, so the columns still fit when it
  // appears.
  int width = 2 * m_table->frameWidth() + m_table->verticalScrollBar()->sizeHint().width();
  for (int column = 0; column < CTotalsModel::kColumns; ++column)
    if (!m_table->isColumnHidden(column)) width += m_table->columnWidth(column);
  const QMargins margins = layout()->contentsMargins();
  return width + margins.left() + margins.right();
}

void CTotalsView::Copy() const {
  // Totals of part of a file say so below the table, wherever they are pasted.
  QString text = m_model->ToTsv();
  if (!m_partialNote.isEmpty()) text += TsvFieldText(m_partialNote) + QLatin1Char('\n');
  QApplication::clipboard()->setText(text);
}

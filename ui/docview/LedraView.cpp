#include "LedraView.h"

#include <QColor>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <iterator>
#include <new>
#include <numeric>
#include <utility>

#include "CaseFolding.h"
#include "FilterBar.h"
#include "FindBar.h"
#include "LedraDoc.h"
#include "LineChanges.h"
#include "LogColumns.h"
#include "LogListModel.h"
#include "LogSearch.h"
#include "OtherLines.h"
#include "ParallelChunks.h"
#include "RecordLookup.h"
#include "ShownRowsWorker.h"

namespace {

// The view scrolls its own content only when it is smaller than this; the list covers the rest.
constexpr QSize kScrollTotalSize(100, 100);
const QColor kRowImageMask(255, 0, 255);
constexpr char kRowImages[] = ":/ledra/rows.png";
constexpr char kRowImages2x[] = ":/ledra/rows@2x.png";
// The widest text of a narrow column: a stamp, in the 120-pixel Start and End columns.
constexpr char kWidestStamp[] = "2000/00/00-00:00:00";
constexpr qreal kSmallestPointSize = 7.0;

// The column widths suit a compact 8-point system font, in which a whole stamp fits its column.
// Wider desktop fonts would shorten every stamp to "2010/05/03-08:0...", so the list takes a
// narrower form of its font, or a smaller size of it, until a stamp fits again.
void FitListFont(CKListCtrl& list) {
  const int room = kLogColumns[1].width;
  const auto fits = [room](const QFont& font) {
    return QFontMetrics(font).horizontalAdvance(QString::fromLatin1(kWidestStamp)) +
               2 * CKListCtrl::kTextInset <
           room;
  };
  QFont font = list.font();
  if (fits(font)) return;
  QFont condensed = font;
  condensed.setStretch(QFont::SemiCondensed);
  if (fits(condensed)) font = condensed;
  while (!fits(font) && font.pointSizeF() - 0.5 >= kSmallestPointSize) {
    font.setPointSizeF(font.pointSizeF() - 0.5);
  }
  list.setFont(font);
}

}  // namespace

CLedraView::CLedraView(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  auto* client = new QWidget;
  client->setMinimumSize(kScrollTotalSize);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  m_filterBar = new CFilterBar(client);
  m_findBar = new CFindBar(client);
  m_filterBar->hide();
  m_findBar->hide();
  layout->addWidget(m_filterBar);
  layout->addWidget(&m_listCtrl, 1);
  layout->addWidget(m_findBar);
  setWidget(client);
  m_search = new CLogSearch(this);
  m_rowsWorker = new CShownRowsWorker(this);
  connect(m_rowsWorker, &CShownRowsWorker::done, this, &CLedraView::OnShownRowsMade);
  connect(m_filterBar, &CFilterBar::specChanged, this, &CLedraView::OnFilterBarChanged);
  m_filterBar->SetLogDays([this]() -> CFilterBar::DayRange {
    const CKRecordset* log = m_model->GetLog();
    LogDateTime first{};
    LogDateTime last{};
    if (log == nullptr || !StartDayRange(*log, WorkerCount(), first, last)) return {};
    return {QDate(first.year, first.month, first.day), QDate(last.year, last.month, last.day)};
  });
  connect(m_filterBar, &CFilterBar::closeRequested, this, [this] {
    m_filterBar->hide();
    m_listCtrl.setFocus();
  });
  connect(m_findBar, &CFindBar::findRequested, this, &CLedraView::FindNext);
  connect(m_findBar, &CFindBar::optionsChanged, this, &CLedraView::ResetFind);
  connect(m_findBar, &CFindBar::closeRequested, this, [this] {
    m_findBar->hide();
    m_search->Cancel();
    m_model->SetHighlight(nullptr);
    m_listCtrl.setFocus();
  });
  connect(m_search, &CLogSearch::found, this, &CLedraView::OnFound);
  connect(m_search, &CLogSearch::counted, this, &CLedraView::OnCounted);

  // A missing strip leaves the image list empty: rows are then drawn without images.
  m_imageList.Add(QImage(QString::fromLatin1(kRowImages)), kRowImageMask);
  // Their twice-as-fine versions (a "@2x" file loads with device pixel ratio 2) for HiDPI screens.
  m_imageList.Add(QImage(QString::fromLatin1(kRowImages2x)), kRowImageMask);
  m_listCtrl.SetImageList(&m_imageList);
  m_listCtrl.setAccessibleName(QStringLiteral("Records"));
  FitListFont(m_listCtrl);
  m_model = new CLogListModel(this);
  m_listCtrl.setModel(m_model);
  for (int column = 0; column < kColumnCount; ++column) {
    m_listCtrl.SetColumnWidth(column, kLogColumns[column].width);
  }
  ConnectRowSignals();
}

CLedraView::~CLedraView() {
  m_search->Cancel();
  m_rowsWorker->Cancel();
  // The list goes before the model it shows; the scroll area would delete it later.
  m_listCtrl.setModel(nullptr);
}

void CLedraView::SetDocument(CLedraDoc* document) {
  if (m_document != nullptr) disconnect(m_document, nullptr, this, nullptr);
  m_document = document;
  if (m_document != nullptr) connect(m_document, &CDocument::updated, this, &CLedraView::OnUpdate);
}

void CLedraView::OnInitialUpdate() {
  OnUpdate(CDocument::kHintInitialUpdate);
}

void CLedraView::OnUpdate(int hint) {
  if (m_document == nullptr) return;
  switch (hint) {
    case CDocument::kHintRowsAppended:
      OnRowsAppended();
      return;
    case CDocument::kHintIntegrityChanged:
      m_model->SetLineChanges(m_document->GetLineChanges());
      // Rows shown for their findings change with the report.
      if (m_filterSpec.status == StatusChoice::kWithFindings) RequestShownRows();
      return;
    default:
      break;
  }
  // Another log: whatever was being made for the one before is of no use.
  m_rowsWorker->Cancel();
  m_search->Cancel();
  FillList(m_document->GetLogShared(), *m_model);
  m_model->SetLineChanges(m_document->GetLineChanges());
  RequestShownRows();
  // Another file (or none) starts at its first column; a reload keeps the place.
  if (m_document->GetPathName() != m_shownPath || m_shownPath.isEmpty())
    m_listCtrl.horizontalScrollBar()->setValue(0);
  m_shownPath = m_document->GetPathName();
  m_filterBar->LogChanged();
  m_document->SetModifiedFlag(false);
}

void CLedraView::SetCodePage(const CKCodePage& codePage) {
  m_model->SetCodePage(codePage);
  // Texts read differently now: what matched may not, and the other way round.
  ResetFind();
  if (m_filterSpec.HasText()) RequestShownRows();
}

const CKCodePage& CLedraView::GetCodePage() const {
  return m_model->GetCodePage();
}

int CLedraView::GetShownCount() const {
  return m_model->GetRecordRowCount();
}

RecordPos CLedraView::RecordOfRow(ShownRow row) const {
  return RecordPos(m_model->RecordOfRow(row.value()));
}

ShownRow CLedraView::RowOfRecord(RecordPos position) const {
  return ShownRow(m_model->RowOfRecord(position.value()));
}

std::vector<int> CLedraView::ShownRecords() const {
  if (m_model->IsMapped()) {
    const std::vector<int32_t>& rows = *m_model->GetShownRows();
    return std::vector<int>(rows.begin(), rows.end());
  }
  std::vector<int> positions(static_cast<size_t>(m_model->GetRecordRowCount()));
  std::iota(positions.begin(), positions.end(), 0);
  return positions;
}

std::shared_ptr<const CKRecordset> CLedraView::GetShownLog() const {
  return m_model->GetLogShared();
}

RecordPos CLedraView::GetSelectedRecord() const {
  const QModelIndex current = m_listCtrl.currentIndex();
  if (!current.isValid() || !m_listCtrl.selectionModel()->isRowSelected(current.row()))
    return RecordPos::None();
  return RecordOfRow(ShownRow(current.row()));
}

bool CLedraView::SelectRecord(RecordPos position) {
  return SelectRow(RowOfRecord(position));
}

bool CLedraView::SelectRow(ShownRow shown) {
  const int row = shown.value();
  if (row < 0 || row >= m_model->rowCount()) return false;
  const QModelIndex index = m_model->index(row, 0);
  m_listCtrl.selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const int top = m_listCtrl.verticalScrollBar()->value();
  const int visible = qMax(1, m_listCtrl.viewport()->height() / m_listCtrl.GetRowHeight());
  // A far jump lands in the middle of the page, so the rows around it show too.
  const bool near = row >= top - visible && row < top + 2 * visible;
  m_listCtrl.scrollTo(
      index, near ? QAbstractItemView::EnsureVisible : QAbstractItemView::PositionAtCenter);
  return true;
}

void CLedraView::SortBy(int column, int order) {
  if (column < 0 || column >= kColumnCount || order < 0 || order > 2) return;
  m_sortColumn = column;
  m_sortOrder = static_cast<SortOrder>(order);
  CXHeaderCtrl& header = m_listCtrl.GetHeaderCtrl();
  header.setSortIndicator(column, order == 2 ? Qt::DescendingOrder : Qt::AscendingOrder);
  header.setSortIndicatorShown(order != 0);
  RequestShownRows();
}

void CLedraView::SetFilterSpec(const FilterSpec& spec) {
  m_filterSpec = spec;
  m_filterBar->SetSpec(spec);
  RequestShownRows();
}

void CLedraView::FilterByCellText(int column, const QString& text, bool exclude) {
  if (column < 0 || column >= kColumnCount) return;
  // One more condition: the rows shown narrow to those that also meet it.
  FilterSpec spec = m_filterSpec;
  const FilterCondition condition{text, column, true, exclude};
  if (!spec.conditions.contains(condition)) spec.conditions.append(condition);
  SetFilterSpec(spec);
  m_filterBar->show();
}

void CLedraView::ClearFilter() {
  SetFilterSpec(FilterSpec());
}

void CLedraView::ShowFilterBar() {
  m_filterBar->Activate();
}

void CLedraView::OnFilterBarChanged() {
  m_filterSpec = m_filterBar->Spec();
  RequestShownRows();
}

RecordFilter CLedraView::MakeRecordFilter() const {
  RecordFilter filter;
  filter.statuses = {m_filterSpec.status};
  if (m_document != nullptr) {
    // The filter keeps the report it was made with, whatever report the document takes meanwhile.
    filter.hasFindings = [integrity = m_document->GetIntegrityShared()](int position) {
      return integrity->HasFindings(position);
    };
  }
  for (const FilterCondition& condition : m_filterSpec.TextConditions()) {
    if (condition.regex) {
      // The matcher ledra-cli --regex takes; a pattern that does not compile shows no row.
      const std::array<char32_t, 256>& shown = GetCodePage().Table();
      CKPatternMatcher::Compiled compiled =
          MakePatternCondition(condition.text.toStdString(), shown, true);
      const bool valid = compiled.matcher != nullptr;
      if (!valid) compiled = MakePatternCondition("[^\\s\\S]", shown, true);
      filter.texts.push_back({CKTextMatcher(std::u32string(), shown, CKTextMatcher::kContains),
                              condition.column, valid && condition.exclude, compiled.matcher});
      continue;
    }
    const bool matchCase = condition.exact;
    filter.texts.push_back(
        {CKTextMatcher(MatcherNeedle(condition.text, matchCase),
                       ShownCharacters(GetCodePage(), matchCase),
                       condition.exact ? CKTextMatcher::kEquals : CKTextMatcher::kContains),
         condition.column, condition.exclude});
  }
  const auto stamp = [](const QDate& date, uint8_t fill) {
    const LogDateTime value{static_cast<uint16_t>(date.year()),
                            static_cast<uint8_t>(date.month()),
                            static_cast<uint8_t>(date.day()),
                            fill,
                            fill,
                            fill,
                            1};
    return StampValue(value);
  };
  // Whole days: from the first second of the first day to the last of the last.
  if (m_filterSpec.startFrom.isValid()) filter.startMin = stamp(m_filterSpec.startFrom, 0);
  if (m_filterSpec.startTo.isValid()) filter.startMax = stamp(m_filterSpec.startTo, 0xFF);
  return filter;
}

namespace {

// The amount of the good records among `rows` of `log` (every record when none), in row order.
MoneySum GoodAmount(const CKRecordset& log, const std::vector<int32_t>* rows, int count,
                    const PlausibleBounds& bounds, const std::atomic<bool>* cancel) {
  MoneySum total = 0;
  for (int row = 0; row < count; ++row) {
    if (cancel != nullptr && row % 65536 == 0 && *cancel) return 0;
    const int position = rows != nullptr ? (*rows)[static_cast<size_t>(row)] : row;
    if (log.GetStatus(position) == 0) total += CountedAmount(log.GetAmountMicros(position), bounds);
  }
  return total;
}

}  // namespace

MoneySum CLedraView::ShownGoodAmount() const {
  const CKRecordset* log = m_model->GetLog();
  if (log == nullptr || m_document == nullptr) return 0;
  const auto rows = m_model->GetShownRows();
  return GoodAmount(*log, rows.get(), m_model->GetRecordRowCount(), m_document->GetBounds(),
                    nullptr);
}

void CLedraView::RequestShownGoodAmount(std::function<void(MoneySum)> done) {
  m_amountJob.Cancel();
  if (m_model->GetLog() == nullptr || m_document == nullptr ||
      m_model->rowCount() < m_backgroundRecords) {
    done(ShownGoodAmount());
    return;
  }
  const bool started =
      m_amountJob.Start([log = m_model->GetLogShared(), rows = m_model->GetShownRows(),
                         count = m_model->GetRecordRowCount(), bounds = m_document->GetBounds(),
                         done](const CBackgroundJob::Context& context) -> CBackgroundJob::Apply {
        const MoneySum total = GoodAmount(*log, rows.get(), count, bounds, &context.cancelled);
        if (context.cancelled) return {};
        return [done, total] { done(total); };
      });
  if (!started) done(ShownGoodAmount());
}

bool CLedraView::ShowsEveryRecordInFileOrder() const {
  return m_filterSpec.IsEmpty() && m_sortOrder == SortOrder::kFileOrder;
}

CShownRowsWorker::Request CLedraView::RowsRequest() const {
  CShownRowsWorker::Request request;
  request.log = m_document != nullptr ? m_document->GetLogShared() : m_model->GetLogShared();
  if (!m_filterSpec.IsEmpty()) request.filter = MakeRecordFilter();
  request.column = m_sortColumn;
  request.order = m_sortOrder;
  return request;
}

void CLedraView::RequestShownRows() {
  m_rowsWorker->Cancel();
  m_merging = false;
  // Other lines being made are of rows that are no longer asked for.
  m_linesJob.Cancel();
  if (m_model->GetLog() == nullptr || ShowsEveryRecordInFileOrder()) {
    m_listCtrl.viewport()->unsetCursor();
    ApplyShownRows(m_document != nullptr ? m_document->GetLogShared() : m_model->GetLogShared(),
                   nullptr);
    return;
  }
  m_pendingLine = FileLine::None();
  CShownRowsWorker::Request request = RowsRequest();
  if (request.log->GetCount() < m_backgroundRecords || !m_rowsWorker->Start(request)) {
    // Small enough to make here at once; or no thread to spare, and it is made here all the same.
    m_listCtrl.viewport()->unsetCursor();
    OnShownRowsMade(request.log, CShownRowsWorker::MakeRows(request, nullptr));
    return;
  }
  // The list goes on showing the rows it has until the new ones are made.
  m_listCtrl.viewport()->setCursor(Qt::BusyCursor);
  emit statusNote(m_filterSpec.IsEmpty() ? tr("Sorting...") : tr("Filtering..."));
}

void CLedraView::OnShownRowsMade(std::shared_ptr<const CKRecordset> log,
                                 std::shared_ptr<std::vector<int32_t>> positions) {
  if (!positions) {
    m_listCtrl.viewport()->unsetCursor();
    emit statusNote(tr("Not enough memory to filter or sort the list."));
    return;
  }
  // A merge of appended rows keeps the list where it was; a new filter or sort shows the
  // selected row.
  const bool merge =
      log != m_model->GetLogShared() && m_model->GetLogShared() != nullptr && m_model->IsMapped();
  const bool toEnd = IsScrolledToEnd();
  QScrollBar* rows = m_listCtrl.verticalScrollBar();
  const int top = rows->value();
  // Rows merged in above them would push the selected row and the top row down (a sorted
  // list): the selected record keeps its place on the screen, else the top row's record.
  RecordPos anchor;
  int anchorOffset = 0;
  if (merge && m_merging) {
    const RecordPos selected = GetSelectedRecord();
    const int selectedRow = selected.IsNone() ? -1 : RowOfRecord(selected).value();
    const int visible = qMax(1, m_listCtrl.viewport()->height() / m_listCtrl.GetRowHeight());
    if (selectedRow >= top && selectedRow < top + visible) {
      anchor = selected;
      anchorOffset = selectedRow - top;
    } else {
      anchor = RecordOfRow(ShownRow(top));
    }
  }
  ApplyShownRows(std::move(log), std::move(positions));
  if (merge) {
    const ShownRow anchorRow = anchor.IsNone() ? ShownRow::None() : RowOfRecord(anchor);
    const int newTop = anchorRow.IsNone() ? top : anchorRow.value() - anchorOffset;
    rows->setValue(toEnd ? rows->maximum() : newTop);
  }
  if (!m_rowsWorker->IsRunning() && !MergeAppended()) {
    m_listCtrl.viewport()->unsetCursor();
    emit statusNote(QString());
  }
}

bool CLedraView::MergeAppended() {
  // The log grew while the rows were made: the records added since are filtered, sorted and
  // merged in, from where the rows shown stop being sure.
  const std::shared_ptr<const CKRecordset>& shown = m_model->GetLogShared();
  if (m_document == nullptr || shown == nullptr || shown == m_document->GetLogShared() ||
      !m_model->IsMapped())
    return false;
  CShownRowsWorker::Request request = RowsRequest();
  request.base = m_model->GetShownRows();
  request.first = shown->GetEndedCount();
  m_merging = true;
  if (request.log->GetCount() < m_backgroundRecords || !m_rowsWorker->Start(request))
    OnShownRowsMade(request.log, CShownRowsWorker::MakeRows(request, nullptr));
  return true;
}

void CLedraView::ApplyShownRows(std::shared_ptr<const CKRecordset> log,
                                std::shared_ptr<std::vector<int32_t>> positions) {
  if (!std::exchange(m_merging, false)) ++m_rowsBasis;
  const RecordPos selected = GetSelectedRecord();
  const bool grown = log != m_model->GetLogShared();
  if (!positions) {
    if (m_model->IsMapped() || grown) m_model->Attach(std::move(log));
  } else {
    m_model->SetShownRows(std::move(log), std::move(*positions));
  }
  if (!selected.IsNone()) SelectRecord(selected);
  if (!positions) RequestOtherLines();
  if (grown && !m_findBar->isHidden()) {
    // Grown rows: a search under way goes on (its match is found by record); a count made is
    // taken on to these rows.
    if (!m_search->IsRunning()) CountGrownRows(nullptr);
    m_findMatches.reset();
  } else {
    ResetFind();
  }
  emit shownRowsChanged();
}

void CLedraView::SetAllLines(bool on) {
  if (on == m_allLines) return;
  m_allLines = on;
  RequestOtherLines();
  emit allLinesChanged(on);
}

std::shared_ptr<const CKOtherLines> CLedraView::GetOtherLines() const {
  return m_model->GetOtherLines();
}

long CLedraView::GetSelectedOtherLine() const {
  const QModelIndex current = m_listCtrl.currentIndex();
  if (!current.isValid() || !m_listCtrl.selectionModel()->isRowSelected(current.row())) return -1;
  return m_model->OtherLineOfRow(current.row());
}

void CLedraView::RequestOtherLines() {
  m_linesJob.Cancel();
  std::shared_ptr<const CKRecordset> log =
      m_document != nullptr ? m_document->GetLogShared() : m_model->GetLogShared();
  if (!ShowsOtherLines() || log == nullptr) {
    m_pendingLine = FileLine::None();
    if (m_model->GetOtherLines()) ApplyOtherLines(m_model->GetLogShared(), nullptr);
    return;
  }
  if (m_model->GetOtherLines() && m_model->GetLogShared() == log) {
    if (!m_pendingLine.IsNone()) SelectOtherLine(std::exchange(m_pendingLine, FileLine::None()));
    return;
  }
  // The texts of skipped lines are read from the file: never on the GUI thread.
  const std::string path =
      m_document != nullptr ? QFile::encodeName(m_document->GetPathName()).toStdString() : "";
  const auto make = [log, path](const std::atomic<bool>* cancel) {
    std::shared_ptr<CKOtherLines> lines;
    try {
      lines = std::make_shared<CKOtherLines>();
      if (!MakeOtherLines(*log, path.c_str(), cancel, *lines)) lines.reset();
    } catch (const std::bad_alloc&) {
      lines.reset();
    }
    return lines;
  };
  const bool started = m_linesJob.Start(
      [this, log, make](const CBackgroundJob::Context& context) -> CBackgroundJob::Apply {
        std::shared_ptr<const CKOtherLines> lines = make(&context.cancelled);
        if (context.cancelled) return {};
        return [this, log, lines] {
          if (!lines) {
            emit statusNote(tr("Not enough memory to show every line."));
            return;
          }
          ApplyOtherLines(log, lines);
        };
      });
  if (!started) ApplyOtherLines(log, make(nullptr));
}

void CLedraView::ApplyOtherLines(std::shared_ptr<const CKRecordset> log,
                                 std::shared_ptr<const CKOtherLines> lines) {
  if (lines && !ShowsOtherLines()) return;
  const RecordPos selected = GetSelectedRecord();
  const std::shared_ptr<const CKOtherLines> before = m_model->GetOtherLines();
  const long selectedLine = GetSelectedOtherLine();
  const FileLine line = selectedLine >= 0
                            ? FileLine(before->Get(static_cast<size_t>(selectedLine)).line)
                            : FileLine::None();
  const bool toEnd = IsScrolledToEnd() && m_model->rowCount() > 0;
  QScrollBar* rows = m_listCtrl.verticalScrollBar();
  const int top = rows->value();
  m_model->SetOtherLines(std::move(log), std::move(lines));
  rows->setValue(toEnd ? rows->maximum() : top);
  if (!m_pendingLine.IsNone()) {
    SelectOtherLine(std::exchange(m_pendingLine, FileLine::None()));
  } else if (!selected.IsNone()) {
    SelectRecord(selected);
  } else if (!line.IsNone()) {
    SelectOtherLine(line);
  }
  if (toEnd) rows->setValue(rows->maximum());
  if (!m_search->IsRunning() && !m_findBar->isHidden()) CountGrownRows(nullptr);
  m_findMatches.reset();
  emit shownRowsChanged();
}

bool CLedraView::SelectOtherLine(FileLine line) {
  const std::shared_ptr<const CKOtherLines>& lines = m_model->GetOtherLines();
  if (!lines) return false;
  return SelectRow(ShownRow(m_model->RowOfOtherLine(lines->FindLine(line.value()))));
}

void CLedraView::SetBackgroundLimit(int records) {
  m_backgroundRecords = records;
}

bool CLedraView::IsScrolledToEnd() const {
  const QScrollBar* rows = m_listCtrl.verticalScrollBar();
  return rows->value() >= rows->maximum();
}

void CLedraView::OnRowsAppended() {
  if (m_model->GetLog() == nullptr) return;
  if (ShowsOtherLines()) {
    // The lines that are no records are made anew for the grown records.
    RequestOtherLines();
    return;
  }
  if (!m_model->IsMapped() && ShowsEveryRecordInFileOrder()) {
    // Every record in file order: the rows are the records, nothing to make.
    const bool toEnd = IsScrolledToEnd();
    m_model->RecordsAppended(m_document->GetLogShared(), m_model->GetLog()->GetEndedCount());
    if (!m_search->IsRunning()) CountGrownRows(nullptr);
    m_findMatches.reset();
    if (toEnd) m_listCtrl.verticalScrollBar()->setValue(m_listCtrl.verticalScrollBar()->maximum());
    emit shownRowsChanged();
    return;
  }
  // Rows being made go on: the appended records are merged into their result once it is in.
  if (m_rowsWorker->IsRunning()) return;
  MergeAppended();
}

bool CLedraView::IsProblem(int position) const {
  const CKRecordset* log = m_model->GetLog();
  if (log->GetStatus(position) != 0) return true;
  if (m_document == nullptr) return false;
  if (m_document->GetIntegrity().HasEvidence(position)) return true;
  const auto changes = m_document->GetLineChanges();
  return changes != nullptr && changes->HasChange(RecordPos(position));
}

bool CLedraView::SelectNextProblem(bool forward) {
  const int rows = m_model->rowCount();
  if (rows == 0 || m_model->GetLog() == nullptr) return false;
  // From the selected row (also a line that is no record); the focus alone (a current row nobody
  // selected) is no start.
  const int selected = GetSelectedRow().value();
  const int from = selected >= 0 ? selected : (forward ? -1 : rows);
  const int step = forward ? 1 : -1;
  int row = from;
  bool wrapped = false;
  for (int visited = 0; visited < rows; ++visited) {
    row += step;
    if (row >= rows || row < 0) {
      row = forward ? 0 : rows - 1;
      wrapped = selected >= 0;
    }
    const int position = m_model->RecordOfRow(row);
    if (position >= 0 && IsProblem(position)) {
      SelectRecord(RecordPos(position));
      if (wrapped) {
        emit statusNote(forward ? tr("Passed the end of the list; continued from the top.")
                                : tr("Passed the top of the list; continued from the end."));
      }
      return true;
    }
  }
  emit statusNote(tr("Every shown line is good and carries no evidence."));
  return false;
}

CLedraView::GoToResult CLedraView::GoToIndex(uint64_t index) {
  const CKRecordset* log = m_model->GetLog();
  if (log == nullptr || index > UINT32_MAX) return kGoToNotFound;
  const auto wanted = static_cast<uint32_t>(index);
  bool exists = false;
  for (int position = FindFirstIndex(*log, wanted); position >= 0;
       position = FindFirstIndex(*log, wanted, position + 1)) {
    exists = true;
    if (SelectRecord(RecordPos(position))) return kGoToDone;
  }
  return exists ? kGoToFilteredOut : kGoToNotFound;
}

CLedraView::GoToResult CLedraView::GoToLine(FileLine line) {
  const CKRecordset* log = m_model->GetLog();
  const int position = log != nullptr ? FindLine(*log, line.value()) : -1;
  if (position >= 0) return SelectRecord(RecordPos(position)) ? kGoToDone : kGoToFilteredOut;
  // A line that holds no record shows among the records in file order.
  const CKRecordset* latest = m_document != nullptr ? &m_document->GetLog() : log;
  if (latest == nullptr || line.IsNone() || line.value() > CountLines(*latest))
    return kGoToNotFound;
  if (!ShowsEveryRecordInFileOrder()) return kGoToOtherLineHidden;
  m_pendingLine = line;
  if (!m_allLines) {
    m_allLines = true;
    emit allLinesChanged(true);
  }
  RequestOtherLines();
  return kGoToDone;
}

void CLedraView::ShowFindBar() {
  m_findBar->Activate();
  ResetFind();
}

void CLedraView::ResetFind() {
  m_search->Cancel();
  m_findPattern.reset();
  m_findMatches.reset();
  if (!m_findBar->isVisible()) {
    m_model->SetHighlight(nullptr);
    return;
  }
  CurrentPattern();
  m_findBar->SetStatus(m_findPattern->ErrorText());
}

std::shared_ptr<const CFindPattern> CLedraView::CurrentPattern() {
  const FindOptions options = m_findBar->Options();
  if (!m_findPattern || !(m_findPattern->Options() == options)) {
    m_search->Cancel();
    m_findMatches.reset();
    m_findPattern = std::make_shared<const CFindPattern>(options, GetCodePage());
    m_model->SetHighlight(m_findPattern->IsValid() ? m_findPattern : nullptr);
  }
  return m_findPattern;
}

void CLedraView::FindNext(bool forward) {
  if (!m_findBar->isVisible()) {
    // F3 before anything was looked for opens the bar.
    if (m_findBar->Options().text.isEmpty()) {
      ShowFindBar();
      return;
    }
    m_findBar->show();
  }
  const std::shared_ptr<const CFindPattern> pattern = CurrentPattern();
  if (!pattern->IsValid()) {
    m_findBar->SetStatus(pattern->ErrorText());
    return;
  }
  const QModelIndex current = m_listCtrl.currentIndex();
  const int from = SearchRowOf(current.isValid() ? current.row() : -1, forward);
  if (m_findMatches) {
    // Counted already: the next match is a look-up.
    const std::vector<int>& rows = *m_findMatches;
    if (rows.empty()) {
      m_findBar->SetStatus(tr("Not found"));
      return;
    }
    bool wrapped = false;
    int row;
    if (forward) {
      const auto it = std::upper_bound(rows.begin(), rows.end(), from);
      wrapped = it == rows.end();
      row = wrapped ? rows.front() : *it;
    } else {
      const auto it = std::lower_bound(rows.begin(), rows.end(), from < 0 ? INT_MAX : from);
      wrapped = it == rows.begin();
      row = wrapped ? rows.back() : *(it - 1);
    }
    // The search's rows are the list's when mapped, else the records in file order.
    SelectRecord(RecordPos(m_model->IsMapped() ? m_model->RecordOfRow(row) : row));
    ShowFindCount(wrapped && from >= 0);
    return;
  }
  CLogSearch::Request request;
  request.log = m_model->GetLogShared();
  request.rows = m_model->GetShownRows();
  request.rowCount = m_model->GetRecordRowCount();
  m_searchLog = request.log;
  m_searchRows = request.rows;
  m_searchRowCount = request.rowCount;
  request.pattern = pattern;
  request.fromRow = from;
  request.forward = forward;
  m_findBar->SetStatus(tr("Searching..."));
  m_search->Start(request);
}

void CLedraView::OnFound(RecordPos position, bool wrapped) {
  if (position.IsNone()) {
    m_findBar->SetStatus(tr("Not found"));
    return;
  }
  SelectRecord(position);
  m_findWrapped = wrapped;
  m_findBar->SetStatus(wrapped ? tr("Wrapped; counting...") : tr("Counting..."));
}

void CLedraView::OnCounted(std::shared_ptr<const std::vector<int>> rows) {
  if (!IsOfSearchedRows()) {
    // Counted in rows the list no longer shows, of a log that has grown since: counted again,
    // the count so far shown meanwhile.
    if (!rows->empty())
      m_findBar->SetStatus(tr("%1 matches so far; counting the new rows...").arg(rows->size()));
    CountGrownRows(std::move(rows));
    return;
  }
  m_findMatches = std::move(rows);
  if (m_findMatches->empty()) {
    m_findBar->SetStatus(tr("Not found"));
    return;
  }
  ShowFindCount(m_findWrapped);
  m_findWrapped = false;
}

bool CLedraView::IsOfSearchedRows() const {
  // The same rows of the same records (a last line read again is another record).
  return m_model->GetLogShared() == m_searchLog && m_model->GetShownRows() == m_searchRows &&
         m_model->GetRecordRowCount() == m_searchRowCount;
}

void CLedraView::CountGrownRows(std::shared_ptr<const std::vector<int>> matches) {
  if (!matches) {
    if (!m_findMatches || IsOfSearchedRows()) return;
    matches = std::exchange(m_findMatches, nullptr);
  }
  if (!m_findPattern || !m_findPattern->IsValid() || !m_searchLog) return;
  // A match is of a record: those counted already are looked up, and only the records from
  // where the rows counted stop being sure (a last line still being written) are searched.
  const int knownCount = m_searchLog->GetEndedCount();
  std::shared_ptr<std::vector<bool>> known;
  try {
    known = std::make_shared<std::vector<bool>>(static_cast<size_t>(knownCount));
  } catch (const std::bad_alloc&) {
    m_findBar->SetStatus(QString());  // the next search counts again
    return;
  }
  for (const int row : *matches) {
    const int record = m_searchRows ? (*m_searchRows)[static_cast<size_t>(row)] : row;
    if (record < knownCount) (*known)[static_cast<size_t>(record)] = true;
  }
  CLogSearch::Request request;
  request.log = m_model->GetLogShared();
  request.rows = m_model->GetShownRows();
  request.rowCount = m_model->GetRecordRowCount();
  request.pattern = m_findPattern;
  request.countOnly = true;
  request.known = std::move(known);
  request.knownCount = knownCount;
  m_searchLog = request.log;
  m_searchRows = request.rows;
  m_searchRowCount = request.rowCount;
  m_search->Start(request);
}

void CLedraView::ShowFindCount(bool wrapped) {
  const std::vector<int>& rows = *m_findMatches;
  const int current = SearchRowOf(m_listCtrl.currentIndex().row(), true);
  const auto it = std::lower_bound(rows.begin(), rows.end(), current);
  QString text = it != rows.end() && *it == current
                     ? tr("match %1 of %2").arg(it - rows.begin() + 1).arg(rows.size())
                     : tr("%1 matches").arg(rows.size());
  if (wrapped) text += tr(" (wrapped)");
  m_findBar->SetStatus(text);
}

int CLedraView::SearchRowOf(int row, bool forward) const {
  // A search looks at the rows of records alone: a line that is no record searches on from the
  // record before it (forward) or the record after it.
  if (row < 0 || !m_model->GetOtherLines()) return row;
  const CKOtherLines::Item item = m_model->GetOtherLines()->ItemOfRow(row);
  if (item.other < 0) return item.record;
  return forward ? item.record - 1 : item.record;
}

#include "LedraView.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QVBoxLayout>
#include <numeric>

#include "LedraDoc.h"
#include "LogColumns.h"
#include "LogListModel.h"
#include "ParallelChunks.h"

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
  layout->addWidget(&m_listCtrl);
  setWidget(client);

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
}

CLedraView::~CLedraView() {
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
  if (hint == CDocument::kHintReleasing) {
    // The records are about to be freed: show none until the next rebuild.
    m_model->Attach(nullptr);
    return;
  }
  FillList(m_document->GetLog(), *m_model);
  UpdateShownRows();
  m_document->SetModifiedFlag(false);
}

void CLedraView::SetCodePage(const CKCodePage& codePage) {
  m_model->SetCodePage(codePage);
}

const CKCodePage& CLedraView::GetCodePage() const {
  return m_model->GetCodePage();
}

int CLedraView::GetShownCount() const {
  return m_model->rowCount();
}

int CLedraView::RecordOfRow(int row) const {
  return m_model->RecordOfRow(row);
}

int CLedraView::RowOfRecord(int position) const {
  return m_model->RowOfRecord(position);
}

std::vector<int> CLedraView::ShownRecords() const {
  if (m_model->IsMapped()) {
    const std::vector<int32_t>& rows = m_model->GetShownRows();
    return std::vector<int>(rows.begin(), rows.end());
  }
  std::vector<int> positions(static_cast<size_t>(m_model->rowCount()));
  std::iota(positions.begin(), positions.end(), 0);
  return positions;
}

int CLedraView::GetSelectedRecord() const {
  const QModelIndex current = m_listCtrl.currentIndex();
  if (!current.isValid() || !m_listCtrl.selectionModel()->isRowSelected(current.row())) return -1;
  return m_model->RecordOfRow(current.row());
}

bool CLedraView::SelectRecord(int position) {
  const int row = m_model->RowOfRecord(position);
  if (row < 0) return false;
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
  UpdateShownRows();
}

void CLedraView::SetFilter(RecordFilter filter) {
  m_filter = std::move(filter);
  m_filter.hasFindings = m_hasFindings;
  UpdateShownRows();
}

void CLedraView::FilterByCellText(int column, const QString& text, bool exclude) {
  if (column < 0 || column >= kColumnCount) return;
  RecordFilter filter = m_filter;
  filter.text.emplace(Needle(text, true), ShownCharacters(true), CKTextMatcher::kEquals);
  filter.textColumn = column;
  filter.excludeText = exclude;
  SetFilter(std::move(filter));
}

void CLedraView::ClearFilter() {
  SetFilter(RecordFilter());
}

void CLedraView::SetFindingsTest(std::function<bool(int)> hasFindings) {
  m_hasFindings = std::move(hasFindings);
  m_filter.hasFindings = m_hasFindings;
  if (m_filter.status == StatusChoice::kWithFindings) UpdateShownRows();
}

double CLedraView::ShownGoodAmount() const {
  const CKRecordset* log = m_model->GetLog();
  if (log == nullptr) return 0;
  double total = 0;
  const int rows = m_model->rowCount();
  for (int row = 0; row < rows; ++row) {
    const int position = m_model->RecordOfRow(row);
    if (log->GetStatus(position) == 0) total += log->GetAmount(position);
  }
  return total;
}

std::array<char32_t, 256> CLedraView::ShownCharacters(bool matchCase) const {
  std::array<char32_t, 256> table = GetCodePage().Table();
  if (!matchCase) {
    for (char32_t& c : table) {
      if (c <= 0xFFFF) c = QChar(static_cast<char16_t>(c)).toCaseFolded().unicode();
    }
  }
  return table;
}

std::u32string CLedraView::Needle(const QString& text, bool matchCase) {
  const QString folded = matchCase ? text : text.toCaseFolded();
  std::u32string needle;
  needle.reserve(static_cast<size_t>(folded.size()));
  for (const char32_t c : folded.toUcs4()) needle.push_back(c);
  return needle;
}

void CLedraView::UpdateShownRows() {
  const int selected = GetSelectedRecord();
  const CKRecordset* log = m_model->GetLog();
  if (log == nullptr || (m_filter.IsEmpty() && m_sortOrder == SortOrder::kFileOrder)) {
    if (m_model->IsMapped()) m_model->ShowAllRows();
  } else {
    std::vector<int32_t> positions;
    if (m_filter.IsEmpty()) {
      positions.resize(static_cast<size_t>(log->GetCount()));
      std::iota(positions.begin(), positions.end(), 0);
    } else {
      positions = FilterRecords(*log, m_filter, WorkerCount());
    }
    SortRecords(*log, positions, m_sortColumn, m_sortOrder, WorkerCount());
    m_model->SetShownRows(std::move(positions));
  }
  if (selected >= 0) SelectRecord(selected);
  emit shownRowsChanged();
}

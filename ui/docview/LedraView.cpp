#include "LedraView.h"

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QVBoxLayout>

#include "LedraDoc.h"
#include "LogColumns.h"
#include "LogListModel.h"

namespace {

// The view scrolls its own content only when it is smaller than this; the list covers the rest.
constexpr QSize kScrollTotalSize(100, 100);
const QColor kRowImageMask(255, 0, 255);
constexpr char kRowImages[] = ":/ledra/rows.png";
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
  m_listCtrl.SetImageList(&m_imageList);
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
  m_document->SetModifiedFlag(false);
}

void CLedraView::SetCodePage(const CKCodePage& codePage) {
  m_model->SetCodePage(codePage);
}

const CKCodePage& CLedraView::GetCodePage() const {
  return m_model->GetCodePage();
}

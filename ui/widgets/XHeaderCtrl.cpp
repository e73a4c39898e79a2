#include "XHeaderCtrl.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmap>

#include "ListColors.h"
#include "TextContrast.h"

namespace {

// Dividers leave this much of the strip free above and below them.
constexpr int kDividerInset = 2;
// The sort arrow: as wide as two rows of it are high, less one, so its tip is one pixel.
constexpr int kSortArrowHeight = 4;
constexpr int kSortArrowWidth = 2 * kSortArrowHeight - 1;
const QString kEllipsis = QStringLiteral("...");

// Cuts text at its end so that it and "..." fit into width.
QString ElideEnd(const QFontMetrics& metrics, const QString& text, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const int ellipsis = metrics.horizontalAdvance(kEllipsis);
  for (qsizetype length = text.size() - 1; length > 0; --length) {
    if (text.at(length - 1).isHighSurrogate()) continue;
    if (metrics.horizontalAdvance(text, static_cast<int>(length)) + ellipsis <= width) {
      return text.left(length) + kEllipsis;
    }
  }
  return kEllipsis;
}

}  // namespace

CXHeaderCtrl::CXHeaderCtrl(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent),
      m_colorLight(palette().color(QPalette::Active, QPalette::Light)),
      m_colorDark(ListColors::kHeaderDarkEdge),
      m_colorBack(ListColors::kHeaderBack),
      m_colorText(TextContrast::Readable(palette().color(QPalette::Active, QPalette::ButtonText),
                                         m_colorBack)) {
  setSectionsClickable(false);
  setSectionsMovable(false);
  setHighlightSections(false);
  setSortIndicatorShown(false);
  setStretchLastSection(false);
  setSectionResizeMode(QHeaderView::Interactive);
  // A column may be dragged down to nothing.
  setMinimumSectionSize(0);
}

void CXHeaderCtrl::SetImageSize(QSize size) {
  if (!size.isEmpty()) m_imageSize = size;
}

void CXHeaderCtrl::SetScrollOffset(int offset) {
  if (offset == this->offset()) return;
  setOffset(offset);
  // The frame stays at the strip's edges while the captions move; a scroll of the strip's pixels
  // would carry the frame's edges into the captions, so the whole strip is painted again.
  viewport()->update();
}

int CXHeaderCtrl::CaptionWidth(int logicalIndex) const {
  if (!model()) return 0;
  int width = 2 * m_margin;
  const QString caption = model()->headerData(logicalIndex, orientation()).toString();
  width += fontMetrics().horizontalAdvance(caption);
  const QVariant decoration = model()->headerData(logicalIndex, orientation(), Qt::DecorationRole);
  int imageWidth = 0;
  switch (decoration.typeId()) {
    case QMetaType::QIcon:
      imageWidth = decoration.value<QIcon>().isNull() ? 0 : m_imageSize.width();
      break;
    case QMetaType::QPixmap:
      imageWidth = qRound(decoration.value<QPixmap>().deviceIndependentSize().width());
      break;
    case QMetaType::QImage:
      imageWidth = qRound(decoration.value<QImage>().deviceIndependentSize().width());
      break;
    default:
      break;
  }
  if (imageWidth > 0) width += imageWidth + m_margin;
  if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex)
    width += kSortArrowWidth + m_margin;
  return width;
}

void CXHeaderCtrl::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  emit sectionMenuRequested(event->globalPos(), logicalIndexAt(event->pos()));
}

void CXHeaderCtrl::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  PaintHeader(painter, event->rect());
}

void CXHeaderCtrl::changeEvent(QEvent* event) {
  QHeaderView::changeEvent(event);
  switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::StyleChange:
    case QEvent::ThemeChange:
      ReadColors();
      viewport()->update();
      break;
    default:
      break;
  }
}

void CXHeaderCtrl::ReadColors() {
  // From the first change on, the dark edge follows the system's shadow colour; the background
  // keeps its fixed light blue.
  m_colorLight = palette().color(QPalette::Active, QPalette::Light);
  m_colorDark = palette().color(QPalette::Active, QPalette::Dark);
  m_colorBack = ListColors::kHeaderBack;
  // A dark palette's light button text would vanish on the fixed light blue.
  m_colorText =
      TextContrast::Readable(palette().color(QPalette::Active, QPalette::ButtonText), m_colorBack);
}

void CXHeaderCtrl::PaintHeader(QPainter& painter, const QRect& clip) {
  if (clip.isEmpty()) return;
  const QRect client = viewport()->rect();
  painter.fillRect(clip, m_colorBack);
  painter.setFont(font());

  const int top = client.top();
  const int bottom = client.bottom() + 1;
  const int dividerHeight = (bottom - kDividerInset) - (top + kDividerInset);
  int totalWidth = 0;
  for (int visual = 0; visual < count(); ++visual) {
    const int logical = logicalIndex(visual);
    const int width = sectionSize(logical);
    const int left = sectionViewportPosition(logical);
    const int right = left + width;
    PaintItem(painter, QRect(left + m_margin, top, width - 2 * m_margin, bottom - top), logical);
    if (dividerHeight > 0) {
      painter.fillRect(QRect(right - 1, top + kDividerInset, 1, dividerHeight), m_colorDark);
      painter.fillRect(QRect(right, top + kDividerInset, 1, dividerHeight), m_colorLight);
    }
    totalWidth += width;
  }

  if (totalWidth > 0 && !client.isEmpty()) {
    // Light along the top and left, dark along the bottom and right (which own the corners).
    const int x = client.left(), y = client.top(), w = client.width(), h = client.height();
    painter.fillRect(QRect(x, y, w - 1, 1), m_colorLight);
    painter.fillRect(QRect(x, y, 1, h - 1), m_colorLight);
    painter.fillRect(QRect(x + w - 1, y, 1, h), m_colorDark);
    painter.fillRect(QRect(x, y + h - 1, w, 1), m_colorDark);
  }
}

void CXHeaderCtrl::PaintItem(QPainter& painter, QRect rect, int logicalIndex) {
  if (isSortIndicatorShown() && sortIndicatorSection() == logicalIndex &&
      rect.width() >= kSortArrowWidth) {
    PaintSortArrow(painter, rect);
    rect.setRight(rect.right() - kSortArrowWidth - m_margin);
  }
  const int imageWidth = PaintItemImage(painter, rect, logicalIndex);
  if (imageWidth > 0) rect.setLeft(rect.left() + imageWidth + m_margin);
  PaintItemText(painter, rect, logicalIndex);
}

// A small solid triangle at the item's right: pointing up for ascending, down for descending.
void CXHeaderCtrl::PaintSortArrow(QPainter& painter, const QRect& rect) {
  const int left = rect.right() + 1 - kSortArrowWidth;
  const int top = rect.top() + (rect.height() - kSortArrowHeight) / 2;
  const int bottom = top + kSortArrowHeight - 1;
  const bool up = sortIndicatorOrder() == Qt::AscendingOrder;
  // Row by row, one pixel narrower on each side: crisp at any scale, no antialiasing needed.
  for (int step = 0; step < kSortArrowHeight; ++step) {
    const int y = up ? top + step : bottom - step;
    const int inset = kSortArrowHeight - 1 - step;
    painter.fillRect(QRect(left + inset, y, kSortArrowWidth - 2 * inset, 1), m_colorText);
  }
}

int CXHeaderCtrl::PaintItemImage(QPainter& painter, const QRect& rect, int logicalIndex) {
  if (!model() || rect.width() <= 0) return 0;
  const QVariant decoration = model()->headerData(logicalIndex, orientation(), Qt::DecorationRole);
  QPixmap pixmap;
  switch (decoration.typeId()) {
    case QMetaType::QIcon:
      if (m_imageSize.isEmpty()) return 0;
      pixmap = decoration.value<QIcon>().pixmap(m_imageSize);
      break;
    case QMetaType::QPixmap:
      pixmap = decoration.value<QPixmap>();
      break;
    case QMetaType::QImage:
      pixmap = QPixmap::fromImage(decoration.value<QImage>());
      break;
    default:
      return 0;
  }
  if (pixmap.isNull()) return 0;
  const QSize size = pixmap.deviceIndependentSize().toSize();
  const int y = rect.top() + rect.height() / 2 - size.height() / 2;
  // An image wider than the room is cut, but still takes its full width.
  painter.drawPixmap(QPoint(rect.left(), y), pixmap,
                     QRect(0, 0, qMin(rect.width(), size.width()), size.height()));
  return size.width();
}

void CXHeaderCtrl::PaintItemText(QPainter& painter, const QRect& rect, int logicalIndex) {
  if (!model() || rect.width() <= 0) return;
  const QString caption = model()->headerData(logicalIndex, orientation()).toString();
  if (caption.isEmpty()) return;
  painter.setPen(m_colorText);
  painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine,
                   ElideEnd(painter.fontMetrics(), caption, rect.width()));
}

#include "FlowLayout.h"

#include <QStyle>
#include <QWidget>
#include <algorithm>

CFlowLayout::CFlowLayout(QWidget* parent, int spacing) : QLayout(parent), m_spacing(spacing) {}

CFlowLayout::~CFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void CFlowLayout::addItem(QLayoutItem* item) {
  m_items.append(item);
  // The lines change: the height the parent gave for a width no longer holds.
  invalidate();
}

int CFlowLayout::count() const {
  return static_cast<int>(m_items.size());
}

QLayoutItem* CFlowLayout::itemAt(int index) const {
  return m_items.value(index);
}

QLayoutItem* CFlowLayout::takeAt(int index) {
  if (index < 0 || index >= m_items.size()) return nullptr;
  QLayoutItem* item = m_items.takeAt(index);
  invalidate();
  return item;
}

Qt::Orientations CFlowLayout::expandingDirections() const {
  return {};
}

bool CFlowLayout::hasHeightForWidth() const {
  return true;
}

int CFlowLayout::heightForWidth(int width) const {
  return DoLayout(QRect(0, 0, width, 0), false);
}

QSize CFlowLayout::minimumSize() const {
  // As narrow as its widest item: every other item then takes a line of its own.
  QSize size;
  for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize CFlowLayout::sizeHint() const {
  return minimumSize();
}

void CFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  DoLayout(rect, true);
}

int CFlowLayout::Gap() const {
  if (m_spacing >= 0) return m_spacing;
  const QWidget* parent = parentWidget();
  return parent ? parent->style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, nullptr, parent)
                : 4;
}

int CFlowLayout::DoLayout(const QRect& rect, bool place) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int gap = std::max(0, Gap());
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint().boundedTo(QSize(area.width(), QWIDGETSIZE_MAX));
    if (x > area.x() && x + size.width() > area.right() + 1) {
      x = area.x();
      y += lineHeight + gap;
      lineHeight = 0;
    }
    if (place) item->setGeometry(QRect(QPoint(x, y), size));
    x += size.width() + gap;
    lineHeight = std::max(lineHeight, size.height());
  }
  const QMargins margins = contentsMargins();
  return y + lineHeight - rect.y() + margins.bottom();
}

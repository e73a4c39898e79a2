/*
 * Arranges items in lines that wrap at the available width. One routine, DoLayout, both measures
 * and places: heightForWidth runs it without moving anything and setGeometry runs it for real, so
 * the height promised for a width is the height used. Empty items, such as hidden widgets, take no
 * room and no spacing in any of the calculations.
 */
#include "FlowLayout.h"

#include <QHBoxLayout>
#include <QWidget>

CFlowLayout::CFlowLayout(QWidget* parent, int spacing) : QLayout(parent), m_spacing(spacing) {}

QWidget* CFlowLayout::Group(QWidget* parent, std::initializer_list<QWidget*> widgets) {
  auto* group = new QWidget(parent);
  auto* layout = new QHBoxLayout(group);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* widget : widgets) {
    widget->setParent(group);
    layout->addWidget(widget);
  }
  return group;
}

// The items belong to the layout and are deleted here; the widgets they stand for belong to their
// parent widget.
CFlowLayout::~CFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void CFlowLayout::addItem(QLayoutItem* item) {
  m_items.append(item);
}

int CFlowLayout::count() const {
  return static_cast<int>(m_items.size());
}

QLayoutItem* CFlowLayout::itemAt(int index) const {
  // value() gives a null pointer for an index outside the list, which is how Qt's loops over a
  // layout find its end.
  return m_items.value(index);
}

QLayoutItem* CFlowLayout::takeAt(int index) {
  return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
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
  // As narrow as the widest item: every other item can go to a line of its own.
  QSize size;
  // The size hint counts, not just the minimum, because items are normally placed at their hint.
  for (const QLayoutItem* item : m_items)
    if (!item->isEmpty()) size = size.expandedTo(item->minimumSize().expandedTo(item->sizeHint()));
  const QMargins margins = contentsMargins();
  return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize CFlowLayout::sizeHint() const {
  // All on one line.
  int width = 0;
  int height = 0;
  for (const QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    // A width above zero means an item came before, so spacing goes between items and not in front
    // of the first.
    if (width > 0) width += m_spacing;
    width += item->sizeHint().width();
    height = std::max(height, item->sizeHint().height());
  }
  const QMargins margins = contentsMargins();
  return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void CFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  DoLayout(rect, true);
}

// For example, three items of 40 by 20 in a width of 100 with spacing 6 and no margins: the second
// ends at 86, the third would end at 132 and wraps to y 26, and the result is 26 + 20 = 46.
int CFlowLayout::DoLayout(const QRect& rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  const int right = area.left() + std::max(area.width(), 1);
  // The items of one line are placed once the line's height is known, centred in it.
  QList<QLayoutItem*> line;
  int x = area.left();
  int y = area.top();
  int lineHeight = 0;
  const auto placeLine = [&] {
    if (apply) {
      int left = area.left();
      for (qsizetype i = 0; i < line.size(); ++i) {
        QLayoutItem* item = line[i];
        QSize size = item->sizeHint();
        // The last item of a line that may grow takes what the line leaves.
        if (i + 1 == line.size() && (item->expandingDirections() & Qt::Horizontal))
          size.setWidth(std::max(size.width(), right - left));
        // An item wider than the room left is cut down to it, but never below its minimum width,
        // even if it then sticks out.
        size.setWidth(std::min(size.width(), std::max(right - left, item->minimumSize().width())));
        item->setGeometry(QRect(QPoint(left, y + (lineHeight - size.height()) / 2), size));
        left += size.width() + m_spacing;
      }
    }
    line.clear();
  };
  for (QLayoutItem* item : m_items) {
    if (item->isEmpty()) continue;
    const QSize size = item->sizeHint();
    // An item that may grow may also shrink to its minimum to stay on the line.
    const int need =
        (item->expandingDirections() & Qt::Horizontal) ? item->minimumSize().width() : size.width();
    // The first item of a line is taken whatever its width; otherwise an item that is too wide
    // would leave an empty line before it.
    if (!line.isEmpty() && x + need > right) {
      placeLine();
      y += lineHeight + m_spacing;
      x = area.left();
      lineHeight = 0;
    }
    line.append(item);
    // The full hint counts even for an item that fitted only by its minimum, so x passes the edge
    // and the next item wraps.
    x += size.width() + m_spacing;
    lineHeight = std::max(lineHeight, size.height());
  }
  placeLine();
  const QMargins margins = contentsMargins();
  return y + lineHeight - rect.top() + margins.bottom();
}

#pragma once

#include <QColor>
#include <QHeaderView>
#include <QSize>

// The list's column header, painted flat: a light-blue strip, two-tone dividers, a 3-D frame and
// centred captions. No pressed or hot look; dragging a divider still resizes its column. While
// the sort indicator is shown (setSortIndicatorShown), a small arrow at the right of its item
// tells the order; clicking an item never sorts.
class CXHeaderCtrl : public QHeaderView {
  Q_OBJECT

 public:
  explicit CXHeaderCtrl(QWidget* parent = nullptr);

  // Size at which icon decorations of the captions are drawn; an empty size keeps the old one.
  void SetImageSize(QSize size);

  // The width item `logicalIndex` needs to show its caption whole: the margins, its image, its
  // text and, while it shows one, the sort arrow.
  int CaptionWidth(int logicalIndex) const;

  // Scrolls the captions so that pixel `offset` of the items is at the strip's left edge.
  void SetScrollOffset(int offset);

 signals:
  // A context menu is wanted for column `logicalIndex` (-1 right of the last one) at `globalPos`.
  void sectionMenuRequested(const QPoint& globalPos, int logicalIndex);

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

  // Paints one item's decoration and caption into rect, which is the item without the margins.
  virtual void PaintItem(QPainter& painter, QRect rect, int logicalIndex);

  int m_margin = 6;
  QSize m_imageSize;
  QColor m_colorLight;
  QColor m_colorDark;
  QColor m_colorBack;
  QColor m_colorText;

 private:
  void PaintHeader(QPainter& painter, const QRect& clip);
  // Returns the width the decoration takes, 0 when there is none.
  int PaintItemImage(QPainter& painter, const QRect& rect, int logicalIndex);
  void PaintItemText(QPainter& painter, const QRect& rect, int logicalIndex);
  void PaintSortArrow(QPainter& painter, const QRect& rect);
  void ReadColors();
};

#pragma once

#include <QAbstractItemView>
#include <vector>

#include "XHeaderCtrl.h"

class CImageList;
class QFontMetrics;

// A report list that draws its rows itself: alternating row colours, light-blue grid lines, the
// row image in the first column and cell texts shortened with "..." when they do not fit.
//
// The list keeps nothing per row, so a model of millions of rows costs nothing to show or reset;
// only the visible rows are drawn and only their cells are asked for their texts.
//
// Model protocol (a flat table):
//   data(DisplayRole)                      the cell's text
//   data(DecorationRole) in column 0       the row's image index (int) in the small image list
//   data(ToolTipRole) in column 0          what the row's image means
//   data(AccessibleDescriptionRole) in column 0
//                                          the row's description for assistive technology
//   headerData(Horizontal, DisplayRole)    the column's caption
//   headerData(Horizontal, TextAlignmentRole)
//                                          the column's format: Qt::AlignLeft, AlignRight or
//                                          AlignHCenter
//   data(kHighlightSpansRole)              optional: QList<QPoint> of (start, length) of the
//                                          cell text's parts drawn highlighted
//   data(kRowTextRole) in column 0         optional: a text for the whole row, drawn across its
//                                          cells in a muted italic instead of cells and image
//
// Keys: Up, Down, Page Up/Down, Home and End move the selected row; Left and Right scroll the
// columns; Ctrl+Left and Ctrl+Right move the current cell to the shown column before or after it
// (what a command of one cell takes, as a click on a cell chooses it), framed while the list has
// the focus.
class CKListCtrl : public QAbstractItemView {
  Q_OBJECT

 public:
  // Rows leave their last pixel row unpainted; the image needs 16 above it.
  static constexpr int kImageSize = 16;
  // Room kept left of column 0's label area for the row image: the image and a 2-pixel gap.
  static constexpr int kLabelOffset = kImageSize + 2;
  // Cell texts are inset by this much on the left and on the right.
  static constexpr int kTextInset = 3;
  // Cell texts are cut to this many characters before they are fitted.
  static constexpr int kCellTextMax = 259;
  // Model role of the highlighted parts of a cell's text.
  static constexpr int kHighlightSpansRole = Qt::UserRole + 16;
  // Model role of a row that is one text rather than cells.
  static constexpr int kRowTextRole = Qt::UserRole + 17;

  explicit CKListCtrl(QWidget* parent = nullptr);

  void setModel(QAbstractItemModel* model) override;

  // The list does not own the image list. Rows are drawn only once the list has one; an empty
  // image list draws rows without images.
  void SetImageList(const CImageList* images);
  const CImageList* GetImageList() const { return m_hSmallImages; }

  void SetColumnWidth(int column, int width);
  int GetColumnWidth(int column) const;
  int GetRowHeight() const { return m_rowHeight; }
  CXHeaderCtrl& GetHeaderCtrl() { return m_header; }
  const CXHeaderCtrl& GetHeaderCtrl() const { return m_header; }

  // Fits the column to its caption and the widest of its texts among the rows in view, as a
  // double-click on the divider at its right edge does.
  void FitColumnToVisibleRows(int column);

  // The row drawn as a drop target (its image blended); -1 for none.
  void SetDropHighlightRow(int row);

  // Returns text as it fits into availableWidth together with the two insets, shortened from its
  // end and followed by "..." when it does not; *shortened tells which.
  static QString FitCellText(const QFontMetrics& metrics, const QString& text, int availableWidth,
                             bool* shortened = nullptr);

  QRect visualRect(const QModelIndex& index) const override;
  // Only the rows in view can show a change: the framework would unite the rectangles of every
  // changed cell, seconds for a change of millions of rows.
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles = QList<int>()) override;
  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  QModelIndex indexAt(const QPoint& point) const override;
  // Typing does not search: it would have to read every row.
  void keyboardSearch(const QString& search) override;

 signals:
  // A context menu is wanted for `index` (the cell under the mouse, or the current cell for the
  // Menu key and Shift+F10; invalid below the last row) at `globalPos`.
  void contextMenuRequested(const QPoint& globalPos, const QModelIndex& index);

 protected:
  // Draws row into bounds (the whole row, all columns, in viewport coordinates); cells outside
  // clip are skipped.
  virtual void DrawItem(QPainter& painter, int row, const QRect& bounds, bool selected,
                        const QRect& clip);

  void paintEvent(QPaintEvent* event) override;
  // Tooltips: the row image's meaning, and the whole text of a cell cut with "...".
  bool viewportEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void updateGeometries() override;

  QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
  int horizontalOffset() const override;
  int verticalOffset() const override;
  bool isIndexHidden(const QModelIndex& index) const override;
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
  QRegion visualRegionForSelection(const QItemSelection& selection) const override;

  CXHeaderCtrl m_header;
  const CImageList* m_hSmallImages = nullptr;

 private:
  int RowCount() const;
  int ColumnCount() const;
  int TopRow() const;
  int FullyVisibleRows() const;
  int RowAtY(int y) const;
  int ContentWidth(int row, int column) const;
  QString ToolTipAt(const QPoint& pos) const;
  Qt::Alignment ColumnFormat(int column) const;
  void UpdateRowHeight();
  void DrawHighlights(QPainter& painter, const QRect& textRect, int flags, const QString& fitted,
                      bool shortened, const QVariant& spans);
  void OnRowsChanged();
  // The current cell to the next shown column in `step`'s direction, scrolled into view.
  void MoveCurrentColumn(int step);

  int m_rowHeight = kImageSize + 1;
  int m_dropHighlightRow = -1;
  int m_visibleRows = 0;  // fully visible rows at the last layout
  bool m_inUpdateGeometries = false;
  bool m_frameCurrentCell = false;  // a column was chosen from the keyboard
  std::vector<QMetaObject::Connection> m_modelConnections;
};

/*
 * Shows a table model as rows of one fixed height, painted directly instead of through item
 * delegates. The vertical scroll bar counts rows and the horizontal one pixels; the header member
 * supplies column positions, and nearly every conversion between points and cells starts from
 * these. Changes of model, font or column width lead to updateGeometries, which places the header
 * and sets the scroll ranges, followed by a repaint. Painting goes from paintEvent through
 * DrawItem, one row at a time, to the helpers that shorten and highlight text. The row height must
 * be set before the geometry is computed, because the number of visible rows is derived from it.
 */
#include "KListCtrl.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "ImageList.h"
#include "KListCtrlAccessible.h"
#include "ListColors.h"
#include "TextContrast.h"

namespace {

// DrawHighlights subtracts the length of this text to find where the real characters of a
// shortened cell end.
const QString kEllipsis = QStringLiteral("...");
// The font's line height gets this much room above and below the text.
constexpr int kRowTextPadding = 1;
// Pixels one press of Left or Right or one scroll-bar arrow click moves the columns.
constexpr int kHorizontalLineStep = 16;
// The horizontal alignment is left out; the drawing code adds it for each cell.
constexpr int kTextFlags = Qt::AlignVCenter | Qt::TextSingleLine;

}  // namespace

CKListCtrl::CKListCtrl(QWidget* parent) : QAbstractItemView(parent), m_header(this) {
  CKListCtrlAccessible::InstallFactory();
  setFrameShape(QFrame::NoFrame);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

  m_header.setFocusPolicy(Qt::NoFocus);
  // A new column width changes the total length and so the horizontal scroll range; the columns
  // right of it move too, hence the full repaint.
  connect(&m_header, &QHeaderView::sectionResized, this, [this] {
    updateGeometries();
    viewport()->update();
  });
  connect(&m_header, &QHeaderView::sectionCountChanged, this, &CKListCtrl::OnRowsChanged);
  connect(&m_header, &QHeaderView::geometriesChanged, this, &CKListCtrl::updateGeometries);
  connect(&m_header, &QHeaderView::sectionHandleDoubleClicked, this,
          &CKListCtrl::FitColumnToVisibleRows);

  // Comes before updateGeometries, which divides the viewport height by the row height.
  UpdateRowHeight();
  updateGeometries();
}

// The connections made here are remembered so that the old model's can be cut first. Without that,
// a replaced model would still trigger updates, and setting the same model twice would double
// them. A null model is accepted: the counts become 0 and the scroll ranges shrink to nothing.
void CKListCtrl::setModel(QAbstractItemModel* newModel) {
  for (const QMetaObject::Connection& connection : m_modelConnections) disconnect(connection);
  m_modelConnections.clear();
  QAbstractItemView::setModel(newModel);
  m_header.setModel(newModel);
  if (newModel) {
    // These four signals share one signature, so one loop can connect them; modelReset and
    // layoutChanged have others and are connected singly below.
    for (auto signal :
         {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved,
          &QAbstractItemModel::columnsInserted, &QAbstractItemModel::columnsRemoved}) {
      m_modelConnections.push_back(connect(newModel, signal, this, &CKListCtrl::OnRowsChanged));
    }
    m_modelConnections.push_back(
        connect(newModel, &QAbstractItemModel::modelReset, this, &CKListCtrl::OnRowsChanged));
    m_modelConnections.push_back(
        connect(newModel, &QAbstractItemModel::layoutChanged, this, &CKListCtrl::OnRowsChanged));
  }
  OnRowsChanged();
}

// Just the pointer is stored, so the images must stay alive while the list paints with them. With
// null, DrawItem leaves the rows blank.
void CKListCtrl::SetImageList(const CImageList* images) {
  m_hSmallImages = images;
  viewport()->update();
}

// No repaint is needed here: the header's sectionResized signal reaches the constructor's handler,
// which does it.
void CKListCtrl::SetColumnWidth(int column, int width) {
  m_header.resizeSection(column, width);
}

int CKListCtrl::GetColumnWidth(int column) const {
  return m_header.sectionSize(column);
}

// The row is compared while painting, so a number that matches no row, such as -1, removes the
// highlight.
void CKListCtrl::SetDropHighlightRow(int row) {
  m_dropHighlightRow = row;
  viewport()->update();
}

// Tries ever shorter beginnings of the text, the longest first, and returns the first that fits
// with the dots. The test is a strict "less than" because the last pixel of a cell belongs to the
// grid line: text and insets of 59 pixels fit a cell of 60, those of 60 do not. "shortened" may be
// null.
QString CKListCtrl::FitCellText(const QFontMetrics& metrics, const QString& text,
                                int availableWidth, bool* shortened) {
  if (shortened) *shortened = false;
  const qsizetype n = text.size();
  if (n == 0) return text;
  const int insets = 2 * kTextInset;
  if (metrics.horizontalAdvance(text) + insets < availableWidth) return text;

  if (shortened) *shortened = true;
  const int ellipsis = metrics.horizontalAdvance(kEllipsis);
  // When no shorter text fits, the first character stays (both halves of a surrogate pair).
  qsizetype keep = (n > 1 && text.at(0).isHighSurrogate()) ? 2 : 1;
  for (qsizetype i = n - 1; i > keep; --i) {
    // A cut here would part a surrogate pair and leave half a character.
    if (text.at(i - 1).isHighSurrogate()) continue;
    if (metrics.horizontalAdvance(text, static_cast<int>(i)) + ellipsis + insets < availableWidth) {
      keep = i;
      break;
    }
  }
  // The result can still be wider than the room, since at least one character is kept: a lone "W"
  // that does not fit becomes "W...".
  return text.left(keep) + kEllipsis;
}

// The result is in viewport coordinates and empty for rows out of view. The product is 64 bits
// wide because a far row overflows an int: 200,000,000 rows of 18 pixels make 3,600,000,000. A row
// just above the top edge still gets a rectangle, so callers that need a visible one must test for
// it.
QRect CKListCtrl::visualRect(const QModelIndex& index) const {
  if (!index.isValid() || index.model() != model()) return {};
  const qint64 y = qint64(index.row() - TopRow()) * m_rowHeight;
  if (y < -m_rowHeight || y > viewport()->height()) return {};
  return QRect(m_header.sectionViewportPosition(index.column()), static_cast<int>(y),
               m_header.sectionSize(index.column()), m_rowHeight);
}

// Narrows the change to the rows in view before the base class handles it, so a change that spans
// a long log costs no more than one screen. The limit reaches past the last whole row to cover one
// that shows partly.
void CKListCtrl::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                             const QList<int>& roles) {
  if (!topLeft.isValid() || !bottomRight.isValid() || topLeft.model() != model()) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
    return;
  }
  const int top = TopRow();
  const int first = qMax(topLeft.row(), top);
  const int last = qMin(bottomRight.row(), top + FullyVisibleRows() + 1);
  if (first > last) return;
  QAbstractItemView::dataChanged(model()->index(first, topLeft.column()),
                                 model()->index(last, bottomRight.column()), roles);
}

// Moves rows and leaves the columns where they are; MoveCurrentColumn scrolls those. With the top
// at 10 and 5 rows visible, EnsureVisible for row 17 sets the top to 13, which shows rows 13 to
// 17.
void CKListCtrl::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (!index.isValid() || index.model() != model()) return;
  const int row = index.row();
  const int top = TopRow();
  const int visible = FullyVisibleRows();
  int newTop = top;
  switch (hint) {
    case EnsureVisible:
      if (row < top) {
        newTop = row;
      } else if (row >= top + visible) {
        newTop = row - visible + 1;
      }
      break;
    case PositionAtTop:
      newTop = row;
      break;
    case PositionAtBottom:
      newTop = row - visible + 1;
      break;
    case PositionAtCenter:
      newTop = row - visible / 2;
      break;
  }
  // The scroll bar limits the value to its range, so a negative or too large top needs no check
  // above.
  verticalScrollBar()->setValue(newTop);
}

// Points below the last row or right of the last column give an invalid index, which the tooltip
// and the context menu rely on to tell empty space from a cell.
QModelIndex CKListCtrl::indexAt(const QPoint& point) const {
  if (!model() || point.y() < 0) return {};
  const int row = RowAtY(point.y());
  if (row >= RowCount()) return {};
  const int column = m_header.logicalIndexAt(point.x());
  if (column < 0) return {};
  return model()->index(row, column, rootIndex());
}

// Does nothing on purpose of the override: the base class would search the model for a row that
// begins with the typed text and make it current.
void CKListCtrl::keyboardSearch(const QString& /*search*/) {}

void CKListCtrl::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  const QRect clip = event->rect();
  // Below the last row and right of the last column the list shows its own background.
  painter.fillRect(clip, palette().color(QPalette::Active, QPalette::Base));
  const int rows = RowCount();
  if (rows == 0 || clip.isEmpty()) return;

  painter.setFont(font());
  const int top = TopRow();
  // Only rows touched by the clip are drawn. With rows of 18 pixels, the top at 7 and a clip from
  // y 40 to 100, these are rows 7 + 2 to 7 + 5, or 9 to 12.
  const int firstRow = top + qMax(0, clip.top()) / m_rowHeight;
  const int lastRow = qMin(rows - 1, top + clip.bottom() / m_rowHeight);
  const int left = -horizontalOffset();
  const int width = m_header.length();
  const QItemSelectionModel* selection = selectionModel();
  for (int row = firstRow; row <= lastRow; ++row) {
    const QRect bounds(left, (row - top) * m_rowHeight, width, m_rowHeight);
    // Selection works in whole rows, so column 0 answers for the row.
    const bool selected = selection && selection->isSelected(model()->index(row, 0, rootIndex()));
    DrawItem(painter, row, bounds, selected, clip);
  }
  // The cell chosen from the keyboard, framed in the row's text colour.
  const QModelIndex current = currentIndex();
  if (m_frameCurrentCell && hasFocus() && current.isValid()) {
    // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height.
    // In a cell of pixels 0 to 99 the frame therefore runs from 1 to 98 and leaves the grid line
    // at 99 alone.
    const QRect cell = visualRect(current).adjusted(1, 1, -2, -2);
    const bool selected = selection && selection->isSelected(model()->index(current.row(), 0));
    painter.setPen(QPen(
        palette().color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text), 1,
        Qt::DotLine));
    painter.drawRect(cell);
  }
}

// Draws one row, either as cells or as a single text across it. Cells outside the clip are skipped
// before their data is asked for, which keeps a narrow repaint cheap when there are many columns.
void CKListCtrl::DrawItem(QPainter& painter, int row, const QRect& bounds, bool selected,
                          const QRect& clip) {
  if (!m_hSmallImages) return;

  // The list keeps its colours whether or not it has the focus.
  const QPalette& colors = palette();
  QColor back;
  QColor text;
  if (selected) {
    back = colors.color(QPalette::Active, QPalette::Highlight);
    text = colors.color(QPalette::Active, QPalette::HighlightedText);
  } else {
    // The colour follows the row's number in the model, not its place on the screen, so stripes
    // move with their rows and scrolled pixels can be reused.
    back = row % 2 == 0 ? colors.color(QPalette::Active, QPalette::Base)
                        : QColor(ListColors::kOddRowBack);
    // The odd rows' fixed light green needs dark text even under a dark palette.
    text = TextContrast::Readable(colors.color(QPalette::Active, QPalette::Text), back);
  }
  const QColor grid(ListColors::kGrid);
  const QFontMetrics metrics = painter.fontMetrics();
  painter.setPen(text);

  const int top = bounds.top();
  const int height = m_rowHeight;
  // The last pixel column of a cell is its grid line, the last pixel row stays unpainted.
  const int fillHeight = height - 1;
  const int clipLeft = clip.left();
  // One past the last clipped pixel, to compare with "right", which is exclusive as well.
  const int clipRight = clip.right() + 1;
  // Leaves out the grid line's pixel: a cell from 0 to 100 is filled from 0 to 98, and
  // drawGridLine paints 99.
  const auto fillCell = [&](int left, int right) {
    painter.fillRect(QRect(left, top, right - 1 - left, fillHeight), back);
  };
  const auto drawCellText = [&](int left, int right, const QModelIndex& cell,
                                Qt::Alignment format) {
    const QString cellText = cell.data(Qt::DisplayRole).toString();
    if (cellText.isEmpty()) return;
    bool shortened = false;
    // The text is cut to kCellTextMax before it is measured, so a very long value cannot make
    // painting slow. That cut alone does not set "shortened"; ToolTipAt checks the length
    // separately.
    const QString fitted =
        FitCellText(metrics, cellText.left(kCellTextMax), right - left, &shortened);
    const QRect textRect(left + kTextInset, top, right - left - 2 * kTextInset, height);
    if (textRect.width() <= 0) return;
    // A shortened text is aligned left even in a right-aligned column, so that its beginning is
    // what shows.
    const int flags = kTextFlags | (shortened ? Qt::AlignLeft : format);
    painter.drawText(textRect, flags, fitted);
    const QVariant spans = cell.data(kHighlightSpansRole);
    if (spans.isValid()) DrawHighlights(painter, textRect, flags, fitted, shortened, spans);
  };
  // Uses the full row height, including the pixel row the fill leaves out, so the vertical lines
  // run unbroken from row to row.
  const auto drawGridLine = [&](int right) {
    painter.fillRect(QRect(right - 1, top, 1, height), grid);
  };

  const int rowLeft = bounds.left();
  const QModelIndex rowIndex = model()->index(row, 0, rootIndex());
  // A valid value under this role on column 0 replaces the cells, the image and the grid lines of
  // the whole row.
  const QVariant rowText = rowIndex.data(kRowTextRole);
  if (rowText.isValid()) {
    // One text across the row, muted so that it does not pass for a row of cells.
    painter.fillRect(QRect(bounds.left(), top, bounds.width(), fillHeight), back);
    if (!selected) {
      painter.setPen(TextContrast::Muted(colors.color(QPalette::Active, QPalette::PlaceholderText),
                                         text, back));
    }
    QFont italic = painter.font();
    italic.setItalic(true);
    painter.save();
    painter.setFont(italic);
    // Placed from the row's left edge, so the text scrolls sideways with the columns. It starts
    // where column 0 has its label, in line with the text of ordinary rows.
    const QRect textRect(rowLeft + kLabelOffset + kTextInset, top,
                         qMax(0, bounds.width() - kLabelOffset - 2 * kTextInset), height);
    painter.drawText(textRect, kTextFlags | Qt::AlignLeft,
                     FitCellText(QFontMetrics(italic), rowText.toString().left(kCellTextMax * 8),
                                 textRect.width(), nullptr));
    painter.restore();
    return;
  }

  // Column 0: the row image at the row's left edge, the text in the label area right of it.
  const int firstRight = rowLeft + m_header.sectionSize(0);
  if (firstRight > rowLeft && rowLeft < clipRight && firstRight > clipLeft) {
    const QModelIndex first = model()->index(row, 0, rootIndex());
    fillCell(rowLeft, firstRight);
    bool hasImage = false;
    // The decoration is an image number, not an icon. When the model gives nothing that converts
    // to a number, hasImage stays false and the space is left empty.
    const int image = first.data(Qt::DecorationRole).toInt(&hasImage);
    if (hasImage) {
      const QRect imageRoom(rowLeft, top, firstRight - 1 - rowLeft, height);
      // In a column narrower than the image, the clip keeps the image off the grid line and the
      // next cell. Saving the painter is limited to this case.
      const bool narrow = imageRoom.width() < m_hSmallImages->GetImageSize().width();
      if (narrow) {
        painter.save();
        painter.setClipRect(imageRoom, Qt::IntersectClip);
      }
      m_hSmallImages->Draw(painter, image, bounds.topLeft(), row == m_dropHighlightRow);
      if (narrow) painter.restore();
    }
    // In a column narrower than the label offset the label area shrinks to nothing, and
    // drawCellText then returns without drawing.
    const int labelLeft = qMin(rowLeft + kLabelOffset, firstRight);
    drawCellText(labelLeft, firstRight, first, Qt::AlignLeft);
    drawGridLine(firstRight);
  }

  // Other columns follow in column order; a zero-width one draws nothing.
  const int columns = ColumnCount();
  int left = firstRight;
  // Positions are summed up from the widths, so a column left of the clip is passed over but still
  // moves "left" on. The loop ends at the first column beyond the clip.
  for (int column = 1; column < columns && left < clipRight; ++column) {
    const int right = left + m_header.sectionSize(column);
    if (right > left && right > clipLeft) {
      fillCell(left, right);
      const QModelIndex cell = model()->index(row, column, rootIndex());
      drawCellText(left, right, cell, ColumnFormat(column));
      drawGridLine(right);
    }
    left = right;
  }
}

// Gives the smallest width at which FitCellText leaves the text whole; the extra pixel satisfies
// its strict comparison. Text and insets of 59 pixels give 60.
int CKListCtrl::ContentWidth(int row, int column) const {
  const QString text = model()->index(row, column, rootIndex()).data().toString();
  // The text, its insets and the grid line; column 0 also holds the row image.
  const int width = fontMetrics().horizontalAdvance(text.left(kCellTextMax)) + 2 * kTextInset + 1;
  return column == 0 ? width + kLabelOffset : width;
}

// Runs on a double click on a header's divider. It measures the rows in view rather than the whole
// model, so the time depends on the window's height; rows scrolled in later may still be cut.
void CKListCtrl::FitColumnToVisibleRows(int column) {
  if (!model() || column < 0 || column >= ColumnCount()) return;
  const int first = TopRow();
  // Every row that shows at least partly.
  const int last = qMin(RowCount() - 1, first + (viewport()->height() - 1) / m_rowHeight);
  // Without rows, last is -1 and the column keeps its width.
  if (first > last) return;
  // The caption shows whole too: "A..." would not say which column it is.
  int width = m_header.CaptionWidth(column);
  for (int row = first; row <= last; ++row) width = qMax(width, ContentWidth(row, column));
  SetColumnWidth(column, width);
}

// Answers tooltip events itself, since the base class would show the model's tooltip anywhere in a
// cell.
bool CKListCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = ToolTipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      // With the cell's rectangle given, Qt hides the tip once the mouse leaves that cell.
      QToolTip::showText(help->globalPos(), tip, viewport(), visualRect(indexAt(help->pos())));
    }
    return true;
  }
  return QAbstractItemView::viewportEvent(event);
}

// Over the row image the tip is the model's own; elsewhere it is the cell's whole text, and just
// when the painted text was cut. The measuring must match DrawItem, or tips would appear for whole
// texts or be missing for cut ones.
QString CKListCtrl::ToolTipAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return {};
  const QRect cell = visualRect(index);
  if (index.column() == 0 && m_hSmallImages &&
      pos.x() < cell.left() + m_hSmallImages->GetImageSize().width()) {
    return index.data(Qt::ToolTipRole).toString();
  }
  // A cell cut with "..." tells its whole text.
  const QString text = index.data(Qt::DisplayRole).toString();
  // The same left edge as the label in DrawItem; cell.right() + 1 is the exclusive right edge,
  // because QRect::right() names the last pixel inside.
  const int left =
      index.column() == 0 ? qMin(cell.left() + kLabelOffset, cell.right() + 1) : cell.left();
  bool shortened = false;
  FitCellText(fontMetrics(), text.left(kCellTextMax), cell.right() + 1 - left, &shortened);
  return shortened || text.size() > kCellTextMax ? text : QString();
}

// A span is a QPoint used as a pair: x is the first character, y the number of characters. The
// positions refer to the cell's text and are limited to what is left of it after shortening, so
// the dots are not highlighted.
void CKListCtrl::DrawHighlights(QPainter& painter, const QRect& textRect, int flags,
                                const QString& fitted, bool shortened, const QVariant& spans) {
  // The parts are drawn again over the text: a highlight box, the text clipped to it.
  const QFontMetrics metrics = painter.fontMetrics();
  const qsizetype shown = shortened ? fitted.size() - kEllipsis.size() : fitted.size();
  const int width = metrics.horizontalAdvance(fitted);
  // Works out where drawText put the first character. Right-aligned in pixels 10 to 89, a text 30
  // wide starts at 89 + 1 - 30 = 60.
  int x0 = textRect.left();
  if (flags & Qt::AlignRight) x0 = textRect.right() + 1 - width;
  if (flags & Qt::AlignHCenter) x0 = textRect.left() + (textRect.width() - width) / 2;
  for (const QPoint& span : spans.value<QList<QPoint>>()) {
    // With 5 characters shown, a span at 3 of length 10 becomes 3 to 5, and one at 8 becomes 5 to
    // 5 and is skipped.
    const qsizetype start = std::clamp<qsizetype>(span.x(), 0, shown);
    const qsizetype end = std::clamp<qsizetype>(qsizetype{span.x()} + span.y(), start, shown);
    if (start == end) continue;
    // Both edges are measured from the start of the text, so they agree with the way the whole
    // text was laid out.
    const int from = x0 + metrics.horizontalAdvance(fitted.left(start));
    const int to = x0 + metrics.horizontalAdvance(fitted.left(end));
    const QRect box = QRect(from, textRect.top(), to - from, m_rowHeight - 1) & textRect;
    if (box.isEmpty()) continue;
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.fillRect(box, QColor(ListColors::kHighlightBack));
    painter.setPen(QColor(ListColors::kHighlightText));
    // Draws the whole text again with the same rectangle and flags, so the characters fall exactly
    // on the first drawing; the clip lets through the highlighted part.
    painter.drawText(textRect, flags, fitted);
    painter.restore();
  }
}

void CKListCtrl::changeEvent(QEvent* event) {
  QAbstractItemView::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // The new row height must be known before the scroll ranges are derived from it.
    UpdateRowHeight();
    updateGeometries();
    viewport()->update();
  }
}

// Handles the menu key combination and sideways movement; what is left goes to the base class,
// which asks moveCursor where the arrow, page, Home and End keys lead.
void CKListCtrl::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier) {
    // The positions can stay empty: for a keyboard event contextMenuEvent finds the place from the
    // current row.
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QPoint(), event->modifiers());
    contextMenuEvent(&menu);
    event->accept();
    return;
  }
  if (event->modifiers() == Qt::ControlModifier &&
      (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
    MoveCurrentColumn(event->key() == Qt::Key_Left ? -1 : 1);
    event->accept();
    return;
  }
  // Left and Right scroll the columns; the current row stays.
  if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
    if (event->key() == Qt::Key_Left) {
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
      event->accept();
      return;
    }
    if (event->key() == Qt::Key_Right) {
      horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      event->accept();
      return;
    }
  }
  QAbstractItemView::keyPressEvent(event);
}

// Steps in the order the columns appear on screen, which differs from their logical numbers once
// columns are moved, and passes over hidden ones. At either end nothing changes; there is no
// wrapping round.
void CKListCtrl::MoveCurrentColumn(int step) {
  const QModelIndex current = currentIndex();
  if (!current.isValid()) return;
  int visual = m_header.visualIndex(current.column());
  do {
    visual += step;
  } while (visual >= 0 && visual < m_header.count() &&
           m_header.isSectionHidden(m_header.logicalIndex(visual)));
  if (visual < 0 || visual >= m_header.count()) return;
  const int column = m_header.logicalIndex(visual);
  // The row and its selection stay; only the cell a command takes moves.
  selectionModel()->setCurrentIndex(model()->index(current.row(), column, rootIndex()),
                                    QItemSelectionModel::NoUpdate);
  // Brings the new cell into view. A column wider than the viewport shows its left edge: in a
  // viewport of 300 pixels a column from 250 to 650 scrolls by min(250, 350) = 250.
  QScrollBar* columns = horizontalScrollBar();
  const int left = m_header.sectionViewportPosition(column);
  const int right = left + m_header.sectionSize(column);
  if (left < 0)
    columns->setValue(columns->value() + left);
  else if (right > viewport()->width())
    columns->setValue(columns->value() + std::min(left, right - viewport()->width()));
  // From here on paintEvent frames the current cell while the list has the focus.
  m_frameCurrentCell = true;
  viewport()->update();
}

// Reports the menu request with a global position and the index it is for. The index is invalid
// for a click on empty space or when there is no current row, so receivers must test it.
void CKListCtrl::contextMenuEvent(QContextMenuEvent* event) {
  QModelIndex index;
  QPoint at;
  if (event->reason() == QContextMenuEvent::Mouse) {
    // A right click selects the row under it first, as a left click does.
    at = event->pos();
    index = indexAt(at);
    if (index.isValid()) {
      selectionModel()->setCurrentIndex(
          index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
  } else {
    // From the keyboard the menu opens below the current row, or at the top when it is not shown.
    index = currentIndex();
    const QRect cell = visualRect(index);
    at = cell.isValid() && viewport()->rect().intersects(cell)
             ? QPoint(qMax(0, cell.left()) + kTextInset, cell.bottom())
             : QPoint(0, 0);
  }
  event->accept();
  emit contextMenuRequested(viewport()->mapToGlobal(at), index);
}

// dx comes in pixels but dy in rows, because the vertical scroll bar counts rows. Going from row 0
// to row 10 gives dy = -10, which with rows of 18 pixels moves the picture up by 180.
void CKListCtrl::scrollContentsBy(int dx, int dy) {
  if (dx != 0) m_header.SetScrollOffset(horizontalScrollBar()->value());
  const qint64 dyPixels = qint64(dy) * m_rowHeight;
  // When no old pixel stays in view there is nothing to shift, so all is repainted. This also
  // keeps the narrowing cast below within range, as it is reached with less than a viewport's
  // height.
  if (qAbs(dyPixels) >= viewport()->height() || qAbs(dx) >= viewport()->width()) {
    viewport()->update();
  } else {
    viewport()->scroll(dx, static_cast<int>(dyPixels));
  }
}

void CKListCtrl::updateGeometries() {
  // Setting the margins or moving the header can cause signals and resizes that lead back here;
  // the flag stops such nested calls.
  if (m_inUpdateGeometries) return;
  m_inUpdateGeometries = true;

  // The header sits above the viewport, in the room the viewport margins leave.
  const int headerHeight = m_header.sizeHint().height();
  setViewportMargins(0, headerHeight, 0, 0);
  // Read after the margins are set, since they change the viewport's place and height.
  const QRect area = viewport()->geometry();
  m_header.setGeometry(area.left(), area.top() - headerHeight, area.width(), headerHeight);

  // Rows scroll one at a time; at the end the last row is fully visible at the bottom.
  const int visible = FullyVisibleRows();
  QScrollBar* rows = verticalScrollBar();
  // A current row in view stays in view when the list gets shorter (a window docked below it
  // opens or grows).
  const int current = currentIndex().isValid() ? currentIndex().row() : -1;
  const int top = TopRow();
  // The viewport already has its new size here, so the test uses the row count remembered from the
  // previous run.
  const bool currentShown = current >= top && current < top + m_visibleRows;
  rows->setSingleStep(1);
  rows->setPageStep(visible);
  // With 100 rows and 10 visible the last top row is 90. When the rows all fit, the range is 0 to
  // 0.
  rows->setRange(0, qMax(0, RowCount() - visible));
  m_visibleRows = visible;
  // Must follow setRange, which may itself move the top and would otherwise limit the value to the
  // old maximum. With the top at 0, row 8 current and the view shrunk from 10 rows to 5, the top
  // becomes 4 and rows 4 to 8 show.
  if (currentShown && current >= TopRow() + visible) rows->setValue(current - visible + 1);

  QScrollBar* columns = horizontalScrollBar();
  columns->setSingleStep(kHorizontalLineStep);
  columns->setPageStep(qMax(1, area.width()));
  columns->setRange(0, qMax(0, m_header.length() - area.width()));
  // Set here as well as while scrolling, so the header also agrees when the scroll position did
  // not change.
  m_header.SetScrollOffset(columns->value());

  m_inUpdateGeometries = false;
  QAbstractItemView::updateGeometries();
}

// Computes the target of a navigation key without moving anything; the caller sets the current
// index. The column is kept, so the cell chosen with Ctrl+Left or Ctrl+Right stays in its column.
QModelIndex CKListCtrl::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
  const int rows = RowCount();
  if (rows == 0) return {};
  const QModelIndex current = currentIndex();
  const int column = current.isValid() ? current.column() : 0;
  const int top = TopRow();
  const int visible = FullyVisibleRows();
  const int bottom = top + visible - 1;
  // With no current row, -1 makes Down go to row 0; Up gives -2, which the limit at the end also
  // turns into 0.
  int row = current.isValid() ? current.row() : -1;
  switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
      row = row - 1;
      break;
    case MoveDown:
    case MoveNext:
      row = row + 1;
      break;
    // With the top at 20 and 10 rows visible, row 25 goes to 20, and row 20 goes to 11: a page
    // less one row, so one row carries over.
    case MovePageUp:
      // First to the top of the page, then a page further.
      row = row > top ? top : row - qMax(1, visible - 1);
      break;
    case MovePageDown:
      // The mirror image: with rows 20 to 29 in view, row 22 goes to 29, and row 29 to 38.
      row = (row >= top && row < bottom) ? bottom : row + qMax(1, visible - 1);
      break;
    case MoveHome:
      row = 0;
      break;
    case MoveEnd:
      row = rows - 1;
      break;
    case MoveLeft:
    case MoveRight:
      // Plain Left and Right are taken by keyPressEvent for scrolling, so here they leave the
      // current cell alone.
      return current;
  }
  return model()->index(qBound(0, row, rows - 1), column, rootIndex());
}

int CKListCtrl::horizontalOffset() const {
  return horizontalScrollBar()->value();
}

int CKListCtrl::verticalOffset() const {
  return TopRow() * m_rowHeight;
}

bool CKListCtrl::isIndexHidden(const QModelIndex& /*index*/) const {
  return false;
}

// Turns the rectangle into whole rows from the first column to the last; its horizontal extent
// plays no part.
void CKListCtrl::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
  QItemSelectionModel* selection = selectionModel();
  if (!model() || !selection) return;
  const int rows = RowCount();
  const int columns = ColumnCount();
  // A drag upwards can deliver a rectangle with its bottom above its top; normalizing puts them in
  // order.
  const QRect area = rect.normalized();
  const int first = qMax(0, RowAtY(area.top()));
  // Pressing below the last row selects nothing.
  if (rows == 0 || columns == 0 || first >= rows) {
    // The empty selection is still passed with the command, so one that clears takes the old
    // selection away.
    selection->select(QItemSelection(), command);
    return;
  }
  // A rectangle that reaches below the last row ends at that row.
  const int last = qBound(first, RowAtY(area.bottom()), rows - 1);
  const QItemSelection rowsSpanned(model()->index(first, 0, rootIndex()),
                                   model()->index(last, columns - 1, rootIndex()));
  selection->select(rowsSpanned, command);
}

// Gives bands as wide as the viewport, because rows are selected whole. Ranges are first cut to
// the rows near the view, so a selection that spans a long log yields small coordinates.
QRegion CKListCtrl::visualRegionForSelection(const QItemSelection& selection) const {
  const int top = TopRow();
  const int bottom = top + viewport()->height() / m_rowHeight + 1;
  QRegion region;
  for (const QItemSelectionRange& range : selection) {
    const int first = qMax(range.top(), top);
    const int last = qMin(range.bottom(), bottom);
    if (first > last) continue;
    region += QRect(0, (first - top) * m_rowHeight, viewport()->width(),
                    (last - first + 1) * m_rowHeight);
  }
  return region;
}

int CKListCtrl::RowCount() const {
  return model() ? model()->rowCount(rootIndex()) : 0;
}

int CKListCtrl::ColumnCount() const {
  return model() ? model()->columnCount(rootIndex()) : 0;
}

// The scroll bar is the one place the top row is kept, so a change of its value is all it takes to
// scroll.
int CKListCtrl::TopRow() const {
  return verticalScrollBar()->value();
}

// At least 1 even when the viewport is lower than a row, so that page steps and the scroll range
// stay usable.
int CKListCtrl::FullyVisibleRows() const {
  return qMax(1, viewport()->height() / m_rowHeight);
}

// Rounds downwards for points above the viewport too, where plain division would round towards
// zero and name the top row. With rows of 18 pixels, y from -18 to -1 gives the row above the top
// and -19 the one before it. The result may lie outside the model; callers limit it.
int CKListCtrl::RowAtY(int y) const {
  const int offset = y >= 0 ? y / m_rowHeight : -((-y - 1) / m_rowHeight) - 1;
  return TopRow() + offset;
}

// The model may give its header alignment as Qt::Alignment or as a plain number; both are read.
// The answer is reduced to right, centre or left, with left for anything else, including no value.
Qt::Alignment CKListCtrl::ColumnFormat(int column) const {
  const QVariant format = model()->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole);
  Qt::Alignment alignment;
  if (format.metaType() == QMetaType::fromType<Qt::Alignment>()) {
    alignment = format.value<Qt::Alignment>();
  } else {
    alignment = Qt::Alignment::fromInt(format.toInt());
  }
  if (alignment & Qt::AlignRight) return Qt::AlignRight;
  if (alignment & Qt::AlignHCenter) return Qt::AlignHCenter;
  return Qt::AlignLeft;
}

// A caller must run updateGeometries afterwards. For a font 20 pixels high and a smaller image,
// the height is 20 + 2 + 1 = 23.
void CKListCtrl::UpdateRowHeight() {
  // The font's line height with a pixel above and below, at least the row image, and the last
  // pixel row that stays unpainted to part the rows.
  m_rowHeight = qMax(fontMetrics().height() + 2 * kRowTextPadding, kImageSize) + 1;
}

// The common answer to changes in the rows, the columns or the model itself: new scroll ranges,
// then a repaint.
void CKListCtrl::OnRowsChanged() {
  updateGeometries();
  viewport()->update();
  // Assistive tools are told of a full reset whatever the change was, so that they drop the cells
  // they remember. The event is built just when such a tool is in use.
  if (QAccessible::isActive()) {
    QAccessibleTableModelChangeEvent event(this, QAccessibleTableModelChangeEvent::ModelReset);
    QAccessible::updateAccessibility(&event);
  }
}

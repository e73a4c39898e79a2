/*
 * Drives the list with simulated keys and mouse clicks, then checks the result twice: in the
 * selection and current index, and in pixels grabbed from the viewport. A test builds its own
 * window and list through the shared fixture, so no selection or scroll position carries over. The
 * palette set once before the tests gives the highlight and background colours the pixel checks
 * compare with. The last test swaps in a model that computes its cells and records the rows it is
 * asked for, which shows how much a paint reads from a very large table.
 */
#include <QAbstractTableModel>
#include <QScrollBar>
#include <QtTest>
#include <limits>

#include "ListFixture.h"

using WidgetTest::At;
using WidgetTest::ListFixture;

namespace {

// The columns start at x = 0, 80 and 170. The x positions of the clicks and pixel checks rely on
// this.
const QList<int> kWidths = {80, 90, 100};
constexpr int kVisibleRows = 10;

// A table that makes up its cells from the row number and notes which rows were asked for.
class CountingModel : public QAbstractTableModel {
 public:
  // The row count may change only between the begin and end calls, which tell the attached view to
  // drop its selection and read the size anew.
  void Reset(int rows) {
    beginResetModel();
    m_rows = rows;
    endResetModel();
  }
  void ForgetAskedRows() {
    // The two start values lie beyond opposite ends of the row range, so the first row asked for
    // replaces both.
    m_firstAsked = std::numeric_limits<int>::max();
    m_lastAsked = -1;
  }
  int FirstAsked() const { return m_firstAsked; }
  int LastAsked() const { return m_lastAsked; }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : m_rows;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : 3;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    // Any role counts as asking, even one answered with an empty value. The marks are mutable
    // because data() is const.
    m_firstAsked = qMin(m_firstAsked, index.row());
    m_lastAsked = qMax(m_lastAsked, index.row());
    if (role == Qt::DisplayRole) return QString::number(index.row());
    // The image index follows the same row % 3 rule as the fixture's own model, so both can be
    // checked against ImageColors().
    if (role == Qt::DecorationRole && index.column() == 0) return index.row() % 3;
    return {};
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
      return QString("C%1").arg(section);
    return {};
  }

 private:
  int m_rows = 0;
  mutable int m_firstAsked = std::numeric_limits<int>::max();
  mutable int m_lastAsked = -1;
};

// Makes the list's viewport show exactly kVisibleRows whole rows and a part of the next.
void ShowTenRows(ListFixture& f) {
  const int header = f.list.GetHeaderCtrl().height();
  // The extra half row makes row 10 partly visible. The division in the check below drops it, so
  // 10.5 rows still count as 10.
  f.list.resize(400, header + kVisibleRows * f.RowHeight() + f.RowHeight() / 2);
  QCOMPARE(f.list.viewport()->height() / f.RowHeight(), kVisibleRows);
}

QList<int> SelectedRows(const CKListCtrl& list) {
  QList<int> rows;
  // selectedRows() gives only rows selected across all their columns, so a single selected cell
  // would not show up here.
  for (const QModelIndex& index : list.selectionModel()->selectedRows()) rows.append(index.row());
  return rows;
}

}  // namespace

class TestKListCtrlInput : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setPalette(WidgetTest::TestPalette()); }
  void keyboardMovesTheSelection_data();
  void keyboardMovesTheSelection();
  void leftAndRightScrollTheColumns();
  void ctrlLeftAndRightChooseTheCurrentCellsColumn();
  void clickSelectsOneRow_data();
  void clickSelectsOneRow();
  void clickOnTheHeaderChangesNoRow();
  void fourMillionRowsResetAndPaintOnlyVisibleRows();
};

void TestKListCtrlInput::keyboardMovesTheSelection_data() {
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("expected");
  QTest::newRow("Down moves to the next row") << 3 << int(Qt::Key_Down) << 4;
  QTest::newRow("Up moves to the previous row") << 3 << int(Qt::Key_Up) << 2;
  QTest::newRow("Up on the first row stays") << 0 << int(Qt::Key_Up) << 0;
  QTest::newRow("Down on the last row stays") << 49 << int(Qt::Key_Down) << 49;
  // Row 10 shows only its upper half at first, so the list has to scroll to show it whole.
  QTest::newRow("Down below the page scrolls it into view") << 9 << int(Qt::Key_Down) << 10;
  QTest::newRow("Page Down goes to the bottom of the page first")
      << 2 << int(Qt::Key_PageDown) << kVisibleRows - 1;
  // A page step is one row less than the page: 9 + 9 = 18.
  QTest::newRow("Page Down at the bottom of the page moves a page")
      << kVisibleRows - 1 << int(Qt::Key_PageDown) << 2 * kVisibleRows - 2;
  QTest::newRow("Page Up goes to the top of the page first") << 5 << int(Qt::Key_PageUp) << 0;
  // 45 + 9 would be 54, so the move is cut off at row 49.
  QTest::newRow("Page Down near the end stops at the last row")
      << 45 << int(Qt::Key_PageDown) << 49;
  QTest::newRow("Home goes to the first row") << 30 << int(Qt::Key_Home) << 0;
  QTest::newRow("End goes to the last row") << 3 << int(Qt::Key_End) << 49;
}

void TestKListCtrlInput::keyboardMovesTheSelection() {
  QFETCH(int, start);
  QFETCH(int, key);
  QFETCH(int, expected);
  ListFixture f(50, kWidths);
  // The page keys' expected rows hold only for a page of ten, so the size is set before any key is
  // sent.
  ShowTenRows(f);
  f.list.setFocus();
  f.list.setCurrentIndex(f.model.index(start, 0));
  QTest::keyClick(&f.list, Qt::Key(key));
  QCOMPARE(SelectedRows(f.list), QList<int>{expected});
  QCOMPARE(f.list.currentIndex().row(), expected);
  // The new row is in view, painted highlighted.
  const int top = f.RowTop(expected);
  // Without scrolling, row 10 would end at 11 row heights while the viewport is about 10.5 high,
  // so a half-visible row fails here.
  QVERIFY(top >= 0 && top + f.RowHeight() <= f.list.viewport()->height());
  // One pixel inside the second column's corner, away from the image in the first column.
  QCOMPARE(At(f.GrabRows(), kWidths[0] + 1, top + 1), f.Highlight());
}

void TestKListCtrlInput::leftAndRightScrollTheColumns() {
  ListFixture f(5, {200, 200, 200}, QSize(300, 200));
  f.list.setFocus();
  f.list.setCurrentIndex(f.model.index(2, 0));
  QTest::keyClick(&f.list, Qt::Key_Right);
  QTest::keyClick(&f.list, Qt::Key_Right);
  const int scrolled = f.list.horizontalScrollBar()->value();
  QVERIFY(scrolled > 0);
  // The first column's grid line is its last pixel, x = 199 in the content, so it must have moved
  // left by exactly the scrolled distance.
  QCOMPARE(At(f.GrabRows(), 199 - scrolled, 4), QColor(ListColors::kGrid));
  QTest::keyClick(&f.list, Qt::Key_Left);
  QVERIFY(f.list.horizontalScrollBar()->value() < scrolled);
  QCOMPARE(SelectedRows(f.list), QList<int>{2});
}

// From the keyboard the column of a one-cell command is chosen with Ctrl+Left and Ctrl+Right:
// shown columns only, in their order; the row and its selection stay, the cell comes into view
// and is framed.
void TestKListCtrlInput::ctrlLeftAndRightChooseTheCurrentCellsColumn() {
  ListFixture f(5, {200, 200, 200, 200}, QSize(300, 200));
  // With column 2 hidden the shown order is 0, 1, 3, and the content is 600 pixels wide in a 300
  // pixel list.
  f.list.GetHeaderCtrl().setSectionHidden(2, true);
  f.list.setFocus();
  QVERIFY(QTest::qWaitForWindowActive(&f.window));
  f.list.setCurrentIndex(f.model.index(2, 0));
  // Taken while column 0 is current, so column 1 is still unframed in this image.
  const QImage before = f.GrabRows();
  QTest::keyClick(&f.list, Qt::Key_Right, Qt::ControlModifier);
  QCOMPARE(f.list.currentIndex(), f.model.index(2, 1));
  QTest::keyClick(&f.list, Qt::Key_Right, Qt::ControlModifier);
  QCOMPARE(f.list.currentIndex(), f.model.index(2, 3));  // past the hidden one
  QCOMPARE(SelectedRows(f.list), QList<int>{2});
  // Column 3 is whole in view.
  const QRect cell = f.list.visualRect(f.list.currentIndex());
  // visualRect() is in viewport coordinates, with the scroll offset already taken off. Column 3
  // starts at 400 in the content, so this holds only after scrolling.
  QVERIFY(cell.left() >= 0 && cell.right() < f.list.viewport()->width());
  QTest::keyClick(&f.list, Qt::Key_Right, Qt::ControlModifier);  // the last: stays
  QCOMPARE(f.list.currentIndex(), f.model.index(2, 3));
  QTest::keyClick(&f.list, Qt::Key_Left, Qt::ControlModifier);
  QCOMPARE(f.list.currentIndex(), f.model.index(2, 1));
  QCOMPARE(SelectedRows(f.list), QList<int>{2});
  // The chosen cell is framed: its top edge differs from the same cell unframed.
  const QRect framed = f.list.visualRect(f.list.currentIndex());
  const QImage after = f.GrabRows();
  bool differs = false;
  // The first image was grabbed before any scrolling, so the scroll offset is added to x to find
  // the same spot of the cell. The row is selected in both images, which leaves the frame as the
  // difference.
  for (int x = framed.left() + 2; x < framed.right() - 2 && !differs; x += 2)
    differs = after.pixel(x, framed.top() + 1) !=
              before.pixel(x + f.list.horizontalScrollBar()->value(), framed.top() + 1);
  QVERIFY(differs);
}

void TestKListCtrlInput::clickSelectsOneRow_data() {
  QTest::addColumn<QList<QPoint>>("clicks");  // in rows and pixels across
  QTest::addColumn<QList<int>>("expected");
  QTest::newRow("click in a row selects it") << QList<QPoint>{{120, 3}} << QList<int>{3};
  QTest::newRow("click in the image room selects the row")
      << QList<QPoint>{{5, 1}} << QList<int>{1};
  QTest::newRow("second click moves the single selection")
      << QList<QPoint>{{120, 1}, {200, 4}} << QList<int>{4};
  // Row 8 does not exist in a list of six, but its position can still be computed and lies in the
  // empty space below row 5.
  QTest::newRow("click below the last row clears the selection")
      << QList<QPoint>{{120, 2}, {120, 8}} << QList<int>{};
}

void TestKListCtrlInput::clickSelectsOneRow() {
  QFETCH(QList<QPoint>, clicks);
  QFETCH(QList<int>, expected);
  ListFixture f(6, kWidths);
  for (const QPoint& click : clicks) {
    // The point's y is a row number, turned here into the pixel at the middle of that row.
    const QPoint at(click.x(), f.RowTop(click.y()) + f.RowHeight() / 2);
    QTest::mouseClick(f.list.viewport(), Qt::LeftButton, {}, at);
  }
  QCOMPARE(SelectedRows(f.list), expected);
  const QImage rows = f.GrabRows();
  for (int row = 0; row < 6; ++row) {
    const bool selected = expected.contains(row);
    // Comparing two booleans checks both directions: expected rows are highlighted and the others
    // are not.
    QCOMPARE(At(rows, kWidths[0] + 1, f.RowTop(row) + 1) == f.Highlight(), selected);
  }
}

void TestKListCtrlInput::clickOnTheHeaderChangesNoRow() {
  ListFixture f(6, kWidths);
  f.Select(2);
  CXHeaderCtrl& header = f.list.GetHeaderCtrl();
  QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(120, header.height() / 2));
  QCOMPARE(SelectedRows(f.list), QList<int>{2});
  // The model's first row is read as well, so a click that reversed the rows would be noticed.
  QCOMPARE(f.model.index(0, 0).data().toString(), QString("r0c0"));
}

void TestKListCtrlInput::fourMillionRowsResetAndPaintOnlyVisibleRows() {
  constexpr int kRows = 4'000'000;
  ListFixture f(0, kWidths);
  CountingModel model;
  f.list.setModel(&model);
  // The fixture set its widths with its own model attached. They are set again for this one, since
  // the pixel checks depend on them.
  for (int column = 0; column < kWidths.size(); ++column) {
    f.list.SetColumnWidth(column, kWidths[column]);
  }
  ShowTenRows(f);
  model.Reset(kRows);
  // Forgetting comes after the reset, so rows read during the reset itself don't count towards the
  // paint.
  model.ForgetAskedRows();
  QImage rows = f.GrabRows();
  // The scroll bar counts in rows, not pixels: 4,000,000 - 10 = 3,999,990. RowTop() relies on this
  // too.
  QCOMPARE(f.list.verticalScrollBar()->maximum(), kRows - kVisibleRows);
  QCOMPARE(model.FirstAsked(), 0);
  QCOMPARE(model.LastAsked(), kVisibleRows);  // the part of the next row shows too
  // Eight pixels in is the middle of the 16 x 16 image, clear of its transparent corner. Row 1
  // carries image 1.
  QCOMPARE(At(rows, 8, f.RowTop(1) + 8), WidgetTest::ImageColors()[1]);

  // The last row, reached with End, is painted at the bottom of the page.
  f.list.setFocus();
  QTest::keyClick(&f.list, Qt::Key_End);
  QCOMPARE(f.list.currentIndex().row(), kRows - 1);
  model.ForgetAskedRows();
  rows = f.GrabRows();
  // The page now starts at row 3,999,990 and ends at 3,999,999, with only empty space in the half
  // row below.
  QCOMPARE(model.FirstAsked(), kRows - kVisibleRows);
  QCOMPARE(model.LastAsked(), kRows - 1);
  QCOMPARE(f.RowTop(kRows - 1), (kVisibleRows - 1) * f.RowHeight());
  QCOMPARE(At(rows, kWidths[0] + 1, f.RowTop(kRows - 1) + 1), f.Highlight());
  // 3,999,999 is divisible by 3, so the last row carries image 0.
  QCOMPARE(At(rows, 8, f.RowTop(kRows - 1) + 8), WidgetTest::ImageColors()[(kRows - 1) % 3]);

  // A reset to fewer rows empties the selection and the list paints what is left.
  model.Reset(3);
  QCOMPARE(f.list.verticalScrollBar()->maximum(), 0);
  QCOMPARE(SelectedRows(f.list), QList<int>{});
  rows = f.GrabRows();
  QCOMPARE(At(rows, kWidths[0] + 1, f.RowTop(1) + 1), QColor(ListColors::kOddRowBack));
  // Row 3 is now past the end, so its place must show the plain background and nothing left from
  // the earlier rows.
  QCOMPARE(At(rows, kWidths[0] + 1, f.RowTop(3) + 1), f.Window());
}

// The macro creates the QApplication before the slots run, so initTestCase() can set its palette.
QTEST_MAIN(TestKListCtrlInput)
#include "tst_KListCtrlInput.moc"

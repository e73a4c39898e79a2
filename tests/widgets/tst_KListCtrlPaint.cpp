/*
 * Checks the list's painting pixel by pixel: row backgrounds, grid lines, row images, cell texts,
 * the header and horizontal scrolling. A test fills a ListFixture, grabs the viewport once its
 * settings are made, and compares chosen points or the box of ink in an area with the expected
 * colours. The palette is set once before any widget exists and gives active and inactive groups
 * different colours, so a list that painted by its focus state would fail. Most positions follow
 * from kWidths, whose columns end at 80, 170, 270 and 380. FitCellText is also tested on its own,
 * without a list.
 */
#include <QScrollBar>
#include <QtTest>

#include "ListFixture.h"

using WidgetTest::At;
using WidgetTest::Grab;
using WidgetTest::ImageColors;
using WidgetTest::InkBox;
using WidgetTest::ListFixture;

namespace {

const QColor kOddRow(ListColors::kOddRowBack);
const QColor kGrid(ListColors::kGrid);
const QList<int> kWidths = {80, 90, 100, 110};

// The look is named in the test data and turned into a colour only by Expected, which asks the
// fixture for the palette's active colours.
enum class RowLook { Window, Odd, Highlight };

QColor Expected(const ListFixture& f, RowLook look) {
  switch (look) {
    case RowLook::Window:
      return f.Window();
    case RowLook::Odd:
      return kOddRow;
    case RowLook::Highlight:
      return f.Highlight();
  }
  // Reached only by a value outside the enum; the invalid colour then matches no pixel.
  return {};
}

// Right edges (exclusive) of the columns, in viewport coordinates without scrolling.
QList<int> Rights(const QList<int>& widths) {
  QList<int> rights;
  int right = 0;
  // Appends the running sum: 80, 90, 100, 110 give 80, 170, 270, 380. The last pixel of a column
  // is therefore at its value minus 1.
  for (int width : widths) rights.append(right += width);
  return rights;
}

}  // namespace

// Lets QVariant carry the enum through the test table. The macro has to stand at global scope,
// after the type and before its first use.
Q_DECLARE_METATYPE(RowLook)

class TestKListCtrlPaint : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setPalette(WidgetTest::TestPalette()); }
  void rowBackground_data();
  void rowBackground();
  void lastPixelRowShowsListBackground_data();
  void lastPixelRowShowsListBackground();
  void gridLineAtEachCellsRightEdge_data();
  void gridLineAtEachCellsRightEdge();
  void rowImageAtRowsLeftEdge_data();
  void rowImageAtRowsLeftEdge();
  void dropHighlightBlendsTheImage();
  void rowsWaitForAnImageList();
  void emptyImageListDrawsRowsWithoutImages();
  void fitCellText_data();
  void fitCellText();
  void shortenedTextIsTheLongestPrefixThatFits();
  void textPlacement_data();
  void textPlacement();
  void emptyCellGetsBackgroundAndGridOnly();
  void zeroWidthColumnDrawsNothing();
  void rowsAreAtLeastSeventeenPixelsHigh();
  void headerSitsAboveTheRows();
  void horizontalScrollBarWhenColumnsAreWider_data();
  void horizontalScrollBarWhenColumnsAreWider();
  void horizontalScrollMovesCellsAndHeader();
};

void TestKListCtrlPaint::rowBackground_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<bool>("selected");
  QTest::addColumn<RowLook>("look");
  QTest::newRow("row 0 has the window colour") << 0 << false << RowLook::Window;
  QTest::newRow("row 1 is light green") << 1 << false << RowLook::Odd;
  QTest::newRow("row 2 has the window colour") << 2 << false << RowLook::Window;
  QTest::newRow("row 3 is light green") << 3 << false << RowLook::Odd;
  QTest::newRow("selected even row is highlighted without focus")
      << 2 << true << RowLook::Highlight;
  QTest::newRow("selected odd row is highlighted without focus") << 3 << true << RowLook::Highlight;
}

void TestKListCtrlPaint::rowBackground() {
  QFETCH(int, row);
  QFETCH(bool, selected);
  QFETCH(RowLook, look);
  ListFixture f(6, kWidths);
  if (selected) f.Select(row);
  // The highlighted cases mean something only while the focus is elsewhere; the inactive highlight
  // is a grey that would not match.
  QVERIFY(!f.list.hasFocus());
  const QImage image = f.GrabRows();
  const QColor expected = Expected(f, look);
  const int y = f.RowTop(row) + 1;
  // The image room, the label area, and every other cell before its text inset.
  QCOMPARE(At(image, 16, y), expected);
  // x = 16 is the first pixel after the row image, and this one is just inside the label area,
  // still ahead of its text.
  QCOMPARE(At(image, CKListCtrl::kLabelOffset + 1, y), expected);
  int left = 0;
  for (int width : kWidths) {
    QCOMPARE(At(image, left + 1, y), expected);
    // The last background pixel of the cell: one further right is the grid line, one further down
    // the row's unpainted last pixel row.
    QCOMPARE(At(image, left + width - 2, f.RowTop(row) + f.RowHeight() - 2), expected);
    left += width;
  }
  // Right of the last column the list shows its own background.
  QCOMPARE(At(image, left + 5, y), f.Window());
}

void TestKListCtrlPaint::lastPixelRowShowsListBackground_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<bool>("selected");
  QTest::newRow("even row") << 0 << false;
  QTest::newRow("odd row") << 1 << false;
  QTest::newRow("selected row") << 1 << true;
}

void TestKListCtrlPaint::lastPixelRowShowsListBackground() {
  QFETCH(int, row);
  QFETCH(bool, selected);
  ListFixture f(4, kWidths);
  if (selected) f.Select(row);
  const QImage image = f.GrabRows();
  // A row paints its background one pixel short of its height, so this line keeps the list's
  // colour even when the row is odd or selected.
  const int y = f.RowTop(row) + f.RowHeight() - 1;
  const QList<int> rights = Rights(kWidths);
  for (int x = 0; x < rights.last(); ++x) {
    // x + 1 is an exclusive right edge at x = 79, 169, 269 and 379; there the grid line runs on
    // through the unpainted row.
    const QColor expected = rights.contains(x + 1) ? kGrid : f.Window();
    QCOMPARE(At(image, x, y), expected);
  }
}

void TestKListCtrlPaint::gridLineAtEachCellsRightEdge_data() {
  QTest::addColumn<int>("row");
  QTest::addColumn<bool>("selected");
  QTest::newRow("even row") << 0 << false;
  QTest::newRow("odd row") << 1 << false;
  QTest::newRow("selected row") << 2 << true;
}

void TestKListCtrlPaint::gridLineAtEachCellsRightEdge() {
  QFETCH(int, row);
  QFETCH(bool, selected);
  ListFixture f(4, kWidths);
  if (selected) f.Select(row);
  const QImage image = f.GrabRows();
  for (int right : Rights(kWidths)) {
    // Covers the full row height, last pixel row included, so that the lines of neighbouring rows
    // join up.
    for (int y = f.RowTop(row); y < f.RowTop(row) + f.RowHeight(); ++y) {
      QCOMPARE(At(image, right - 1, y), kGrid);
    }
    // The pixels on both sides must differ from the grid, which makes the line exactly one pixel
    // wide.
    QVERIFY(At(image, right - 2, f.RowTop(row) + 1) != kGrid);
    QVERIFY(At(image, right, f.RowTop(row) + 1) != kGrid);
  }
}

void TestKListCtrlPaint::rowImageAtRowsLeftEdge_data() {
  QTest::addColumn<int>("row");
  // Held as a QVariant so that an invalid value can stand for a row without an image, which is
  // different from image 0.
  QTest::addColumn<QVariant>("image");
  QTest::addColumn<QColor>("expected");
  QTest::newRow("good line shows image 0") << 0 << QVariant(0) << ImageColors()[0];
  QTest::newRow("length mismatch shows image 1") << 1 << QVariant(1) << ImageColors()[1];
  QTest::newRow("checksum mismatch shows image 2") << 2 << QVariant(2) << ImageColors()[2];
  QTest::newRow("row without an image shows its background") << 1 << QVariant() << kOddRow;
  QTest::newRow("index past the image list shows the background")
      << 0 << QVariant(8) << QColor(255, 255, 255);
}

void TestKListCtrlPaint::rowImageAtRowsLeftEdge() {
  QFETCH(int, row);
  QFETCH(QVariant, image);
  QFETCH(QColor, expected);
  ListFixture f(4, kWidths);
  f.model.setData(f.model.index(row, 0), image, Qt::DecorationRole);
  const QImage grab = f.GrabRows();
  const int top = f.RowTop(row);
  // Even rows have the window colour, odd ones their own. The transparent parts of an image must
  // show whichever applies.
  const QColor back = row % 2 == 0 ? f.Window() : kOddRow;
  // The transparent corner covers x 0 and 1, so x = 2 is the first coloured pixel of the top line;
  // (15, 15) is the opposite corner.
  QCOMPARE(At(grab, 2, top), expected);
  QCOMPARE(At(grab, 15, top + 15), expected);
  // The image's magenta corner is transparent; right of the image the row goes on.
  QCOMPARE(At(grab, 0, top), back);
  QCOMPARE(At(grab, 1, top + 1), back);
  QCOMPARE(At(grab, 16, top + 8), back);
  // Other columns show no image.
  QCOMPARE(At(grab, kWidths[0] + 2, top + 8), back);
}

void TestKListCtrlPaint::dropHighlightBlendsTheImage() {
  ListFixture f(4, kWidths);
  // Row 2 carries image 2 and is not selected, so any change in its image comes from the drop
  // highlight.
  f.list.SetDropHighlightRow(2);
  const QImage grab = f.GrabRows();
  const QColor plain = At(grab, 8, f.RowTop(0) + 8);
  const QColor blended = At(grab, 8, f.RowTop(2) + 8);
  QCOMPARE(plain, ImageColors()[0]);
  const QColor blend = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
  const QColor image = ImageColors()[2];
  // With image (200, 0, 0) and highlight (48, 140, 198) the expected mix is (124, 70, 99), give or
  // take 2 for rounding.
  QVERIFY2(qAbs(blended.red() - (image.red() + blend.red()) / 2) <= 2 &&
               qAbs(blended.green() - (image.green() + blend.green()) / 2) <= 2 &&
               qAbs(blended.blue() - (image.blue() + blend.blue()) / 2) <= 2,
           qPrintable(blended.name()));
}

void TestKListCtrlPaint::rowsWaitForAnImageList() {
  ListFixture f(4, kWidths);
  f.list.SetImageList(nullptr);
  const QImage grab = f.GrabRows();
  // With a null image list not even texts or grid lines are drawn, though the model has four rows.
  QCOMPARE(InkBox(grab, grab.rect(), f.Window()), QRect());
}

void TestKListCtrlPaint::emptyImageListDrawsRowsWithoutImages() {
  ListFixture f(4, kWidths);
  const CImageList empty;
  f.list.SetImageList(&empty);
  const QImage grab = f.GrabRows();
  // Unlike a null list, an empty one lets the rows be painted; the place of the image shows the
  // row's own colour.
  QCOMPARE(At(grab, 8, f.RowTop(1) + 8), kOddRow);
  QCOMPARE(At(grab, kWidths[0] - 1, f.RowTop(1) + 8), kGrid);
}

// The insets take 3 pixels on each side and one more must be left over, so a text stays whole from
// 7 extra pixels on. However narrow the cell, a text that is cut keeps its first character.
void TestKListCtrlPaint::fitCellText_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("extra");  // available width minus the text's width
  QTest::addColumn<bool>("shortened");
  QTest::addColumn<QString>("expected");  // empty: a prefix of text followed by "..."
  QTest::newRow("room for text and insets plus one pixel keeps it whole")
      << "Member Name" << 7 << false << "Member Name";
  QTest::newRow("text and insets exactly filling the room is shortened")
      << "Member Name" << 6 << true << "";
  QTest::newRow("one character that fits stays whole") << "W" << 7 << false << "W";
  QTest::newRow("one character that does not fit gets the dots") << "W" << 6 << true << "W...";
  QTest::newRow("very narrow cell keeps the first character") << "Address" << -40 << true << "A...";
  QTest::newRow("empty text stays empty") << "" << -10 << false << "";
}

void TestKListCtrlPaint::fitCellText() {
  QFETCH(QString, text);
  QFETCH(int, extra);
  QFETCH(bool, shortened);
  QFETCH(QString, expected);
  const QFontMetrics metrics(QGuiApplication::font());
  // Starts as the opposite of the expected value, so the test fails if FitCellText leaves the flag
  // untouched.
  bool wasShortened = !shortened;
  const QString fitted = CKListCtrl::FitCellText(
      metrics, text, metrics.horizontalAdvance(text) + extra, &wasShortened);
  QCOMPARE(wasShortened, shortened);
  // An empty expectation has two meanings: for an unshortened text it is the exact result,
  // otherwise it asks only for a true prefix followed by the dots. The exact cut depends on the
  // font.
  if (!expected.isEmpty() || !shortened) {
    QCOMPARE(fitted, expected);
  } else {
    QVERIFY(fitted.endsWith("..."));
    QVERIFY(text.startsWith(fitted.chopped(3)));
    QVERIFY(fitted.size() - 3 < text.size());
  }
}

void TestKListCtrlPaint::shortenedTextIsTheLongestPrefixThatFits() {
  const QFontMetrics metrics(QGuiApplication::font());
  const QString text = "2023/12/31-23:59:59";
  const int dots = metrics.horizontalAdvance("...");
  // Stays below the text's width plus 6, where the text can never be whole. Steps of 7 try many
  // cuts without depending on the font.
  for (int available = 20; available < metrics.horizontalAdvance(text) + 6; available += 7) {
    const QString fitted = CKListCtrl::FitCellText(metrics, text, available);
    const qsizetype kept = fitted.size() - 3;
    QVERIFY(kept >= 1);
    // A single kept character is exempt, because it stays even when it does not fit.
    if (kept > 1) QVERIFY(metrics.horizontalAdvance(text.left(kept)) + dots + 6 < available);
    // One more character would fill or overrun the room, so no longer prefix could have been used.
    QVERIFY(metrics.horizontalAdvance(text.left(kept + 1)) + dots + 6 >= available);
  }
}

void TestKListCtrlPaint::textPlacement_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<int>("format");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("placement");
  QTest::newRow("fitting text in a left column starts at the inset")
      << 2 << int(Qt::AlignLeft) << "IP"
      << "left";
  QTest::newRow("fitting text in a right column ends at the inset")
      << 2 << int(Qt::AlignRight) << "5000.00"
      << "right";
  QTest::newRow("fitting text in a centred column is centred") << 2 << int(Qt::AlignHCenter) << "12"
                                                               << "centre";
  // A cut text starts at the left inset whatever the column's alignment, so its beginning stays
  // readable.
  QTest::newRow("shortened text in a right column is drawn left")
      << 2 << int(Qt::AlignRight) << "123456792.00 and far more than fits"
      << "left";
  QTest::newRow("shortened text in a centred column is drawn left")
      << 2 << int(Qt::AlignHCenter) << "A caption far wider than the cell"
      << "left";
  QTest::newRow("column 0 is left-aligned whatever its format") << 0 << int(Qt::AlignRight) << "7"
                                                                << "left";
}

void TestKListCtrlPaint::textPlacement() {
  QFETCH(int, column);
  QFETCH(int, format);
  QFETCH(QString, text);
  QFETCH(QString, placement);
  ListFixture f(2, kWidths);
  // The alignment is that of the column, taken from the header data and not from the cell.
  f.model.setHeaderData(column, Qt::Horizontal, format, Qt::TextAlignmentRole);
  f.model.setData(f.model.index(0, column), text);
  const QImage grab = f.GrabRows();
  // For column 0 this asks for index -1 and gets the default 0. Column 2 gives cell 170 to 270 and
  // text room 173 to 267.
  const int cellLeft = Rights(kWidths).value(column - 1, 0);
  const int right = Rights(kWidths)[column];
  const int textLeft = (column == 0 ? CKListCtrl::kLabelOffset : cellLeft) + 3;
  const int textRight = right - 3;  // exclusive
  // The area leaves out the grid line and the unpainted last pixel row, which would otherwise
  // count as ink. Row 0 has the window colour, so anything else here is text.
  const QRect ink = InkBox(
      grab, QRect(textLeft - 3, 0, right - 1 - (textLeft - 3), f.RowHeight() - 1), f.Window());
  QVERIFY(!ink.isEmpty());
  const QString where = QString("ink from %1 to %2 in text room %3 to %4")
                            .arg(ink.left())
                            .arg(ink.right())
                            .arg(textLeft)
                            .arg(textRight - 1);
  QVERIFY2(ink.left() >= textLeft && ink.right() < textRight, qPrintable(where));
  if (placement == "left") {
    // A glyph may start a little after its origin, so up to 2 pixels of space are allowed.
    QVERIFY2(ink.left() <= textLeft + 2, qPrintable(where));
  } else if (placement == "right") {
    QVERIFY2(ink.right() >= textRight - 3, qPrintable(where));
  } else {
    // Compares twice the centres, which avoids halves: for column 2 the room sums to 440, and 4
    // here means 2 pixels off centre.
    QVERIFY2(qAbs((ink.left() + ink.right() + 1) - (textLeft + textRight)) <= 4, qPrintable(where));
  }
}

void TestKListCtrlPaint::emptyCellGetsBackgroundAndGridOnly() {
  ListFixture f(2, kWidths);
  f.model.setData(f.model.index(1, 2), QString());
  const QImage grab = f.GrabRows();
  const int left = Rights(kWidths)[1];
  // The cell without its grid line and last pixel row: x 170 to 268. The line itself is checked at
  // x = 269.
  const QRect cell(left, f.RowTop(1), kWidths[2] - 1, f.RowHeight() - 1);
  QCOMPARE(InkBox(grab, cell, kOddRow), QRect());
  QCOMPARE(At(grab, left + kWidths[2] - 1, f.RowTop(1) + 3), kGrid);
}

void TestKListCtrlPaint::zeroWidthColumnDrawsNothing() {
  ListFixture f(2, {80, 90, 0, 110});
  // A long text in the hidden column would show up in column 3 if it were drawn, and column 3 is
  // emptied so that any ink there must have leaked.
  f.model.setData(f.model.index(0, 2), "WWWWWWWW");
  f.model.setData(f.model.index(0, 3), QString());
  const QImage grab = f.GrabRows();
  // Column 3 starts where column 2 would have started and shows nothing of column 2.
  const QRect column3(170, 0, 109, f.RowHeight() - 1);
  QCOMPARE(InkBox(grab, column3, f.Window()), QRect());
  // Columns 1 and 2 both end at 170, so they share the line at 169. Column 3 ends at 280, with its
  // line at 279.
  QCOMPARE(At(grab, 169, 4), kGrid);
  QCOMPARE(At(grab, 279, 4), kGrid);
  QCOMPARE(At(grab, 280, 4), f.Window());
}

void TestKListCtrlPaint::rowsAreAtLeastSeventeenPixelsHigh() {
  ListFixture f(4, kWidths);
  QFont tiny = f.list.font();
  // A font this small would give lower rows, so the minimum of 17 decides: 16 for the image and
  // one for the unpainted pixel row.
  tiny.setPixelSize(6);
  f.list.setFont(tiny);
  QCOMPARE(f.list.GetRowHeight(), 17);
  const QImage grab = f.GrabRows();
  // Row 1 with its image starts right after row 0's unpainted last pixel row.
  QCOMPARE(At(grab, 8, 16), f.Window());
  QCOMPARE(At(grab, 8, 17), ImageColors()[1]);
  // Row 1 starts at 17, so its image ends at 17 + 15 = 32.
  QCOMPARE(At(grab, 8, 32), ImageColors()[1]);
}

void TestKListCtrlPaint::headerSitsAboveTheRows() {
  ListFixture f(4, kWidths);
  f.model.setHorizontalHeaderLabels({"Index", "Start", "End", "Client"});
  CXHeaderCtrl& header = f.list.GetHeaderCtrl();
  QVERIFY(header.isVisible());
  // bottom() is the last row of pixels inside the header, so the next one must be the viewport's
  // first: no gap and no overlap.
  QCOMPARE(header.geometry().bottom() + 1, f.list.viewport()->geometry().top());
  QCOMPARE(header.width(), f.list.viewport()->width());
  for (int column = 0; column < kWidths.size(); ++column) {
    QCOMPARE(header.sectionSize(column), kWidths[column]);
  }
  const QImage grab = Grab(f.list);
  const int y = header.height() / 2;
  // x = 400 is past the last column, where the header still paints its own background. The dark
  // edge of column 1 is at 169, in line with the grid below it.
  QCOMPARE(At(grab, 400, y), QColor(ListColors::kHeaderBack));
  QCOMPARE(At(grab, Rights(kWidths)[1] - 1, y), QColor(ListColors::kHeaderDarkEdge));
}

// The columns add up to 380 pixels, which fit into 500 but not into 300.
void TestKListCtrlPaint::horizontalScrollBarWhenColumnsAreWider_data() {
  QTest::addColumn<int>("listWidth");
  QTest::addColumn<bool>("scrollBar");
  QTest::newRow("list wider than the columns") << 500 << false;
  QTest::newRow("list narrower than the columns") << 300 << true;
}

void TestKListCtrlPaint::horizontalScrollBarWhenColumnsAreWider() {
  QFETCH(int, listWidth);
  QFETCH(bool, scrollBar);
  ListFixture f(4, kWidths, QSize(listWidth, 200));
  QCOMPARE(f.list.horizontalScrollBar()->isVisible(), scrollBar);
}

void TestKListCtrlPaint::horizontalScrollMovesCellsAndHeader() {
  ListFixture f(4, kWidths, QSize(300, 200));
  // The scroll bar counts pixels here: a value of 30 moves column 0's grid line from x = 79 to 49.
  f.list.horizontalScrollBar()->setValue(30);
  const QImage rows = f.GrabRows();
  QCOMPARE(At(rows, kWidths[0] - 1 - 30, 4), kGrid);
  QCOMPARE(At(rows, kWidths[0] - 30, 4), f.Window());
  const QImage header = Grab(f.list.GetHeaderCtrl());
  // The header must move by the same 30 pixels, or its edges would no longer stand above the grid
  // lines.
  QCOMPARE(At(header, kWidths[0] - 1 - 30, header.height() / 2),
           QColor(ListColors::kHeaderDarkEdge));
}

// The class with Q_OBJECT lives in a .cpp file, so its moc output has to be included after the
// class, at the end.
QTEST_MAIN(TestKListCtrlPaint)
#include "tst_KListCtrlPaint.moc"

/*
 * Tests the list's header in two ways: its pixels after the columns scroll, and the width a column
 * takes when its divider is double-clicked. The scrolling test compares what the screen really
 * shows with a fresh painting of the same header, so it needs an exposed window and real key
 * events. The fitting test works out the expected width from font metrics and the list's own
 * constants, then asks FitCellText whether the text is whole at that width.
 */
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

#include "ListFixture.h"

using WidgetTest::ListFixture;

namespace {

// The header's pixels as the screen shows them, which keeps whatever a scroll copied.
QImage ShownHeader(ListFixture& f) {
  CXHeaderCtrl& header = f.list.GetHeaderCtrl();
  // grabWindow counts from the window's top-left corner, so the header's position is translated
  // into window coordinates.
  const QPoint topLeft = header.mapTo(&f.window, QPoint(0, 0));
  return f.window.screen()
      ->grabWindow(f.window.winId(), topLeft.x(), topLeft.y(), header.width(), header.height())
      .toImage()
      .convertToFormat(QImage::Format_RGB32);
}

}  // namespace

class TestKListCtrlHeader : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setPalette(WidgetTest::TestPalette()); }
  void headerAfterScrollingIsPaintedWhole_data();
  void headerAfterScrollingIsPaintedWhole();
  void dividerDoubleClickFitsVisibleTexts_data();
  void dividerDoubleClickFitsVisibleTexts();
};

void TestKListCtrlHeader::headerAfterScrollingIsPaintedWhole_data() {
  QTest::addColumn<int>("rightPresses");
  QTest::addColumn<int>("leftPresses");
  QTest::newRow("one step right") << 1 << 0;
  QTest::newRow("twenty steps right") << 20 << 0;
  QTest::newRow("right and back left") << 12 << 5;
}

void TestKListCtrlHeader::headerAfterScrollingIsPaintedWhole() {
  QFETCH(int, rightPresses);
  QFETCH(int, leftPresses);
  // Eight columns of 90 make 720 pixels in a list 300 wide, which leaves plenty to scroll.
  ListFixture f(30, {90, 90, 90, 90, 90, 90, 90, 90}, QSize(300, 200));
  for (int column = 0; column < 8; ++column)
    f.model.setHeaderData(column, Qt::Horizontal, QStringLiteral("Caption %1").arg(column));
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  f.list.setFocus();
  for (int i = 0; i < rightPresses; ++i) {
    QTest::keyClick(&f.list, Qt::Key_Right);
    // Lets each scroll reach the screen before the next key. Otherwise several steps could merge
    // into one repaint and the copied pixels would go untested.
    QApplication::processEvents();
  }
  for (int i = 0; i < leftPresses; ++i) {
    QTest::keyClick(&f.list, Qt::Key_Left);
    QApplication::processEvents();
  }
  // Without a real scroll the comparison below would prove nothing.
  QVERIFY(f.list.horizontalScrollBar()->value() > 0);
  // grab() renders the header anew, so it holds no pixels left over from scrolling. The screen may
  // lag behind, hence the retrying comparison.
  const QImage painted = WidgetTest::Grab(f.list.GetHeaderCtrl());
  QTRY_COMPARE(ShownHeader(f), painted);
}

void TestKListCtrlHeader::dividerDoubleClickFitsVisibleTexts_data() {
  QTest::addColumn<int>("column");
  QTest::addColumn<QStringList>("texts");  // of rows 0, 1, 2; the list shows rows 0 and 1
  QTest::addColumn<int>("fitted");         // the widest visible text; -1: the caption
  QTest::addColumn<QString>("caption");
  QTest::newRow("column widens to its longest text")
      << 1 << QStringList{"short", "a much longer cell text", "x"} << 1 << "";
  QTest::newRow("column narrows to its texts") << 2 << QStringList{"ab", "abc", "a"} << 1 << "";
  QTest::newRow("rows out of view do not count")
      << 1 << QStringList{"mid length", "tiny", "a text far longer than any other one"} << 0 << "";
  QTest::newRow("first column keeps room for the row image")
      << 0 << QStringList{"row image left", "of me", ""} << 0 << "";
  QTest::newRow("caption wider than the texts shows whole")
      << 2 << QStringList{"3.06", "31.00", "1.00"} << -1 << "Amount";
  QTest::newRow("texts wider than the caption")
      << 1 << QStringList{"a text wider than its caption", "b", "c"} << 0 << "Name";
}

void TestKListCtrlHeader::dividerDoubleClickFitsVisibleTexts() {
  QFETCH(int, column);
  QFETCH(QStringList, texts);
  QFETCH(int, fitted);
  QFETCH(QString, caption);
  ListFixture f(3, {100, 100, 100});
  for (int row = 0; row < texts.size(); ++row)
    f.model.setData(f.model.index(row, column), texts[row]);
  // QStandardItemModel numbers a column that has no header item, so the captions are blanked
  // explicitly, and only the tested column can get one.
  for (int other = 0; other < 3; ++other)
    f.model.setHeaderData(other, Qt::Horizontal, other == column ? caption : QString());
  // Exactly two rows in view.
  f.list.resize(f.list.width(), f.list.GetHeaderCtrl().height() + 2 * f.RowHeight());
  // The third row must stay out of view, as one of the cases gives it the longest text and expects
  // it to be ignored.
  QCOMPARE(f.list.viewport()->height() / f.RowHeight(), 2);

  CXHeaderCtrl& header = f.list.GetHeaderCtrl();
  // The last pixel of the section: with widths of 100, column 1 gives 100 + 100 - 1 = 199.
  const int divider = header.sectionViewportPosition(column) + header.sectionSize(column) - 1;
  QTest::mouseDClick(header.viewport(), Qt::LeftButton, {}, QPoint(divider, header.height() / 2));

  const QFontMetrics metrics = f.list.fontMetrics();
  // Column 0 alone gives up room for the row image in front of its text.
  const int image = column == 0 ? CKListCtrl::kLabelOffset : 0;
  if (fitted < 0) {
    // Wider than every text, and the caption shows whole: neither cut nor "A...".
    for (const QString& text : texts)
      QVERIFY(f.list.GetColumnWidth(column) >
              image + metrics.horizontalAdvance(text) + 2 * CKListCtrl::kTextInset + 1);
    const QImage shown = WidgetTest::Grab(header);
    const QColor back(ListColors::kHeaderBack);
    const int left = header.sectionViewportPosition(column);
    // Leaves out the edges of the header item, so that the ink found is the caption's alone.
    const QRect item(left + 1, 2, header.sectionSize(column) - 3, header.height() - 4);
    const QRect ink = WidgetTest::InkBox(shown, item, back);
    QVERIFY(!ink.isEmpty());
    // The ink of a whole text can be a little narrower than its advance, hence the 2 pixels of
    // slack.
    QVERIFY2(ink.width() >= QFontMetrics(header.font()).horizontalAdvance(caption) - 2,
             qPrintable(QString::number(ink.width())));
    return;
  }
  // The extra pixel matters: FitCellText shortens a text that exactly fills the room between the
  // insets. A text 60 wide in column 1 thus needs 60 + 2 * kTextInset + 1.
  const int expected =
      image + metrics.horizontalAdvance(texts[fitted]) + 2 * CKListCtrl::kTextInset + 1;
  QCOMPARE(f.list.GetColumnWidth(column), expected);
  // The whole text shows: nothing is cut.
  bool shortened = true;
  // The flag starts as true, so the call itself has to clear it.
  CKListCtrl::FitCellText(metrics, texts[fitted], expected - image, &shortened);
  QVERIFY(!shortened);
}

QTEST_MAIN(TestKListCtrlHeader)
#include "tst_KListCtrlHeader.moc"

/*
 * Draws a list and its header under a dark palette to check that text stands out from its
 * background, then checks when tool tips appear and what they say. Each _data function fills a
 * table, and the test of the same name runs once per table row on a fresh ListFixture. The
 * contrast test works on grabbed pixels: it confirms the background colour first and measures the
 * text against it second. The palette belongs to the whole application, so it is set before the
 * list is built and set back at the end.
 */
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

#include "ListFixture.h"
#include "TextContrast.h"

using WidgetTest::Grab;
using WidgetTest::ListFixture;

namespace {

// A dark desktop palette: light text on dark backgrounds.
QPalette DarkPalette() {
  QPalette palette;
  // Both groups get the same colours, so the result does not depend on whether the test window has
  // the focus.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, QColor(35, 38, 41));
    palette.setColor(group, QPalette::Window, QColor(49, 54, 59));
    palette.setColor(group, QPalette::Button, QColor(49, 54, 59));
    palette.setColor(group, QPalette::Text, QColor(239, 240, 241));
    palette.setColor(group, QPalette::WindowText, QColor(239, 240, 241));
    palette.setColor(group, QPalette::ButtonText, QColor(252, 252, 252));
    palette.setColor(group, QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(group, QPalette::HighlightedText, QColor(20, 20, 20));
    palette.setColor(group, QPalette::Light, QColor(90, 96, 102));
    palette.setColor(group, QPalette::Dark, QColor(20, 22, 24));
  }
  return palette;
}

// The best contrast any pixel in area has against back: that of the text's solid strokes.
double InkContrast(const QImage& image, const QRect& area, const QColor& back) {
  double best = 1.0;
  const QRect inside = area & image.rect();
  // QRect's bottom() and right() are the last pixels inside, hence <=. An area wholly outside the
  // image runs no loop and yields 1.0.
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      best = qMax(best, TextContrast::Ratio(QColor(image.pixel(x, y)), back));
  return best;
}

enum class Part { EvenRow, OddRow, SelectedRow, Header };

}  // namespace

// QTest keeps table values in QVariant, which needs this for Part; the macro has to stand outside
// the namespace.
Q_DECLARE_METATYPE(Part)

class TestKListCtrlReadability : public QObject {
  Q_OBJECT

 private slots:
  void textContrastsUnderADarkPalette_data();
  void textContrastsUnderADarkPalette();
  void toolTips_data();
  void toolTips();
};

void TestKListCtrlReadability::textContrastsUnderADarkPalette_data() {
  QTest::addColumn<Part>("part");
  QTest::newRow("even row on the palette's base") << Part::EvenRow;
  QTest::newRow("odd row on the fixed light green") << Part::OddRow;
  QTest::newRow("selected row keeps the palette's highlight") << Part::SelectedRow;
  QTest::newRow("header caption on the fixed light blue") << Part::Header;
}

void TestKListCtrlReadability::textContrastsUnderADarkPalette() {
  QFETCH(Part, part);
  QApplication::setPalette(DarkPalette());
  ListFixture f(6, {120, 120});
  f.model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Member Name"));
  f.Select(4);
  const QPalette dark = DarkPalette();
  // Row 4 is the selected one, so the plain even row is tested on row 2.
  const int row = part == Part::EvenRow ? 2 : part == Part::OddRow ? 3 : 4;
  // The second column covers x 120 to 239; this takes 121 to 238 and drops the row's last pixel
  // line, so that edges do not count as text.
  const QRect cell(121, f.RowTop(row), 118, f.RowHeight() - 1);
  QImage image;
  QColor back;
  QRect area = cell;
  switch (part) {
    case Part::EvenRow:
      back = dark.color(QPalette::Base);
      break;
    case Part::OddRow:
      back = QColor(ListColors::kOddRowBack);
      break;
    case Part::SelectedRow:
      back = dark.color(QPalette::Highlight);
      break;
    case Part::Header:
      back = QColor(ListColors::kHeaderBack);
      area = QRect(121, 2, 118, f.list.GetHeaderCtrl().height() - 4);
      break;
  }
  image = part == Part::Header ? Grab(f.list.GetHeaderCtrl()) : f.GrabRows();
  // Contrast means something only against the colour really drawn, so a corner pixel clear of the
  // text is checked first.
  QCOMPARE(QColor(image.pixel(area.left() + 1, area.top() + 1)), back);
  QVERIFY2(InkContrast(image, area, back) >= TextContrast::kMinimumRatio,
           qPrintable(QString::number(InkContrast(image, area, back))));
  QApplication::setPalette(QPalette());
}

void TestKListCtrlReadability::toolTips_data() {
  QTest::addColumn<QPoint>("at");  // pixels across, row
  QTest::addColumn<QString>("expected");
  // This row and "cut text in the first column" point at the same cell: x 5 hits the image, x 40
  // the text, and each has its own tip.
  QTest::newRow("row image tells what it means") << QPoint(5, 1) << "Checksum does not match";
  QTest::newRow("cut cell shows its whole text")
      << QPoint(150, 2) << "a cell text far too long for its narrow column";
  QTest::newRow("cut text in the first column") << QPoint(40, 1) << "first column text cut";
  QTest::newRow("cell that fits has none") << QPoint(150, 0) << QString();
  QTest::newRow("below the last row has none") << QPoint(150, 9) << QString();
}

void TestKListCtrlReadability::toolTips() {
  QFETCH(QPoint, at);
  QFETCH(QString, expected);
  // With these widths x 150 falls in the second column, which covers 90 to 189.
  ListFixture f(3, {90, 100});
  f.model.setData(f.model.index(1, 0), QStringLiteral("Checksum does not match"), Qt::ToolTipRole);
  f.model.setData(f.model.index(1, 0), QStringLiteral("first column text cut"));
  f.model.setData(f.model.index(2, 1),
                  QStringLiteral("a cell text far too long for its narrow column"));
  QVERIFY(QTest::qWaitForWindowExposed(&f.window));
  QToolTip::hideText();
  // A tip left by the previous table row may take a moment to go, and would otherwise be mistaken
  // for a new one.
  QTRY_VERIFY(!QToolTip::isVisible());

  QWidget* viewport = f.list.viewport();
  const QPoint pos(at.x(), f.RowTop(at.y()) + f.RowHeight() / 2);
  QHelpEvent help(QEvent::ToolTip, pos, viewport->mapToGlobal(pos));
  // Sending the event directly avoids waiting for the hover delay.
  QApplication::sendEvent(viewport, &help);
  if (expected.isEmpty()) {
    QVERIFY(!QToolTip::isVisible());
  } else {
    QTRY_VERIFY(QToolTip::isVisible());
    QCOMPARE(QToolTip::text(), expected);
  }
}

QTEST_MAIN(TestKListCtrlReadability)
#include "tst_KListCtrlReadability.moc"

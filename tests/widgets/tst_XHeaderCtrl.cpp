/*
 * Renders a header into an image and checks single pixels and ink bounds: frame, dividers,
 * captions, decoration and sort arrow, as well as its response to the mouse. Each test builds its
 * own HeaderFixture, so no state passes between tests. An image is a snapshot, so a test changes
 * the model, palette or sort indicator first and grabs afterwards. Most search areas start a few
 * pixels inside an item, to keep frame and divider lines from counting as ink.
 */
#include <QStandardItemModel>
#include <QtTest>
#include <memory>

#include "WidgetTestSupport.h"
#include "XHeaderCtrl.h"

using WidgetTest::At;
using WidgetTest::Grab;
using WidgetTest::InkBox;

namespace {

const QColor kBack(ListColors::kHeaderBack);
const QColor kDarkEdge(ListColors::kHeaderDarkEdge);
constexpr int kHeight = 24;
constexpr int kWidth = 320;

// A header of kWidth x kHeight over one caption per width.
struct HeaderFixture {
  // Captions may be fewer than widths; the remaining columns get an empty one.
  explicit HeaderFixture(const QList<int>& widths, const QStringList& captions = {}) {
    model.setColumnCount(static_cast<int>(widths.size()));
    for (int i = 0; i < widths.size(); ++i) {
      // The empty caption has to be set explicitly: a column without header data shows its number,
      // which would count as ink.
      model.setHeaderData(i, Qt::Horizontal, i < captions.size() ? captions[i] : QString());
    }
    // Sections exist only once the model with its columns is set, so the resizing has to follow.
    header.setModel(&model);
    for (int i = 0; i < widths.size(); ++i) header.resizeSection(i, widths[i]);
    header.resize(kWidth, kHeight);
    header.show();
  }
  // Names the Active group so that the expected colour does not vary with the window's focus.
  QColor Light() const { return header.palette().color(QPalette::Active, QPalette::Light); }

  // Declared before the header, so it is destroyed after it and the header never outlives its
  // model.
  QStandardItemModel model;
  CXHeaderCtrl header;
};

}  // namespace

class TestXHeaderCtrl : public QObject {
  Q_OBJECT

 private slots:
  void stripBackgroundAndFrame();
  void dividersAtEachItemsRightEdge_data();
  void dividersAtEachItemsRightEdge();
  void headerWithoutItemsShowsBackgroundOnly();
  void itemsOfZeroWidthGetDividersButNoFrame();
  void paletteChangeMakesDarkEdgeTheShadowColour();
  void captionIsCentred_data();
  void captionIsCentred();
  void longCaptionStaysInsideTheMargins();
  void decorationSitsLeftOfTheCaption();
  void sortArrowAtTheSortedItemsRight_data();
  void sortArrowAtTheSortedItemsRight();
  void pressingAnItemGivesNoPressedLook();
  void draggingADividerResizes();
};

void TestXHeaderCtrl::stripBackgroundAndFrame() {
  // The items end at x 140, leaving 140 to 319 as bare strip.
  HeaderFixture f({60, 80});
  const QImage image = Grab(f.header);
  const QColor light = f.Light();
  // Right of the last item the strip stays light blue.
  QCOMPARE(At(image, 200, kHeight / 2), kBack);
  QCOMPARE(At(image, 30, 1), kBack);
  // Light along the top and left, dark along the bottom and right, which own the corners.
  QCOMPARE(At(image, 0, 0), light);
  QCOMPARE(At(image, 150, 0), light);
  QCOMPARE(At(image, kWidth - 2, 0), light);
  QCOMPARE(At(image, kWidth - 1, 0), kDarkEdge);
  QCOMPARE(At(image, 0, kHeight - 2), light);
  QCOMPARE(At(image, 0, kHeight - 1), kDarkEdge);
  QCOMPARE(At(image, 150, kHeight - 1), kDarkEdge);
  QCOMPARE(At(image, kWidth - 1, kHeight / 2), kDarkEdge);
}

void TestXHeaderCtrl::dividersAtEachItemsRightEdge_data() {
  QTest::addColumn<int>("right");
  // The value is the sum of the widths up to and including the item, which is the first x past it:
  // 60, then 60 + 80 = 140.
  QTest::newRow("first item") << 60;
  QTest::newRow("last item has its divider too") << 140;
}

void TestXHeaderCtrl::dividersAtEachItemsRightEdge() {
  QFETCH(int, right);
  HeaderFixture f({60, 80});
  const QImage image = Grab(f.header);
  const QColor light = f.Light();
  for (int y = 2; y <= kHeight - 3; ++y) {
    // A divider is two pixels wide and straddles the boundary: for 60, dark at x 59 and light at x
    // 60.
    QCOMPARE(At(image, right - 1, y), kDarkEdge);
    QCOMPARE(At(image, right, y), light);
  }
  // The dividers leave two pixels free at each end; the outer one is the frame.
  QCOMPARE(At(image, right - 1, 1), kBack);
  QCOMPARE(At(image, right - 1, kHeight - 2), kBack);
  QCOMPARE(At(image, right - 2, kHeight / 2), kBack);
  QCOMPARE(At(image, right + 1, kHeight / 2), kBack);
}

void TestXHeaderCtrl::headerWithoutItemsShowsBackgroundOnly() {
  HeaderFixture f({});
  const QImage image = Grab(f.header);
  // A null rectangle means no pixel differs from the background, so even the frame must be absent.
  QCOMPARE(InkBox(image, image.rect(), kBack), QRect());
}

void TestXHeaderCtrl::itemsOfZeroWidthGetDividersButNoFrame() {
  // The captions are there to show that items without width draw no text either.
  HeaderFixture f({0, 0, 0}, {"A", "B", "C"});
  const QImage image = Grab(f.header);
  // All dividers fall on the left edge: their light halves at x 0, their dark halves outside.
  QCOMPARE(InkBox(image, image.rect(), kBack), QRect(0, 2, 1, kHeight - 4));
  QCOMPARE(At(image, 0, kHeight / 2), f.Light());
}

void TestXHeaderCtrl::paletteChangeMakesDarkEdgeTheShadowColour() {
  HeaderFixture f({60, 80});
  // Until the palette is changed the dark edge has its own fixed colour; this check gives the
  // later ones their starting point.
  QCOMPARE(At(Grab(f.header), 59, kHeight / 2), kDarkEdge);

  QPalette palette = f.header.palette();
  const QColor shadow(90, 20, 40);
  const QColor light(250, 240, 200);
  palette.setColor(QPalette::Dark, shadow);
  palette.setColor(QPalette::Light, light);
  f.header.setPalette(palette);
  const QImage image = Grab(f.header);
  QCOMPARE(At(image, 59, kHeight / 2), shadow);
  QCOMPARE(At(image, 60, kHeight / 2), light);
  QCOMPARE(At(image, kWidth - 1, kHeight / 2), shadow);
  QCOMPARE(At(image, 150, kHeight - 1), shadow);
  QCOMPARE(At(image, 150, 0), light);
  // The background does not follow the palette, unlike both edge colours.
  QCOMPARE(At(image, 200, kHeight / 2), kBack);
}

void TestXHeaderCtrl::captionIsCentred_data() {
  QTest::addColumn<int>("format");
  QTest::newRow("left column") << int(Qt::AlignLeft);
  QTest::newRow("right-aligned column") << int(Qt::AlignRight);
  QTest::newRow("centred column") << int(Qt::AlignHCenter);
}

void TestXHeaderCtrl::captionIsCentred() {
  QFETCH(int, format);
  HeaderFixture f({40, 160}, {"", "Amount"});
  // The column's alignment is meant to have no effect on the caption, so all three table rows
  // expect the same place.
  f.model.setHeaderData(1, Qt::Horizontal, format, Qt::TextAlignmentRole);
  const QImage image = Grab(f.header);
  // The item covers x 40 to 199. The area runs from 42 to 197, clear of the divider halves at 40
  // and 199, and leaves out two lines at top and bottom.
  const QRect ink = InkBox(image, QRect(42, 2, 156, kHeight - 4), kBack);
  QVERIFY(!ink.isEmpty());
  const int itemCentre = 40 + 160 / 2;
  // Two pixels of tolerance allow for letters whose ink is not centred in their advance width.
  QVERIFY2(qAbs(ink.center().x() - itemCentre) <= 2,
           qPrintable(
               QString("caption centre %1, item centre %2").arg(ink.center().x()).arg(itemCentre)));
}

void TestXHeaderCtrl::longCaptionStaysInsideTheMargins() {
  HeaderFixture f({60, 80}, {"", "A caption far wider than its column"});
  const QImage image = Grab(f.header);
  // Covers x 61 to 138, just between the light line at 60 and the dark one at 139, so text running
  // into a margin is still seen.
  const QRect ink = InkBox(image, QRect(61, 2, 78, kHeight - 4), kBack);
  QVERIFY(!ink.isEmpty());
  // With margins of 6 the ink must lie within x 66 to 133.
  QVERIFY2(ink.left() >= 60 + 6 && ink.right() < 140 - 6,
           qPrintable(QString("caption from %1 to %2").arg(ink.left()).arg(ink.right())));
  // Cut to fill the room: the "..." ends close to the right margin.
  QVERIFY(ink.right() >= 140 - 6 - 8);
}

void TestXHeaderCtrl::decorationSitsLeftOfTheCaption() {
  HeaderFixture f({40, 160}, {"", "Amount"});
  QPixmap mark(10, 10);
  mark.fill(Qt::red);
  f.model.setHeaderData(1, Qt::Horizontal, mark, Qt::DecorationRole);
  const QImage image = Grab(f.header);
  // Image at the item's left margin, centred vertically; the caption centred in what is left.
  QCOMPARE(InkBox(image, QRect(42, 2, 20, kHeight - 4), kBack),
           QRect(46, (kHeight - 10) / 2, 10, 10));
  // Starts at x 57 because the mark's last column is 55.
  const QRect caption = InkBox(image, QRect(57, 2, 140, kHeight - 4), kBack);
  // The room runs from 62, after the mark and a gap of 6, to the right margin at 194, so its
  // centre is 128.
  const int roomCentre = (46 + 10 + 6 + 194) / 2;
  QVERIFY(qAbs(caption.center().x() - roomCentre) <= 2);
}

void TestXHeaderCtrl::pressingAnItemGivesNoPressedLook() {
  HeaderFixture f({60, 80}, {"Index", "Start"});
  const QImage before = Grab(f.header);
  // x 100 is well inside the second item, away from the dividers, where a press would begin a
  // resize.
  QTest::mousePress(f.header.viewport(), Qt::LeftButton, {}, QPoint(100, kHeight / 2));
  const QImage pressed = Grab(f.header);
  // Released before the comparison, since a failing QCOMPARE returns at once and would leave the
  // button down.
  QTest::mouseRelease(f.header.viewport(), Qt::LeftButton, {}, QPoint(100, kHeight / 2));
  QCOMPARE(pressed, before);
  QCOMPARE(Grab(f.header), before);
}

void TestXHeaderCtrl::draggingADividerResizes() {
  HeaderFixture f({60, 80}, {"Index", "Start"});
  QWidget* area = f.header.viewport();
  // x 59 is the last pixel of the first item, on its divider. Dragging to 99 moves it by 40, so
  // the width goes from 60 to 100 and the dark line lands on x 99.
  QTest::mousePress(area, Qt::LeftButton, {}, QPoint(59, kHeight / 2));
  QTest::mouseMove(area, QPoint(80, kHeight / 2));
  QTest::mouseMove(area, QPoint(99, kHeight / 2));
  QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(99, kHeight / 2));
  QCOMPARE(f.header.sectionSize(0), 100);
  QCOMPARE(At(Grab(f.header), 99, kHeight / 2), kDarkEdge);
}

void TestXHeaderCtrl::sortArrowAtTheSortedItemsRight_data() {
  QTest::addColumn<bool>("shown");
  QTest::addColumn<int>("order");
  QTest::newRow("ascending points up") << true << int(Qt::AscendingOrder);
  QTest::newRow("descending points down") << true << int(Qt::DescendingOrder);
  QTest::newRow("not shown: no arrow") << false << int(Qt::AscendingOrder);
}

void TestXHeaderCtrl::sortArrowAtTheSortedItemsRight() {
  QFETCH(bool, shown);
  QFETCH(int, order);
  HeaderFixture f({40, 160, 100}, {"", "Amount", ""});
  f.header.setSortIndicator(1, static_cast<Qt::SortOrder>(order));
  f.header.setSortIndicatorShown(shown);
  const QImage image = Grab(f.header);
  // Between the caption and the right margin of the sorted item.
  const QRect room(40 + 160 - 6 - 12, 2, 12, kHeight - 4);
  const QRect arrow = InkBox(image, room, kBack);
  // No other item gets one.
  QVERIFY(InkBox(image, QRect(202, 2, 96, kHeight - 4), kBack).isEmpty());
  if (!shown) {
    QVERIFY(arrow.isEmpty());
    return;
  }
  QVERIFY(!arrow.isEmpty());
  QVERIFY2(arrow.right() <= 40 + 160 - 6,
           qPrintable(QString("arrow ends at %1").arg(arrow.right())));
  // Counts the pixels in one line, both ends included, that differ from the background.
  const auto inkIn = [&image](int x0, int x1, int y) {
    int ink = 0;
    for (int x = x0; x <= x1; ++x) ink += At(image, x, y) != kBack ? 1 : 0;
    return ink;
  };
  // An arrow pointing up is narrower in its first line than in its last; one pointing down is the
  // reverse.
  const int top = inkIn(arrow.left(), arrow.right(), arrow.top());
  const int bottom = inkIn(arrow.left(), arrow.right(), arrow.bottom());
  if (order == Qt::AscendingOrder) {
    QVERIFY2(top < bottom, qPrintable(QString("top %1, bottom %2").arg(top).arg(bottom)));
  } else {
    QVERIFY2(top > bottom, qPrintable(QString("top %1, bottom %2").arg(top).arg(bottom)));
  }
  // The caption stays centred in what the arrow leaves.
  const QRect caption = InkBox(image, QRect(42, 2, room.left() - 42, kHeight - 4), kBack);
  QVERIFY(!caption.isEmpty());
  QVERIFY(caption.right() < arrow.left());
}

// Supplies main() with a QApplication. The .moc file is included below because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_MAIN(TestXHeaderCtrl)
#include "tst_XHeaderCtrl.moc"

/*
 * Checks how CImageList cuts strips into images and paints them, by reading back pixels of a
 * QImage. A test builds its own list, adds strips from MakeStrip or made by hand, and mostly draws
 * through DrawOnCanvas, which puts the image at a fixed spot on white. QtTest calls a slot ending
 * in _data first; it fills the table from which the slot of the plain name fetches its values,
 * once per row. QTEST_MAIN supplies the application whose palette the blending test reads.
 */
#include <QGuiApplication>
#include <QPalette>
#include <QtTest>

#include "ImageList.h"
#include "WidgetTestSupport.h"

using WidgetTest::At;
using WidgetTest::MakeStrip;

namespace {

const QColor kWhite(255, 255, 255);
const std::vector<QColor> kColors = {QColor(0, 160, 0), QColor(128, 128, 128), QColor(200, 0, 0)};

// Draws image index onto a white canvas of 40 x 30 at (10, 5).
QImage DrawOnCanvas(const CImageList& images, int index, bool blend50) {
  // At (10, 5) a 16 x 16 image covers x 10 to 25 and y 5 to 20, so white is left on all four sides
  // to show a stray pixel.
  QImage canvas(40, 30, QImage::Format_RGB32);
  canvas.fill(kWhite);
  QPainter painter(&canvas);
  images.Draw(painter, index, QPoint(10, 5), blend50);
  return canvas;
}

}  // namespace

class TestImageList : public QObject {
  Q_OBJECT

 private slots:
  void addCutsWholeImages_data();
  void addCutsWholeImages();
  void secondStripAppends();
  void drawsImageAtTopLeftWithMaskTransparent_data();
  void drawsImageAtTopLeftWithMaskTransparent();
  void indexOutsideTheListDrawsNothing_data();
  void indexOutsideTheListDrawsNothing();
  void blend50MixesWithHighlight();
  void drawsAtTheDevicePixelRatio_data();
  void drawsAtTheDevicePixelRatio();
};

// A strip gives width / 16 images, rounded down: 50 pixels make 3 and leave 2 over. firstIndex is
// what Add returns, -1 when the strip yields no image.
void TestImageList::addCutsWholeImages_data() {
  QTest::addColumn<int>("stripWidth");
  QTest::addColumn<int>("firstIndex");
  QTest::addColumn<int>("count");
  QTest::newRow("three images") << 48 << 0 << 3;
  QTest::newRow("the row strip of eight") << 128 << 0 << 8;
  QTest::newRow("a partial image at the end is dropped") << 50 << 0 << 3;
  QTest::newRow("narrower than one image adds none") << 15 << -1 << 0;
}

void TestImageList::addCutsWholeImages() {
  QFETCH(int, stripWidth);
  QFETCH(int, firstIndex);
  QFETCH(int, count);
  QImage strip(stripWidth, 16, QImage::Format_RGB32);
  strip.fill(Qt::blue);
  CImageList images;
  QCOMPARE(images.Add(strip, QColor(ListColors::kImageMask)), firstIndex);
  QCOMPARE(images.GetImageCount(), count);
  QCOMPARE(images.GetImageSize(), QSize(16, 16));
}

void TestImageList::secondStripAppends() {
  CImageList images;
  QCOMPARE(images.Add(MakeStrip(kColors), QColor(ListColors::kImageMask)), 0);
  // The first strip took indexes 0 to 2, so the next one starts at 3.
  QCOMPARE(images.Add(MakeStrip({Qt::yellow}), QColor(ListColors::kImageMask)), 3);
  QCOMPARE(images.GetImageCount(), 4);
  QCOMPARE(At(DrawOnCanvas(images, 3, false), 18, 13), QColor(Qt::yellow));
}

void TestImageList::drawsImageAtTopLeftWithMaskTransparent_data() {
  QTest::addColumn<int>("index");
  QTest::newRow("first image") << 0;
  QTest::newRow("middle image") << 1;
  QTest::newRow("last image") << 2;
}

void TestImageList::drawsImageAtTopLeftWithMaskTransparent() {
  QFETCH(int, index);
  CImageList images;
  images.Add(MakeStrip(kColors), QColor(ListColors::kImageMask));
  const QImage canvas = DrawOnCanvas(images, index, false);
  const QColor color = kColors[static_cast<size_t>(index)];
  // Magenta pixels (the top-left 2 x 2) let the canvas show through.
  QCOMPARE(At(canvas, 10, 5), kWhite);
  // (11, 6) is the last pixel of the transparent corner, (12, 5) the first coloured one in the top
  // row.
  QCOMPARE(At(canvas, 11, 6), kWhite);
  QCOMPARE(At(canvas, 12, 5), color);
  // The far corner is (10 + 15, 5 + 15). The three points after it lie one pixel outside the left,
  // right and bottom edges.
  QCOMPARE(At(canvas, 25, 20), color);
  QCOMPARE(At(canvas, 9, 12), kWhite);
  QCOMPARE(At(canvas, 26, 12), kWhite);
  QCOMPARE(At(canvas, 17, 21), kWhite);
}

void TestImageList::indexOutsideTheListDrawsNothing_data() {
  QTest::addColumn<int>("stripImages");
  QTest::addColumn<int>("index");
  QTest::newRow("empty list") << 0 << 0;
  QTest::newRow("index past the end") << 3 << 3;
  QTest::newRow("negative index") << 3 << -1;
}

void TestImageList::indexOutsideTheListDrawsNothing() {
  QFETCH(int, stripImages);
  QFETCH(int, index);
  CImageList images;
  // The empty list never sees Add, so index 0 is out of range there too.
  if (stripImages > 0) images.Add(MakeStrip(kColors), QColor(ListColors::kImageMask));
  const QImage canvas = DrawOnCanvas(images, index, false);
  QCOMPARE(WidgetTest::InkBox(canvas, canvas.rect(), kWhite), QRect());
}

void TestImageList::blend50MixesWithHighlight() {
  CImageList images;
  // Black adds nothing to the mix, so the result must be half the highlight: a channel of 200
  // comes out as 100, give or take 2 for rounding.
  images.Add(MakeStrip({QColor(0, 0, 0)}), QColor(ListColors::kImageMask));
  const QColor highlight = QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight);
  const QImage canvas = DrawOnCanvas(images, 0, true);
  const QColor mixed = At(canvas, 18, 13);
  QVERIFY2(qAbs(mixed.red() - highlight.red() / 2) <= 2 &&
               qAbs(mixed.green() - highlight.green() / 2) <= 2 &&
               qAbs(mixed.blue() - highlight.blue() / 2) <= 2,
           qPrintable(mixed.name() + " is not half of " + highlight.name()));
  // Transparent pixels stay transparent.
  QCOMPARE(At(canvas, 10, 5), kWhite);
}

void TestImageList::drawsAtTheDevicePixelRatio_data() {
  QTest::addColumn<qreal>("ratio");
  QTest::addColumn<bool>("fineStrip");
  QTest::addColumn<bool>("fineDrawn");
  QTest::newRow("plain device draws the plain image") << 1.0 << true << false;
  QTest::newRow("device of ratio 2 draws the fine image") << 2.0 << true << true;
  QTest::newRow("without a fine strip the plain image is scaled") << 2.0 << false << false;
}

void TestImageList::drawsAtTheDevicePixelRatio() {
  QFETCH(qreal, ratio);
  QFETCH(bool, fineStrip);
  QFETCH(bool, fineDrawn);
  const QColor plain(0, 160, 0);
  const QColor fine(0, 0, 200);
  const QColor dot(250, 250, 0);
  CImageList images;
  images.Add(WidgetTest::MakeStrip({plain, plain}), QColor(ListColors::kImageMask));
  if (fineStrip) {
    // 32 x 32 device pixels per image; one device pixel the plain image could never show.
    QImage strip(64, 32, QImage::Format_RGB32);
    strip.fill(fine);
    // Image 1 starts at device column 32, so the dot is at (1, 1) of that image, where the last
    // check looks for it.
    strip.setPixel(33, 1, dot.rgb());
    strip.setDevicePixelRatio(2);
    // At ratio 2 the strip measures 32 x 16 units, two images like the plain one. Add returns 0
    // and the count stays 2: the fine strip joins the images already there instead of appending
    // new ones.
    QCOMPARE(images.Add(strip, QColor(ListColors::kImageMask)), 0);
  }
  QCOMPARE(images.GetImageCount(), 2);

  const int side = qRound(16 * ratio);
  QImage target(side, side, QImage::Format_RGB32);
  target.setDevicePixelRatio(ratio);
  target.fill(Qt::white);
  QPainter painter(&target);
  images.Draw(painter, 1, QPoint(0, 0), false);
  painter.end();
  // The image covers its 16 x 16 units whatever the ratio.
  QCOMPARE(QColor(target.pixel(side - 1, side - 1)), fineDrawn ? fine : plain);
  if (fineDrawn) QCOMPARE(QColor(target.pixel(1, 1)), dot);
}

QTEST_MAIN(TestImageList)
#include "tst_ImageList.moc"

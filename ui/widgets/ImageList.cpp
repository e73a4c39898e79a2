#include "ImageList.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

CImageList::CImageList(QSize imageSize) : m_imageSize(imageSize) {}

int CImageList::Add(const QImage& strip, const QColor& maskColor) {
  if (m_imageSize.isEmpty() || strip.isNull()) return -1;
  const int count = strip.width() / m_imageSize.width();
  if (count == 0) return -1;

  QImage pixels = strip.convertToFormat(QImage::Format_ARGB32);
  const QRgb mask = maskColor.rgb() & RGB_MASK;
  for (int y = 0; y < pixels.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      if ((line[x] & RGB_MASK) == mask) line[x] = 0;
    }
  }

  const int first = GetImageCount();
  for (int i = 0; i < count; ++i) {
    // A strip lower than the image size leaves the rest of each image transparent.
    QImage image(m_imageSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), pixels, QRect(QPoint(i * m_imageSize.width(), 0), m_imageSize));
    painter.end();
    m_images.push_back(std::move(image));
  }
  return first;
}

void CImageList::RemoveAll() {
  m_images.clear();
}

void CImageList::Draw(QPainter& painter, int index, QPoint topLeft, bool blend50) const {
  if (index < 0 || index >= GetImageCount()) return;
  const QImage& image = m_images[static_cast<size_t>(index)];
  if (!blend50) {
    painter.drawImage(topLeft, image);
    return;
  }
  QImage blended = image;
  QPainter blender(&blended);
  blender.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  blender.setOpacity(0.5);
  blender.fillRect(blended.rect(),
                   QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
  blender.end();
  painter.drawImage(topLeft, blended);
}

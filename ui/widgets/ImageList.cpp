/*
 * Cuts image strips into single images and draws them by index, optionally tinted. Images for
 * ordinary and for high-density screens sit in two lists, and drawing picks one by the painter's
 * device.
 */
#include "ImageList.h"

#include <QColor>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

CImageList::CImageList(QSize imageSize) : m_imageSize(imageSize) {}

int CImageList::Add(const QImage& strip, const QColor& maskColor) {
  if (m_imageSize.isEmpty() || strip.isNull()) return -1;
  const qreal ratio = qMax(qreal(1), strip.devicePixelRatio());
  // For example, 16-pixel images at ratio 2 give cells of 32 pixels, and a strip 170 pixels wide
  // then holds 5 of them; the rest is dropped.
  const QSize cell = (QSizeF(m_imageSize) * ratio).toSize();
  const int count = strip.width() / cell.width();
  if (count == 0) return -1;

  QImage pixels = strip.convertToFormat(QImage::Format_ARGB32);
  pixels.setDevicePixelRatio(1);  // cut in device pixels
  const QRgb mask = maskColor.rgb() & RGB_MASK;
  for (int y = 0; y < pixels.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(pixels.scanLine(y));
    for (int x = 0; x < pixels.width(); ++x) {
      // Alpha is ignored in the comparison, so a half-transparent pixel of the mask colour is
      // cleared too.
      if ((line[x] & RGB_MASK) == mask) line[x] = 0;
    }
  }

  // The returned index counts within the list chosen here. Ordinary and scaled strips must
  // therefore be added in matching order for an index to mean the same image in both.
  std::vector<QImage>& images = ratio > 1 ? m_scaledImages : m_images;
  const int first = static_cast<int>(images.size());
  for (int i = 0; i < count; ++i) {
    // A strip lower than the image size leaves the rest of each image transparent.
    QImage image(cell, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), pixels, QRect(QPoint(i * cell.width(), 0), cell));
    painter.end();
    image.setDevicePixelRatio(ratio);
    images.push_back(std::move(image));
  }
  return first;
}

void CImageList::RemoveAll() {
  m_images.clear();
  m_scaledImages.clear();
}

const QImage& CImageList::ImageFor(const QPainter& painter, int index) const {
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1;
  const auto at = static_cast<size_t>(index);
  // The caller has checked the index against the ordinary images; an image with no scaled
  // counterpart falls back to the ordinary one.
  return ratio > 1 && at < m_scaledImages.size() ? m_scaledImages[at] : m_images[at];
}

void CImageList::Draw(QPainter& painter, int index, QPoint topLeft, bool blend50) const {
  if (index < 0 || index >= GetImageCount()) return;
  const QImage& image = ImageFor(painter, index);
  if (!blend50) {
    painter.drawImage(topLeft, image);
    return;
  }
  QImage blended = image;
  QPainter blender(&blended);
  // SourceAtop keeps the image's own alpha, so the tint colours the drawn pixels and leaves the
  // transparent ones alone.
  blender.setCompositionMode(QPainter::CompositionMode_SourceAtop);
  blender.setOpacity(0.5);
  blender.fillRect(blended.rect(),
                   QGuiApplication::palette().color(QPalette::Active, QPalette::Highlight));
  blender.end();
  painter.drawImage(topLeft, blended);
}

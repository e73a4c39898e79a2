#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <vector>

#include "ListColors.h"

namespace WidgetTest {

inline QImage Grab(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

inline QColor At(const QImage& image, int x, int y) {
  return QColor(image.pixel(x, y));
}

// A strip of 16 x 16 images, each a solid colour with a magenta (transparent) top-left 2 x 2.
inline QImage MakeStrip(const std::vector<QColor>& colors) {
  QImage strip(16 * static_cast<int>(colors.size()), 16, QImage::Format_RGB32);
  QPainter painter(&strip);
  for (size_t i = 0; i < colors.size(); ++i) {
    const int left = 16 * static_cast<int>(i);
    painter.fillRect(QRect(left, 0, 16, 16), colors[i]);
    painter.fillRect(QRect(left, 0, 2, 2), QColor(ListColors::kImageMask));
  }
  return strip;
}

// The smallest rectangle inside area holding every pixel that is not back; empty when none.
inline QRect InkBox(const QImage& image, const QRect& area, const QColor& back) {
  QRect box;
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y) {
    for (int x = inside.left(); x <= inside.right(); ++x) {
      if (image.pixel(x, y) != back.rgb()) box |= QRect(x, y, 1, 1);
    }
  }
  return box;
}

}  // namespace WidgetTest

#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <vector>

class QColor;
class QPainter;

// Small images of one size, cut from strips, drawn with their transparent pixels left out.
class CImageList {
 public:
  static constexpr int kDefaultImageSize = 16;

  explicit CImageList(QSize imageSize = QSize(kDefaultImageSize, kDefaultImageSize));

  // Cuts the strip left to right into as many whole images as it holds and appends them; pixels
  // of maskColor become transparent. Returns the index of the first image added, or -1 when the
  // strip holds no whole image. A strip of a device pixel ratio above 1 (a "@2x" file) holds
  // the same images with more pixels: they are kept apart and drawn on such devices.
  int Add(const QImage& strip, const QColor& maskColor);
  void RemoveAll();

  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  QSize GetImageSize() const { return m_imageSize; }

  // Draws image index with its top-left corner at topLeft, from the finer strip when the
  // painter's device has a device pixel ratio above 1; an index outside the list draws
  // nothing. blend50 mixes the image half and half with the palette's highlight colour, the look
  // of a drop target.
  void Draw(QPainter& painter, int index, QPoint topLeft, bool blend50) const;

 private:
  QSize m_imageSize;
  const QImage& ImageFor(const QPainter& painter, int index) const;

  std::vector<QImage> m_images;
  std::vector<QImage> m_scaledImages;  // same indices, device pixel ratio above 1
};

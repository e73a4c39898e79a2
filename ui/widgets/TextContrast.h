#pragma once

#include <QColor>
#include <cmath>

// Text on the list's fixed light colours must stay readable under any palette: a dark palette's
// near-white text on the fixed light green or blue would all but vanish.
namespace TextContrast {

// The smallest contrast ratio of readable body text (relative luminances, as for the web).
inline constexpr double kMinimumRatio = 4.5;

inline double RelativeLuminance(const QColor& color) {
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
         0.0722 * linear(color.blueF());
}

inline double Ratio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// preferred when it reads well on back; otherwise black or white, whichever contrasts more.
inline QColor Readable(const QColor& preferred, const QColor& back) {
  if (Ratio(preferred, back) >= kMinimumRatio) return preferred;
  const QColor black(Qt::black);
  const QColor white(Qt::white);
  return Ratio(black, back) >= Ratio(white, back) ? black : white;
}

// preferred when it reads well on back, else other when that does; otherwise black or white.
inline QColor Readable(const QColor& preferred, const QColor& other, const QColor& back) {
  if (Ratio(preferred, back) >= kMinimumRatio) return preferred;
  return Readable(other, back);
}

}  // namespace TextContrast

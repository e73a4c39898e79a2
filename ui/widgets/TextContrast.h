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

// A muted colour for text on back: `preferred` (a palette's placeholder colour) when it reads
// well, else `text` blended towards back as far as it still reads well.
inline QColor Muted(const QColor& preferred, const QColor& text, const QColor& back) {
  // A translucent colour is what it gives on back.
  const int alpha = preferred.alpha();
  const auto over = [alpha](int a, int b) { return (a * alpha + b * (255 - alpha)) / 255; };
  const QColor shown(over(preferred.red(), back.red()), over(preferred.green(), back.green()),
                     over(preferred.blue(), back.blue()));
  if (Ratio(shown, back) >= kMinimumRatio) return shown;
  const QColor readable = Readable(text, back);
  for (int percent = 60; percent > 0; percent -= 5) {
    const auto mix = [percent](int a, int b) { return a + (b - a) * percent / 100; };
    const QColor blended(mix(readable.red(), back.red()), mix(readable.green(), back.green()),
                         mix(readable.blue(), back.blue()));
    if (Ratio(blended, back) >= kMinimumRatio) return blended;
  }
  return readable;
}
}  // namespace TextContrast

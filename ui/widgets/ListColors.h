#pragma once

#include <QRgb>

// The colours the list and its header fix themselves; every other colour comes from the palette.
namespace ListColors {
inline constexpr QRgb kOddRowBack = qRgb(238, 255, 238);
inline constexpr QRgb kGrid = qRgb(170, 204, 255);
inline constexpr QRgb kHeaderBack = qRgb(170, 204, 255);
// Replaced by the palette's Dark colour at the first palette, style or theme change.
inline constexpr QRgb kHeaderDarkEdge = qRgb(51, 102, 153);
// Behind the highlighted parts of cell texts (find matches), whose text is drawn in kHighlightText.
inline constexpr QRgb kHighlightBack = qRgb(255, 225, 80);
inline constexpr QRgb kHighlightText = qRgb(0, 0, 0);
// Transparent pixels of an image strip.
inline constexpr QRgb kImageMask = qRgb(255, 0, 255);
}  // namespace ListColors

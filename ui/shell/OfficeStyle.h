#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QRect;
class QWidget;

// The blue Office 2007 look of the frame's chrome: menus, bars, the status bar and tooltips.
// The view paints itself and is left alone.
class COfficeStyle {
 public:
  // Bars and the area they dock in.
  static constexpr QRgb kBarAreaTop = qRgb(0xBF, 0xDB, 0xFF);
  static constexpr QRgb kBarAreaBottom = qRgb(0xAF, 0xD2, 0xFF);
  static constexpr QRgb kBarTop = qRgb(0xE3, 0xEF, 0xFF);
  static constexpr QRgb kBarBottom = qRgb(0xB1, 0xD1, 0xFB);
  static constexpr QRgb kBarBorder = qRgb(0x8D, 0xB2, 0xE3);
  static constexpr QRgb kBarText = qRgb(0x15, 0x42, 0x8B);
  // Hovered and pressed items.
  static constexpr QRgb kHotTop = qRgb(0xFF, 0xF5, 0xCC);
  static constexpr QRgb kHotBottom = qRgb(0xFF, 0xD8, 0x6B);
  static constexpr QRgb kHotBorder = qRgb(0xDB, 0xCE, 0x99);
  static constexpr QRgb kPressedTop = qRgb(0xF9, 0xB4, 0x6B);
  static constexpr QRgb kPressedBottom = qRgb(0xFD, 0xE0, 0x8F);
  static constexpr QRgb kPressedBorder = qRgb(0xC2, 0x8A, 0x30);
  static constexpr QRgb kDropMarker = qRgb(0x00, 0x00, 0x00);
  static constexpr int kDropMarkerWidth = 2;
  // Menus.
  static constexpr QRgb kMenuBack = qRgb(0xFA, 0xFA, 0xFA);
  static constexpr QRgb kMenuGutter = qRgb(0xE9, 0xEE, 0xF6);
  static constexpr QRgb kMenuBorder = qRgb(0x86, 0x86, 0x86);
  static constexpr QRgb kMenuText = qRgb(0x00, 0x00, 0x00);
  static constexpr QRgb kMenuDisabledText = qRgb(0x8D, 0x8D, 0x8D);
  static constexpr QRgb kMenuSeparator = qRgb(0xC5, 0xC5, 0xC5);
  // Status bar.
  static constexpr QRgb kStatusTop = qRgb(0xDB, 0xE9, 0xFC);
  static constexpr QRgb kStatusBottom = qRgb(0xB8, 0xD3, 0xF7);
  static constexpr QRgb kStatusPaneBorder = qRgb(0x86, 0xA4, 0xD3);
  // Tooltips.
  static constexpr QRgb kTipTop = qRgb(0xFF, 0xFF, 0xFF);
  static constexpr QRgb kTipBottom = qRgb(0xC9, 0xD9, 0xEF);
  static constexpr QRgb kTipBorder = qRgb(0x76, 0x76, 0x76);
  static constexpr QRgb kTipText = qRgb(0x4C, 0x4C, 0x4C);
  static constexpr QRgb kTipSeparatorDark = qRgb(0x9E, 0xBB, 0xDD);
  static constexpr QRgb kTipSeparatorLight = qRgb(0xFF, 0xFF, 0xFF);

  static constexpr int kBarRadius = 3;
  static constexpr int kTipMaxDescriptionWidth = 200;
  static constexpr int kTipMargin = 6;
  static constexpr int kIndicatorMargin = 6;

  /// The style sheet of one piece of chrome; menus opened from it inherit it.
  static QString StyleSheet();
  static void Apply(QWidget* chrome);

  /// Fills `rect` with the background of the area that bars dock in.
  static void PaintBarArea(QPainter& painter, const QRect& rect);
  /// A bar's own panel: rounded, with a gradient across the bar's thickness.
  static void PaintBarPanel(QPainter& painter, const QRect& rect, Qt::Orientation orientation);
};

/*
 * Turns the palette constants of COfficeStyle into two kinds of output: style sheet text for
 * toolbars, menus and the status bar, and direct painting for bar backgrounds. For the sheet,
 * colours become text through Hex, pairs of them become gradients through Vertical, and StyleSheet
 * joins the rules that Apply sets on a widget. The two Paint methods bypass the sheet and draw
 * with the caller's QPainter. Nothing is stored between calls.
 */
#include "OfficeStyle.h"

#include <QLinearGradient>
#include <QPainter>
#include <QWidget>

namespace {

// Gives "#rrggbb" without alpha: kHotTop becomes "#fff5cc".
QString Hex(QRgb rgb) {
  return QColor(rgb).name();
}

// The coordinates are fractions of the styled box, so the gradient stretches to any height.
QString Vertical(QRgb top, QRgb bottom) {
  return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
      .arg(Hex(top), Hex(bottom));
}

}  // namespace

QString COfficeStyle::StyleSheet() {
  const QString hot = Vertical(kHotTop, kHotBottom);
  const QString pressed = Vertical(kPressedTop, kPressedBottom);
  QString sheet;
  sheet += QStringLiteral(
               "QToolBar { background: %1; border: 1px solid %2; border-radius: 3px;"
               " spacing: 1px; padding: 1px; }")
               .arg(Vertical(kBarTop, kBarBottom), Hex(kBarBorder));
  // CToolBar and QToolBar selectors weigh the same, so for a widget matching both the later rule
  // wins; this one must stay after the panel rule above. Likewise :pressed follows :hover, because
  // a pressed button is usually hovered too. The transparent 1px border reserves the space, so
  // colouring it on hover does not shift the button.
  sheet += QStringLiteral(
               "CToolBar { background: transparent; border: none; }"
               "QToolBar QToolButton { color: %1; border: 1px solid transparent;"
               " border-radius: 2px; padding: 2px; background: transparent; }"
               "QToolBar QToolButton:hover { background: %2; border-color: %3; }"
               "QToolBar QToolButton:pressed, QToolBar QToolButton:checked,"
               " QToolBar QToolButton:open { background: %4; border-color: %5; }"
               "QToolBar QToolButton::menu-indicator { image: none; }")
               .arg(Hex(kBarText), hot, Hex(kHotBorder), pressed, Hex(kPressedBorder));
  sheet += QStringLiteral(
               "QMenuBar { background: transparent; color: %1; }"
               "QMenuBar::item { background: transparent; padding: 3px 7px;"
               " border: 1px solid transparent; border-radius: 2px; }"
               "QMenuBar::item:selected { background: %2; border-color: %3; }"
               "QMenuBar::item:pressed { background: %4; border-color: %5; }")
               .arg(Hex(kBarText), hot, Hex(kHotBorder), pressed, Hex(kPressedBorder));
  // The ten values go in through one arg call, so %10 is read as the tenth marker, and their order
  // must match the numbers. The :disabled:selected rule outweighs :selected by having two states,
  // which keeps the hot fill off disabled items.
  sheet += QStringLiteral(
               "QMenu { background: %1; border: 1px solid %2; padding: 2px; color: %3; }"
               "QMenu::item { padding: 4px 24px 4px 30px; border: 1px solid transparent;"
               " border-radius: 2px; }"
               "QMenu::item:selected { background: %4; border-color: %5; }"
               "QMenu::item:disabled { color: %6; }"
               "QMenu::item:disabled:selected { background: transparent;"
               " border-color: %7; }"
               "QMenu::separator { height: 1px; background: %8; margin: 2px 2px 2px 30px; }"
               "QMenu::icon { padding-left: 6px; }"
               "QMenu::icon:checked { background: %9; border: 1px solid %10; }")
               .arg(Hex(kMenuBack), Hex(kMenuBorder), Hex(kMenuText), hot, Hex(kHotBorder),
                    Hex(kMenuDisabledText), Hex(kMenuSeparator), Hex(kMenuSeparator), hot,
                    Hex(kPressedBorder));
  // The #indicator rule matches labels by object name.
  sheet += QStringLiteral(
               "QStatusBar { background: %1; color: %2; border-top: 1px solid %3; }"
               "QStatusBar::item { border: none; }"
               "QStatusBar QLabel { color: %2; padding: 0px 3px; }"
               "QStatusBar QLabel#indicator { border: none; border-left: 1px solid %3; }")
               .arg(Vertical(kStatusTop, kStatusBottom), Hex(kBarText), Hex(kStatusPaneBorder));
  return sheet;
}

// Replaces any sheet the widget already had; its child widgets are styled too.
void COfficeStyle::Apply(QWidget* chrome) {
  chrome->setStyleSheet(StyleSheet());
}

void COfficeStyle::PaintBarArea(QPainter& painter, const QRect& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, QColor(kBarAreaTop));
  gradient.setColorAt(1, QColor(kBarAreaBottom));
  painter.fillRect(rect, gradient);
}

void COfficeStyle::PaintBarPanel(QPainter& painter, const QRect& rect,
                                 Qt::Orientation orientation) {
  // A one-pixel pen is centred on its path, so the half-pixel inset keeps the outline sharp and
  // inside the rect: 100 by 24 at 0,0 becomes 99 by 23 at 0.5,0.5.
  const QRectF frame = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
  QLinearGradient gradient(frame.topLeft(),
                           orientation == Qt::Horizontal ? frame.bottomLeft() : frame.topRight());
  gradient.setColorAt(0, QColor(kBarTop));
  gradient.setColorAt(1, QColor(kBarBottom));
  // The hint, pen and brush set below must not leak into the caller's later drawing.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(kBarBorder));
  painter.setBrush(gradient);
  painter.drawRoundedRect(frame, kBarRadius, kBarRadius);
  painter.restore();
}

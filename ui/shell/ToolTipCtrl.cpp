/*
 * Shows a mouse-transparent popup with an icon, a bold label and an optional description, and
 * hides it again after ten seconds. ShowTip stores the content, measures it with TipSize, finds a
 * place on the screen and starts the timer. paintEvent works out the same layout again from the
 * stored content, so a change of spacing or font in one of the two must be made in the other.
 */
#include "ToolTipCtrl.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "OfficeStyle.h"

namespace {

constexpr int kIconSize = 16;
constexpr int kIconGap = 4;
constexpr int kSeparatorGap = 4;     // space above and below the separator line
constexpr int kSeparatorHeight = 2;  // a dark line over a light one
constexpr int kCursorOffset = 20;
constexpr int kHideAfterMs = 10000;
constexpr int kTextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

}  // namespace

CToolTipCtrl::CToolTipCtrl(QWidget* parent)
    : QWidget(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("toolTip"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  m_hideTimer.setSingleShot(true);
  connect(&m_hideTimer, &QTimer::timeout, this, &CToolTipCtrl::HideTip);
}

void CToolTipCtrl::ShowTip(const QPoint& globalPos, const QIcon& icon, const QString& label,
                           const QString& description) {
  m_icon = icon;
  m_label = label;
  m_description = description;
  const QSize size = TipSize();
  QPoint pos = globalPos + QPoint(0, kCursorOffset);
  if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
    const QRect area = screen->availableGeometry();
    // The right edge may be pushed back to the screen's, but the left edge wins when the tip is
    // wider than the screen; the qMax keeps qBound's upper limit from falling below its lower one.
    pos.setX(qBound(area.left(), pos.x(), qMax(area.left(), area.right() - size.width())));
    // Too low for the screen, the tip goes above the point instead. With the point at y 1000, a
    // height of 60 and a screen bottom of 1039, 1020 + 60 is too much, so the top becomes 1000 -
    // 60 - 5 = 935.
    if (pos.y() + size.height() > area.bottom())
      pos.setY(globalPos.y() - size.height() - kCursorOffset / 4);
  }
  setGeometry(QRect(pos, size));
  show();
  update();
  // Starting a running timer restarts it, so a new tip gets its full time even right after
  // another.
  m_hideTimer.start(kHideAfterMs);
}

void CToolTipCtrl::HideTip() {
  m_hideTimer.stop();
  hide();
}

QFont CToolTipCtrl::LabelFont() const {
  QFont bold = font();
  bold.setBold(true);
  return bold;
}

QRect CToolTipCtrl::DescriptionRect() const {
  if (m_description.isEmpty()) return {};
  // The height of 0xFFFF leaves room for any usual number of lines; only the width makes the text
  // wrap.
  return fontMetrics().boundingRect(QRect(0, 0, COfficeStyle::kTipMaxDescriptionWidth, 0xFFFF),
                                    kTextFlags, m_description);
}

QSize CToolTipCtrl::TipSize() const {
  const QFontMetrics labelMetrics(LabelFont());
  const int iconWidth = m_icon.isNull() ? 0 : kIconSize + kIconGap;
  const int labelHeight = qMax(labelMetrics.height(), m_icon.isNull() ? 0 : kIconSize);
  int width = iconWidth + labelMetrics.horizontalAdvance(m_label);
  int height = labelHeight;
  const QRect description = DescriptionRect();
  if (description.isValid()) {
    width = qMax(width, description.width());
    // The separator block takes 4 + 2 + 4 = 10 pixels; paintEvent steps over the same three parts.
    height += 2 * kSeparatorGap + kSeparatorHeight + description.height();
  }
  const int margin = COfficeStyle::kTipMargin;
  return {width + 2 * margin, height + 2 * margin};
}

void CToolTipCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // A one-pixel pen draws the right and bottom edges one pixel beyond the rectangle's size, hence
  // the -1.
  const QRect frame = rect().adjusted(0, 0, -1, -1);
  QLinearGradient fill(frame.topLeft(), frame.bottomLeft());
  fill.setColorAt(0, QColor(COfficeStyle::kTipTop));
  fill.setColorAt(1, QColor(COfficeStyle::kTipBottom));
  painter.fillRect(rect(), fill);
  painter.setPen(QColor(COfficeStyle::kTipBorder));
  painter.drawRect(frame);

  const int margin = COfficeStyle::kTipMargin;
  const QFontMetrics labelMetrics(LabelFont());
  const int labelHeight = qMax(labelMetrics.height(), m_icon.isNull() ? 0 : kIconSize);
  int x = margin;
  if (!m_icon.isNull()) {
    m_icon.paint(&painter, QRect(x, margin + (labelHeight - kIconSize) / 2, kIconSize, kIconSize));
    x += kIconSize + kIconGap;
  }
  painter.setPen(QColor(COfficeStyle::kTipText));
  painter.setFont(LabelFont());
  painter.drawText(QRect(x, margin, width() - x - margin, labelHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, m_label);

  const QRect description = DescriptionRect();
  if (!description.isValid()) return;
  const int lineY = margin + labelHeight + kSeparatorGap;
  painter.setPen(QColor(COfficeStyle::kTipSeparatorDark));
  painter.drawLine(margin, lineY, width() - margin - 1, lineY);
  painter.setPen(QColor(COfficeStyle::kTipSeparatorLight));
  painter.drawLine(margin, lineY + 1, width() - margin - 1, lineY + 1);
  painter.setPen(QColor(COfficeStyle::kTipText));
  // Back from the bold label font to the one DescriptionRect measured with; another font would
  // wrap differently and overrun the rectangle.
  painter.setFont(font());
  painter.drawText(description.translated(margin, lineY + kSeparatorHeight + kSeparatorGap),
                   kTextFlags, m_description);
}

/*
 * Builds a modal box of fixed size whose labels and button sit at absolute positions, with no
 * layout. Each rectangle passes from dialog units through MapDialogRect, which scales it by the
 * BaseUnits of the dialog's font. This happens once, in the constructor, so a font set later does
 * not move the controls.
 */
#include "AboutDlg.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include "LedraVersion.h"

namespace {

// The average width is taken over the 52 Latin letters, rounded to the nearest pixel.
const QString kAverageSample =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

QSize BaseUnits(const QFont& font) {
  const QFontMetrics metrics(font);
  const int sampleWidth = metrics.horizontalAdvance(kAverageSample);
  // Dividing by 26 gives twice the average width, so adding 1 and halving rounds it: 340 pixels
  // give 13, then 14 / 2 = 7, for an exact 6.54.
  return QSize((sampleWidth / 26 + 1) / 2, metrics.height());
}

}  // namespace

CAboutDlg::CAboutDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint) {
  setWindowTitle(tr("About Ledra"));
  setModal(true);

  auto* icon = new QLabel(this);
  icon->setObjectName(QStringLiteral("icon"));
  icon->setPixmap(QApplication::windowIcon().pixmap(kIconPixels, kIconPixels));
  icon->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A static icon takes the size of its picture, as large as the picture needs.
  const QRect iconRect = MapDialogRect(kIconRect);
  // With a base of 6 by 13 the icon's 21 by 20 units map to 31 by 32 pixels, so the width is
  // raised to 32.
  icon->setGeometry(
      QRect(iconRect.topLeft(), iconRect.size().expandedTo(QSize(kIconPixels, kIconPixels))));

  auto* version =
      new QLabel(tr("Ledra, Version %1").arg(QStringLiteral(LEDRA_VERSION_SHORT)), this);
  version->setObjectName(QStringLiteral("version"));
  version->setTextFormat(Qt::PlainText);
  version->setGeometry(MapDialogRect(kVersionRect));

  auto* copyright = new QLabel(tr("Copyright (C) 2026"), this);
  copyright->setObjectName(QStringLiteral("copyright"));
  copyright->setTextFormat(Qt::PlainText);
  copyright->setGeometry(MapDialogRect(kCopyrightRect));

  auto* ok = new QPushButton(tr("OK"), this);
  ok->setObjectName(QStringLiteral("ok"));
  ok->setDefault(true);
  ok->setAutoDefault(true);
  ok->setGeometry(MapDialogRect(kOkRect));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  ok->setFocus();

  setFixedSize(MapDialogSize(kDialogSize));
}

QRect CAboutDlg::MapDialogRect(const QRect& units) const {
  const QSize base = BaseUnits(font());
  // Multiplying before dividing loses less to integer division: with a base of 7 by 15, x = 113
  // gives 791 / 4 = 197.
  return QRect(units.x() * base.width() / 4, units.y() * base.height() / 8,
               units.width() * base.width() / 4, units.height() * base.height() / 8);
}

QSize CAboutDlg::MapDialogSize(const QSize& units) const {
  return MapDialogRect(QRect(QPoint(), units)).size();
}

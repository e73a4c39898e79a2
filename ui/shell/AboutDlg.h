#pragma once

#include <QDialog>

// The About box: the program's icon, name and version, a copyright notice and OK. Laid out in
// dialog units of the dialog's font, so it keeps its proportions at any font size.
class CAboutDlg : public QDialog {
  Q_OBJECT

 public:
  // Size and control rectangles in dialog units (x: a quarter, y: an eighth of the font's
  // average character cell).
  static constexpr QSize kDialogSize{170, 62};
  static constexpr QRect kIconRect{14, 14, 21, 20};
  static constexpr QRect kVersionRect{42, 14, 114, 8};
  static constexpr QRect kCopyrightRect{42, 26, 114, 8};
  static constexpr QRect kOkRect{113, 41, 50, 14};
  static constexpr int kIconPixels = 32;

  explicit CAboutDlg(QWidget* parent = nullptr);

  /// Dialog units to pixels for the dialog's current font.
  QRect MapDialogRect(const QRect& units) const;
  QSize MapDialogSize(const QSize& units) const;
};

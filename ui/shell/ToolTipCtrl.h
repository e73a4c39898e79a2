#pragma once

#include <QIcon>
#include <QTimer>
#include <QWidget>

// The tooltip of a toolbar button: the button's image and its short name as a bold label, a
// separator line, then the command's prompt as the description, wrapped at 200 pixels, in the
// blue look.
class CToolTipCtrl : public QWidget {
  Q_OBJECT

 public:
  explicit CToolTipCtrl(QWidget* parent = nullptr);

  void ShowTip(const QPoint& globalPos, const QIcon& icon, const QString& label,
               const QString& description);
  void HideTip();

  const QString& GetLabel() const { return m_label; }
  const QString& GetDescription() const { return m_description; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont LabelFont() const;
  QRect DescriptionRect() const;  // the wrapped description, at the origin
  QSize TipSize() const;

  QIcon m_icon;
  QString m_label;
  QString m_description;
  QTimer m_hideTimer;
};

#pragma once

#include <QLabel>

// A one-line label that shortens its text with an ellipsis when it is given less room than the
// text needs, instead of asking for that room: its minimum width is a few characters whatever
// the text (none included), so a text never widens the window that holds it (a status bar's
// panes). Its
// preferred width is still the whole text's. A shortened text shows whole in its tooltip, unless
// the label has a tooltip of its own.
class CElidingLabel : public QLabel {
  Q_OBJECT

 public:
  explicit CElidingLabel(QWidget* parent = nullptr);

  /// The text as painted at the present width: the text, or its start and an ellipsis.
  QString ShownText() const;

  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
};

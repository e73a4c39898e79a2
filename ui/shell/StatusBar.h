#pragma once

#include <QList>
#include <QStatusBar>
#include <QTimer>

#include "KeyboardIndicators.h"

class QLabel;

// The frame's status bar: the message pane, then one pane per indicator. The message pane shows
// the idle text ("Ready") or, while a menu item or button is highlighted, its prompt.
class CStatusBar : public QStatusBar {
  Q_OBJECT

 public:
  static constexpr int ID_SEPARATOR = 0;

  explicit CStatusBar(QWidget* parent = nullptr);

  /// The panes left to right: ID_SEPARATOR for the message pane, else an indicator's string id.
  bool SetIndicators(const QList<int>& ids);
  int GetCount() const { return m_panes.size(); }
  /// The text pane `index` shows now; an indicator whose key is off shows nothing.
  QString GetPaneText(int index) const;

  /// The message pane's text while nothing is highlighted; empty for "Ready".
  void SetIdleText(const QString& text);

  void UpdateIndicators();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct Pane {
    int id;
    QLabel* label;
  };

  bool IsIndicatorOn(int id, const CKeyboardIndicators::State& state) const;

  QList<Pane> m_panes;
  QLabel* m_message = nullptr;
  QTimer m_pollTimer;
};

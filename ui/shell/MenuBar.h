#pragma once

#include <QList>
#include <QToolBar>

class QMenu;
class QMenuBar;
class QShortcut;
class QToolButton;

// The menu bar as a bar of its own: it docks in the top row by default, and like any bar it may
// be moved to another side or float. Docked left or right it shows its menus as a column of
// buttons, since a menu bar lays its items out in one row only.
class CMenuBar : public QToolBar {
  Q_OBJECT

 public:
  explicit CMenuBar(QWidget* parent = nullptr);

  void AddMenu(QMenu* menu);
  void Clear();
  QMenuBar* GetMenuBar() const { return m_menuBar; }
  QList<QMenu*> GetMenus() const { return m_menus; }

 signals:
  /// Floating, the bar asks to dock again: a double-click on its caption or its close box (the
  /// menu bar is never hidden).
  void dockRequested();

 public:
  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void OnOrientationChanged(Qt::Orientation orientation);
  void OnTopLevelChanged(bool floating);

  QMenuBar* m_menuBar = nullptr;
  QAction* m_menuBarAction = nullptr;
  QList<QMenu*> m_menus;
  QList<QAction*> m_columnButtons;   // the menus as buttons, while docked vertically
  QList<QShortcut*> m_floatingKeys;  // the menus' Alt keys in the main window, while floating
};

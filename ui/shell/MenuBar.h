#pragma once

#include <QList>
#include <QToolBar>

class QMenu;
class QMenuBar;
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

 protected:
  bool event(QEvent* event) override;

 private:
  void OnOrientationChanged(Qt::Orientation orientation);

  QMenuBar* m_menuBar = nullptr;
  QAction* m_menuBarAction = nullptr;
  QList<QMenu*> m_menus;
  QList<QAction*> m_columnButtons;  // the menus as buttons, while docked vertically
};

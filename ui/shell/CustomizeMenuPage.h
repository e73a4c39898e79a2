#pragma once

#include <QWidget>

class CMainFrame;
class QComboBox;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// Customize, page Menu: the frame's menu and the context menus "Edit" and "Explorer", shown as
// they stand, each with a Reset that brings its texts back to the program's own.
class CCustomizeMenuPage : public QWidget {
  Q_OBJECT

 public:
  explicit CCustomizeMenuPage(CMainFrame* frame);

 private:
  void ShowFrameMenu();
  void ShowContextMenu(int index);
  void AddItems(const QMenu* menu, QTreeWidgetItem* parent);

  CMainFrame* m_frame;
  QComboBox* m_frameMenus;
  QComboBox* m_contextMenus;
  QTreeWidget* m_preview;
  QPushButton* m_resetFrameButton;
  QPushButton* m_resetContextButton;
};

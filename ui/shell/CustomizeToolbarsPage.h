#pragma once

#include <QWidget>

class CMainFrame;
class QListWidget;
class QPushButton;

// Customize, page Toolbars: show or hide the toolbar, or reset its buttons. The program offers
// no toolbars of the user's own, so there is nothing to create, rename or delete.
class CCustomizeToolbarsPage : public QWidget {
  Q_OBJECT

 public:
  explicit CCustomizeToolbarsPage(CMainFrame* frame);

 private:
  void SyncChecks();

  CMainFrame* m_frame;
  QListWidget* m_toolbars;
  QPushButton* m_resetButton;
};

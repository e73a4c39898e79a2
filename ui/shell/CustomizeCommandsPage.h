#pragma once

#include <QWidget>

#include "ToolBarsCustomizeDialog.h"

class CMainFrame;
class QLabel;
class QListWidget;
class QPushButton;

// Customize, page Commands: the commands by menu; one is put on the toolbar by dragging it
// there or with "Add to Toolbar".
class CCustomizeCommandsPage : public QWidget {
  Q_OBJECT

 public:
  explicit CCustomizeCommandsPage(CMainFrame* frame);

 private:
  void ShowCategory(int row);
  void ShowCommand();
  int SelectedCommand() const;

  CMainFrame* m_frame;
  QList<CToolBarsCustomizeDialog::Category> m_categoryList;
  QListWidget* m_categories;
  QListWidget* m_commands;
  QLabel* m_description;
  QPushButton* m_addButton;
};

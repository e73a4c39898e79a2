#pragma once

#include <QWidget>

#include "ToolBarsCustomizeDialog.h"

class CMainFrame;
class QComboBox;
class QKeySequenceEdit;
class QLabel;
class QListWidget;
class QPushButton;

// Customize, page Keyboard: the keys of each command; a key given to one command is taken from
// the command that had it.
class CCustomizeKeyboardPage : public QWidget {
  Q_OBJECT

 public:
  explicit CCustomizeKeyboardPage(CMainFrame* frame);

 private:
  void ShowCategory(int index);
  void ShowCommand();
  void ShowNewKey();
  int SelectedCommand() const;
  QKeySequence NewKey() const;
  void Assign();
  void Remove();
  void ResetAll();

  CMainFrame* m_frame;
  QList<CToolBarsCustomizeDialog::Category> m_categoryList;
  QComboBox* m_categories;
  QListWidget* m_commands;
  QLabel* m_description;
  QListWidget* m_currentKeys;
  QKeySequenceEdit* m_newKey;
  QLabel* m_assignedTo;
  QPushButton* m_assignButton;
  QPushButton* m_removeButton;
  QPushButton* m_resetAllButton;
};

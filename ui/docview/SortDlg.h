#pragma once

#include <QDialog>

class CLedraView;
class QListWidget;
class QRadioButton;

// Sort By: the keyboard's way to sort the list by any column. The columns are listed by their
// titles (type a title's first letters to reach it); the order is ascending, descending or the
// file's. Opens on the column and order the list is sorted by, or on `column` when it is in file
// order; OK sorts the list.
class CSortDlg : public QDialog {
  Q_OBJECT

 public:
  CSortDlg(CLedraView* view, int column, QWidget* parent = nullptr);

  int GetColumn() const;
  /// 0 file order, 1 ascending, 2 descending, as CLedraView::SortBy takes it.
  int GetOrder() const;

  void accept() override;

 private:
  CLedraView* m_view;
  QListWidget* m_columns;
  QRadioButton* m_ascending;
  QRadioButton* m_descending;
  QRadioButton* m_fileOrder;
};

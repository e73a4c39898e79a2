#pragma once

#include <QAccessibleWidget>
#include <QHash>

class CKListCtrl;

// The list as assistive technology sees it: a table whose children are first the column
// headers, then the cells row by row, with their texts; the selected row; and per row the
// description the model gives its first cell (Qt::AccessibleDescriptionRole). Scroll bars and
// the viewport stay out of it. Cells are made when asked for and dropped when the rows change, so
// a list of millions of rows costs nothing until a reader walks it.
class CKListCtrlAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit CKListCtrlAccessible(CKListCtrl* list);
  ~CKListCtrlAccessible() override;

  // Makes the list answer through this class; once per process is enough.
  static void InstallFactory();

  QAccessible::Role role() const override;
  int childCount() const override;
  QAccessibleInterface* child(int index) const override;
  int indexOfChild(const QAccessibleInterface* child) const override;
  QAccessibleInterface* childAt(int x, int y) const override;
  void* interface_cast(QAccessible::InterfaceType type) override;

  QAccessibleInterface* caption() const override;
  QAccessibleInterface* summary() const override;
  QAccessibleInterface* cellAt(int row, int column) const override;
  int columnCount() const override;
  int rowCount() const override;
  int selectedCellCount() const override;
  int selectedColumnCount() const override;
  int selectedRowCount() const override;
  QString columnDescription(int column) const override;
  QString rowDescription(int row) const override;
  QList<QAccessibleInterface*> selectedCells() const override;
  QList<int> selectedColumns() const override;
  QList<int> selectedRows() const override;
  bool isColumnSelected(int column) const override;
  bool isRowSelected(int row) const override;
  bool selectRow(int row) override;
  bool selectColumn(int column) override;
  bool unselectRow(int row) override;
  bool unselectColumn(int column) override;
  void modelChange(QAccessibleTableModelChangeEvent* event) override;

  // A column header when row is -1.
  QAccessibleInterface* Cell(int row, int column) const;
  CKListCtrl* List() const;

 private:
  void DropCells();

  mutable QHash<qint64, QAccessible::Id> m_cells;  // by (row + 1) * columns + column
};

/*
 * Presents the list to assistive technology as a table whose children are the column headers
 * followed by the cells, row by row. A factory gives Qt the table interface for a list widget, and
 * that interface creates a cell object only when one is asked for. Cell() registers each new
 * object with Qt and remembers its id, so a repeated request returns the same object until a model
 * change or the table's destruction drops them all. Cells store only a row and a column and read
 * text, position and state from the list on each call. Row -1 stands for the header throughout.
 */
#include "KListCtrlAccessible.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>

#include "KListCtrl.h"

namespace {

// One cell of the list, or a column header (row -1).
class CKListCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  CKListCellAccessible(CKListCtrl* list, int row, int column)
      : m_list(list), m_row(row), m_column(column) {}

  // A header cell passes the row test even in a model without rows, because -1 is less than 0.
  // Once the list is gone, the QPointer is null and the cell is invalid.
  bool isValid() const override {
    const QAbstractItemModel* model = m_list ? m_list->model() : nullptr;
    return model && m_row < model->rowCount() && m_column < model->columnCount();
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(m_list.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text type) const override {
    if (!isValid()) return {};
    const QAbstractItemModel* model = m_list->model();
    // A header has only a name, its caption; other text types come back empty.
    if (m_row < 0) {
      return type == QAccessible::Name
                 ? model->headerData(m_column, Qt::Horizontal, Qt::DisplayRole).toString()
                 : QString();
    }
    const QModelIndex index = model->index(m_row, m_column, m_list->rootIndex());
    switch (type) {
      case QAccessible::Name:
        return index.data(Qt::DisplayRole).toString();
      case QAccessible::Description:
        // The model describes the row as a whole, so only column 0 carries the description and it
        // isn't repeated for each cell.
        return m_column == 0 ? index.data(Qt::AccessibleDescriptionRole).toString() : QString();
      default:
        return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}
  // Gives screen coordinates, mapped through the header's own viewport for row -1 and through the
  // list's viewport otherwise. A cell for which the list has no visual rectangle yields an empty
  // one, which state() turns into invisible.
  QRect rect() const override {
    if (!isValid()) return {};
    if (m_row < 0) {
      const QHeaderView& header = m_list->GetHeaderCtrl();
      const QRect section(header.sectionViewportPosition(m_column), 0, header.sectionSize(m_column),
                          header.height());
      return QRect(header.viewport()->mapToGlobal(section.topLeft()), section.size());
    }
    const QRect cell = m_list->visualRect(m_list->model()->index(m_row, m_column));
    if (cell.isEmpty()) return {};
    return QRect(m_list->viewport()->mapToGlobal(cell.topLeft()), cell.size());
  }
  QAccessible::Role role() const override {
    return m_row < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
  }
  QAccessible::State state() const override {
    QAccessible::State state;
    if (!isValid()) return state;
    state.invisible = rect().isEmpty();
    if (m_row < 0) return state;
    state.selectable = true;
    state.selected = isSelected();
    const QModelIndex current = m_list->currentIndex();
    state.focusable = true;
    // Only the row is compared, so each cell of the current row reports focus while the list has
    // it.
    state.focused = m_list->hasFocus() && current.isValid() && current.row() == m_row;
    return state;
  }
  // The cast must come before the conversion to void*: the class has two bases, and the table cell
  // base has its own address within the object.
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableCellInterface
               ? static_cast<QAccessibleTableCellInterface*>(this)
               : nullptr;
  }

  // Selection is by whole rows: a cell counts as selected only if its entire row is. A header cell
  // never does.
  bool isSelected() const override {
    const QItemSelectionModel* selection = m_list ? m_list->selectionModel() : nullptr;
    return m_row >= 0 && selection && selection->isRowSelected(m_row, m_list->rootIndex());
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    if (m_row < 0 || !Table()) return {};
    return {Table()->Cell(-1, m_column)};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return m_column; }
  int rowIndex() const override { return m_row; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  // The cast relies on the list's interface having been made by ListFactory. The result is null
  // once the list is gone, so callers check it.
  CKListCtrlAccessible* Table() const { return static_cast<CKListCtrlAccessible*>(parent()); }

  QPointer<CKListCtrl> m_list;
  int m_row;
  int m_column;
};

// Qt tries the class names up the inheritance chain, so a class derived from CKListCtrl gets this
// interface too, unless a factory answers for its own name first. Null leaves the object to other
// factories.
QAccessibleInterface* ListFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("CKListCtrl") && object && object->isWidgetType())
    return new CKListCtrlAccessible(static_cast<CKListCtrl*>(object));
  return nullptr;
}

}  // namespace

CKListCtrlAccessible::CKListCtrlAccessible(CKListCtrl* list)
    : QAccessibleWidget(list, QAccessible::Table) {}

CKListCtrlAccessible::~CKListCtrlAccessible() {
  DropCells();
}

// May be called repeatedly: the static's initializer runs once, so the factory is installed once.
void CKListCtrlAccessible::InstallFactory() {
  static const bool installed = [] {
    QAccessible::installFactory(ListFactory);
    return true;
  }();
  Q_UNUSED(installed);
}

CKListCtrl* CKListCtrlAccessible::List() const {
  return static_cast<CKListCtrl*>(widget());
}

QAccessible::Role CKListCtrlAccessible::role() const {
  return QAccessible::Table;
}

int CKListCtrlAccessible::childCount() const {
  return (rowCount() + 1) * columnCount();
}

// Children count through the header first, then the rows. With 3 columns, index 1 is the header of
// column 1, and index 10 is row 10 / 3 - 1 = 2, column 10 % 3 = 1.
QAccessibleInterface* CKListCtrlAccessible::child(int index) const {
  const int columns = columnCount();
  if (index < 0 || columns == 0 || index >= childCount()) return nullptr;
  return Cell(index / columns - 1, index % columns);
}

// The inverse of child(): with 3 columns, row 2 and column 1 give (2 + 1) * 3 + 1 = 10. Anything
// that isn't a cell of this table gives -1.
int CKListCtrlAccessible::indexOfChild(const QAccessibleInterface* child) const {
  if (!child || child->parent() != this) return -1;
  auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface();
  if (!cell) return -1;
  return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
}

QAccessibleInterface* CKListCtrlAccessible::childAt(int x, int y) const {
  CKListCtrl* list = List();
  const QHeaderView& header = list->GetHeaderCtrl();
  const QPoint inHeader = header.viewport()->mapFromGlobal(QPoint(x, y));
  if (header.viewport()->rect().contains(inHeader)) {
    // Right of the last section there is no logical index, and the result is -1.
    const int column = header.logicalIndexAt(inHeader.x());
    return column >= 0 ? Cell(-1, column) : nullptr;
  }
  const QModelIndex index = list->indexAt(list->viewport()->mapFromGlobal(QPoint(x, y)));
  return index.isValid() ? Cell(index.row(), index.column()) : nullptr;
}

void* CKListCtrlAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
  return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* CKListCtrlAccessible::caption() const {
  return nullptr;
}

QAccessibleInterface* CKListCtrlAccessible::summary() const {
  return nullptr;
}

QAccessibleInterface* CKListCtrlAccessible::Cell(int row, int column) const {
  const int columns = columnCount();
  if (column < 0 || column >= columns || row < -1 || row >= rowCount()) return nullptr;
  // The same numbering as child(), in 64 bits. It depends on the column count, so keys kept across
  // a change of columns would point to the wrong cells.
  const qint64 key = qint64(row + 1) * columns + column;
  if (const auto found = m_cells.constFind(key); found != m_cells.cend())
    return QAccessible::accessibleInterface(*found);
  auto* cell = new CKListCellAccessible(List(), row, column);
  // Qt's registry owns the cell from here on; the map keeps only its id, which DropCells() needs
  // to delete it.
  m_cells.insert(key, QAccessible::registerAccessibleInterface(cell));
  return cell;
}

// Refuses row -1, which Cell() would answer with a header.
QAccessibleInterface* CKListCtrlAccessible::cellAt(int row, int column) const {
  return row >= 0 ? Cell(row, column) : nullptr;
}

int CKListCtrlAccessible::columnCount() const {
  const QAbstractItemModel* model = List()->model();
  return model ? model->columnCount(List()->rootIndex()) : 0;
}

int CKListCtrlAccessible::rowCount() const {
  const QAbstractItemModel* model = List()->model();
  return model ? model->rowCount(List()->rootIndex()) : 0;
}

int CKListCtrlAccessible::selectedCellCount() const {
  return selectedRowCount() * columnCount();
}

int CKListCtrlAccessible::selectedColumnCount() const {
  return 0;
}

int CKListCtrlAccessible::selectedRowCount() const {
  return static_cast<int>(selectedRows().size());
}

QString CKListCtrlAccessible::columnDescription(int column) const {
  const QAbstractItemModel* model = List()->model();
  return model ? model->headerData(column, Qt::Horizontal).toString() : QString();
}

QString CKListCtrlAccessible::rowDescription(int row) const {
  const QAbstractItemModel* model = List()->model();
  if (!model || row < 0 || row >= rowCount()) return {};
  return model->index(row, 0, List()->rootIndex()).data(Qt::AccessibleDescriptionRole).toString();
}

QList<QAccessibleInterface*> CKListCtrlAccessible::selectedCells() const {
  QList<QAccessibleInterface*> cells;
  for (int row : selectedRows())
    for (int column = 0; column < columnCount(); ++column) cells.append(Cell(row, column));
  return cells;
}

QList<int> CKListCtrlAccessible::selectedColumns() const {
  return {};
}

QList<int> CKListCtrlAccessible::selectedRows() const {
  QList<int> rows;
  if (const QItemSelectionModel* selection = List()->selectionModel()) {
    for (const QModelIndex& index : selection->selectedRows()) rows.append(index.row());
  }
  // The selection model promises no order; sorting makes selectedCells() run from top to bottom.
  std::sort(rows.begin(), rows.end());
  return rows;
}

bool CKListCtrlAccessible::isColumnSelected(int) const {
  return false;
}

bool CKListCtrlAccessible::isRowSelected(int row) const {
  const QItemSelectionModel* selection = List()->selectionModel();
  return selection && selection->isRowSelected(row, List()->rootIndex());
}

// Works by moving the current cell to column 0 of the row, so what ends up selected follows the
// list's selection mode and behavior.
bool CKListCtrlAccessible::selectRow(int row) {
  const QAbstractItemModel* model = List()->model();
  if (!model || row < 0 || row >= rowCount()) return false;
  List()->setCurrentIndex(model->index(row, 0, List()->rootIndex()));
  return true;
}

bool CKListCtrlAccessible::selectColumn(int) {
  return false;
}

bool CKListCtrlAccessible::unselectRow(int row) {
  QItemSelectionModel* selection = List()->selectionModel();
  if (!selection || !isRowSelected(row)) return false;
  selection->clearSelection();
  return true;
}

bool CKListCtrlAccessible::unselectColumn(int) {
  return false;
}

// The event's kind and range are ignored, since an inserted row shifts those below it and a new
// column count changes the keys.
void CKListCtrlAccessible::modelChange(QAccessibleTableModelChangeEvent*) {
  // Rows came, went or were replaced: no cell made so far still means what it meant.
  DropCells();
}

// Clearing the map alone would leave the cells alive in Qt's registry, and deleting them alone
// would leave stale ids for Cell() to look up.
void CKListCtrlAccessible::DropCells() {
  for (QAccessible::Id id : std::as_const(m_cells)) QAccessible::deleteAccessibleInterface(id);
  m_cells.clear();
}

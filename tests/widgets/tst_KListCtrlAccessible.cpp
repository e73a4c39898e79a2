/*
 * Reads the list the way a screen reader would, through Qt's accessibility interfaces, and
 * compares what it finds with the model. The fixture adds captions, a status for each row and a
 * selected row to the plain list, then hands out the list's table interface. From there the tests
 * go down to the cells by child number or by row and column, and back up through parent, index and
 * screen position.
 */
#include <QAccessible>
#include <QScrollBar>
#include <QtTest>

#include "ListFixture.h"

using WidgetTest::ListFixture;

namespace {

// Three rows of two columns; row 1 is selected and its line status is described.
struct AccessibleListFixture : ListFixture {
  AccessibleListFixture() : ListFixture(3, {100, 120}) {
    model.setHeaderData(0, Qt::Horizontal, QStringLiteral("Index"));
    model.setHeaderData(1, Qt::Horizontal, QStringLiteral("Member Name"));
    const QStringList statuses = {"good", "checksum mismatch", "length mismatch"};
    // The status is stored on column 0 only, yet it is read back below as the description of the
    // whole row.
    for (int row = 0; row < 3; ++row)
      model.setData(model.index(row, 0), statuses[row], Qt::AccessibleDescriptionRole);
    Select(1);
  }
  // Qt caches and owns the interface, so callers must not delete it.
  QAccessibleInterface* Table() { return QAccessible::queryAccessibleInterface(&list); }
};

}  // namespace

class TestKListCtrlAccessible : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QApplication::setPalette(WidgetTest::TestPalette()); }
  void listIsATableOfCells();
  void treeReadsBack_data();
  void treeReadsBack();
  void rowsTellTheirLineStatusAndSelection();
};

void TestKListCtrlAccessible::listIsATableOfCells() {
  AccessibleListFixture f;
  QAccessibleInterface* table = f.Table();
  QVERIFY(table);
  QCOMPARE(table->role(), QAccessible::Table);
  QAccessibleTableInterface* cells = table->tableInterface();
  QVERIFY(cells);
  QCOMPARE(cells->rowCount(), 3);
  QCOMPARE(cells->columnCount(), 2);
  // The column headers, then the cells: no scroll bars, no unnamed fillers.
  QCOMPARE(table->childCount(), (3 + 1) * 2);
  // With 3 rows and 2 columns, children 0 and 1 are the headers and 2 to 7 the cells. Parent and
  // index must lead back to the same place.
  for (int i = 0; i < table->childCount(); ++i) {
    QAccessibleInterface* child = table->child(i);
    QVERIFY(child);
    QVERIFY(child->role() == QAccessible::Cell || child->role() == QAccessible::ColumnHeader);
    QCOMPARE(child->parent(), table);
    QCOMPARE(table->indexOfChild(child), i);
  }
}

// A cell's child number is (row + 1) * 2 + column, so 7 is row 2, column 1.
void TestKListCtrlAccessible::treeReadsBack_data() {
  QTest::addColumn<int>("child");
  QTest::addColumn<int>("role");
  QTest::addColumn<QString>("name");
  QTest::newRow("first column header") << 0 << int(QAccessible::ColumnHeader) << "Index";
  QTest::newRow("second column header") << 1 << int(QAccessible::ColumnHeader) << "Member Name";
  QTest::newRow("first cell of the first row") << 2 << int(QAccessible::Cell) << "r0c0";
  QTest::newRow("last cell of the last row") << 7 << int(QAccessible::Cell) << "r2c1";
}

void TestKListCtrlAccessible::treeReadsBack() {
  QFETCH(int, child);
  QFETCH(int, role);
  QFETCH(QString, name);
  AccessibleListFixture f;
  QAccessibleInterface* cell = f.Table()->child(child);
  QVERIFY(cell);
  QCOMPARE(int(cell->role()), role);
  QCOMPARE(cell->text(QAccessible::Name), name);
  if (cell->role() == QAccessible::Cell) {
    QAccessibleTableCellInterface* place = cell->tableCellInterface();
    QVERIFY(place);
    // Undoes the numbering: child 7 gives 7 / 2 - 1 = 2 and 7 % 2 = 1. The headers are children 0
    // and 1, so child % 2 also finds the cell's own header.
    QCOMPARE(place->rowIndex(), child / 2 - 1);
    QCOMPARE(place->columnIndex(), child % 2);
    QCOMPARE(place->columnHeaderCells().value(0)->text(QAccessible::Name),
             f.Table()->child(child % 2)->text(QAccessible::Name));
    // Where the cell is drawn, the table finds it again.
    const QPoint centre = cell->rect().center();
    // This compares pointers: the lookup by position must give the very interface that child()
    // gave. It uses screen coordinates, so the list has to be laid out in its window first.
    QCOMPARE(f.Table()->childAt(centre.x(), centre.y()), cell);
  }
}

void TestKListCtrlAccessible::rowsTellTheirLineStatusAndSelection() {
  AccessibleListFixture f;
  QAccessibleTableInterface* table = f.Table()->tableInterface();
  QCOMPARE(table->rowDescription(0), QStringLiteral("good"));
  QCOMPARE(table->rowDescription(1), QStringLiteral("checksum mismatch"));
  QCOMPARE(table->cellAt(2, 0)->text(QAccessible::Description), QStringLiteral("length mismatch"));
  QCOMPARE(table->selectedRows(), QList<int>{1});
  // Column 1 was not named when row 1 was selected, but the selection spans the row.
  QVERIFY(table->cellAt(1, 1)->state().selected);
  QVERIFY(!table->cellAt(0, 1)->state().selected);
  QVERIFY(table->selectRow(2));
  // selectRow replaces the earlier selection; row 1 must be gone from the list.
  QCOMPARE(table->selectedRows(), QList<int>{2});
}

QTEST_MAIN(TestKListCtrlAccessible)
#include "tst_KListCtrlAccessible.moc"

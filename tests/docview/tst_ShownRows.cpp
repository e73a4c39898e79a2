// The list's rows as a filter and a sort show them: which records, in which order, and that
// the selected record stays selected.
#include "RowsFixture.h"

namespace {

// Index, status, Member ID, name, amount and start of each record. Records 1 and 4 share the
// Index, the Member ID and the amount, which gives the sorts ties; their names and starts differ.
const std::vector<RowValues> kMixed = {
    {10, 0, "M7", "Cy Doe", "3.50", "2010/05/03 14:00:00"},
    {9, 1, "M2", "ann lee", "12.00", "2010/05/01 08:00:00"},
    {8, 0, "M7", "Bo Lim", "-1.25", "2010/05/04 23:59:59"},
    {11, 2, "M3", "Ann Lee", "0.50", "2010/05/02 10:00:00"},
    {9, 0, "M2", "Ann Leeway", "12.00", "2010/05/03 09:30:00"},
};

}  // namespace

class ShownRowsTest : public QObject {
  Q_OBJECT

 private slots:
  void Sort_data() {
    // Column 0 is the Index, 1 the start, 7 the amount, 9 the Member ID and 10 the name. Order 1
    // sorts up, 2 sorts down and 0 is file order.
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("indexes");
    // Compared as text, "10" and "11" would come before "8".
    QTest::newRow("index by value, not as text")
        << 0 << 1 << QStringList{"8", "9", "9", "10", "11"};
    QTest::newRow("equal indexes keep file order descending")
        << 0 << 2 << QStringList{"11", "10", "9", "9", "8"};
    QTest::newRow("start stamps by value") << 1 << 1 << QStringList{"9", "11", "9", "10", "8"};
    QTest::newRow("amounts by value, negative first")
        << 7 << 1 << QStringList{"8", "11", "10", "9", "9"};
    QTest::newRow("member ids stable on ties") << 9 << 1 << QStringList{"9", "9", "11", "10", "8"};
    // Capitals come before small letters in byte order ("A" is 65, "a" is 97), so "ann lee" goes
    // last, even after "Cy Doe".
    QTest::newRow("names by byte order, longer after its prefix")
        << 10 << 1 << QStringList{"11", "9", "8", "10", "9"};
    QTest::newRow("names descending") << 10 << 2 << QStringList{"9", "10", "8", "9", "11"};
    // Order 0 ignores the column for the rows, but GetSortColumn() still returns it.
    QTest::newRow("file order") << 10 << 0 << QStringList{"10", "9", "8", "11", "9"};
  }
  void Sort() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, indexes);
    RowsFixture f;
    f.Open(kMixed);
    f.view.SortBy(column, order);
    QCOMPARE(f.ShownIndexes(), indexes);
    QCOMPARE(f.view.GetSortColumn(), column);
    QCOMPARE(f.view.GetSortOrder(), order);
  }

  void LongTextsSharingTheirFirstBytes_data() {
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("indexes");
    QTest::newRow("ascending") << 1 << QStringList{"2", "5", "3", "1", "4"};
    QTest::newRow("descending, equal names in file order")
        << 2 << QStringList{"1", "4", "3", "5", "2"};
  }
  void LongTextsSharingTheirFirstBytes() {
    QFETCH(int, order);
    QFETCH(QStringList, indexes);
    RowsFixture f;
    // All five names share the 8 bytes "Bo Limba", and record 1 is nothing more than that, so a
    // comparison of the first 8 bytes alone would leave them all equal. Names 1 and 4 are truly
    // equal and keep their file order in both directions.
    f.Open({{1, 0, "M1", "Bo Limba Xavier"},
            {2, 0, "M1", "Bo Limba"},
            {3, 0, "M1", "Bo Limba Xavie"},
            {4, 0, "M1", "Bo Limba Xavier"},
            {5, 0, "M1", "Bo Limba X"}});
    f.view.SortBy(10, order);
    QCOMPARE(f.ShownIndexes(), indexes);
  }

  void SortKeepsTheSelectedRecordAndBackToFileOrder() {
    RowsFixture f;
    f.Open(kMixed);
    QVERIFY(f.view.SelectRecord(RecordPos(2)));
    QSignalSpy changed(&f.view, &CLedraView::shownRowsChanged);
    f.view.SortBy(0, 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.view.GetSelectedRecord().value(), 2);
    QCOMPARE(f.view.RowOfRecord(RecordPos(2)).value(), 0);
    QCOMPARE(f.view.RecordOfRow(ShownRow(0)).value(), 2);
    // By Index these records read 8, 9, 9, 10, 11. Of the two with Index 9, record 1 comes before
    // record 4, as in the file.
    QCOMPARE(f.view.ShownRecords(), (std::vector<int>{2, 1, 4, 0, 3}));
    f.view.SortBy(0, 0);
    QCOMPARE(f.view.ShownRecords(), (std::vector<int>{0, 1, 2, 3, 4}));
    QCOMPARE(f.view.GetListCtrl().currentIndex().row(), 2);
  }

  void FilterByCellText_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exclude");
    QTest::addColumn<QStringList>("indexes");
    QTest::newRow("member id") << 9 << "M7" << false << QStringList{"10", "8"};
    QTest::newRow("member id excluded") << 9 << "M7" << true << QStringList{"9", "11", "9"};
    QTest::newRow("whole text only, case kept apart")
        << 10 << "Ann Lee" << false << QStringList{"11"};
    QTest::newRow("amount as shown") << 7 << "12.00" << false << QStringList{"9", "9"};
    QTest::newRow("no such text") << 9 << "M9" << false << QStringList{};
  }
  void FilterByCellText() {
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(bool, exclude);
    QFETCH(QStringList, indexes);
    RowsFixture f;
    f.Open(kMixed);
    f.view.FilterByCellText(column, text, exclude);
    QCOMPARE(f.ShownIndexes(), indexes);
    QCOMPARE(f.view.GetShownCount(), indexes.size());
  }

  void ClearingTheFilterKeepsTheSelectedRecord() {
    RowsFixture f;
    f.Open(kMixed);
    f.view.FilterByCellText(9, QStringLiteral("M7"), false);
    QVERIFY(!f.view.SelectRecord(RecordPos(1)));  // filtered away
    QVERIFY(f.view.SelectRecord(RecordPos(2)));
    // The filter leaves records 0 and 2, so record 2 is on row 1.
    QCOMPARE(f.view.GetListCtrl().currentIndex().row(), 1);
    f.view.ClearFilter();
    QCOMPARE(f.view.GetShownCount(), 5);
    QCOMPARE(f.view.GetSelectedRecord().value(), 2);
    QCOMPARE(f.view.RowOfRecord(RecordPos(4)).value(), 4);
  }

  // A big log's rows are made off the GUI thread: the list shows the rows it had until then.
  void RowsMadeOffTheGuiThread_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QString>("member");  // a Member ID to filter to; empty: no filter
    QTest::addColumn<QStringList>("indexes");
    QTest::newRow("sort by index") << 0 << 1 << QString() << QStringList{"8", "9", "9", "10", "11"};
    QTest::newRow("filter to a member") << 0 << 0 << "M2" << QStringList{"9", "9"};
    QTest::newRow("filter and sort by name descending") << 10 << 2 << "M2" << QStringList{"9", "9"};
    QTest::newRow("any column, sorted by amount") << 7 << 2 << "lee" << QStringList{"9", "9", "11"};
  }
  void RowsMadeOffTheGuiThread() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QString, member);
    QFETCH(QStringList, indexes);
    RowsFixture f;
    // A limit of 0 sends even five records to the background. It is set before the log is opened.
    f.view.SetBackgroundLimit(0);
    f.Open(kMixed);
    QVERIFY(f.view.SelectRecord(RecordPos(4)));
    FilterSpec spec;
    spec.text = member;
    // Texts starting with "M" are Member IDs and must match the whole cell of column 9. "lee" is
    // sought in any column as a part of the text and without regard to case, so it finds "ann
    // lee", "Ann Lee" and "Ann Leeway". An empty text filters nothing.
    spec.column = member.startsWith(QLatin1Char('M')) ? 9 : -1;
    spec.exact = spec.column == 9;
    f.view.SortBy(column, order);
    f.view.SetFilterSpec(spec);
    QCOMPARE(f.view.GetSortColumn(), column);
    QCOMPARE(f.view.GetSortOrder(), order);
    // The sort settings are reported at once, but the rows are still the old ones. QTRY_COMPARE
    // runs the event loop, through which the new rows arrive. Record 4 passes each of the filters
    // used, so it can stay selected.
    QCOMPARE(f.ShownIndexes(), (QStringList{"10", "9", "8", "11", "9"}));
    QTRY_COMPARE(f.ShownIndexes(), indexes);
    QCOMPARE(f.view.GetSelectedRecord().value(), 4);
  }

  void ANewerSortSupersedesAnOlderOne() {
    RowsFixture f;
    f.view.SetBackgroundLimit(0);
    f.Open(kMixed);
    QSignalSpy changed(&f.view, &CLedraView::shownRowsChanged);
    f.view.SortBy(0, 1);
    f.view.SortBy(1, 1);
    f.view.SortBy(0, 2);
    QTRY_COMPARE(f.ShownIndexes(), (QStringList{"11", "10", "9", "9", "8"}));
    // The two sorts that were overtaken never reach the list, so shownRowsChanged comes once for
    // three calls.
    QCOMPARE(changed.count(), 1);
    f.view.SortBy(0, 0);  // file order needs no work: at once
    QCOMPARE(f.ShownIndexes(), (QStringList{"10", "9", "8", "11", "9"}));
    QCOMPARE(changed.count(), 2);
  }
};

// The view is a widget, so the tests need the QApplication that QTEST_MAIN makes.
QTEST_MAIN(ShownRowsTest)
#include "tst_ShownRows.moc"

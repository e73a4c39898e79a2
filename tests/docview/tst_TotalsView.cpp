/*
 * Checks the totals table, which groups a log's records by shift or employee and ends in a total
 * row. init() writes and loads a log of four records; Show() hands it to the view as a function
 * returning the log and, for a filtered list, the positions shown. The totals arrive later, so
 * Show() waits for totalsShown before a test reads the model, the clipboard or the painted cells.
 * The view borrows m_log without owning it, so a test that loads another log does so before it
 * makes its view.
 */
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "KRecordset.h"
#include "LineBuilder.h"
#include "LogFixture.h"
#include "QtScratchFolder.h"
#include "TotalsView.h"

// Lets the double click test take a TotalsKey out of the QVariant that the signal spy stores.
Q_DECLARE_METATYPE(TotalsKey)

namespace {

// A good record line (or one with a wrong checksum) of a shift, an employee and an amount.
std::string Line(const char* shift, const char* amount, bool good = true, const char* emp = "1",
                 const char* name = "Anna Berg") {
  auto values = PlainValues();
  // Fields are numbered from 1 here and the vector from 0, hence the "- 1": field 23 is the shift,
  // 31 the amount.
  values[23 - 1] = shift;
  values[24 - 1] = emp;
  values[25 - 1] = "anna";
  values[26 - 1] = name;
  values[31 - 1] = amount;
  std::string line = MakeLine(values);
  // The line ends with three checksum digits and "|", so the digits start 4 bytes before its end.
  // They become "000", or "001" if they were "000" already, so the checksum is wrong in either
  // case.
  if (!good)
    line.replace(line.size() - 4, 3, line.compare(line.size() - 4, 3, "000") ? "000" : "001");
  return line + "\n";
}

QStringList RowTexts(CTotalsModel& model, int row) {
  QStringList texts;
  for (int column = 0; column < model.columnCount(); ++column)
    texts << model.index(row, column).data().toString();
  return texts;
}

}  // namespace

class TotalsViewTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_dir = std::make_unique<CScratchFolder>();
    QVERIFY(m_dir->isValid());
    const QString path = m_dir->filePath("shop.log");
    // Shift 2: 1.25 good and 4.00 not good; shift 1: 2.50; shift 10: 7.50.
    WriteFile(path, Line("2", "1.25") + Line("1", "2.50") + Line("2", "4", false) +
                        Line("10", "7.5", true, "2", "Jos\xe9"));
    QCOMPARE(m_log.Load(QFile::encodeName(path).constData()), kLoadOk);
    QCOMPARE(m_log.GetCount(), 4);
  }
  void cleanup() { m_dir.reset(); }  // kept when the function failed

  // Shift 2 has a good record of 1.25 and a bad one of 4.00, which counts under Bad and Bad Amount
  // but adds nothing to Amount or Duration. The total is 2.50 + 1.25 + 7.50 = 11.25, and three
  // good records of 1:05:09 make 3:15:27. Shifts sort as numbers, so 10 comes after 2.
  void ShowsTheTotalsOfEveryRecordWithATotalRow() {
    CTotalsView view;
    Show(view, {});
    CTotalsModel& model = view.GetModel();
    QCOMPARE(model.rowCount(), 4);
    QCOMPARE(model.headerData(CTotalsModel::kKey, Qt::Horizontal).toString(), "Shift ID.");
    QCOMPARE(RowTexts(model, 0), QStringList({"1", "", "1", "1", "0", "2.50", "0.00", "1:05:09"}));
    QCOMPARE(RowTexts(model, 1), QStringList({"2", "", "2", "1", "1", "1.25", "4.00", "1:05:09"}));
    QCOMPARE(RowTexts(model, 2), QStringList({"10", "", "1", "1", "0", "7.50", "0.00", "1:05:09"}));
    QCOMPARE(RowTexts(model, 3),
             QStringList({"Total", "", "4", "3", "1", "11.25", "4.00", "3:15:27"}));
    QVERIFY(view.GetTable().isColumnHidden(CTotalsModel::kLabel));
  }

  void FollowsTheRecordsTheListShows() {
    CTotalsView view;
    // A filtered and sorted list: records 3 and 0, in that order.
    Show(view, [] { return std::optional<std::vector<int>>(std::vector<int>{3, 0}); });
    // The groups stand in key order, not in the order of the list: position 3 is shift 10 and
    // position 0 is shift 2, yet shift 2 comes first. The total is 1.25 + 7.50 = 8.75.
    CTotalsModel& model = view.GetModel();
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(RowTexts(model, 0).mid(0, 6), QStringList({"2", "", "1", "1", "0", "1.25"}));
    QCOMPARE(RowTexts(model, 1).mid(0, 6), QStringList({"10", "", "1", "1", "0", "7.50"}));
    QCOMPARE(RowTexts(model, 2).mid(0, 6), QStringList({"Total", "", "2", "2", "0", "8.75"}));
  }

  void EmployeesCarryTheirLabelDecoded() {
    CTotalsView view;
    view.SetKey(TotalsKey::kEmployee);
    Show(view, {});
    QVERIFY(!view.GetTable().isColumnHidden(CTotalsModel::kLabel));
    QCOMPARE(view.GetModel().index(1, CTotalsModel::kLabel).data().toString(),
             QString::fromUtf8("anna (Jos\u00e9)"));
    // The label is read right after this call, so a new code page must take effect without waiting
    // for totals. CP874 reads byte E9 as U+0E49.
    view.SetCodePage(*CKCodePage::Find("CP874"));
    QCOMPARE(view.GetModel().index(1, CTotalsModel::kLabel).data().toString(),
             QString::fromUtf8("anna (Jos\u0e49)"));
  }

  // The total row has the largest sums, so it would come first in a descending sort if it took
  // part. By records, shifts 1 and 10 tie with one each and fall back to key order, ahead of shift
  // 2 with two.
  void SortingKeepsTheTotalRowLast_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<QStringList>("keys");
    QTest::newRow("amount, largest first") << int(CTotalsModel::kAmount) << int(Qt::DescendingOrder)
                                           << QStringList({"10", "1", "2", "Total"});
    QTest::newRow("key, descending") << int(CTotalsModel::kKey) << int(Qt::DescendingOrder)
                                     << QStringList({"10", "2", "1", "Total"});
    QTest::newRow("records, most last, ties by key")
        << int(CTotalsModel::kRecords) << int(Qt::AscendingOrder)
        << QStringList({"1", "10", "2", "Total"});
    QTest::newRow("bad amount") << int(CTotalsModel::kBadAmount) << int(Qt::AscendingOrder)
                                << QStringList({"1", "10", "2", "Total"});
  }

  void SortingKeepsTheTotalRowLast() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(QStringList, keys);
    CTotalsView view;
    Show(view, {});
    // As a click on the header sorts.
    view.GetTable().sortByColumn(column, static_cast<Qt::SortOrder>(order));
    QStringList shown;
    for (int row = 0; row < view.GetModel().rowCount(); ++row)
      shown << view.GetModel().index(row, CTotalsModel::kKey).data().toString();
    QCOMPARE(shown, keys);
  }

  void CopyPutsTheTableWithTitlesOnTheClipboard() {
    CTotalsView view;
    Show(view, {});
    // Nothing is selected, and the whole table is copied with the total row. The label column,
    // hidden for shifts, is left out.
    view.Copy();
    QCOMPARE(QApplication::clipboard()->text(),
             QString("Shift ID.\tRecords\tGood\tBad\tAmount\tBad Amount\tDuration\n"
                     "1\t1\t1\t0\t2.50\t0.00\t1:05:09\n"
                     "2\t2\t1\t1\t1.25\t4.00\t1:05:09\n"
                     "10\t1\t1\t0\t7.50\t0.00\t1:05:09\n"
                     "Total\t4\t3\t1\t11.25\t4.00\t3:15:27\n"));
  }

  void AmountCellsShowABarForTheirShare() {
    CTotalsView view;
    view.resize(700, 300);
    Show(view, {});
    CTotalsModel& model = view.GetModel();
    // The bar is the amount divided by that of the largest group: 7.50 gives 1.0 and 2.50 gives a
    // third.
    QCOMPARE(model.index(2, CTotalsModel::kAmount).data(CTotalsModel::kBarRole).toDouble(), 1.0);
    QCOMPARE(model.index(0, CTotalsModel::kAmount).data(CTotalsModel::kBarRole).toDouble(),
             2.5 / 7.5);
    QVERIFY(!model.index(3, CTotalsModel::kAmount).data(CTotalsModel::kBarRole).isValid());
    // The largest group's cell is covered with the bar's colour; the total row's is not.
    QTableView& table = view.GetTable();
    const QImage image = table.viewport()->grab().toImage();
    // Gives the percentage of the cell's width that has the bar's colour, counted along one line
    // of pixels 3 below the cell's top.
    const auto barPixels = [&](int row) {
      const QRect cell = table.visualRect(model.index(row, CTotalsModel::kAmount));
      int count = 0;
      for (int x = cell.left(); x <= cell.right(); ++x)
        if (image.pixel(x, cell.top() + 3) == qRgb(170, 204, 255)) ++count;
      return count * 100 / cell.width();
    };
    QVERIFY2(barPixels(2) > 60, qPrintable(QString::number(barPixels(2))));
    QVERIFY(barPixels(0) < barPixels(2));
    QCOMPARE(barPixels(3), 0);
  }

  void DoubleClickingAGroupAsksForItsRecords() {
    CTotalsView view;
    view.resize(700, 300);
    Show(view, {});
    QSignalSpy activated(&view, &CTotalsView::groupActivated);
    QTableView& table = view.GetTable();
    const QRect cell = table.visualRect(view.GetModel().index(2, CTotalsModel::kRecords));
    // visualRect() is in viewport coordinates, and DoubleClick() sends its clicks to the viewport,
    // so the centre needs no conversion.
    DoubleClick(table, cell.center());
    QCOMPARE(activated.size(), 1);
    QCOMPARE(activated[0][0].value<TotalsKey>(), TotalsKey::kShift);
    QCOMPARE(activated[0][1].toUInt(), 10u);
    // The total row is no group.
    const QRect total = table.visualRect(view.GetModel().index(3, CTotalsModel::kRecords));
    DoubleClick(table, total.center());
    QCOMPARE(activated.size(), 1);
  }

  // Sums must come out to the last digit, where adding 17.30 ten thousand times in binary floating
  // point could drift. Two decimals are shown, and a third where the sum needs it, as in 1234.566.
  // An amount that cannot be read or lies beyond the bound adds 0 and leaves the others in the
  // sum.
  void AmountsAddExactlyAsWritten_data() {
    QTest::addColumn<QStringList>("amounts");
    QTest::addColumn<QString>("total");
    QTest::newRow("17.30 ten thousand times") << QStringList(10000, "17.30") << "173000.00";
    QTest::newRow("0.10 ten times") << QStringList(10, "0.10") << "1.00";
    QTest::newRow("beyond single precision") << QStringList{"1234.565", "0.001"} << "1234.566";
    QTest::newRow("unreadable ones count 0")
        << QStringList{"abc", "1e999", "nan", "inf", "0x10", "", "9e9", "2.50"} << "2.50";
    QTest::newRow("beyond the bound counts 0")
        << QStringList{"20000.00", "-0.00", "1.005"} << "1.005";
  }
  void AmountsAddExactlyAsWritten() {
    QFETCH(QStringList, amounts);
    QFETCH(QString, total);
    std::string text;
    // All the records share one shift, so the table has a single group in row 0 and the total in
    // row 1, with the same amount.
    for (const QString& amount : amounts) text += Line("1", amount.toLatin1().constData());
    const QString path = m_dir->filePath("amounts.log");
    WriteFile(path, text);
    QCOMPARE(m_log.Load(QFile::encodeName(path).constData()), kLoadOk);
    CTotalsView view;
    Show(view, {});
    CTotalsModel& model = view.GetModel();
    QCOMPARE(model.index(0, CTotalsModel::kAmount).data().toString(), total);
    QCOMPARE(model.index(1, CTotalsModel::kAmount).data().toString(), total);  // the total row
  }

  void ReleasingTheRecordsEmptiesTheTable() {
    CTotalsView view;
    Show(view, {});
    // An empty function takes the records away. The table must be empty at once, as nothing is
    // waited for.
    view.SetRecords({});
    QVERIFY(!view.IsComputing());
    QCOMPARE(view.GetModel().rowCount(), 0);
  }

 private:
  // A press before the double click, as a mouse gives it.
  static void DoubleClick(QTableView& table, QPoint at) {
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
  }

  // `shown`: the positions a filtered list shows; none: every record.
  void Show(CTotalsView& view, std::function<std::optional<std::vector<int>>()> shown) {
    QSignalSpy done(&view, &CTotalsView::totalsShown);
    view.show();
    // The function is captured by value, so the view can still call it after Show() has returned.
    view.SetRecords([this, shown] {
      CTotalsView::Shown records;
      // The deleter does nothing because m_log is a member of the test and must not be deleted by
      // the view.
      records.log = std::shared_ptr<const CKRecordset>(&m_log, [](const CKRecordset*) {});
      if (shown) records.positions = shown();
      return records;
    });
    // wait() sees only signals that come after it is called, so the totals have to arrive through
    // the event loop, within 10 seconds.
    QVERIFY(done.wait(10000));
  }

  std::unique_ptr<CScratchFolder> m_dir;
  CKRLog m_log;
};

QTEST_MAIN(TotalsViewTest)
#include "tst_TotalsView.moc"

// The filter bar: each line status, a text condition on one column or any, kept or excluded, a
// range of start dates, and what stays selected.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QToolButton>

#include "FilterBar.h"
#include "RowsFixture.h"

namespace {

// Index, status, member, name, amount, start.
const std::vector<RowValues> kLog = {
    {1, 0, "M1", "Ann Lee", "2.00", "2010/05/01 08:00:00"},
    {2, 1, "M2", "Bo Lim", "3.00", "2010/05/01 23:59:59"},
    {3, 0, "M3", "Cy Doe", "4.50", "2010/05/02 00:00:00"},
    {4, 2, "M4", "Di Lee", "5.00", "2010/05/03 12:00:00"},
    {5, 0, "M5", "Ed Fox", "6.25", "2010/05/04 09:00:00"},
    {6, 1, "M6", "Flo Lee", "7.00", "2010/05/05 10:00:00"},
};

struct Bar {
  CFilterBar& bar;
  QComboBox* Status() { return bar.findChildren<QComboBox*>().at(0); }
  QComboBox* Column() { return bar.findChildren<QComboBox*>().at(1); }
  QComboBox* Match() { return bar.findChildren<QComboBox*>().at(2); }
  QLineEdit* Text() { return bar.findChild<QLineEdit*>(); }
  QCheckBox* Exclude() { return bar.findChildren<QCheckBox*>().at(0); }
  QCheckBox* UseFrom() { return bar.findChildren<QCheckBox*>().at(1); }
  QCheckBox* UseTo() { return bar.findChildren<QCheckBox*>().at(2); }
  QDateEdit* From() { return bar.findChildren<QDateEdit*>().at(0); }
  QDateEdit* To() { return bar.findChildren<QDateEdit*>().at(1); }
};

}  // namespace

class FilterTest : public QObject {
  Q_OBJECT

 private slots:
  void Status_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QStringList>("indexes");
    QTest::newRow("all") << "All" << QStringList{"1", "2", "3", "4", "5", "6"};
    QTest::newRow("good") << "Good" << QStringList{"1", "3", "5"};
    QTest::newRow("not good") << "Not good" << QStringList{"2", "4", "6"};
    QTest::newRow("length mismatch") << "Length mismatch" << QStringList{"2", "6"};
    QTest::newRow("checksum mismatch") << "Checksum mismatch" << QStringList{"4"};
  }
  void Status() {
    QFETCH(QString, choice);
    QFETCH(QStringList, indexes);
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    bar.Status()->setCurrentText(choice);
    QCOMPARE(bar.Status()->currentText(), choice);
    QCOMPARE(f.ShownIndexes(), indexes);
    QCOMPARE(f.view.IsFiltered(), choice != "All");
  }

  void WithFindings() {
    RowsFixture f;
    // The repeated Index 3 is the integrity scan's one finding: each record has a station of
    // its own, so their equal times do not overlap.
    f.Open({{1, 0, "M1", "A", "1.00", "2010/05/03 14:07:09", "1"},
            {2, 0, "M1", "A", "1.00", "2010/05/03 14:07:09", "2"},
            {3, 0, "M1", "A", "1.00", "2010/05/03 14:07:09", "3"},
            {3, 0, "M1", "A", "1.00", "2010/05/03 14:07:09", "4"},
            {4, 0, "M1", "A", "1.00", "2010/05/03 14:07:09", "5"}});
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    bar.Status()->setCurrentText(QStringLiteral("With findings"));
    QCOMPARE(f.ShownIndexes(), QStringList{"3"});
    QCOMPARE(f.view.RecordOfRow(0), 3);
  }

  void Text_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("match");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("exclude");
    QTest::addColumn<QStringList>("indexes");
    QTest::newRow("any column, any case") << "Any column"
                                          << "contains"
                                          << "LEE" << false << QStringList{"1", "4", "6"};
    QTest::newRow("excluded") << "Any column"
                              << "contains"
                              << "lee" << true << QStringList{"2", "3", "5"};
    QTest::newRow("one column") << "Member ID."
                                << "contains"
                                << "5" << false << QStringList{"5"};
    QTest::newRow("one column, text of others not seen") << "Member Name"
                                                         << "contains"
                                                         << "M" << false << QStringList{"2"};
    QTest::newRow("whole text") << "Amount"
                                << "is"
                                << "5.00" << false << QStringList{"4"};
    QTest::newRow("whole text, case kept") << "Member Name"
                                           << "is"
                                           << "ann lee" << false << QStringList{};
    QTest::newRow("whole text excluded")
        << "Member Name"
        << "is"
        << "Ann Lee" << true << QStringList{"2", "3", "4", "5", "6"};
  }
  void Text() {
    QFETCH(QString, column);
    QFETCH(QString, match);
    QFETCH(QString, text);
    QFETCH(bool, exclude);
    QFETCH(QStringList, indexes);
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    bar.Column()->setCurrentText(column);
    bar.Match()->setCurrentText(match);
    bar.Exclude()->setChecked(exclude);
    QTest::keyClicks(bar.Text(), text);
    QTest::keyClick(bar.Text(), Qt::Key_Return);
    QCOMPARE(f.ShownIndexes(), indexes);
  }

  void TypedTextAppliesAfterAPause() {
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    QSignalSpy changed(&f.view, &CLedraView::shownRowsChanged);
    QTest::keyClicks(bar.Text(), QStringLiteral("fox"));
    QCOMPARE(changed.count(), 0);
    QVERIFY(changed.wait(2000));
    QCOMPARE(f.ShownIndexes(), QStringList{"5"});
  }

  void StartDates_data() {
    QTest::addColumn<QDate>("from");  // null: not set
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QStringList>("indexes");
    QTest::newRow("from a day on, its first second included")
        << QDate(2010, 5, 2) << QDate() << QStringList{"3", "4", "5", "6"};
    QTest::newRow("up to a day, its last second included")
        << QDate() << QDate(2010, 5, 1) << QStringList{"1", "2"};
    QTest::newRow("a range") << QDate(2010, 5, 2) << QDate(2010, 5, 4)
                             << QStringList{"3", "4", "5"};
    QTest::newRow("an empty range") << QDate(2010, 5, 4) << QDate(2010, 5, 2) << QStringList{};
  }
  void StartDates() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QStringList, indexes);
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    if (!from.isNull()) {
      bar.From()->setDate(from);
      bar.UseFrom()->setChecked(true);
    }
    if (!to.isNull()) {
      bar.To()->setDate(to);
      bar.UseTo()->setChecked(true);
    }
    QCOMPARE(f.ShownIndexes(), indexes);
  }

  void ConditionsCombineAndTheAmountCountsGoodRowsOnly() {
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    QCOMPARE(MoneyText(f.view.ShownGoodAmount()), "12.75");
    QTest::keyClicks(bar.Text(), QStringLiteral("lee"));
    QTest::keyClick(bar.Text(), Qt::Key_Return);
    QCOMPARE(MoneyText(f.view.ShownGoodAmount()), "2.00");
    bar.Status()->setCurrentText(QStringLiteral("Not good"));
    QCOMPARE(f.ShownIndexes(), (QStringList{"4", "6"}));
    QCOMPARE(MoneyText(f.view.ShownGoodAmount()), "0.00");
  }

  void ClearKeepsTheSelectedRecord() {
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    bar.Status()->setCurrentText(QStringLiteral("Not good"));
    QVERIFY(f.view.SelectRecord(3));
    QCOMPARE(f.view.GetListCtrl().currentIndex().row(), 1);
    QTest::mouseClick(f.view.GetFilterBar()->findChild<QToolButton*>(QStringLiteral("Clear")),
                      Qt::LeftButton);
    QCOMPARE(f.view.IsFiltered(), false);
    QCOMPARE(bar.Status()->currentText(), QStringLiteral("All"));
    QCOMPARE(f.view.GetShownCount(), 6);
    QCOMPARE(f.view.GetSelectedRecord(), 3);
    QCOMPARE(f.view.GetListCtrl().currentIndex().row(), 3);
  }

  void CellTextFilterShowsInTheBar() {
    RowsFixture f;
    f.Open(kLog);
    f.view.FilterByCellText(10, QStringLiteral("Di Lee"), true);
    Bar bar{*f.view.GetFilterBar()};
    QVERIFY(f.view.GetFilterBar()->isVisible());
    QCOMPARE(bar.Column()->currentText(), QStringLiteral("Member Name"));
    QCOMPARE(bar.Match()->currentText(), QStringLiteral("is"));
    QCOMPARE(bar.Text()->text(), QStringLiteral("Di Lee"));
    QVERIFY(bar.Exclude()->isChecked());
    QCOMPARE(f.view.GetShownCount(), 5);
  }
};

QTEST_MAIN(FilterTest)
#include "tst_Filter.moc"

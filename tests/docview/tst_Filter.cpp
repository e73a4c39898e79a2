// The filter bar: each line status, a text condition on one column or any, kept or excluded,
// conditions kept as chips that all must hold, a range of start dates that starts at the log's
// own days, and what stays selected.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSet>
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

// Finds the bar's controls by type and by their place among its child widgets, so a combo box,
// check box or date edit added ahead of another shifts these numbers. It holds only a reference:
// the view that owns the bar has to outlive it.
struct Bar {
  CFilterBar& bar;
  QComboBox* Status() { return bar.findChildren<QComboBox*>().at(0); }
  QComboBox* Column() { return bar.findChildren<QComboBox*>().at(1); }
  QComboBox* Match() { return bar.findChildren<QComboBox*>().at(2); }
  // Takes the first line edit the search meets. Date edits carry line edits of their own, so the
  // condition's text field must be found before those.
  QLineEdit* Text() { return bar.findChild<QLineEdit*>(); }
  QCheckBox* Exclude() { return bar.findChildren<QCheckBox*>().at(0); }
  QCheckBox* UseFrom() { return bar.findChildren<QCheckBox*>().at(1); }
  QCheckBox* UseTo() { return bar.findChildren<QCheckBox*>().at(2); }
  QDateEdit* From() { return bar.findChildren<QDateEdit*>().at(0); }
  QDateEdit* To() { return bar.findChildren<QDateEdit*>().at(1); }
  QToolButton* Keep() { return bar.findChild<QToolButton*>(QStringLiteral("KeepCondition")); }
  QList<QFrame*> ChipFrames() {
    QList<QFrame*> shown;
    // isVisible is true only while the parents show too, so chips are counted only when the bar is
    // in sight. The object name keeps out other frames, labels among them, since QLabel is a
    // QFrame.
    for (QFrame* chip : bar.findChildren<QFrame*>(QStringLiteral("Condition")))
      if (chip->isVisible()) shown.append(chip);
    return shown;
  }
  // The chips' texts, left to right and line by line.
  QStringList Chips() {
    QStringList texts;
    for (QFrame* chip : ChipFrames()) texts << chip->findChild<QLabel*>()->text();
    return texts;
  }
  // `index` counts the shown chips from 0 and must be in range. The chips after the removed one
  // move down by one, so index 0 is again the first chip after each call.
  void RemoveChip(int index) {
    QTest::mouseClick(
        ChipFrames().at(index)->findChild<QToolButton*>(QStringLiteral("RemoveCondition")),
        Qt::LeftButton);
  }
};

// Rows that share their values, for conditions that narrow: Client, Amount and Member ID.
const std::vector<RowValues> kShared = {
    {1, 0, "M1", "Ann Lee", "2.00", "2010/05/01 08:00:00", "7"},
    {2, 0, "M2", "Bo Lim", "2.00", "2010/05/01 09:00:00", "8"},
    {3, 0, "M1", "Ann Lee", "3.00", "2010/05/02 08:00:00", "8"},
    {4, 1, "M3", "Cy Doe", "2.00", "2010/05/02 09:00:00", "7"},
    {5, 0, "M1", "Ann Lee", "2.00", "2010/05/03 08:00:00", "8"},
    {6, 0, "M2", "Bo Lim", "3.00", "2010/05/03 09:00:00", "7"},
};
// These are column numbers of the list, not the field numbers RowLine writes to: Client is field 2
// of the line but column 3, Amount field 30 but column 7. The steps in ValueConditionsNarrow_data
// write the same numbers out as text.
constexpr int kClient = 3;
constexpr int kAmount = 7;
constexpr int kMemberId = 9;
constexpr int kMemberName = 10;

}  // namespace

// Each test opens its own log in a fresh view, so no condition or selection carries over from one
// data row to the next. Expected rows are given as Index texts, which start at 1, while record
// positions and list rows start at 0.
class FilterTest : public QObject {
  Q_OBJECT

 private slots:
  // The statuses in kLog are 0, 1, 0, 2, 0, 1 for Index 1 to 6. "Not good" is therefore the two
  // mismatch choices taken together: 2 and 6 for the length, 4 for the checksum.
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
    // A combo box that is not editable ignores setCurrentText for a text it does not list. Without
    // this check a renamed choice would look like a filter that does nothing.
    QCOMPARE(bar.Status()->currentText(), choice);
    QCOMPARE(f.ShownIndexes(), indexes);
    // "All" has to count as no filter at all, not as a filter that every row happens to pass.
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
    // Both records of Index 3 would show the same text, so the position tells them apart: 3,
    // counted from 0, is the fourth line. The finding belongs to the repeat and not to the first
    // of the pair.
    QCOMPARE(f.view.RecordOfRow(ShownRow(0)).value(), 3);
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
    // Every Member ID. holds an "M", so a search that looked beyond the chosen column would keep
    // all six rows. Among the names only "Bo Lim" has one, matched in lower case.
    QTest::newRow("one column, text of others not seen") << "Member Name"
                                                         << "contains"
                                                         << "M" << false << QStringList{"2"};
    QTest::newRow("whole text") << "Amount"
                                << "is"
                                << "5.00" << false << QStringList{"4"};
    // "is" compares with the case kept, unlike "contains", so "ann lee" does not find "Ann Lee".
    QTest::newRow("whole text, case kept") << "Member Name"
                                           << "is"
                                           << "ann lee" << false << QStringList{};
    QTest::newRow("whole text excluded")
        << "Member Name"
        << "is"
        << "Ann Lee" << true << QStringList{"2", "3", "4", "5", "6"};
    // The anchors of a regex hold for the text of one cell, not for the whole line: "$" stands at
    // the end of the name although more fields follow it.
    QTest::newRow("regex anchored, one column") << "Member Name"
                                                << "regex"
                                                << "Lee$" << false << QStringList{"1", "4", "6"};
    QTest::newRow("regex keeps the case") << "Any column"
                                          << "regex"
                                          << "^ann" << false << QStringList{};
    QTest::newRow("regex in any case when asked")
        << "Any column"
        << "regex"
        << "(?i)^(ann|bo) " << false << QStringList{"1", "2"};
    // The pattern matches 5.00, 6.25 and 7.00, the amounts of 4, 5 and 6; 4.50 fails on its first
    // digit. Excluding the matches leaves 1, 2 and 3.
    QTest::newRow("regex class and count, excluded")
        << "Amount"
        << "regex"
        << "^[5-7]\\.[0-9]{2}$" << true << QStringList{"1", "2", "3"};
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
    // Return applies the typed text at once, so the rows can be compared on the next line without
    // waiting for the pause that TypedTextAppliesAfterAPause checks.
    QTest::keyClick(bar.Text(), Qt::Key_Return);
    QCOMPARE(f.ShownIndexes(), indexes);
  }

  void RegexThatDoesNotCompileSaysWhyAndShowsNoRow() {
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    bar.Match()->setCurrentText(QStringLiteral("regex"));
    QTest::keyClicks(bar.Text(), QStringLiteral("(Lee"));
    QTest::keyClick(bar.Text(), Qt::Key_Return);
    // A pattern that does not compile shows no row. Showing all of them would read as if the
    // condition had been met everywhere.
    QCOMPARE(f.ShownIndexes(), QStringList{});
    QVERIFY(bar.Text()->toolTip().contains(QStringLiteral("parenthesis")));
    QVERIFY(!bar.Keep()->isEnabled());
    // Closed, it compiles: the reason goes and the condition can be kept as a chip.
    QTest::keyClick(bar.Text(), Qt::Key_Home);
    // Home has put the cursor before the text, so Delete takes the "(" and leaves "Lee", a pattern
    // that compiles.
    QTest::keyClick(bar.Text(), Qt::Key_Delete);
    QTest::keyClick(bar.Text(), Qt::Key_Return);
    QCOMPARE(f.ShownIndexes(), (QStringList{"1", "4", "6"}));
    QVERIFY(bar.Text()->toolTip().isEmpty());
    QVERIFY(bar.Keep()->isEnabled());
    QTest::mouseClick(bar.Keep(), Qt::LeftButton);
    QCOMPARE(bar.Chips(), QStringList{"Any column matches Lee"});
    // Keeping moves the condition from the text field to a chip, so the rows must be the same
    // before and after.
    QCOMPARE(f.ShownIndexes(), (QStringList{"1", "4", "6"}));
  }

  void TypedTextAppliesAfterAPause() {
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    // The spy is made after the bar is shown, so it counts only changes that the typing causes.
    QSignalSpy changed(&f.view, &CLedraView::shownRowsChanged);
    QTest::keyClicks(bar.Text(), QStringLiteral("fox"));
    // Typing alone must not filter yet. If each key did, the count would already be above 0 here,
    // and the wait below would no longer be for the delayed change.
    QCOMPARE(changed.count(), 0);
    QVERIFY(changed.wait(2000));
    QCOMPARE(f.ShownIndexes(), QStringList{"5"});
  }

  // Ctrl+Shift+F: what is typed at once goes into the text, replacing the one there.
  void ShowingTheBarPutsTheFocusInTheText() {
    RowsFixture f;
    f.Open(kLog);
    // A widget has the keyboard focus only while its window is the active one, so the focus checks
    // below would fail before this.
    QVERIFY(QTest::qWaitForWindowActive(&f.view));
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    QTRY_VERIFY(bar.Text()->hasFocus());
    // The keys go to whatever has the focus, not straight to the text field: sent to the field
    // itself, they would arrive there even if showing the bar had left the focus elsewhere.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("lee"));
    // Takes the focus out of the field, so that the second showing has to bring it back and select
    // "lee". Without the selection the text would end up holding both words.
    f.view.setFocus();
    f.view.ShowFilterBar();
    QTRY_VERIFY(bar.Text()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("fox"));
    QCOMPARE(bar.Text()->text(), QStringLiteral("fox"));
    // A combo box with the focus picks an item by the letters typed, for example "Length mismatch"
    // for "l". The status still at "All" shows that no key went there.
    QCOMPARE(bar.Status()->currentText(), QStringLiteral("All"));
  }

  // Records 2 and 3 start one second apart, at 23:59:59 on May 1 and 00:00:00 on May 2. A bound
  // that is off by that second at either end of a day puts one of them on the wrong side.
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
    // A first day after the last one leaves no row; the two days are not swapped to make a range.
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
    // A null date leaves its box unticked, so that side of the range stays open. Where a date is
    // given, it is set before the tick, so the bound first takes effect with the chosen day.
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
    // The good rows are 1, 3 and 5: 2.00 + 4.50 + 6.25 = 12.75. The amounts of 2, 4 and 6 are left
    // out although these rows are shown.
    QCOMPARE(MoneyText(f.view.ShownGoodAmount()), "12.75");
    QTest::keyClicks(bar.Text(), QStringLiteral("lee"));
    QTest::keyClick(bar.Text(), Qt::Key_Return);
    // "lee" shows 1, 4 and 6, of which only 1 is good, so 2.00 remains. With "Not good" added only
    // 4 and 6 are left and the sum is 0.00.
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
    // Position 3 is the record of Index 4. Among the rows 2, 4 and 6 it stands in list row 1; once
    // the filter is cleared it stands in list row 3. The selection has to follow the record and
    // not the row number.
    QVERIFY(f.view.SelectRecord(RecordPos(3)));
    QCOMPARE(f.view.GetListCtrl().currentIndex().row(), 1);
    QTest::mouseClick(f.view.GetFilterBar()->findChild<QToolButton*>(QStringLiteral("Clear")),
                      Qt::LeftButton);
    QCOMPARE(f.view.IsFiltered(), false);
    QCOMPARE(bar.Status()->currentText(), QStringLiteral("All"));
    QCOMPARE(f.view.GetShownCount(), 6);
    QCOMPARE(f.view.GetSelectedRecord().value(), 3);
    QCOMPARE(f.view.GetListCtrl().currentIndex().row(), 3);
  }

  void CellTextFilterShowsInTheBar() {
    RowsFixture f;
    f.Open(kLog);
    // The bar has not been asked for here: filtering by a cell's text has to bring it up by
    // itself, so that the user sees why rows are gone.
    f.view.FilterByCellText(kMemberName, QStringLiteral("Di Lee"), true);
    Bar bar{*f.view.GetFilterBar()};
    QVERIFY(f.view.GetFilterBar()->isVisible());
    QCOMPARE(bar.Chips(), QStringList{"Member Name is not Di Lee"});
    // The text being typed is left as it was.
    QCOMPARE(bar.Text()->text(), QString());
    // The exclusion belongs to the chip. Were it also to tick the box, the next typed condition
    // would be excluded without the user having asked for it.
    QVERIFY(!bar.Exclude()->isChecked());
    QCOMPARE(f.view.GetShownCount(), 5);
  }

  // Each Show Only or Exclude adds a condition: the rows narrow to those that meet all of them,
  // and removing the first chip leaves the rows that meet the others.
  void ValueConditionsNarrow_data() {
    QTest::addColumn<QStringList>("steps");         // "column=value", "column!=value" to exclude
    QTest::addColumn<QList<QStringList>>("shown");  // the indexes after each step
    QTest::addColumn<QStringList>("chips");
    QTest::addColumn<QStringList>("withoutFirst");  // after removing the first chip
    // Client 8 keeps 2, 3 and 5, and Amount 2.00 then drops 3. With the first chip gone, Amount
    // 2.00 alone also lets 1 and 4 back in, which the Client condition had hidden.
    QTest::newRow("two show only in a row")
        << QStringList{"3=8", "7=2.00"} << QList<QStringList>{{"2", "3", "5"}, {"2", "5"}}
        << QStringList{"Client is 8", "Amount is 2.00"} << QStringList{"1", "2", "4", "5"};
    QTest::newRow("exclude, then show only")
        << QStringList{"9!=M1", "3=7"} << QList<QStringList>{{"2", "4", "6"}, {"4", "6"}}
        << QStringList{"Member ID. is not M1", "Client is 7"} << QStringList{"1", "4", "6"};
    QTest::newRow("show only, then exclude")
        << QStringList{"10=Ann Lee", "7!=3.00"} << QList<QStringList>{{"1", "3", "5"}, {"1", "5"}}
        << QStringList{"Member Name is Ann Lee", "Amount is not 3.00"}
        << QStringList{"1", "2", "4", "5"};
    // An equal condition is not added a second time. One chip therefore stands for both steps, and
    // removing it brings every row back.
    QTest::newRow("the same value twice adds nothing")
        << QStringList{"9=M2", "9=M2"} << QList<QStringList>{{"2", "6"}, {"2", "6"}}
        << QStringList{"Member ID. is M2"} << QStringList{"1", "2", "3", "4", "5", "6"};
    // Conditions on the same column must all hold as well; they are not alternatives. No record
    // has two member IDs, so the second step leaves nothing.
    QTest::newRow("two values of one column leave no row")
        << QStringList{"9=M1", "9=M2"} << QList<QStringList>{{"1", "3", "5"}, {}}
        << QStringList{"Member ID. is M1", "Member ID. is M2"} << QStringList{"2", "6"};
  }
  void ValueConditionsNarrow() {
    QFETCH(QStringList, steps);
    QFETCH(QList<QStringList>, shown);
    QFETCH(QStringList, chips);
    QFETCH(QStringList, withoutFirst);
    RowsFixture f;
    f.Open(kShared);
    Bar bar{*f.view.GetFilterBar()};
    for (int i = 0; i < steps.size(); ++i) {
      // "!=" has to be looked for first: "9!=M1" split at "=" would give "9!", which toInt turns
      // into 0, and the filter would go to the wrong column.
      const bool exclude = steps[i].contains(QStringLiteral("!="));
      const QStringList parts =
          steps[i].split(exclude ? QStringLiteral("!=") : QStringLiteral("="));
      f.view.FilterByCellText(parts[0].toInt(), parts[1], exclude);
      // Compared after every step, so a condition that replaced the one before instead of
      // narrowing it is caught where it happens.
      QCOMPARE(f.ShownIndexes(), shown[i]);
    }
    QCOMPARE(bar.Chips(), chips);
    bar.RemoveChip(0);
    QCOMPARE(f.ShownIndexes(), withoutFirst);
    QCOMPARE(bar.Chips(), chips.mid(1));
    // The removed chip's condition must be gone from the filter itself too, not only from the bar.
    QCOMPARE(f.view.GetFilterSpec().conditions.size(), chips.size() - 1);
  }

  // The typed condition, kept with "+", becomes a chip named as it reads; the next typed one
  // narrows further.
  void KeptTextConditionsCombine_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("match");
    QTest::addColumn<bool>("exclude");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QStringList>("kept");    // the rows the chip keeps alone
    QTest::addColumn<QStringList>("withM1");  // and with "M1" typed in Member ID.
    QTest::newRow("part of a column")
        << "Member Name"
        << "contains" << false << "lee"
        << "Member Name contains lee" << QStringList{"1", "3", "5"} << QStringList{"1", "3", "5"};
    QTest::newRow("part of a column, excluded")
        << "Member Name"
        << "contains" << true << "lee"
        << "Member Name does not contain lee" << QStringList{"2", "4", "6"} << QStringList{};
    QTest::newRow("any column") << "Any column"
                                << "contains" << false << "3.0"
                                << "Any column contains 3.0" << QStringList{"3", "6"}
                                << QStringList{"3"};
    // Excluding on any column means that no column may hold the text. Read as "some column lacks
    // it", the condition would keep every row.
    QTest::newRow("no column") << "Any column"
                               << "contains" << true << "3.0"
                               << "No column contains 3.0" << QStringList{"1", "2", "4", "5"}
                               << QStringList{"1", "5"};
    QTest::newRow("whole text") << "Client"
                                << "is" << false << "7"
                                << "Client is 7" << QStringList{"1", "4", "6"} << QStringList{"1"};
  }
  void KeptTextConditionsCombine() {
    QFETCH(QString, column);
    QFETCH(QString, match);
    QFETCH(bool, exclude);
    QFETCH(QString, text);
    QFETCH(QString, chip);
    QFETCH(QStringList, kept);
    QFETCH(QStringList, withM1);
    RowsFixture f;
    f.Open(kShared);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    QVERIFY(!bar.Keep()->isEnabled());
    bar.Column()->setCurrentText(column);
    bar.Match()->setCurrentText(match);
    bar.Exclude()->setChecked(exclude);
    QTest::keyClicks(bar.Text(), text);
    // The button follows the text as it is typed, without waiting for Return or the pause.
    QVERIFY(bar.Keep()->isEnabled());
    QTest::mouseClick(bar.Keep(), Qt::LeftButton);
    QCOMPARE(bar.Chips(), QStringList{chip});
    // The field is emptied when its condition becomes a chip; left there, the text would go on
    // narrowing the rows after the chip was removed.
    QCOMPARE(bar.Text()->text(), QString());
    QVERIFY(!bar.Keep()->isEnabled());
    QCOMPARE(f.ShownIndexes(), kept);
    // All three controls are set again, so the second condition does not depend on what keeping
    // the first one left in them.
    bar.Column()->setCurrentText(QStringLiteral("Member ID."));
    bar.Match()->setCurrentText(QStringLiteral("is"));
    bar.Exclude()->setChecked(false);
    QTest::keyClicks(bar.Text(), QStringLiteral("M1"));
    QTest::keyClick(bar.Text(), Qt::Key_Return);
    QCOMPARE(f.ShownIndexes(), withM1);
    // Without the chip, the typed condition alone.
    bar.RemoveChip(0);
    QCOMPARE(bar.Chips(), QStringList());
    QCOMPARE(f.ShownIndexes(), (QStringList{"1", "3", "5"}));
  }

  void ChipsShowValuesAsTheyAre_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("chip");
    QTest::addColumn<QString>("tip");
    // The label must hold the value unchanged, with no doubled ampersand and no escaped tag.
    QTest::newRow("an ampersand and a tag stay text") << "A & <b>B</b>"
                                                      << "Member Name is A & <b>B</b>"
                                                      << "Member Name is A & <b>B</b>";
    // Only the value is cut, not the words before it: 50 characters become 39 and an ellipsis, 40
    // in all. The tool tip keeps the full 50.
    QTest::newRow("a long value is cut, whole in the tip")
        << QString(50, QLatin1Char('x'))
        << "Member Name is " + QString(39, QLatin1Char('x')) + QChar(0x2026)
        << "Member Name is " + QString(50, QLatin1Char('x'));
    // An empty value is a real condition, "the cell is empty", unlike an empty text field, which
    // cannot be kept. The name makes the chip readable.
    QTest::newRow("an empty cell is named") << ""
                                            << "Member Name is (empty)"
                                            << "Member Name is (empty)";
  }
  void ChipsShowValuesAsTheyAre() {
    QFETCH(QString, value);
    QFETCH(QString, chip);
    QFETCH(QString, tip);
    RowsFixture f;
    f.Open(kShared);
    f.view.FilterByCellText(kMemberName, value, false);
    Bar bar{*f.view.GetFilterBar()};
    QCOMPARE(bar.Chips(), QStringList{chip});
    QCOMPARE(bar.ChipFrames().at(0)->toolTip(), tip);
    // No member in kShared has any of these names, nor an empty one, so "is" leaves no row in each
    // case.
    QCOMPARE(f.view.GetShownCount(), 0);
  }

  void ClearRemovesEveryCondition() {
    RowsFixture f;
    f.Open(kShared);
    f.view.FilterByCellText(kClient, QStringLiteral("8"), false);
    f.view.FilterByCellText(kAmount, QStringLiteral("2.00"), false);
    Bar bar{*f.view.GetFilterBar()};
    QCOMPARE(bar.Chips().size(), 2);
    QTest::mouseClick(f.view.GetFilterBar()->findChild<QToolButton*>(QStringLiteral("Clear")),
                      Qt::LeftButton);
    QCOMPARE(bar.Chips(), QStringList());
    QVERIFY(!f.view.IsFiltered());
    QCOMPARE(f.view.GetShownCount(), 6);
  }

  // Many chips take more lines, not more width: the bar fits a 1024-pixel window (or the width
  // of its row of controls, should that be wider).
  void ChipsWrapInANarrowWindow() {
    RowsFixture f;
    f.Open(kShared);
    // The number makes each name different, as an equal condition would add no chip. No record has
    // such a name, so excluding them hides nothing and all six rows are still there at the end.
    for (int i = 0; i < 12; ++i)
      f.view.FilterByCellText(kMemberName, QStringLiteral("Somebody With A Long Name %1").arg(i),
                              true);
    Bar bar{*f.view.GetFilterBar()};
    const int width = std::max(1024, bar.bar.minimumSizeHint().width());
    f.view.resize(width, 400);
    QCOMPARE(bar.ChipFrames().size(), 12);
    // A chip's geometry is relative to its parent, so the chips are measured against this widget
    // and not against the bar.
    const QWidget* area = bar.ChipFrames().at(0)->parentWidget();
    // Every chip shows whole once the layouts have settled: the area is as tall as its lines.
    const auto lowest = [&bar] {
      int bottom = 0;
      for (const QFrame* chip : bar.ChipFrames())
        bottom = std::max(bottom, chip->geometry().bottom());
      return bottom;
    };
    // QRect's bottom is the last pixel inside: a chip 20 high at the top ends at 19 and fits an
    // area 20 high, hence "<" and not "<=". The lambda reads the chips anew on each try, since the
    // layouts settle only as events are handled.
    QTRY_VERIFY2(lowest() < area->height(),
                 qPrintable(QStringLiteral("chips to %1 of %2").arg(lowest()).arg(area->height())));
    QSet<int> lines;
    for (const QFrame* chip : bar.ChipFrames()) {
      const QRect place = chip->geometry();
      QVERIFY2(place.left() >= 0 && place.right() < area->width(),
               qPrintable(QStringLiteral("chip at %1..%2 of %3")
                              .arg(place.left())
                              .arg(place.right())
                              .arg(area->width())));
      lines.insert(place.top());
    }
    // Chips on one line share their top edge, so more than one distinct top means that they have
    // wrapped.
    QVERIFY(lines.size() > 1);
    QVERIFY(area->width() <= width);
    QCOMPARE(f.view.GetShownCount(), 6);
  }

  // File > New: nothing of the log before stays in sight, neither its days in the bar nor the
  // list's sideways scroll.
  void NewDocumentLeavesNothingOfTheLogBefore() {
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    QCOMPARE(bar.From()->date(), QDate(2010, 5, 1));
    QScrollBar* columns = f.view.GetListCtrl().horizontalScrollBar();
    // If the columns fitted the window there would be nothing to scroll, and the check for 0 below
    // would hold without the view doing anything.
    QVERIFY(columns->maximum() > 0);
    columns->setValue(columns->maximum());
    QVERIFY(f.doc.OnNewDocument());
    // The views are told by this hint that the document starts afresh; the scroll position and the
    // dates are compared only after it.
    f.doc.UpdateAllViews(CDocument::kHintInitialUpdate);
    QCOMPARE(columns->value(), 0);
    QCOMPARE(bar.From()->date(), QDate::currentDate());
    QCOMPARE(bar.To()->date(), QDate::currentDate());
  }

  // Until a date is chosen, the range shows the log's first and last day of Start: ticking a
  // box hides no row.
  void DateRangeStartsAtTheLogsDays() {
    RowsFixture f;
    f.Open(kLog);
    f.view.ShowFilterBar();
    Bar bar{*f.view.GetFilterBar()};
    QCOMPARE(bar.From()->date(), QDate(2010, 5, 1));
    // The last day comes from record 6, whose length field is wrong: the range spans the days of
    // all records, not just of the good ones.
    QCOMPARE(bar.To()->date(), QDate(2010, 5, 5));
    bar.UseFrom()->setChecked(true);
    // A ticked box makes the view filtered even when the range hides no row.
    QVERIFY(f.view.IsFiltered());
    QCOMPARE(f.view.GetShownCount(), 6);
    bar.UseTo()->setChecked(true);
    QCOMPARE(f.view.GetShownCount(), 6);
    QCOMPARE(f.view.GetFilterSpec().startFrom, QDate(2010, 5, 1));
    QCOMPARE(f.view.GetFilterSpec().startTo, QDate(2010, 5, 5));
    // A day chosen then holds, also while its box is not ticked; Clear brings the log's back.
    bar.From()->setDate(QDate(2010, 5, 4));
    QCOMPARE(f.ShownIndexes(), (QStringList{"5", "6"}));
    bar.UseFrom()->setChecked(false);
    // The end of the range is still ticked at May 5, the log's last day, so it hides nothing and
    // all six rows return.
    QCOMPARE(f.view.GetShownCount(), 6);
    bar.UseFrom()->setChecked(true);
    QCOMPARE(f.ShownIndexes(), (QStringList{"5", "6"}));
    QTest::mouseClick(f.view.GetFilterBar()->findChild<QToolButton*>(QStringLiteral("Clear")),
                      Qt::LeftButton);
    // Clear also forgets the chosen May 4; unticking the box alone had kept it.
    QCOMPARE(bar.From()->date(), QDate(2010, 5, 1));
    QCOMPARE(bar.To()->date(), QDate(2010, 5, 5));
  }
};

// The tests show real widgets and need the QApplication this macro creates. The class is defined
// in a .cpp file, so its moc output has to be included after it.
QTEST_MAIN(FilterTest)
#include "tst_Filter.moc"

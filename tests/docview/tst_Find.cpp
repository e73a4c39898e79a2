// The find bar: plain text in any case or matching case, regular expressions, one column or all,
// forward and backward with wrapping, the count of matching rows and the highlighted parts.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include "FindBar.h"
#include "KListCtrl.h"
#include "ListColors.h"
#include "RowsFixture.h"

namespace {

constexpr int kWaitMs = 5000;
// Column numbers as the view and the list's model take them; the find bar's column box carries the
// same numbers as item data, with -1 for all columns.
constexpr int kMemberId = 9;
constexpr int kMemberName = 10;

// The tests name a record by its position here, from 0. "lee" in any case is in records 1, 3 and
// 4; "M7" is in 0 and 2.
const std::vector<RowValues> kNames = {
    {10, 0, "M7", "Cy Doe"},  {9, 0, "M2", "ann lee"},     {8, 0, "M7", "Bo Lim"},
    {11, 0, "M3", "Ann Lee"}, {12, 0, "M2", "Ann Leeway"},
};

// Picks the check boxes by their order among the bar's children, match case first and regular
// expression second, so reordering them in the bar breaks the tests. The text comes last, typed
// key by key with the options already set.
void SetOptions(CFindBar& bar, const QString& text, bool matchCase, bool regex, int column) {
  bar.findChildren<QCheckBox*>().at(0)->setChecked(matchCase);
  bar.findChildren<QCheckBox*>().at(1)->setChecked(regex);
  QComboBox* columns = bar.findChild<QComboBox*>();
  // Looks the item up by its data, as the column number is not its place in the box.
  columns->setCurrentIndex(columns->findData(column));
  bar.GetTextEdit()->clear();
  QTest::keyClicks(bar.GetTextEdit(), text);
}

}  // namespace

// Every test opens kNames in a fixture of its own, so no selection, filter or search text carries
// over.
class FindTest : public QObject {
  Q_OBJECT

 private slots:
  void Find_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("start");  // selected record before; -1: none
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("found");  // selected record after; -1: none
    QTest::addColumn<QString>("status");
    QTest::newRow("plain text in any case")
        << "LEE" << false << false << -1 << -1 << true << 1 << "match 1 of 3";
    QTest::newRow("match case") << "Lee" << true << false << -1 << -1 << true << 3
                                << "match 1 of 2";
    QTest::newRow("regular expression")
        << "^b.*m$" << false << true << kMemberName << -1 << true << 2 << "match 1 of 1";
    // The search starts after the selected row: record 0 matches too but is passed over, and
    // record 2 is the second of the two matches.
    QTest::newRow("one column only")
        << "M7" << true << false << kMemberId << 0 << true << 2 << "match 2 of 2";
    QTest::newRow("text of another column is not searched")
        << "Cy" << false << false << kMemberId << -1 << true << -1 << "Not found";
    QTest::newRow("wraps past the end")
        << "doe" << false << false << -1 << 3 << true << 0 << "match 1 of 1 (wrapped)";
    QTest::newRow("previous from the selected row")
        << "lee" << false << false << -1 << 3 << false << 1 << "match 1 of 3";
    // Going back from record 0 there is no earlier match, so the search goes on from the bottom
    // and lands on record 4, the last of the three.
    QTest::newRow("previous wraps past the top")
        << "lee" << false << false << -1 << 0 << false << 4 << "match 3 of 3 (wrapped)";
    QTest::newRow("not found") << "zzz" << false << false << -1 << 2 << true << 2 << "Not found";
    // The status is the pattern's error, and the selection stays on record 2, as it does when
    // nothing is found.
    QTest::newRow("a regular expression that does not compile")
        << "(" << false << true << -1 << 2 << true << 2 << "missing closing parenthesis";
  }
  void Find() {
    QFETCH(QString, text);
    QFETCH(bool, matchCase);
    QFETCH(bool, regex);
    QFETCH(int, column);
    QFETCH(int, start);
    QFETCH(bool, forward);
    QFETCH(int, found);
    QFETCH(QString, status);
    RowsFixture f;
    f.Open(kNames);
    if (start >= 0) QVERIFY(f.view.SelectRecord(RecordPos(start)));
    f.view.ShowFindBar();
    CFindBar& bar = *f.view.GetFindBar();
    SetOptions(bar, text, matchCase, regex, column);
    QTest::keyClick(bar.GetTextEdit(), Qt::Key_Return,
                    forward ? Qt::NoModifier : Qt::ShiftModifier);
    // The status with its count may come after the key press, so it is waited for before the
    // selection is checked.
    QTRY_COMPARE_WITH_TIMEOUT(bar.GetStatus(), status, kWaitMs);
    QCOMPARE(f.view.GetSelectedRecord().value(), found);
  }

  void NextAfterTheCountWalksTheMatches() {
    RowsFixture f;
    f.Open(kNames);
    f.view.ShowFindBar();
    CFindBar& bar = *f.view.GetFindBar();
    QTest::keyClicks(bar.GetTextEdit(), QStringLiteral("lee"));
    QTest::keyClick(bar.GetTextEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(bar.GetStatus(), QStringLiteral("match 1 of 3"), kWaitMs);
    // Return has selected record 1, so the next matches are 3 and 4, then 1 again after wrapping.
    const int expected[] = {3, 4, 1};
    const char* statuses[] = {"match 2 of 3", "match 3 of 3", "match 1 of 3 (wrapped)"};
    for (int i = 0; i < 3; ++i) {
      f.view.FindNext(true);  // F3
      QCOMPARE(f.view.GetSelectedRecord().value(), expected[i]);
      // Compared without waiting: with the count known, the status must be right as soon as
      // FindNext returns.
      QCOMPARE(bar.GetStatus(), QString::fromLatin1(statuses[i]));
    }
  }

  void FindsInTheShownOrderOnly() {
    RowsFixture f;
    f.Open(kNames);
    // Record 3 also holds "lee" but is filtered out, hence 2 matches and not 3. Record 4 has the
    // higher index, 12 against 9, so descending order makes it the first match although it is
    // later in the file.
    f.view.FilterByCellText(kMemberId, QStringLiteral("M2"), false);  // records 1 and 4
    f.view.SortBy(0, 2);                                              // 4 first
    f.view.ShowFindBar();
    CFindBar& bar = *f.view.GetFindBar();
    QTest::keyClicks(bar.GetTextEdit(), QStringLiteral("lee"));
    QTest::keyClick(bar.GetTextEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(bar.GetStatus(), QStringLiteral("match 1 of 2"), kWaitMs);
    QCOMPARE(f.view.GetSelectedRecord().value(), 4);
  }

  void HighlightSpans_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<int>("column");
    // Each point is a match's start and length: "ee" in "ann lee" starts at 5 and is 2 long, so
    // {5, 2}.
    QTest::addColumn<QList<QPoint>>("spans");  // in "ann lee" of record 1's Member Name
    QTest::newRow("each match") << "n" << false << -1 << QList<QPoint>{{1, 1}, {2, 1}};
    QTest::newRow("any case") << "LE" << false << -1 << QList<QPoint>{{4, 2}};
    QTest::newRow("regular expression") << "e+" << true << -1 << QList<QPoint>{{5, 2}};
    QTest::newRow("searched column") << "ee" << false << kMemberName << QList<QPoint>{{5, 2}};
    QTest::newRow("another column searched") << "ee" << false << kMemberId << QList<QPoint>{};
  }
  void HighlightSpans() {
    QFETCH(QString, text);
    QFETCH(bool, regex);
    QFETCH(int, column);
    QFETCH(QList<QPoint>, spans);
    RowsFixture f;
    f.Open(kNames);
    f.view.ShowFindBar();
    SetOptions(*f.view.GetFindBar(), text, false, regex, column);
    // Row 1 is record 1 because the list is neither filtered nor sorted. Return is not pressed:
    // the spans follow the typed text alone.
    const QModelIndex cell = f.view.GetListCtrl().model()->index(1, kMemberName);
    QCOMPARE(cell.data(CKListCtrl::kHighlightSpansRole).value<QList<QPoint>>(), spans);
  }

  void HighlightIsPaintedAndGoesWithTheBar() {
    RowsFixture f;
    f.Open(kNames);
    CKListCtrl& list = f.view.GetListCtrl();
    const QRect cell = list.visualRect(list.model()->index(1, kMemberName));
    // Looks along the cell's middle pixel row for the highlight colour. Grabbing the viewport
    // renders it at once and in the same coordinates as visualRect.
    const auto highlighted = [&] {
      const QImage grab = list.viewport()->grab().toImage();
      for (int x = cell.left(); x < cell.right(); ++x)
        if (grab.pixel(x, cell.center().y()) == ListColors::kHighlightBack) return true;
      return false;
    };
    // Without this check, a colour already in the cell would let the later one pass with no
    // highlight painted.
    QVERIFY(!highlighted());
    f.view.ShowFindBar();
    QTest::keyClicks(f.view.GetFindBar()->GetTextEdit(), QStringLiteral("lee"));
    QVERIFY(highlighted());
    // Escape hides the bar but keeps it, text and all, so the highlight has to depend on the bar
    // being shown and not just on its text.
    QTest::keyClick(f.view.GetFindBar()->GetTextEdit(), Qt::Key_Escape);
    QVERIFY(!f.view.GetFindBar()->isVisible());
    QVERIFY(!highlighted());
  }
};

QTEST_MAIN(FindTest)
#include "tst_Find.moc"

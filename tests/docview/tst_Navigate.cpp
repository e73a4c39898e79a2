// Moving about the list: the next and previous problem row (F8, Shift+F8), and Go To by record
// Index or by physical line number.
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>

#include "GoToDlg.h"
#include "RowsFixture.h"

namespace {

// Lines 1 to 8; line 3 is a text line (a notice only). Records: Index 1 good, 2 length mismatch,
// 3 good, 4 good, 5 checksum mismatch, 6 good, 6 good again (a repeat: integrity evidence).
const std::vector<RowValues> kProblems = {
    {1, 0}, {2, 1}, {3, 0}, {4, 0}, {5, 2}, {6, 0}, {6, 0},
};

void OpenProblems(RowsFixture& f) {
  std::string bytes;
  for (size_t i = 0; i < kProblems.size(); ++i) {
    if (i == 2) bytes += "a line of text\r\n";
    bytes += RowLine(kProblems[i]);
  }
  const QString path = f.dir.filePath(QStringLiteral("problems.log"));
  WriteFile(path, bytes);
  QSignalSpy opened(&f.doc, &CLedraDoc::opened);
  QVERIFY(f.doc.OnOpenDocument(path));
  QVERIFY(opened.wait(10000));
}

}  // namespace

class NavigateTest : public QObject {
  Q_OBJECT

 private slots:
  void NextProblem_data() {
    QTest::addColumn<int>("start");  // selected record before the first press; -1: none
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QList<int>>("records");  // selected after each press
    QTest::addColumn<int>("wrapAt");          // the press that wraps (0-based); -1: none
    QTest::newRow("F8 from no selection walks down and wraps")
        << -1 << true << QList<int>{1, 4, 6, 1} << 3;
    QTest::newRow("F8 from a bad row goes on to the next one")
        << 1 << true << QList<int>{4, 6} << -1;
    QTest::newRow("Shift+F8 from no selection starts at the end")
        << -1 << false << QList<int>{6, 4, 1, 6} << 3;
    QTest::newRow("Shift+F8 from the middle wraps to the end")
        << 3 << false << QList<int>{1, 6} << 1;
  }
  void NextProblem() {
    QFETCH(int, start);
    QFETCH(bool, forward);
    QFETCH(QList<int>, records);
    QFETCH(int, wrapAt);
    RowsFixture f;
    OpenProblems(f);
    QVERIFY(f.doc.GetIntegrity().HasEvidence(6));
    if (start >= 0) QVERIFY(f.view.SelectRecord(RecordPos(start)));
    QSignalSpy notes(&f.view, &CLedraView::statusNote);
    for (int press = 0; press < records.size(); ++press) {
      QVERIFY(f.view.SelectNextProblem(forward));
      QCOMPARE(f.view.GetSelectedRecord().value(), records[press]);
      QCOMPARE(notes.count(), press >= wrapAt && wrapAt >= 0 ? 1 : 0);
    }
    if (wrapAt >= 0) QVERIFY(notes.at(0).at(0).toString().contains(QStringLiteral("continued")));
  }

  void NextProblemFollowsTheShownOrder() {
    RowsFixture f;
    OpenProblems(f);
    f.view.SortBy(0, 2);  // Index descending: 6 6 5 4 3 2 1
    QVERIFY(f.view.SelectNextProblem(true));
    QCOMPARE(f.view.GetSelectedRecord().value(), 6);
    QVERIFY(f.view.SelectNextProblem(true));
    QCOMPARE(f.view.GetSelectedRecord().value(), 4);
  }

  void NoProblemSaysSo() {
    RowsFixture f;
    f.Open({{1}, {2}, {3}});
    QVERIFY(f.view.SelectRecord(RecordPos(1)));
    QSignalSpy notes(&f.view, &CLedraView::statusNote);
    QVERIFY(!f.view.SelectNextProblem(true));
    QCOMPARE(f.view.GetSelectedRecord().value(), 1);
    QCOMPARE(notes.count(), 1);
  }

  void GoTo_data() {
    QTest::addColumn<bool>("byLine");
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("selected");  // record selected afterwards
    QTest::addColumn<QString>("message");
    QTest::newRow("Index") << false << "4" << 3 << "";
    QTest::newRow("repeated Index takes the first in file order") << false << "6" << 5 << "";
    QTest::newRow("line before the text line") << true << "2" << 1 << "";
    QTest::newRow("line after the text line") << true << "4" << 2 << "";
    QTest::newRow("Index not found keeps the selection")
        << false << "7" << 0 << "No record has Index 7.";
    // A line that holds no record shows among the records (All Lines), selected: no record is.
    QTest::newRow("line without a record shows that line") << true << "3" << -1 << "";
    QTest::newRow("line past the end") << true << "99" << 0 << "Line 99 holds no record.";
    QTest::newRow("Index beyond 32 bits")
        << false << "4294967299" << 0 << "No record has Index 4294967299.";
    QTest::newRow("no number") << false << "" << 0 << "Type a number.";
  }
  void GoTo() {
    QFETCH(bool, byLine);
    QFETCH(QString, number);
    QFETCH(int, selected);
    QFETCH(QString, message);
    RowsFixture f;
    OpenProblems(f);
    QVERIFY(f.view.SelectRecord(RecordPos(0)));
    CGoToDlg dialog(&f.view);
    dialog.show();
    dialog.SetLineNumberChosen(byLine);
    QLineEdit* edit = dialog.findChild<QLineEdit*>();
    QTest::keyClicks(edit, number);
    QTest::keyClick(edit, Qt::Key_Return);
    QTRY_COMPARE(f.view.GetSelectedRecord().value(), selected);
    QCOMPARE(dialog.GetMessage(), message);
    QCOMPARE(dialog.isVisible(), !message.isEmpty());
  }

  void GoToARepeatedIndexSaysSoAndGoesOnWhenAskedAgain() {
    RowsFixture f;
    OpenProblems(f);
    QVERIFY(f.view.SelectRecord(RecordPos(0)));
    // Records 5 and 6 carry Index 6: the first ask shows record 5, each further ask the next.
    const QList<int> expected = {5, 6, 5};
    for (qsizetype ask = 0; ask < expected.size(); ++ask) {
      CGoToDlg dialog(&f.view);
      dialog.show();
      dialog.SetNumber(QStringLiteral("6"));
      QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key_Return);
      QVERIFY(!dialog.isVisible());
      QCOMPARE(f.view.GetSelectedRecord().value(), expected[ask]);
      QCOMPARE(dialog.GetNote(), QStringLiteral("2 rows carry Index 6; showing %1 of 2 (Go To "
                                                "again for the next).")
                                     .arg(ask % 2 + 1));
    }
    // An Index of one row needs no note.
    CGoToDlg dialog(&f.view);
    dialog.show();
    dialog.SetNumber(QStringLiteral("4"));
    QTest::keyClick(dialog.findChild<QLineEdit*>(), Qt::Key_Return);
    QCOMPARE(f.view.GetSelectedRecord().value(), 3);
    QCOMPARE(dialog.GetNote(), QString());
  }

  void GoToDigitsReachTheNumberFromAnywhere_data() {
    QTest::addColumn<int>("accessKey");  // pressed with Alt before the digits; 0: Tab instead
    QTest::addColumn<bool>("byLine");
    QTest::newRow("Alt+L, then digits: a line number") << int(Qt::Key_L) << true;
    QTest::newRow("Alt+I, then digits: an Index") << int(Qt::Key_I) << false;
    QTest::newRow("Tab to the buttons, then digits") << 0 << false;
  }
  void GoToDigitsReachTheNumberFromAnywhere() {
    QFETCH(int, accessKey);
    QFETCH(bool, byLine);
    RowsFixture f;
    OpenProblems(f);
    QVERIFY(f.view.SelectRecord(RecordPos(0)));
    CGoToDlg dialog(&f.view);
    // The number asked for last stands ready; what is typed replaces it.
    dialog.SetNumber(QStringLiteral("6"));
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QLineEdit* edit = dialog.findChild<QLineEdit*>();
    if (accessKey != 0) {
      QTest::keyClick(&dialog, Qt::Key(accessKey), Qt::AltModifier);
      // The access key clicks its radio button as a short press does.
      QTRY_COMPARE(dialog.IsLineNumberChosen(), byLine);
    } else {
      QTest::keyClick(edit, Qt::Key_Tab);
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QVERIFY(QApplication::focusWidget() != edit);
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4"));
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("2"));
    QCOMPARE(edit->text(), QStringLiteral("42"));
    QCOMPARE(dialog.IsLineNumberChosen(), byLine);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCOMPARE(dialog.GetMessage(), QString());
    // Index 4 is record 3; line 4 holds record 2.
    QCOMPARE(f.view.GetSelectedRecord().value(), byLine ? 2 : 3);
  }

  void GoToARecordTheFilterHides() {
    RowsFixture f;
    OpenProblems(f);
    FilterSpec spec;
    spec.status = StatusChoice::kNotGood;
    f.view.SetFilterSpec(spec);
    QCOMPARE(f.view.GoToIndex(5), CLedraView::kGoToDone);
    QCOMPARE(f.view.GetSelectedRecord().value(), 4);
    QCOMPARE(f.view.GoToIndex(4), CLedraView::kGoToFilteredOut);
    QCOMPARE(f.view.GetSelectedRecord().value(), 4);
  }
};

QTEST_MAIN(NavigateTest)
#include "tst_Navigate.moc"

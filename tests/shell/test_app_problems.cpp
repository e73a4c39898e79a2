// What the integrity scan found, as a person sees it: the status bar's pane, the Problems window
// (hidden until asked for, its rows, its place kept between runs), the row a double click or
// Enter on a finding selects, and the findings the line inspector names.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "LedraApp.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "LineInspector.h"
#include "ListCommands.h"
#include "MainFrame.h"
#include "ProblemsModel.h"
#include "ProblemsView.h"
#include "SingleDocTemplate.h"
#include "StatusBar.h"
#include "test_app_support.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int kIndexColumn = 0;

QString CaseLog(const char* name) {
  return QStringLiteral(LEDRA_CLI_CASES "/%1.log").arg(QLatin1String(name));
}

// Joins a row into one string for comparison. A cell may hold a "|" itself, as the detail of a
// no-hash finding does, so the result cannot be split back into cells.
QStringList Rows(const QAbstractItemModel& model) {
  QStringList rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < model.columnCount(); ++column)
      cells.append(model.index(row, column).data().toString());
    rows.append(cells.join(QLatin1Char('|')));
  }
  return rows;
}

// As a person double-clicks: press and release, then the double click.
void DoubleClick(QAbstractItemView& view, const QModelIndex& index) {
  // visualRect() is in viewport coordinates, hence the clicks go to the viewport and not to the
  // view. The row must be laid out by then, as an empty rectangle gives no usable point, so
  // callers first wait for a valid one.
  const QPoint at = view.visualRect(index).center();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

class TestAppProblems : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void pane_counts_what_is_present_data();
  void pane_counts_what_is_present();
  void pane_is_empty_without_a_file();
  void problems_window_lists_every_finding();
  void problems_window_shows_on_request_data();
  void problems_window_shows_on_request();
  void finding_selects_its_row_data();
  void finding_selects_its_row();
  void finding_of_a_filtered_record_keeps_the_filter_and_says_why();
  void skipped_line_finding_shows_that_line_data();
  void skipped_line_finding_shows_that_line();
  void skipped_line_finding_under_a_filter_selects_the_nearest_record();
  void all_lines_is_remembered();
  void inspector_names_the_findings_of_a_good_line();
  void problems_window_keeps_its_place();

 private:
  bool Open(const QString& path);
  // These accessors dereference without a check and work once InitInstance() has built the frame.
  // A reference kept from before m_app is replaced dangles; call the accessor again after a
  // restart.
  CMainFrame& Frame() { return *m_app->GetDocTemplate()->GetFrame(); }
  CLedraView& View() { return *m_app->GetDocTemplate()->GetView(); }
  CProblemsView& Problems() {
    return *qobject_cast<CProblemsView*>(Frame().GetProblemsDock()->widget());
  }
  QLabel& Pane() { return *Frame().findChild<QLabel*>(QStringLiteral("integrity")); }

  std::unique_ptr<CLedraApp> m_app;
};

void TestAppProblems::init() {
  // Has to precede the application: all_lines_is_remembered and problems_window_keeps_its_place
  // leave settings behind that would change the starting state, such as a Problems window already
  // shown.
  QSettings().clear();
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
}

void TestAppProblems::cleanup() {
  if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  m_app.reset();
}

bool TestAppProblems::Open(const QString& path) {
  // wait() reacts to signals that arrive after it is called, so this counts on documentOpened
  // coming from the event loop once OpenDocumentFile() has returned. A refused file gives false at
  // once through the &&, without the ten seconds of waiting.
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  return m_app->OpenDocumentFile(path) && opened.wait(kWaitMs);
}

void TestAppProblems::pane_counts_what_is_present_data() {
  QTest::addColumn<QString>("log");
  QTest::addColumn<QString>("text");
  // Kinds with a count of zero are left out, so a log without findings shows its records alone.
  // The counts agree with the window: tampered.log has 2 gaps and 1 skipped line here and three
  // rows in problems_window_lists_every_finding.
  QTest::newRow("clean log: the records alone") << CaseLog("clean_sessions") << "50 records";
  QTest::newRow("deleted and neutralised lines")
      << CaseLog("tampered") << "48 records \u00b7 2 gaps \u00b7 1 skipped";
  QTest::newRow("bad lines of the sample")
      << QStringLiteral(LEDRA_SAMPLES "/shop.log") << "300 records \u00b7 13 bad";
  QTest::newRow("moved, repeated and cut lines")
      << CaseLog("reordered_and_repeated")
      << "50 records \u00b7 1 gap \u00b7 1 repeat \u00b7 1 step back \u00b7 2 skipped \u00b7 "
         "1 notice";
  QTest::newRow("implausible records: notices only")
      << CaseLog("implausible") << "6 records \u00b7 5 notices";
  QTest::newRow("a text file") << CaseLog("not_a_log")
                               << "0 records \u00b7 no log \u00b7 3 notices";
}

void TestAppProblems::pane_counts_what_is_present() {
  QFETCH(QString, log);
  QFETCH(QString, text);
  QVERIFY(Open(log));
  QCOMPARE(Pane().text(), text);
  QVERIFY(Pane().isVisible());
}

void TestAppProblems::pane_is_empty_without_a_file() {
  QVERIFY(!Pane().isVisible());
  QVERIFY(Open(CaseLog("tampered")));
  // A file comes first so that the pane has text to lose; otherwise the test could not tell
  // clearing it from not having filled it.
  m_app->GetDocTemplate()->NewDocument();
  QCOMPARE(Pane().text(), QString());
  QVERIFY(!Pane().isVisible());
}

void TestAppProblems::problems_window_lists_every_finding() {
  QVERIFY(Open(CaseLog("tampered")));
  QCOMPARE(Rows(*Problems().model()),
           QStringList({"10|-|skipped-line|no-hash: holds a \"|\" but does not begin with \"#\"",
                        "11|11|index-gap|missing 10", "20|21|index-gap|missing 20"}));
  QVERIFY(Open(CaseLog("clean_sessions")));
  QCOMPARE(Problems().model()->rowCount(), 0);
  // Lines whose length field or checksum does not match are listed too.
  QVERIFY(Open(QStringLiteral(LEDRA_SAMPLES "/shop.log")));
  const QStringList rows = Rows(*Problems().model());
  QCOMPARE(rows.size(), 13);
  QCOMPARE(rows.first(), QStringLiteral("23|23|length-mismatch|length field does not match"));
  QCOMPARE(rows.last(), QStringLiteral("299|299|length-mismatch|length field does not match"));
}

void TestAppProblems::problems_window_shows_on_request_data() {
  QTest::addColumn<bool>("fromMenu");
  QTest::newRow("View, Problems") << true;
  QTest::newRow("double click on the status bar's pane") << false;
}

void TestAppProblems::problems_window_shows_on_request() {
  QFETCH(bool, fromMenu);
  QVERIFY(Open(CaseLog("tampered")));
  QAction* command = Frame().GetAction(CCommandTable::ID_VIEW_PROBLEMS);
  QVERIFY(!Frame().GetProblemsDock()->isVisible());
  QVERIFY(!command->isChecked());
  if (fromMenu) {
    command->trigger();
  } else {
    QTest::mouseDClick(&Pane(), Qt::LeftButton);
  }
  QVERIFY(Frame().GetProblemsDock()->isVisible());
  QVERIFY(command->isChecked());
  // However the window was opened, the command hides it again, so its check mark has to follow the
  // window and not just its own clicks.
  command->trigger();
  QVERIFY(!Frame().GetProblemsDock()->isVisible());
}

void TestAppProblems::finding_selects_its_row_data() {
  QTest::addColumn<int>("finding");
  QTest::addColumn<bool>("enter");
  QTest::addColumn<QString>("index");
  // Finding 2 is the row "20|21|index-gap|missing 20". The missing record cannot be selected, so
  // the one after the gap is expected, index 21.
  QTest::newRow("gap: the record after it, double click") << 2 << false << "21";
  QTest::newRow("gap: the record after it, Enter") << 2 << true << "21";
}

void TestAppProblems::finding_selects_its_row() {
  QFETCH(int, finding);
  QFETCH(bool, enter);
  QFETCH(QString, index);
  QVERIFY(Open(CaseLog("tampered")));
  Frame().ShowProblems();
  CProblemsView& problems = Problems();
  // A window that is not yet exposed may have no laid-out rows. The exposure and then a valid
  // rectangle are awaited, since DoubleClick() needs the row's place in the viewport.
  QVERIFY(QTest::qWaitForWindowExposed(&Frame()));
  const QModelIndex row = problems.model()->index(finding, 0);
  QTRY_VERIFY(problems.visualRect(row).isValid());
  if (enter) {
    problems.setFocus();
    // Return acts on the current index, so the finding has to be made current before the key is
    // sent.
    problems.setCurrentIndex(row);
    QTest::keyClick(&problems, Qt::Key_Return);
  } else {
    DoubleClick(problems, row);
  }
  const RecordPos selected = View().GetSelectedRecord();
  QVERIFY(!selected.IsNone());
  QAbstractItemModel* list = View().GetListCtrl().model();
  QCOMPARE(list->index(View().RowOfRecord(selected).value(), kIndexColumn).data().toString(),
           index);
}

void TestAppProblems::finding_of_a_filtered_record_keeps_the_filter_and_says_why() {
  QVERIFY(Open(CaseLog("tampered")));
  // Hides the record with index 21, the one finding 2 leads to, and leaves record 0 in the list to
  // be selected.
  View().FilterByCellText(kIndexColumn, QStringLiteral("21"), true);
  QVERIFY(View().IsFiltered());
  QVERIFY(View().SelectRecord(RecordPos(0)));
  const int shown = View().GetShownCount();
  Frame().ShowProblems();
  CProblemsView& problems = Problems();
  QVERIFY(QTest::qWaitForWindowExposed(&Frame()));
  const QModelIndex gap = problems.model()->index(2, 0);
  QTRY_VERIFY(problems.visualRect(gap).isValid());
  DoubleClick(problems, gap);
  // The filter is the user's: it stays, the selection too, and the status bar says why.
  QVERIFY(View().IsFiltered());
  QCOMPARE(View().GetShownCount(), shown);
  QCOMPARE(View().GetSelectedRecord().value(), 0);
  const int position = gap.data(CProblemsModel::kPositionRole).toInt();
  QCOMPARE(Frame().GetStatusBar()->currentMessage(),
           QStringLiteral("The record of line %1 is not shown: the filter hides it. Clear Filter "
                          "shows it.")
               .arg(m_app->GetDocTemplate()->GetDocument()->GetLog().GetLineNumber(position)));
  // Once the filter is cleared, the same double click selects the record.
  View().ClearFilter();
  DoubleClick(problems, gap);
  const RecordPos selected = View().GetSelectedRecord();
  QAbstractItemModel* list = View().GetListCtrl().model();
  QCOMPARE(list->index(View().RowOfRecord(selected).value(), kIndexColumn).data().toString(),
           QStringLiteral("21"));
}

void TestAppProblems::skipped_line_finding_shows_that_line_data() {
  QTest::addColumn<bool>("enter");
  QTest::newRow("double click") << false;
  QTest::newRow("Enter") << true;
}

// The skipped line is the evidence: the window shows it in its place, turning All Lines on.
void TestAppProblems::skipped_line_finding_shows_that_line() {
  QFETCH(bool, enter);
  QVERIFY(Open(CaseLog("tampered")));
  Frame().ShowProblems();
  CProblemsView& problems = Problems();
  QVERIFY(QTest::qWaitForWindowExposed(&Frame()));
  const QModelIndex skipped = problems.model()->index(0, 0);
  QCOMPARE(problems.model()->index(0, 2).data().toString(), QStringLiteral("skipped-line"));
  QTRY_VERIFY(problems.visualRect(skipped).isValid());
  QAction* allLines = Frame().GetAction(CCommandTable::ID_VIEW_ALL_LINES);
  QVERIFY(!allLines->isChecked());
  if (enter) {
    problems.setFocus();
    problems.setCurrentIndex(skipped);
    QTest::keyClick(&problems, Qt::Key_Return);
  } else {
    DoubleClick(problems, skipped);
  }
  QVERIFY(allLines->isChecked());
  // The selection may come later than the double click, once the list has taken in the lines
  // without records, so it is polled. GetSelectedOtherLine() is negative while no such line is
  // selected.
  QTRY_VERIFY_WITH_TIMEOUT(View().GetSelectedOtherLine() >= 0, kWaitMs);
  // Line 10 comes after the records of lines 1 to 9.
  QCOMPARE(View().GetSelectedRow().value(), 9);
  QCOMPARE(View().GetSelectedRecord().value(), -1);
  CLineInspector* inspector = m_app->GetDocTemplate()->GetListCommands()->GetInspector();
  Frame().GetAction(CCommandTable::ID_VIEW_INSPECT_LINE)->trigger();
  QCOMPARE(inspector->GetPlaceLabel()->text(), QStringLiteral("tampered.log, line 10"));
  QVERIFY2(inspector->GetStatusLabel()->text().startsWith(
               QStringLiteral("Skipped, no record (skipped-line, no-hash")),
           qPrintable(inspector->GetStatusLabel()->text()));
  QVERIFY(inspector->GetLineText().startsWith(QStringLiteral(" #000214|10|")));
  // Off again, the list is the records; the record of line 11 follows where line 10 was.
  allLines->trigger();
  QVERIFY(!View().IsAllLines());
  QCOMPARE(View().GetShownCount(), View().GetListCtrl().model()->rowCount());
}

// A filter is the user's: the skipped line cannot show, so its nearest record is selected, as
// for any finding, and the status bar says where the line shows.
void TestAppProblems::skipped_line_finding_under_a_filter_selects_the_nearest_record() {
  QVERIFY(Open(CaseLog("tampered")));
  View().FilterByCellText(kIndexColumn, QStringLiteral("21"), true);
  Frame().ShowProblems();
  CProblemsView& problems = Problems();
  QVERIFY(QTest::qWaitForWindowExposed(&Frame()));
  const QModelIndex skipped = problems.model()->index(0, 0);
  QTRY_VERIFY(problems.visualRect(skipped).isValid());
  DoubleClick(problems, skipped);
  QVERIFY(View().IsFiltered());
  QVERIFY(!View().IsAllLines());
  // Line 10 lies between the records of lines 9 and 11: the later one is as near.
  const RecordPos selected = View().GetSelectedRecord();
  QVERIFY(!selected.IsNone());
  QAbstractItemModel* list = View().GetListCtrl().model();
  QCOMPARE(list->index(View().RowOfRecord(selected).value(), kIndexColumn).data().toString(),
           QStringLiteral("11"));
  QCOMPARE(Frame().GetStatusBar()->currentMessage(),
           QStringLiteral("Line 10 holds no record; it shows with All Lines, without a filter and "
                          "a sort."));
}

void TestAppProblems::all_lines_is_remembered() {
  QAction* allLines = Frame().GetAction(CCommandTable::ID_VIEW_ALL_LINES);
  QVERIFY(allLines->isCheckable());
  QVERIFY(!allLines->isChecked());
  allLines->trigger();
  QVERIFY(View().IsAllLines());
  Frame().close();
  m_app->ExitInstance();
  // The new application is built before the assignment destroys the old one, so ExitInstance()
  // runs beforehand. allLines belongs to the old frame and may not be used after this, hence the
  // second lookup below.
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  QVERIFY(Frame().GetAction(CCommandTable::ID_VIEW_ALL_LINES)->isChecked());
  QVERIFY(View().IsAllLines());
}

void TestAppProblems::inspector_names_the_findings_of_a_good_line() {
  QVERIFY(Open(CaseLog("reordered_and_repeated")));
  const CKIntegrityReport& report = m_app->GetDocTemplate()->GetDocument()->GetIntegrity();
  // position is taken as a record position only where ofRecord is set. If several records repeat
  // an index the last one wins, and -1 left over means none was found.
  int repeat = -1;
  for (const Finding& finding : report.GetFindings())
    if (finding.kind == FindingKind::kIndexDuplicate && finding.ofRecord) repeat = finding.position;
  QVERIFY(repeat >= 0);
  CLineInspector* inspector = m_app->GetDocTemplate()->GetListCommands()->GetInspector();
  QVERIFY(View().SelectRecord(RecordPos(repeat)));
  Frame().GetAction(CCommandTable::ID_VIEW_INSPECT_LINE)->trigger();
  // The finding heads the line, before its check.
  const QString text = inspector->GetHeadingLabel()->text();
  QVERIFY2(text.startsWith(QStringLiteral("Found by the integrity scan: index-duplicate (")),
           qPrintable(text));
  // isVisibleTo() asks whether the label would show if the inspector did, so the result does not
  // depend on the inspector being on screen.
  QVERIFY(inspector->GetHeadingLabel()->isVisibleTo(inspector));
  QCOMPARE(inspector->GetStatusLabel()->text(), QStringLiteral("Good line"));
  // A line without findings is just good.
  QVERIFY(View().SelectRecord(RecordPos(0)));
  // The inspector is not asked for again; it has to follow the selection, and the wait allows for
  // a delayed update.
  QTRY_VERIFY(!inspector->GetHeadingLabel()->isVisibleTo(inspector));
  QCOMPARE(inspector->GetStatusLabel()->text(), QStringLiteral("Good line"));
}

void TestAppProblems::problems_window_keeps_its_place() {
  QVERIFY(Open(CaseLog("tampered")));
  Frame().show();
  Frame().ShowProblems();
  QVERIFY(Frame().GetProblemsDock()->isVisible());
  Frame().removeDockWidget(Frame().GetProblemsDock());
  Frame().addDockWidget(Qt::LeftDockWidgetArea, Frame().GetProblemsDock());
  // removeDockWidget() hides the dock and adding it again does not show it, so show() is needed
  // before the window is closed.
  Frame().GetProblemsDock()->show();
  m_app->GetMainWnd()->close();
  m_app->ExitInstance();

  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  // isHidden() looks at the dock's own state, where isVisible() would also depend on the main
  // window being shown.
  QVERIFY(!Frame().GetProblemsDock()->isHidden());
  QCOMPARE(Frame().dockWidgetArea(Frame().GetProblemsDock()), Qt::LeftDockWidgetArea);
  QVERIFY(Frame().GetAction(CCommandTable::ID_VIEW_PROBLEMS)->isChecked());
}

LEDRA_APP_TEST_MAIN(TestAppProblems)
#include "test_app_problems.moc"

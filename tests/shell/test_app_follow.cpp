// File > Reload and View > Follow Log as a person uses them in the main window: appended lines
// appear, a file changed under the rows says so in the status bar and F5 reads it again.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <future>
#include <memory>

#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "FileExport.h"
#include "LedraApp.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "QtScratchFolder.h"
#include "SingleDocTemplate.h"
#include "StatusBar.h"
#include "TimelineBar.h"
#include "TimelineView.h"
#include "TotalsBar.h"
#include "TotalsView.h"
#include "test_app_support.h"

namespace {

using C = CCommandTable;
// Upper limit, in milliseconds, for each wait on reading, following or computing; a wait ends as
// soon as what it waits for happens.
constexpr int kWaitMs = 10000;
constexpr int kMemberNameColumn = 10;

// Appends records `first` to `first + count - 1`: 21 and 5 give 21 to 25. The file closes when the
// function returns, which flushes the lines to disk before the caller starts waiting for the app
// to notice them.
bool AppendRecords(const QString& path, int first, int count) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return false;
  for (int index = first; index < first + count; ++index) file.write(MakeRecordLine(index));
  return true;
}

}  // namespace

// Each test, and each row of its data, gets its own app and a log of 20 records in a scratch
// folder. Tests may therefore rewrite, shrink or grow the log freely.
class TestAppFollow : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void reload_needs_a_file();
  void appended_lines_show_in_the_window();
  void changed_file_says_so_and_reload_reads_it_data();
  void changed_file_says_so_and_reload_reads_it();
  void follow_log_is_remembered();
  void esc_while_the_rest_is_read_keeps_the_first_rows();
  void reload_that_does_not_come_in_keeps_the_note();
  void exports_and_totals_of_a_partial_log_say_so();
  void totals_and_timeline_keep_up_with_the_growing_log_data();
  void totals_and_timeline_keep_up_with_the_growing_log();

 private:
  CMainFrame* Frame() { return m_app->GetMainWnd(); }
  CLedraView* View() { return m_app->GetDocTemplate()->GetView(); }
  CLedraDoc* Doc() { return m_app->GetDocTemplate()->GetDocument(); }
  // Text of the status bar's first pane, where the open, stop and changed-on-disk messages are
  // checked.
  QString Message() { return Frame()->GetStatusBar()->GetPaneText(0); }
  bool Open(const QString& path);
  bool PressReload();
  void OpenFirstPartOnly(int lines, int firstPartLines);

  std::unique_ptr<CScratchFolder> m_folder;
  std::unique_ptr<CLedraApp> m_app;
  QString m_log;
};

void TestAppFollow::init() {
  // Following is remembered in the settings, so they are cleared to keep one test's choice from
  // reaching the next.
  QSettings().clear();
  m_folder = std::make_unique<CScratchFolder>();
  m_log = m_folder->filePath("shop.log");
  QVERIFY(WriteLog(m_log, 20));
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
}

void TestAppFollow::cleanup() {
  // The frame is missing if init() failed early. The app is destroyed before the folder, so the
  // log is no longer in use when its folder goes.
  if (Frame()) Frame()->close();
  m_app->ExitInstance();
  m_app.reset();
  m_folder.reset();
}

bool TestAppFollow::Open(const QString& path) {
  // The spy is made before the open is asked for, so no signal is missed. True means the document
  // was opened, not that its rest has been read: a log may open on its first part, as
  // OpenFirstPartOnly() shows.
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  return m_app->OpenDocumentFile(path) && opened.wait(kWaitMs);
}

// Sends F5 to the list, as a user with the rows in focus would, and waits for the document to open
// again. As with Open(), the rest of the file may still be on its way when this returns.
bool TestAppFollow::PressReload() {
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QTest::keyClick(View()->GetListCtrl().viewport(), Qt::Key_F5);
  return opened.wait(kWaitMs);
}

void TestAppFollow::reload_needs_a_file() {
  QAction* reload = Frame()->GetAction(C::ID_FILE_RELOAD);
  QCOMPARE(reload->shortcut(), QKeySequence(Qt::Key_F5));
  QCOMPARE(reload->statusTip(), QStringLiteral("Open the current file again from the disk"));
  QVERIFY(!reload->isEnabled());  // "Untitled" has nothing to reload
  QVERIFY(Open(m_log));
  QVERIFY(reload->isEnabled());
  // Back to a document without a file, which must disable the command again.
  m_app->OnFileNew();
  QVERIFY(!reload->isEnabled());
}

void TestAppFollow::appended_lines_show_in_the_window() {
  QAction* follow = Frame()->GetAction(C::ID_VIEW_FOLLOW_LOG);
  QVERIFY(follow->isCheckable());
  QVERIFY(follow->isChecked());
  QVERIFY(follow->isEnabled());
  QVERIFY(Open(m_log));
  QCOMPARE(View()->GetShownCount(), 20);
  QVERIFY(AppendRecords(m_log, 21, 5));
  QTRY_COMPARE_WITH_TIMEOUT(View()->GetShownCount(), 25, kWaitMs);
  // Rows count from 0 and records from 1, so the last of the 25 rows is row 24 and shows 25.
  QCOMPARE(View()->GetCellText(ShownRow(24), 0), QStringLiteral("25"));

  // Half a line: the state pane says it waits for the rest, and it is no finding until
  // following stops.
  auto* pane = Frame()->findChild<QLabel*>(QStringLiteral("LogState"));
  QVERIFY(pane != nullptr);
  {
    // The block closes the file, which puts the half line on disk before the wait starts. The
    // first 30 characters of a record leave out its line feed.
    QFile file(m_log);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    file.write(MakeRecordLine(26).left(30));
  }
  QTRY_COMPARE_WITH_TIMEOUT(
      pane->text(), QStringLiteral("shop.log: last line incomplete, waiting for its line feed"),
      kWaitMs);
  QVERIFY(pane->isVisibleTo(Frame()));
  // The count is read once the document is idle; a zero seen in the middle of reading would prove
  // nothing.
  QTRY_VERIFY_WITH_TIMEOUT(Doc()->IsIdle(), kWaitMs);
  QCOMPARE(Doc()->GetIntegrity().GetCount(FindingKind::kSkippedLine), uint64_t{0});
  // Turning Follow Log off empties the pane at once, as nothing is awaited any more. The half line
  // then counts as one incomplete last line, which turns up later and is polled for.
  follow->trigger();
  QVERIFY(pane->text().isEmpty());
  QTRY_COMPARE_WITH_TIMEOUT(Doc()->GetIntegrity().GetCount(FindingKind::kIncompleteLastLine),
                            uint64_t{1}, kWaitMs);
}

void TestAppFollow::changed_file_says_so_and_reload_reads_it_data() {
  // One row makes the file smaller than the 20 records shown and one makes it larger, so a change
  // has to be noticed even where growth alone could look like appended lines.
  QTest::addColumn<int>("records");  // what the file holds afterwards
  QTest::newRow("shrunk") << 8;
  QTest::newRow("rewritten with more records") << 30;
}

void TestAppFollow::changed_file_says_so_and_reload_reads_it() {
  QFETCH(int, records);
  QVERIFY(Open(m_log));
  QSignalSpy changed(Doc(), &CLedraDoc::changedOnDisk);
  // Written anew: another file under the same name.
  QVERIFY(QFile::remove(m_log));
  // The other member name tells the two files apart: a row showing Ann Lee comes from the old one,
  // Bea Ray from the new.
  QVERIFY(WriteLog(m_log, records, "Bea Ray"));
  // Has the document look at the file now; the answer comes later as a signal, which the next line
  // waits for.
  Doc()->CheckForGrowth();
  QVERIFY(changed.wait(kWaitMs));
  QCOMPARE(Message(), QStringLiteral("shop.log changed on disk: press F5 to reload"));
  // Until F5 is pressed the list keeps the 20 rows already read, with their old names, and mixes
  // in nothing from the new file.
  QCOMPARE(View()->GetShownCount(), 20);
  QCOMPARE(View()->GetCellText(ShownRow(0), kMemberNameColumn), QStringLiteral("Ann Lee"));

  QVERIFY(PressReload());
  // Polled, because the document can count as opened before all its records are in.
  QTRY_COMPARE_WITH_TIMEOUT(View()->GetShownCount(), records, kWaitMs);
  QCOMPARE(View()->GetCellText(ShownRow(0), kMemberNameColumn), QStringLiteral("Bea Ray"));
  QCOMPARE(Message(), QStringLiteral("Ready"));
  // Followed again.
  QVERIFY(!Doc()->IsFollowStopped());
  // Appending numbers go on from the new file's last record: with 8 records these are 9 and 10,
  // and the list must reach 10 rows.
  QVERIFY(AppendRecords(m_log, records + 1, 2));
  QTRY_COMPARE_WITH_TIMEOUT(View()->GetShownCount(), records + 2, kWaitMs);
}

void TestAppFollow::follow_log_is_remembered() {
  QAction* follow = Frame()->GetAction(C::ID_VIEW_FOLLOW_LOG);
  follow->trigger();
  QVERIFY(!follow->isChecked());
  QVERIFY(!Doc()->IsFollowing());
  // The first app is closed and ended the way a user's exit would, then a second one starts. The
  // settings are not cleared in between, so the unticked state must come from what the first app
  // stored.
  Frame()->close();
  m_app->ExitInstance();
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  QVERIFY(!Frame()->GetAction(C::ID_VIEW_FOLLOW_LOG)->isChecked());
  QVERIFY(!Doc()->IsFollowing());
}

// Opens the log of `lines` lines of one length, reads its first `firstPartLines` and stops
// reading (Esc) while the rest's reads wait, as those of a stalled disk would.
void TestAppFollow::OpenFirstPartOnly(int lines, int firstPartLines) {
  {
    QFile file(m_log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Numbers start at 100 so that all have three digits and the lines one length. This holds up
    // to 900 lines; the largest call here, 800, ends at 899.
    for (int index = 100; index < 100 + lines; ++index) file.write(MakeRecordLine(index));
  }
  // With equal lines this is exactly where a record ends, so the first part holds `firstPartLines`
  // whole records and no half one.
  const uint64_t firstPart = uint64_t(firstPartLines) * MakeRecordLine(100).size();
  Doc()->SetFirstPartBytes(firstPart);
  // Reads past the first part wait on this promise. If a check below returns early, destroying the
  // promise also makes the future ready, so no read is left waiting.
  auto release = std::make_shared<std::promise<void>>();
  // A shared future can be copied into the hook, so each waiting read has the state it needs even
  // after this function has returned.
  std::shared_future<void> released = release->get_future().share();
  // Set before the file is opened, so that the very first reads pass through it. Reads starting
  // below `firstPart` go straight on; the others block until release.
  Doc()->SetReadHook([released, firstPart](uint64_t offset, size_t) {
    if (offset >= firstPart) released.wait();
  });
  QVERIFY(Open(m_log));
  QCOMPARE(View()->GetShownCount(), firstPartLines);
  // The first rows are shown while the document still counts as opening, and that is the state in
  // which Esc must work.
  QVERIFY(m_app->GetDocTemplate()->IsOpening());
  QVERIFY(Message().startsWith(QStringLiteral("Opening shop.log... ")));
  QTest::keyClick(View()->GetListCtrl().viewport(), Qt::Key_Escape);
  QVERIFY(!m_app->GetDocTemplate()->IsOpening());
  // Released after Esc has taken effect, so the blocked reads can end but their rows no longer
  // come in. The hook is then removed, so a later F5 reads without waiting.
  release->set_value();
  Doc()->SetReadHook({});
}

void TestAppFollow::esc_while_the_rest_is_read_keeps_the_first_rows() {
  OpenFirstPartOnly(200, 10);
  QCOMPARE(
      Message(),
      QStringLiteral("Stopped reading shop.log: the rows read so far stay; press F5 to reload"));
  QCOMPARE(View()->GetShownCount(), 10);
  // The first rows alone are not the log: the title says so until it is read whole.
  QCOMPARE(Frame()->windowTitle(), QStringLiteral("shop.log (partial) - Ledra 1.0"));
  // F5 reads it all.
  QSignalSpy loaded(Doc(), &CLedraDoc::loaded);
  QVERIFY(PressReload());
  QVERIFY(loaded.count() > 0 || loaded.wait(kWaitMs));
  QCOMPARE(View()->GetShownCount(), 200);
  QCOMPARE(Message(), QStringLiteral("Ready"));
  QCOMPARE(Frame()->windowTitle(), QStringLiteral("shop.log - Ledra 1.0"));
}

// Following stays stopped while the rows stay those of the changed file, and so does the note
// that says why.
void TestAppFollow::reload_that_does_not_come_in_keeps_the_note() {
  QVERIFY(Open(m_log));
  QSignalSpy changed(Doc(), &CLedraDoc::changedOnDisk);
  QVERIFY(QFile::remove(m_log));
  QVERIFY(WriteLog(m_log, 8, "Bea Ray"));
  Doc()->CheckForGrowth();
  QVERIFY(changed.wait(kWaitMs));
  const QString note = QStringLiteral("shop.log changed on disk: press F5 to reload");
  QCOMPARE(Message(), note);
  // The reload's reads wait, as those of a stalled disk would; Esc gives it up.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  // This hook holds back reads at every offset, so not even a first part of the new file arrives.
  Doc()->SetReadHook([released](uint64_t, size_t) { released.wait(); });
  // The key is sent directly, since PressReload() would wait for a document that is not going to
  // open.
  QTest::keyClick(View()->GetListCtrl().viewport(), Qt::Key_F5);
  QVERIFY(m_app->GetDocTemplate()->IsOpening());
  QTest::keyClick(View()->GetListCtrl().viewport(), Qt::Key_Escape);
  QVERIFY(!m_app->GetDocTemplate()->IsOpening());
  release->set_value();
  Doc()->SetReadHook({});
  QVERIFY(Doc()->IsFollowStopped());
  // 20 rows, not the 8 now in the file: giving up the reload must leave the old rows in place,
  // with following stopped and the note shown again instead of the opening message.
  QCOMPARE(View()->GetShownCount(), 20);
  QCOMPARE(Message(), note);
}

// What is made of the rows of part of a file says so: the export's dialog, name and message,
// the totals table it writes, the Totals window and its copy.
void TestAppFollow::exports_and_totals_of_a_partial_log_say_so() {
  OpenFirstPartOnly(800, 600);
  // The note gives the size of the part read in units of 1024 * 1024 bytes with one decimal. If a
  // line had 200 bytes, 600 lines would be 120000 bytes, written as 0.1 MB.
  const uint64_t bytes = 600 * uint64_t(MakeRecordLine(100).size());
  const QString note = QStringLiteral("partial: 600 records of the file's first %1 MB")
                           .arg(double(bytes) / (1024 * 1024), 0, 'f', 1);
  QCOMPARE(Doc()->PartialNote(), note);

  const QString target = m_folder->filePath("totals.csv");
  QString title, offered;
  // Must be in place before the export is triggered, because the dialog blocks until it is
  // answered. A window that is not a file dialog is rejected, so an unexpected message can't hang
  // the test.
  CModalAnswerer answerer([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) return RejectModal(window);
    title = dialog->windowTitle();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // The offered name is read before the test types its own over it.
    offered = name->text();
    dialog->selectNameFilter("Totals table as CSV (*.csv)");
    name->setText(target);
    QTest::keyClick(name, Qt::Key_Return);
  });
  CFileExport* exporter = m_app->GetDocTemplate()->GetFileExport();
  QSignalSpy finished(exporter, &CFileExport::exportFinished);
  Frame()->GetAction(C::ID_FILE_EXPORT)->trigger();
  // The export may already have finished by the time the trigger returns, so the recorded signals
  // are looked at before waiting.
  QVERIFY(finished.size() > 0 || finished.wait(kWaitMs));
  QCOMPARE(title, QStringLiteral("Export (%1)").arg(note));
  QCOMPARE(offered, QStringLiteral("shop-partial.csv"));
  QCOMPARE(Frame()->GetStatusBar()->currentMessage(),
           QStringLiteral("Exported 600 records to totals.csv (%1)").arg(note));
  QFile written(target);
  QVERIFY(written.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = written.readAll().split('\n');
  // The text ends with a line feed, so split() gives an empty last element and the last real line
  // is the one before it: "a\nb\n" gives "a", "b" and "".
  QCOMPARE(lines.at(lines.size() - 2), note.toUtf8());

  CTotalsBar* totals = m_app->GetDocTemplate()->GetTotalsBar();
  QSignalSpy shown(&totals->GetTotalsView(), &CTotalsView::totalsShown);
  Frame()->GetAction(C::ID_VIEW_TOTALS)->trigger();
  QVERIFY(shown.size() > 0 || shown.wait(kWaitMs));
  const QList<QLabel*> labels = totals->GetTotalsView().findChildren<QLabel*>();
  // The label is found by its text, so its place in the window doesn't matter. The same note
  // follows the count here, ends the copied text below and closed the exported table.
  QVERIFY(std::any_of(labels.begin(), labels.end(), [&note](const QLabel* label) {
    return label->text() == QStringLiteral("600 records, 1 group; ") + note;
  }));
  totals->GetTotalsView().Copy();
  QVERIFY(QApplication::clipboard()->text().endsWith(note + QLatin1Char('\n')));

  // Read whole, the log's totals no longer carry the note.
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  Frame()->GetAction(C::ID_FILE_RELOAD)->trigger();
  QVERIFY(opened.wait(kWaitMs));
  // An opened document may still be reading its rest, and the totals are computed after that.
  // Copying earlier could still pick up the figures of the partial log.
  QTRY_VERIFY_WITH_TIMEOUT(Doc()->IsIdle() && !totals->GetTotalsView().IsComputing(), kWaitMs);
  totals->GetTotalsView().Copy();
  QVERIFY(!QApplication::clipboard()->text().contains(QStringLiteral("partial")));
}

void TestAppFollow::totals_and_timeline_keep_up_with_the_growing_log_data() {
  QTest::addColumn<bool>("filtered");
  QTest::newRow("every record") << false;
  QTest::newRow("filtered") << true;
}

// While lines arrive, the Totals window and the Timeline go on showing their figures (no
// "Computing...", no empty chart) and take the appended records in: they end with those of the
// grown log.
void TestAppFollow::totals_and_timeline_keep_up_with_the_growing_log() {
  QFETCH(bool, filtered);
  QVERIFY(Open(m_log));
  if (filtered) {
    FilterSpec spec;
    // The records written here all pass this filter, so the counts stay 20 and 35 in both rows of
    // data. What differs is that the figures are made from a filtered list and the label says
    // "shown records".
    spec.status = StatusChoice::kGood;
    View()->SetFilterSpec(spec);
  }
  CTotalsView& totals = m_app->GetDocTemplate()->GetTotalsBar()->GetTotalsView();
  CTimelineView& timeline = m_app->GetDocTemplate()->GetTimelineBar()->GetTimelineView();
  QSignalSpy shown(&totals, &CTotalsView::totalsShown);
  QSignalSpy built(&timeline, &CTimelineView::built);
  Frame()->GetAction(C::ID_VIEW_TOTALS)->trigger();
  Frame()->GetAction(C::ID_VIEW_TIMELINE)->trigger();
  QVERIFY(shown.size() > 0 || shown.wait(kWaitMs));
  QVERIFY(built.size() > 0 || built.wait(kWaitMs));
  // Both windows must have settled on the 20 records first; otherwise their first computation
  // would be mistaken for a lapse during the appends.
  QTRY_VERIFY_WITH_TIMEOUT(Doc()->IsIdle() && !totals.IsComputing() && !timeline.IsBuilding(),
                           kWaitMs);
  QCOMPARE(totals.GetTotals()->Total().records, uint64_t{20});

  // Looked at after the windows have heard of each change (connected after them).
  QStringList seen;
  // Notes each moment at which the Totals window shows its waiting text or the timeline holds no
  // record. A single one makes `seen` non-empty and fails the test.
  const auto look = [&] {
    for (const QLabel* label : totals.findChildren<QLabel*>())
      if (label->text() == QStringLiteral("Computing...")) seen << QStringLiteral("computing");
    if (timeline.GetTimeline().RecordCount() == 0) seen << QStringLiteral("empty timeline");
  };
  // Qt calls slots in the order they were connected, so this probe runs after the windows' own and
  // sees what they made of the change.
  const QMetaObject::Connection rows = connect(View(), &CLedraView::shownRowsChanged, this, look);
  const QMetaObject::Connection updated = connect(Doc(), &CDocument::updated, this, look);
  // Appends records 21 to 25, 26 to 30 and 31 to 35. Each round has a new spy made before the
  // write and waits for its rows, so the log grows in three separate steps, not one.
  for (int append = 0; append < 3; ++append) {
    QSignalSpy appended(Doc(), &CLedraDoc::rowsAppended);
    QVERIFY(AppendRecords(m_log, 21 + 5 * append, 5));
    QVERIFY(appended.wait(kWaitMs));
  }
  // Waiting for the row count as well keeps a short idle moment between two steps from passing as
  // the end: 20 + 3 * 5 = 35.
  QTRY_VERIFY_WITH_TIMEOUT(Doc()->IsIdle() && !totals.IsComputing() && !timeline.IsBuilding() &&
                               View()->GetShownCount() == 35,
                           kWaitMs);
  // The probe is cut off before the results are compared, so `seen` can't change any more; `look`
  // also refers to locals of this function.
  disconnect(rows);
  disconnect(updated);
  QCOMPARE(seen, QStringList());
  QCOMPARE(totals.GetTotals()->Total().records, uint64_t{35});
  QCOMPARE(timeline.GetTimeline().RecordCount(), uint64_t{35});
  const QList<QLabel*> labels = totals.findChildren<QLabel*>();
  QVERIFY(std::any_of(labels.begin(), labels.end(), [filtered](const QLabel* label) {
    return label->text() == (filtered ? QStringLiteral("35 shown records, 1 group")
                                      : QStringLiteral("35 records, 1 group"));
  }));
}

LEDRA_APP_TEST_MAIN(TestAppFollow)
#include "test_app_follow.moc"

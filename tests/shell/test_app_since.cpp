// What changed in a log between two opens, against a seal and against another copy, as a person
// sees it: the Problems window's rows, the status bar's pane, F8 and the line inspector; and the
// folder where the fingerprints of the logs seen are kept.
#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>
#include <cstdio>
#include <memory>

#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "EvidenceCommands.h"
#include "FileReport.h"
#include "LedraApp.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "LineChanges.h"
#include "LineFormat.h"
#include "LineInspector.h"
#include "ListCommands.h"
#include "LogEvidence.h"
#include "LogListModel.h"
#include "MainFrame.h"
#include "ProblemsView.h"
#include "QtScratchFolder.h"
#include "SingleDocTemplate.h"
#include "StatusBar.h"
#include "test_app_support.h"

using C = CCommandTable;

namespace {

// Upper limit in milliseconds for waiting on a signal or an outside process. A wait ends as soon
// as what it waits for arrives, so the long limit costs time only when a test is about to fail.
constexpr int kWaitMs = 20000;
// The deletion case of edit_between_two_opens_data() spells out its expected rows for a log of 12
// lines (edits at 9, 10 and 11, then a shorter file), so a change here needs new rows there.
constexpr int kLines = 12;

// A record line with its length field and checksum made for what it holds, so that the line
// check passes whatever was changed.
QByteArray Line(int index, const QByteArray& amount) {
  // The six zeros hold the place of the length field. They keep the line at its final width, so
  // its size can be measured before the real number is written over them.
  QByteArray line = "#000000|" + QByteArray::number(index) +
                    "|x|7|1|3|2010/05/03 14:07:09|2010/05/03 15:12:18|1:05:09|00-1A-2B-3C-4D-5E|"
                    "192.168.1.7|777|M000123|42|2|1|0|0|C-0001234|F|Ann Lee|1234|201005|2|7|"
                    "anna|Anna Berg|0|0|0|0|" +
                    amount + "|0|0|0|0|0|Internet|0|";
  char digits[8];
  // The length counts the line as it stands here, from '#' to the '|' before the checksum. The
  // three checksum digits, the last '|' and the line end are not in it.
  std::snprintf(digits, sizeof digits, "%06d", int(line.size()));
  line.replace(1, 6, digits);
  // This has to follow the length field, since the checksum covers those digits too. The cast to
  // uint8_t keeps the value within 0 to 255, which fits the three digits.
  std::snprintf(digits, sizeof digits, "%03u",
                unsigned(uint8_t(LineChecksum(line.constData(), size_t(line.size())))));
  return line + digits + "|\r\n";
}

// Line `index` of the base log: every line has an amount of its own.
QByteArray BaseLine(int index) {
  return Line(index, QByteArray::number(10 + index) + ".50");
}

QList<QByteArray> Base() {
  QList<QByteArray> lines;
  for (int i = 1; i <= kLines; ++i) lines.append(BaseLine(i));
  return lines;
}

QByteArray Joined(const QList<QByteArray>& lines) {
  return lines.join(QByteArray());
}

// Truncate matters because the tests write the same path again and again: without it a shorter log
// would keep the tail of the longer one before it. The file closes on return, so the log can then
// be opened by the application or the command line.
bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// "line|index|problem" of the Problems rows of changed lines.
QStringList ChangeRows(const QAbstractItemModel& model) {
  // The codes that a comparison can put in the problem column. Rows with other codes are passed
  // over, such as the notices that the fixture's lines earn by sharing a station and a time.
  static const QStringList kCodes = {"line-edited", "line-removed", "line-inserted", "file-shorter",
                                     "different-log"};
  QStringList rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    const QString problem = model.index(row, 2).data().toString();
    // The rows stay in the model's order, so the tests check the order too. A row that belongs to
    // no line shows "-" for line and index, as in "-|-|file-shorter".
    if (!kCodes.contains(problem)) continue;
    rows.append(QStringList({model.index(row, 0).data().toString(),
                             model.index(row, 1).data().toString(), problem})
                    .join(QLatin1Char('|')));
  }
  return rows;
}

// The comparison's row of the list's column (or field) `what`, marked or not.
QStringList ComparisonRow(const QTableWidget& table, const QString& what) {
  for (int row = 0; row < table.rowCount(); ++row) {
    const QString title = table.item(row, 0)->text();
    if (title != what && title != QStringLiteral("\u2260 ") + what) continue;
    QStringList texts;
    // Title, earlier text and present text, in the table's column order. If the bold type of a
    // cell does not agree with the mark, the result is an empty list, the same as for a missing
    // row, and the caller's comparison fails.
    for (int column = 0; column < table.columnCount(); ++column)
      texts.append(table.item(row, column)->text());
    // A marked row stands out: bold in every cell.
    for (int column = 0; column < table.columnCount(); ++column)
      if (table.item(row, column)->font().bold() != title.startsWith(QChar(0x2260))) return {};
    return texts;
  }
  return {};
}

// Column 3 holds the explanation of a row. The first row with that problem is taken; with none,
// the null string returned makes the callers' startsWith() and contains() checks fail.
QString Detail(const QAbstractItemModel& model, const QString& problem) {
  for (int row = 0; row < model.rowCount(); ++row)
    if (model.index(row, 2).data().toString() == problem)
      return model.index(row, 3).data().toString();
  return {};
}

}  // namespace

// Each test runs against a new application with cleared settings and an empty fingerprint folder,
// made by init() and taken down by cleanup(). The usual path is to write a log, open it with
// OpenAndKeep(), change it, then open it again or start a comparison through the evidence
// commands, and read the result from the problems model, the pane or the inspector. Logs, seals
// and keys lie in one folder shared by the tests, so a test writes its log before using it.
class TestAppSince : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  // QtTest pairs a test with its data by name: the function ending in _data fills the table, and
  // the test runs once for each row, with init() and cleanup() around each run. Rename both
  // together.
  void edit_between_two_opens_data();
  void edit_between_two_opens();
  void changed_row_is_counted_and_next_problem();
  void a_different_log_is_a_notice();
  void forget_this_log_removes_its_fingerprints();
  void forget_this_log_says_that_it_did();
  void remembering_off_keeps_nothing();
  void folder_keeps_the_last_logs();
  void verify_with_a_seal_of_the_command_line();
  void verify_refuses_a_damaged_seal();
  void verify_with_a_signed_seal_names_its_signer_and_code();
  void verify_refuses_a_seal_whose_signature_fails();
  void a_trusted_key_added_is_kept_and_trusted();
  void compare_with_shows_the_old_text();
  void changed_line_has_its_row_image_and_heading_data();
  void changed_line_has_its_row_image_and_heading();

 private:
  // Opens `path` and waits until its fingerprints are kept (compared with those kept before).
  bool OpenAndKeep(const QString& path);
  QString Path(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
  // This and the accessors below follow pointers without checking them, so they can be used only
  // while m_app exists and InitInstance() has succeeded, that is, between init() and cleanup().
  CMainFrame& Frame() { return *m_app->GetDocTemplate()->GetFrame(); }
  CLedraDoc& Document() { return *m_app->GetDocTemplate()->GetDocument(); }
  CLogEvidence& Evidence() { return *Document().GetEvidence(); }
  CLedraView& View() { return *m_app->GetDocTemplate()->GetView(); }
  QAbstractItemModel& Problems() {
    return *qobject_cast<CProblemsView*>(Frame().GetProblemsDock()->widget())->model();
  }
  QLabel& Pane() { return *Frame().findChild<QLabel*>(QStringLiteral("ChangesPane")); }

  // Holds the fingerprints and is made anew by init(). A log written to the same path by an
  // earlier test or data row is therefore unknown at its first open.
  std::unique_ptr<CScratchFolder> m_folder;
  // Lives as long as the test object, so its files outlast a single test. SignedSeal() makes use
  // of this: a key made by one test serves the next.
  CScratchFolder m_dir;
  std::unique_ptr<CLedraApp> m_app;
};

void TestAppSince::init() {
  // Settings outlive the application object, so they are cleared before the new one reads them.
  // Otherwise trusted keys or a switched-off remembering could carry over from the test before.
  QSettings().clear();
  m_folder = std::make_unique<CScratchFolder>();
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  // The evidence object is reached through the document, so this has to come after InitInstance().
  // It has to come before the first open as well, or that log's fingerprints would go to another
  // folder.
  Evidence().SetStoreFolder(m_folder->filePath(QStringLiteral("seen")));
}

void TestAppSince::cleanup() {
  // The window goes first, then the instance is ended, then the object is freed. The check for a
  // main window covers a run in which init() failed before there was one.
  if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  m_app.reset();
}

bool TestAppSince::OpenAndKeep(const QString& path) {
  // Both spies are set up before the open, so no signal can slip by. wait() counts only what
  // arrives while it runs: documentOpened is expected after OpenDocumentFile() has returned, and
  // stored after documentOpened.
  QSignalSpy stored(&Evidence(), &CLogEvidence::stored);
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  if (!m_app->OpenDocumentFile(path) || !opened.wait(kWaitMs)) return false;
  // The path is compared so that a fingerprint kept for some other log does not pass for this one.
  // A false result covers a refused open, a timeout and a wrong path alike.
  return stored.wait(kWaitMs) && stored.constFirst().constFirst().toString() == path;
}

void TestAppSince::edit_between_two_opens_data() {
  QTest::addColumn<QByteArray>("before");
  QTest::addColumn<QByteArray>("after");
  QTest::addColumn<QStringList>("rows");
  const QList<QByteArray> base = Base();

  QList<QByteArray> lines = base;
  // Same position and same Index, other amount: 14.50 becomes 94.50. Line() makes the checksum fit
  // again, so the edit can be found only by comparing with what was kept.
  lines[3] = Line(4, "94.50");
  QTest::newRow("amount changed, checksum recomputed")
      << Joined(base) << Joined(lines) << QStringList{"4|4|line-edited"};

  lines = base;
  lines.removeAt(8);
  for (int i = 8; i < lines.size(); ++i)
    lines[i] = Line(i + 1, QByteArray::number(11 + i + 1) + ".50");
  QTest::newRow("line deleted, Index renumbered")
      << Joined(base) << Joined(lines)
      << QStringList{"9|9|line-edited", "10|10|line-edited", "11|11|line-edited",
                     "-|-|file-shorter"};

  lines = base;
  lines.insert(6, Line(99, "5.00"));
  QTest::newRow("line inserted") << Joined(base) << Joined(lines)
                                 << QStringList{"7|99|line-inserted"};

  lines = base;
  lines.swapItemsAt(3, 4);
  QTest::newRow("two lines swapped")
      << Joined(base) << Joined(lines) << QStringList{"-|-|line-removed", "5|4|line-inserted"};

  lines = base.mid(0, 7);
  lines.append(base[7].left(50));
  QTest::newRow("file truncated mid-line")
      << Joined(base) << Joined(lines) << QStringList{"8|-|file-shorter"};

  // The billing system was writing the last line at the first open.
  QList<QByteArray> cut = base.mid(0, kLines - 1);
  cut.append(base.last().left(60));
  QTest::newRow("cut last line completed, then a line appended")
      << Joined(cut) << Joined(base) + BaseLine(kLines + 1) << QStringList();

  QTest::newRow("lines appended") << Joined(base)
                                  << Joined(base) + BaseLine(kLines + 1) + BaseLine(kLines + 2)
                                  << QStringList();
}

void TestAppSince::edit_between_two_opens() {
  QFETCH(QByteArray, before);
  QFETCH(QByteArray, after);
  QFETCH(QStringList, rows);
  const QString log = Path("shop.log");
  QVERIFY(Write(log, before));
  QVERIFY(OpenAndKeep(log));
  // The store is empty at the first open, so there is nothing to compare with: no rows, and the
  // pane stays hidden rather than saying "unchanged".
  QCOMPARE(ChangeRows(Problems()), QStringList());
  QVERIFY(!Pane().isVisible());

  QVERIFY(Write(log, after));
  // Made after the first open, so it counts the comparison of the second one alone. The retrying
  // check then accepts a signal that came before or after the fingerprints were stored.
  QSignalSpy compared(&Evidence(), &CLogEvidence::compared);
  QVERIFY(OpenAndKeep(log));
  QTRY_COMPARE_WITH_TIMEOUT(compared.size(), 1, kWaitMs);
  QCOMPARE(ChangeRows(Problems()), rows);
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  // The number is the count of rows, not of edited lines: the deletion case gives four rows and so
  // reads "4 changed since" with the day of the first open, which is today.
  QCOMPARE(Pane().text(), rows.isEmpty()
                              ? QStringLiteral("unchanged since %1").arg(today)
                              : QStringLiteral("%1 changed since %2").arg(rows.size()).arg(today));
}

void TestAppSince::changed_row_is_counted_and_next_problem() {
  const QString log = Path("shop.log");
  QVERIFY(Write(log, Joined(Base())));
  QVERIFY(OpenAndKeep(log));
  QList<QByteArray> lines = Base();
  lines[5] = Line(6, "99.50");
  QVERIFY(Write(log, Joined(lines)));
  QVERIFY(OpenAndKeep(log));
  QTRY_COMPARE_WITH_TIMEOUT(ChangeRows(Problems()), QStringList{"6|6|line-edited"}, kWaitMs);
  QVERIFY(Detail(Problems(), "line-edited").startsWith("not as line 6 of the log seen on "));
  QVERIFY(Pane().isVisible());
  // The line check passes the edit: F8 stops at it all the same.
  Frame().GetAction(C::ID_VIEW_NEXT_PROBLEM)->trigger();
  QCOMPARE(View().GetSelectedRecord().value(), 5);
  Frame().GetAction(C::ID_VIEW_NEXT_PROBLEM)->trigger();
  QCOMPARE(View().GetSelectedRecord().value(), 5);
}

void TestAppSince::a_different_log_is_a_notice() {
  const QString log = Path("shop.log");
  QVERIFY(Write(log, Joined(Base())));
  QVERIFY(OpenAndKeep(log));
  QByteArray other;
  // Thirty lines with the amount 1.00, while the base log has 11.50 to 22.50: the two logs have no
  // line in common. The result is one row for the whole file instead of a row for each line.
  for (int i = 1; i <= 30; ++i) other += Line(i, "1.00");
  QVERIFY(Write(log, other));
  QVERIFY(OpenAndKeep(log));
  QTRY_COMPARE_WITH_TIMEOUT(ChangeRows(Problems()), QStringList{"-|-|different-log"}, kWaitMs);
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  QCOMPARE(Pane().text(), QStringLiteral("a different log than on %1").arg(today));
  // What is kept now is the new log: appending to it is no change.
  QVERIFY(Write(log, other + Line(31, "1.00")));
  QVERIFY(OpenAndKeep(log));
  QTRY_COMPARE_WITH_TIMEOUT(Pane().text(), QStringLiteral("unchanged since %1").arg(today),
                            kWaitMs);
  QCOMPARE(ChangeRows(Problems()), QStringList());
}

void TestAppSince::forget_this_log_removes_its_fingerprints() {
  const QString log = Path("shop.log");
  QVERIFY(Write(log, Joined(Base())));
  QVERIFY(OpenAndKeep(log));
  // The path depends on the log, not on its content: the last check of this test finds the new
  // fingerprints under the same path after the log was edited.
  const QString kept = Evidence().SealPathOf(log);
  QVERIFY(QFile::exists(kept));
  QVERIFY(!kept.startsWith(m_dir.path()));  // never beside the log

  // The spy comes before the trigger, and the file is looked for after the signal, since the
  // removal may not be finished when trigger() returns.
  QSignalSpy forgotten(&Evidence(), &CLogEvidence::forgotten);
  QAction* forget = Frame().GetAction(C::ID_EDIT_FORGET_LOG);
  QVERIFY(forget->isEnabled());
  forget->trigger();
  QVERIFY(forgotten.wait(kWaitMs));
  QVERIFY(!QFile::exists(kept));

  // Nothing is known of it any more: an edit before the next open goes unseen, and that open
  // keeps the log anew.
  QList<QByteArray> lines = Base();
  lines[3] = Line(4, "94.50");
  QVERIFY(Write(log, Joined(lines)));
  QVERIFY(OpenAndKeep(log));
  QCOMPARE(ChangeRows(Problems()), QStringList());
  QVERIFY(!Pane().isVisible());
  QVERIFY(QFile::exists(kept));
}

// Nothing else on the screen changes when a log is forgotten: the status bar says it was.
void TestAppSince::forget_this_log_says_that_it_did() {
  const QString log = Path("shop.log");
  QVERIFY(Write(log, Joined(Base())));
  QVERIFY(OpenAndKeep(log));
  QSignalSpy forgotten(&Evidence(), &CLogEvidence::forgotten);
  Frame().GetAction(C::ID_EDIT_FORGET_LOG)->trigger();
  QVERIFY(forgotten.wait(kWaitMs));
  // The message names the log by its file name, without the folder. It is read as soon as
  // forgotten has arrived, so it has to be on the status bar by then.
  QCOMPARE(Frame().GetStatusBar()->currentMessage(),
           QStringLiteral("Forgot shop.log: its next open will not tell what changed in it"));
}

void TestAppSince::remembering_off_keeps_nothing() {
  QAction* remember = Frame().GetAction(C::ID_VIEW_REMEMBER_LOGS);
  // With the settings cleared by init(), remembering starts switched on, so one trigger switches
  // it off.
  QVERIFY(remember->isChecked());
  remember->trigger();
  QVERIFY(!Evidence().IsRemembering());
  const QString log = Path("shop.log");
  QVERIFY(Write(log, Joined(Base())));
  // OpenAndKeep() cannot be used here: it waits for stored, which must not come while remembering
  // is off.
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QVERIFY(m_app->OpenDocumentFile(log));
  QVERIFY(opened.wait(kWaitMs));
  // A missing file proves nothing while work is still going on, so the check waits until the
  // document has finished opening and the evidence object is idle.
  QTRY_VERIFY_WITH_TIMEOUT(!Document().IsOpening() && !Evidence().IsBusy(), kWaitMs);
  QVERIFY(!QFile::exists(Evidence().SealPathOf(log)));
  // On again: the open log is kept at once.
  QSignalSpy stored(&Evidence(), &CLogEvidence::stored);
  remember->trigger();
  QVERIFY(stored.wait(kWaitMs));
  QVERIFY(QFile::exists(Evidence().SealPathOf(log)));
}

void TestAppSince::folder_keeps_the_last_logs() {
  // At most two seals; the byte bound of 2^30 is far above what these small logs need, so the
  // count alone decides here.
  Evidence().SetStoreBounds(2, uint64_t{1} << 30);
  const QString logs[] = {Path("a.log"), Path("b.log"), Path("c.log")};
  for (const QString& log : logs) {
    QVERIFY(Write(log, Joined(Base())));
    QVERIFY(OpenAndKeep(log));
  }
  // After a, b and c the count of two pushes out a, the one opened longest ago. Opening a again
  // then pushes out b, which leaves c and a.
  QVERIFY(!QFile::exists(Evidence().SealPathOf(logs[0])));
  QVERIFY(QFile::exists(Evidence().SealPathOf(logs[1])));
  QVERIFY(QFile::exists(Evidence().SealPathOf(logs[2])));
  // Opened again, the first is the newest: the oldest now is the second.
  QVERIFY(OpenAndKeep(logs[0]));
  QVERIFY(!QFile::exists(Evidence().SealPathOf(logs[1])));
  QVERIFY(QFile::exists(Evidence().SealPathOf(logs[0])));
  // A byte bound holding one seal keeps the newest alone.
  Evidence().SetStoreBounds(100, QFileInfo(Evidence().SealPathOf(logs[0])).size());
  // The count of 100 is out of reach now, so the bytes decide. The logs have the same content, so
  // the size of one seal stands for the other: storing c fills the bound and a has to go.
  QVERIFY(OpenAndKeep(logs[2]));
  QVERIFY(QFile::exists(Evidence().SealPathOf(logs[2])));
  QVERIFY(!QFile::exists(Evidence().SealPathOf(logs[0])));
}

void TestAppSince::verify_with_a_seal_of_the_command_line() {
  const QString log = Path("shop.log");
  const QString seal = Path("shop.seal");
  QVERIFY(Write(log, Joined(Base())));
  // The seal is made from the base log, before the edit below. execute() blocks until the command
  // ends and returns its exit code, so the seal file is complete when the log is written again.
  QCOMPARE(QProcess::execute(QStringLiteral(LEDRA_CLI),
                             {QStringLiteral("seal"), log, QStringLiteral("-o"), seal}),
           0);
  QList<QByteArray> lines = Base();
  lines[3] = Line(4, "94.50");
  lines.append(BaseLine(kLines + 1));
  QVERIFY(Write(log, Joined(lines)));
  QVERIFY(OpenAndKeep(log));
  // Set up after the open, so the first signal it holds is the one for the seal. The signal's
  // first argument tells what was compared with.
  QSignalSpy compared(&Evidence(), &CLogEvidence::compared);
  Frame().GetAction(C::ID_FILE_VERIFY_SEAL)->isEnabled();
  m_app->GetDocTemplate()->GetEvidenceCommands()->VerifyWithSeal(seal);
  QVERIFY(compared.wait(kWaitMs));
  QCOMPARE(compared.constFirst().constFirst().toInt(), int(CLineChanges::kSeal));
  QCOMPARE(ChangeRows(Problems()), QStringList{"4|4|line-edited"});
  QVERIFY(Detail(Problems(), "line-edited").startsWith("not as line 4 sealed on "));
  QVERIFY(Pane().text().startsWith("1 changed since sealed (shop.seal, "));

  // The audit report made in this session compares with the same seal, and names the line.
  const QString pdf = Path("shop-audit.pdf");
  CFileReport* report = m_app->GetDocTemplate()->GetFileReport();
  // reportFinished carries success first and a text second; the text is printed if the report
  // failed.
  QSignalSpy written(report, &CFileReport::reportFinished);
  QVERIFY(report->Start(pdf));
  QVERIFY(written.wait(kWaitMs));
  QVERIFY2(written.constFirst().constFirst().toBool(),
           qPrintable(written.constFirst().at(1).toString()));
  QProcess text;
  // The "-" sends the text to standard output. A tool that is not installed fails to start, and
  // waitForFinished() then returns false, which leads to a skip and not a failure.
  text.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
  if (!text.waitForFinished(kWaitMs) || text.exitCode() != 0)
    QSKIP("pdftotext is missing (tools/install-deps installs poppler-utils)");
  // simplified() turns runs of spaces and line breaks into one space, so the table row is found as
  // "4 4 line-edited": line, Index and problem.
  const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
  QVERIFY2(words.contains(QStringLiteral("with the seal")), qPrintable(words.right(400)));
  QVERIFY2(words.contains(QStringLiteral("4 4 line-edited")), qPrintable(words.right(400)));
}

void TestAppSince::verify_refuses_a_damaged_seal() {
  const QString log = Path("shop.log");
  const QString seal = Path("shop.seal");
  QVERIFY(Write(log, Joined(Base())));
  QCOMPARE(QProcess::execute(QStringLiteral(LEDRA_CLI),
                             {QStringLiteral("seal"), log, QStringLiteral("-o"), seal}),
           0);
  QFile file(seal);
  QVERIFY(file.open(QIODevice::ReadWrite));
  // One byte less is enough to make the seal unreadable. The log itself stays as sealed, so the
  // empty list of rows below shows that a refused seal adds nothing.
  QVERIFY(file.resize(file.size() - 1));
  file.close();
  QVERIFY(OpenAndKeep(log));
  // Has to exist before the command runs: it holds the text of the message box that the refusal
  // brings up, and the test expects exactly one.
  CModalAnswerer answerer;
  QSignalSpy refused(&Evidence(), &CLogEvidence::refused);
  m_app->GetDocTemplate()->GetEvidenceCommands()->VerifyWithSeal(seal);
  QVERIFY(refused.wait(kWaitMs));
  QCOMPARE(answerer.m_messages.size(), 1);
  QVERIFY(answerer.m_messages.constFirst().contains("the seal is damaged"));
  QCOMPARE(ChangeRows(Problems()), QStringList());
}

// A key of the command line's key new, and a seal of `log` signed with it after `after` (if any).
static QString SignedSeal(const QString& log, const QString& key, const QString& seal,
                          const QString& after = {}) {
  // The key is made once and then reused, as the folder outlives the test. Its comment is the name
  // the signature shows. A failure here is not checked on the spot: sealing then fails for want of
  // the key, and the caller gets an empty string.
  if (!QFile::exists(key))
    QProcess::execute(QStringLiteral(LEDRA_CLI),
                      {QStringLiteral("key"), QStringLiteral("new"), QStringLiteral("-o"), key,
                       QStringLiteral("--comment"), QStringLiteral("Auditor Sato")});
  QStringList args = {QStringLiteral("seal"),   log, QStringLiteral("-o"), seal,
                      QStringLiteral("--sign"), key};
  if (!after.isEmpty()) args << QStringLiteral("--after") << after;
  QProcess sealing;
  sealing.start(QStringLiteral(LEDRA_CLI), args);
  if (!sealing.waitForFinished(kWaitMs) || sealing.exitCode() != 0) return {};
  // The command prints the seal's code, which is what the tests look for later. An empty result
  // means that sealing failed, so callers check for it first.
  return QString::fromLatin1(sealing.readAllStandardOutput()).trimmed();
}

void TestAppSince::verify_with_a_signed_seal_names_its_signer_and_code() {
  const QString log = Path("shop.log");
  const QString key = Path("auditor.key");
  QVERIFY(Write(log, Joined(Base())));
  const QString first = SignedSeal(log, key, Path("visit1.seal"));
  QVERIFY(!first.isEmpty());
  QList<QByteArray> lines = Base();
  lines.append(BaseLine(kLines + 1));
  QVERIFY(Write(log, Joined(lines)));
  // The second seal covers 13 lines and refers to the first, so the expected text holds two codes:
  // its own and, after "the seal of visit", that of the first.
  const QString code = SignedSeal(log, key, Path("visit2.seal"), Path("visit1.seal"));
  QVERIFY(!code.isEmpty());
  QFile publicKey(key + QStringLiteral(".pub"));
  QVERIFY(publicKey.open(QIODevice::ReadOnly));
  SealPublicKey trusted;
  QVERIFY(ParsePublicKeyLine(publicKey.readAll().toStdString(), trusted));
  // The id is worked out from the public key file, independently of what the window shows, and
  // then sought in the pane, the title and the report.
  const QString id = QString::fromStdString(KeyId(trusted.key));
  QVERIFY(OpenAndKeep(log));
  QDockWidget* dock = Frame().GetProblemsDock();
  struct Case {
    const char* name;
    std::vector<SealPublicKey> keys;
    QString said;
  };
  const Case cases[] = {
      {"no trusted key",
       {},
       QStringLiteral("signed by key %1 (it calls itself \"Auditor Sato\"), which is not among "
                      "the trusted keys")
           .arg(id)},
      {"the auditor's key trusted",
       {trusted},
       QStringLiteral("signed by Auditor Sato, key %1").arg(id)},
  };
  // The same seal is checked twice, with only the trusted keys replaced in between. Without the
  // key, the name is given as the seal's own claim; with it, as the signer. A new spy in each
  // round keeps the first round's signal from ending the second wait.
  for (const Case& c : cases) {
    Evidence().SetTrustedKeys(c.keys);
    QSignalSpy compared(&Evidence(), &CLogEvidence::compared);
    m_app->GetDocTemplate()->GetEvidenceCommands()->VerifyWithSeal(Path("visit2.seal"));
    QVERIFY(compared.wait(kWaitMs));
    const QString identity =
        QStringLiteral("seal %1: %2; sealed after the seal of visit %3").arg(code, c.said, first);
    QVERIFY2(Pane().text().startsWith(QStringLiteral("sealed part unchanged (visit2.seal, ")),
             qPrintable(Pane().text()));
    QVERIFY2(Pane().text().endsWith(identity), qPrintable(c.name + (": " + Pane().text())));
    QVERIFY2(dock->windowTitle().endsWith(QStringLiteral(" - ") + identity),
             qPrintable(dock->windowTitle()));
  }

  // The audit report's cover names the seal by its code and who signed it.
  const QString pdf = Path("shop-audit.pdf");
  CFileReport* report = m_app->GetDocTemplate()->GetFileReport();
  QSignalSpy written(report, &CFileReport::reportFinished);
  QVERIFY(report->Start(pdf));
  QVERIFY(written.wait(kWaitMs));
  QVERIFY2(written.constFirst().constFirst().toBool(),
           qPrintable(written.constFirst().at(1).toString()));
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  if (!text.waitForFinished(kWaitMs) || text.exitCode() != 0)
    QSKIP("pdftotext is missing (tools/install-deps installs poppler-utils)");
  // The cover is a table: its layout keeps each name beside its value. The PDF's text may join
  // "ff" and "fi" of the key's hex digits into ligatures.
  const QString words = QString::fromUtf8(text.readAllStandardOutput())
                            .simplified()
                            .replace(QChar(0xfb00), QStringLiteral("ff"))
                            .replace(QChar(0xfb01), QStringLiteral("fi"));
  QVERIFY2(words.contains(QStringLiteral("Seal code ") + code), qPrintable(words.left(600)));
  QVERIFY2(words.contains(QStringLiteral("signed by key ") + id), qPrintable(words.left(600)));
  QVERIFY2(words.contains(QStringLiteral("the seal of visit ") + first),
           qPrintable(words.left(600)));
}

void TestAppSince::verify_refuses_a_seal_whose_signature_fails() {
  const QString log = Path("shop.log");
  const QString seal = Path("shop.seal");
  QVERIFY(Write(log, Joined(Base())));
  QVERIFY(!SignedSeal(log, Path("auditor.key"), seal).isEmpty());
  QFile file(seal);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QByteArray bytes = file.readAll();
  // "\ncomment " has 9 characters, so `at` is where the comment's text starts. If the text is not
  // found, lastIndexOf() gives -1 and `at` becomes 8, which the next check turns down.
  const qsizetype at = bytes.lastIndexOf("\ncomment ") + 9;
  QVERIFY(at > 9);
  bytes.insert(at, 'x');  // the comment changed, the block as long as it was
  bytes.chop(1);
  // Reading left the position at the end, so without this the bytes would be appended. As the new
  // content is as long as the old, it covers the file fully and no truncation is needed.
  QVERIFY(file.seek(0));
  QCOMPARE(file.write(bytes), bytes.size());
  file.close();
  QVERIFY(OpenAndKeep(log));
  CModalAnswerer answerer;
  QSignalSpy refused(&Evidence(), &CLogEvidence::refused);
  m_app->GetDocTemplate()->GetEvidenceCommands()->VerifyWithSeal(seal);
  QVERIFY(refused.wait(kWaitMs));
  QCOMPARE(answerer.m_messages.size(), 1);
  // The message has to name the signature and not damage: a seal that is merely a byte short gets
  // the other text, as verify_refuses_a_damaged_seal() shows.
  QVERIFY2(answerer.m_messages.constFirst().contains("its signature does not hold"),
           qPrintable(answerer.m_messages.constFirst()));
  QCOMPARE(ChangeRows(Problems()), QStringList());
}

void TestAppSince::a_trusted_key_added_is_kept_and_trusted() {
  const QString log = Path("shop.log");
  const QString key = Path("auditor.key");
  QVERIFY(Write(log, Joined(Base())));
  const QString code = SignedSeal(log, key, Path("shop.seal"));
  QVERIFY(!code.isEmpty());
  CEvidenceCommands* commands = m_app->GetDocTemplate()->GetEvidenceCommands();
  {
    // Not a key: refused, nothing kept.
    CModalAnswerer answerer;
    // A log stands in for a file that is not a key. The call returns false after one message, and
    // the setting must still be empty, as init() left it.
    QVERIFY(!commands->AddTrustedKey(log));
    QCOMPARE(answerer.m_messages.size(), 1);
    QVERIFY(QSettings().value(QStringLiteral("Audit/TrustedKeys")).toStringList().isEmpty());
  }
  QVERIFY(commands->AddTrustedKey(key + QStringLiteral(".pub")));
  // Adding the same key again succeeds too, but the list in the settings must still hold one line,
  // the trimmed content of the .pub file.
  QVERIFY(commands->AddTrustedKey(key + QStringLiteral(".pub")));  // once only
  QFile publicKey(key + QStringLiteral(".pub"));
  QVERIFY(publicKey.open(QIODevice::ReadOnly));
  const QString line = QString::fromLatin1(publicKey.readAll()).trimmed();
  QCOMPARE(QSettings().value(QStringLiteral("Audit/TrustedKeys")).toStringList(),
           QStringList{line});
  QSettings settings;
  QCOMPARE(CLedraApp::ReadTrustedKeys(settings).size(), size_t{1});  // what the next start reads
  QVERIFY(OpenAndKeep(log));
  QSignalSpy compared(&Evidence(), &CLogEvidence::compared);
  // SetTrustedKeys() is not called in this test, so the signer's name in the pane shows that
  // AddTrustedKey() also gave the key to the running evidence object, not just to the settings.
  commands->VerifyWithSeal(Path("shop.seal"));
  QVERIFY(compared.wait(kWaitMs));
  // This seal was made without an earlier one, so its description ends with the key's id, and
  // endsWith() can check that nothing follows.
  QVERIFY2(
      Pane().text().endsWith(QStringLiteral("seal %1: signed by Auditor Sato, key ").arg(code) +
                             QString::fromStdString(KeyId(Evidence().GetTrustedKeys()[0].key))),
      qPrintable(Pane().text()));
}

void TestAppSince::compare_with_shows_the_old_text() {
  const QString older = Path("backup.log");
  const QString log = Path("shop.log");
  QVERIFY(Write(older, Joined(Base())));
  QList<QByteArray> lines = Base();
  lines[3] = Line(4, "94.50");
  QVERIFY(Write(log, Joined(lines)));
  QVERIFY(OpenAndKeep(log));
  QSignalSpy compared(&Evidence(), &CLogEvidence::compared);
  m_app->GetDocTemplate()->GetEvidenceCommands()->CompareWith(older);
  QVERIFY(compared.wait(kWaitMs));
  QCOMPARE(ChangeRows(Problems()), QStringList{"4|4|line-edited"});
  QVERIFY(Detail(Problems(), "line-edited").contains("|14.50|"));
  QCOMPARE(Pane().text(), QStringLiteral("1 changed against backup.log"));

  Frame().GetAction(C::ID_VIEW_NEXT_PROBLEM)->trigger();
  QCOMPARE(View().GetSelectedRecord().value(), 3);
  Frame().GetAction(C::ID_VIEW_INSPECT_LINE)->trigger();
  CLineInspector* inspector = m_app->GetDocTemplate()->GetListCommands()->GetInspector();
  const QTableWidget* table = inspector->GetComparisonTable();
  QTRY_VERIFY(table->isVisible());
  QCOMPARE(table->horizontalHeaderItem(CLineInspector::kCompareBefore)->text(),
           QStringLiteral("Before, in backup.log"));
  QCOMPARE(ComparisonRow(*table, "Amount"), QStringList({"\u2260 Amount", "14.50", "94.50"}));
  // A line without a change shows no old text.
  View().SelectRecord(RecordPos(0));
  QTRY_VERIFY(!table->isVisible());
  QVERIFY(!inspector->GetHeadingLabel()->text().contains(QStringLiteral("backup.log")));
}

void TestAppSince::changed_line_has_its_row_image_and_heading_data() {
  // Only the comparison with a copy has both texts to show. The other two rows expect a heading
  // with today's date and no table.
  QTest::addColumn<int>("against");
  QTest::addColumn<QString>("heading");
  QTest::addColumn<bool>("bothTexts");
  const QString today = QDate::currentDate().toString(Qt::ISODate);
  QTest::newRow("sealed and changed")
      << int(CLineChanges::kSeal) << QStringLiteral("Changed since sealed on %1").arg(today)
      << false;
  QTest::newRow("compared with an older copy")
      << int(CLineChanges::kCopy) << QStringLiteral("Differs from backup.log") << true;
  QTest::newRow("changed since last opened")
      << int(CLineChanges::kLastSeen)
      << QStringLiteral("Changed since last opened on %1").arg(today) << false;
}

// Line 4's amount was changed and its length field and checksum written again: the line check
// passes it, and the row and the inspector still say what the comparison found.
void TestAppSince::changed_line_has_its_row_image_and_heading() {
  QFETCH(int, against);
  QFETCH(QString, heading);
  QFETCH(bool, bothTexts);
  const QString log = Path("shop.log");
  // Used for the seal and the copy. For kLastSeen the path is not used: there the earlier state is
  // the fingerprint kept by the first open below.
  const QString earlier = Path(against == CLineChanges::kSeal ? "shop.seal" : "backup.log");
  QVERIFY(Write(log, Joined(Base())));
  // The earlier state is made while the log still has its base content; the edit follows. With
  // kSeal and kCopy the log is not opened before the edit, so the open below finds nothing kept to
  // compare with.
  if (against == CLineChanges::kSeal) {
    QCOMPARE(QProcess::execute(QStringLiteral(LEDRA_CLI),
                               {QStringLiteral("seal"), log, QStringLiteral("-o"), earlier}),
             0);
  } else if (against == CLineChanges::kCopy) {
    QVERIFY(Write(earlier, Joined(Base())));
  } else {
    QVERIFY(OpenAndKeep(log));
  }
  QList<QByteArray> lines = Base();
  lines[3] = Line(4, "94.50");
  QVERIFY(Write(log, Joined(lines)));
  // For kLastSeen the comparison is part of the open itself, so the spy has to exist before it.
  // That is also why the check further down looks at what has already arrived instead of calling
  // wait().
  QSignalSpy compared(&Evidence(), &CLogEvidence::compared);
  QVERIFY(OpenAndKeep(log));
  // The inspector shows the line before the comparison ends, and follows it.
  QVERIFY(View().SelectRecord(RecordPos(3)));
  Frame().GetAction(C::ID_VIEW_INSPECT_LINE)->trigger();
  if (against == CLineChanges::kSeal)
    m_app->GetDocTemplate()->GetEvidenceCommands()->VerifyWithSeal(earlier);
  if (against == CLineChanges::kCopy)
    m_app->GetDocTemplate()->GetEvidenceCommands()->CompareWith(earlier);
  QTRY_VERIFY_WITH_TIMEOUT(!compared.isEmpty() && compared.constLast().constFirst() == against,
                           kWaitMs);

  // The row: an image of its own, and a tip that says what was found before the line check.
  Frame().show();
  // Cell rectangles and the grabbed picture need a window that has been laid out and painted, so
  // the pixel checks wait for it.
  QVERIFY(QTest::qWaitForWindowExposed(&Frame()));
  CKListCtrl& list = View().GetListCtrl();
  const QModelIndex changed = list.model()->index(3, 0);
  QCOMPARE(changed.data(Qt::DecorationRole).toInt(), CLogListModel::kChangedLineImage);
  QCOMPARE(changed.data(Qt::ToolTipRole).toString(), heading + QStringLiteral("\nGood line"));
  QCOMPARE(list.model()->index(2, 0).data(Qt::DecorationRole).toInt(), 0);
  QTRY_VERIFY(list.visualRect(changed).isValid());
  const QImage grab = list.viewport()->grab().toImage();
  const QImage strip(QStringLiteral(":/ledra/rows.png"));
  // The strip holds square images of 16 pixels side by side, and the one for a changed line is the
  // last. An image added after it changes the width and fails here.
  QCOMPARE(strip.width(), 16 * (CLogListModel::kChangedLineImage + 1));
  for (const auto& [row, image] :
       {std::pair(3, CLogListModel::kChangedLineImage), std::pair(2, 0)}) {
    const QRect cell = list.visualRect(list.model()->index(row, 0));
    QCOMPARE(grab.pixelColor(cell.left() + 8, cell.top() + 8), strip.pixelColor(image * 16 + 8, 8));
  }

  // The inspector heads the line with it, then the line check.
  CLineInspector* inspector = m_app->GetDocTemplate()->GetListCommands()->GetInspector();
  // The fixture's lines share a station and a time: a notice follows the change.
  QTRY_COMPARE(inspector->GetHeadingLabel()->text().section(QLatin1Char('\n'), 0, 0), heading);
  QVERIFY(inspector->GetHeadingLabel()->isVisible());
  QCOMPARE(inspector->GetStatusLabel()->text(), QStringLiteral("Good line"));
  const QString note = inspector->GetChangeNoteLabel()->text();
  const QTableWidget* table = inspector->GetComparisonTable();
  QCOMPARE(table->isVisible(), bothTexts);
  if (bothTexts) {
    // Field by field under the list's titles, the changed one marked and named.
    QCOMPARE(ComparisonRow(*table, "Amount"), QStringList({"\u2260 Amount", "14.50", "94.50"}));
    QCOMPARE(ComparisonRow(*table, "Index"), QStringList({"Index", "4", "4"}));
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("\u2260 Amount"));  // what differs first
    QCOMPARE(ComparisonRow(*table, "checksum").at(0), QStringLiteral("\u2260 checksum"));
    // 14.50 and 94.50 have the same number of characters, so the length field is equal in both
    // lines and unmarked, while the checksum differs.
    QCOMPARE(ComparisonRow(*table, "length field").at(0), QStringLiteral("length field"));
    QVERIFY2(note.startsWith(QStringLiteral("Changed: Amount. The line passes its check: its "
                                            "length field and checksum were written to fit")),
             qPrintable(note));
  } else {
    QVERIFY2(note.contains(QStringLiteral("which fields changed cannot be told")),
             qPrintable(note));
  }
  // An unchanged line has its notice alone, and no comparison.
  QVERIFY(View().SelectRecord(RecordPos(2)));
  QTRY_VERIFY(inspector->GetHeadingLabel()->text().startsWith(QStringLiteral("Found by the ")));
  QVERIFY(!table->isVisible());
  QVERIFY(!inspector->GetChangeNoteLabel()->isVisible());
  QCOMPARE(inspector->GetStatusLabel()->text(), QStringLiteral("Good line"));
}

LEDRA_APP_TEST_MAIN(TestAppSince)

#include "test_app_since.moc"

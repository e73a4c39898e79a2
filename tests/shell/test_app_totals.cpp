// View > Totals and File > Export as a person uses them, on the bundled sample log.
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QtTest>
#include <memory>

#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "FileExport.h"
#include "FileReport.h"
#include "LedraApp.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "QtScratchFolder.h"
#include "SingleDocTemplate.h"
#include "StatusBar.h"
#include "TotalsBar.h"
#include "TotalsView.h"
#include "test_app_support.h"

namespace {

using C = CCommandTable;
// Runs the totals window, the exports and the audit report in a started application, each test on
// its own copy of the sample log. init keeps the bytes of that copy and waits until it is open;
// cleanup ends the app and compares the copy with them. Results arrive by signal after the call
// that asks for them, so a test sets up its QSignalSpy, acts, waits, and only then reads the model
// or the written file. Filters go the other way round too: the list's filter changes the totals,
// and a double click in the totals filters the list.
constexpr int kWaitMs = 10000;
// Columns count from 0 with Index first. An export puts Status in front, so column 7 of the list
// is field 8 of an exported line.
constexpr int kAmountColumn = 7;
constexpr int kShiftIdColumn = 24;

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  // A missing file reads as empty, so a log that vanished fails the comparison in cleanup as a
  // changed one does.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// QtTest runs init and cleanup around every test and every row of a _data slot, so filters, hidden
// columns and sorting never carry over.
class TestAppTotals : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void totals_window_shows_the_shifts_of_the_sample();
  void copy_follows_the_keyboard_focus();
  void export_needs_an_open_log();
  void export_dialog_writes_the_chosen_format();
  void audit_report_writes_a_pdf_of_the_open_log();
  void totals_follow_the_list_filter();
  void double_click_filters_the_list_data();
  void double_click_filters_the_list();
  void export_of_a_filtered_sorted_list_writes_its_rows();
  void export_refuses_the_log_itself_data();
  void export_refuses_the_log_itself();
  void export_of_column_texts_leaves_hidden_columns_out_data();
  void export_of_column_texts_leaves_hidden_columns_out();

 private:
  CTotalsBar* Totals() { return m_app->GetDocTemplate()->GetTotalsBar(); }
  bool ShowTotals();

  std::unique_ptr<CScratchFolder> m_folder;
  std::unique_ptr<CLedraApp> m_app;
  QString m_log;
  // Taken before the app exists, so it holds the log as no part of the program has touched it.
  QByteArray m_logBytes;
};

void TestAppTotals::init() {
  QSettings().clear();
  m_folder = std::make_unique<CScratchFolder>();
  m_log = m_folder->filePath("shop.log");
  QVERIFY(QFile::copy(QStringLiteral(LEDRA_SAMPLE_LOG), m_log));
  m_logBytes = ReadAll(m_log);
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QVERIFY(m_app->OpenDocumentFile(m_log));
  // wait() counts only a signal that arrives while it waits, so this relies on documentOpened
  // coming after OpenDocumentFile has returned.
  QVERIFY(opened.wait(kWaitMs));
}

void TestAppTotals::cleanup() {
  if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  // Destroyed before the comparison, so that a write during shutdown would be noticed, while the
  // folder has to stay until the log has been read.
  m_app.reset();
  // Nothing the window did wrote to the log.
  QCOMPARE(ReadAll(m_log), m_logBytes);
  m_folder.reset();
}

// Shows the totals and returns once the first figures are there. Ctrl+T is a toggle, so call it
// only while the window is hidden; a second call would hide it and return false.
bool TestAppTotals::ShowTotals() {
  QSignalSpy shown(&Totals()->GetTotalsView(), &CTotalsView::totalsShown);
  QTest::keyClick(m_app->GetDocTemplate()->GetView(), Qt::Key_T, Qt::ControlModifier);
  // The size is asked first because wait() would miss a signal already sent while the key was
  // handled.
  return Totals()->isVisible() && (shown.size() > 0 || shown.wait(kWaitMs));
}

void TestAppTotals::totals_window_shows_the_shifts_of_the_sample() {
  CMainFrame* frame = m_app->GetMainWnd();
  QAction* command = frame->GetAction(C::ID_VIEW_TOTALS);
  QCOMPARE(command->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_T));
  QVERIFY(!Totals()->isVisible());
  QVERIFY(ShowTotals());
  QVERIFY(command->isChecked());
  // The same numbers as `ledra-cli totals --by shift samples/shop.log`.
  const QString expected =
      "Shift ID.\tRecords\tGood\tBad\tAmount\tBad Amount\tDuration\n"
      "1\t103\t97\t6\t3285.00\t217.50\t192:35:37\n"
      "2\t96\t92\t4\t2985.00\t135.00\t175:03:45\n"
      "3\t101\t98\t3\t3285.00\t97.50\t194:54:32\n"
      "Total\t300\t287\t13\t9555.00\t450.00\t562:33:54\n";
  // The last line sums the groups: 103 + 96 + 101 = 300 records and 3285.00 + 2985.00 + 3285.00 =
  // 9555.00. The durations add up to 561 hours, 92 minutes and 114 seconds, carried over to
  // 562:33:54; hours run on past 24 and are not turned into days.
  QCOMPARE(Totals()->GetTotalsView().GetModel().ToTsv(), expected);
  // Another key.
  QSignalSpy shown(&Totals()->GetTotalsView(), &CTotalsView::totalsShown);
  auto* choice = Totals()->findChild<QComboBox*>();
  // The new key has to differ from the current one, because an unchanged index makes the box
  // report no change and no new totals would come.
  choice->setCurrentIndex(choice->findText("Employee"));
  QVERIFY(shown.wait(kWaitMs));
  QCOMPARE(Totals()->GetTotalsView().GetModel().index(0, CTotalsModel::kLabel).data().toString(),
           QStringLiteral("anna (Anna Berg)"));
  // Ctrl+T again hides it.
  QTest::keyClick(m_app->GetDocTemplate()->GetView(), Qt::Key_T, Qt::ControlModifier);
  QVERIFY(!Totals()->isVisible());
  QVERIFY(!command->isChecked());
}

void TestAppTotals::copy_follows_the_keyboard_focus() {
  CMainFrame* frame = m_app->GetMainWnd();
  // A widget gets the keyboard focus only in the active window, so hasFocus() below would stay
  // false without this.
  QApplication::setActiveWindow(frame);
  QVERIFY(ShowTotals());
  QAction* copy = frame->GetAction(C::ID_EDIT_COPY);
  QTableView& table = Totals()->GetTotalsView().GetTable();
  table.setFocus();
  QTRY_VERIFY(table.hasFocus());
  QVERIFY(copy->isEnabled());
  // Emptied first, so that text left over from elsewhere cannot pass the check.
  QApplication::clipboard()->clear();
  QTest::keyClick(&table, Qt::Key_C, Qt::ControlModifier);
  QVERIFY(QApplication::clipboard()->text().startsWith("Shift ID.\tRecords\t"));
  // Back in the list, Copy is what it was.
  m_app->GetDocTemplate()->GetView()->GetListCtrl().setFocus();
  QTRY_VERIFY(!table.hasFocus());
  // With the focus out of the table, Copy is enabled only if the frame has a handler for it at
  // that moment.
  QCOMPARE(copy->isEnabled(), frame->HasHandler(C::ID_EDIT_COPY));
}

void TestAppTotals::export_needs_an_open_log() {
  CMainFrame* frame = m_app->GetMainWnd();
  QVERIFY(frame->GetAction(C::ID_FILE_EXPORT)->isEnabled());
  // A new document leaves no log open, which has to disable the command at once: the next line
  // does not wait.
  m_app->OnFileNew();
  QVERIFY(!frame->GetAction(C::ID_FILE_EXPORT)->isEnabled());
  const QList<QAction*> fileMenu = frame->GetFileMenu()->actions();
  // In the group of Open and Reload, after them.
  QCOMPARE(fileMenu.indexOf(frame->GetAction(C::ID_FILE_EXPORT)),
           fileMenu.indexOf(frame->GetAction(C::ID_FILE_OPEN)) + 2);
}

void TestAppTotals::export_dialog_writes_the_chosen_format() {
  const QString target = m_folder->filePath("typed.csv");
  QString title;
  // Handles the save dialog while trigger() below is blocked in it. Any other modal window is
  // rejected, so an unexpected question cannot hang the test.
  CModalAnswerer answerer([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) return RejectModal(window);
    title = dialog->windowTitle();
    // Chosen before Return accepts the dialog. The filter decides the format, and the title line
    // checked below is that of the typed one.
    dialog->selectNameFilter("Typed CSV for other tools (*.csv)");
    // fileNameEdit is the object name inside Qt's own file dialog; a native dialog of the desktop
    // has no such child.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->setText(target);
    QTest::keyClick(name, Qt::Key_Return);
  });
  CFileExport* exporter = m_app->GetDocTemplate()->GetFileExport();
  QSignalSpy finished(exporter, &CFileExport::exportFinished);
  m_app->GetMainWnd()->GetAction(C::ID_FILE_EXPORT)->trigger();
  // The export may finish before trigger() returns, and wait() alone would then run into its
  // timeout.
  QVERIFY(finished.size() > 0 || finished.wait(kWaitMs));
  QCOMPARE(title, QStringLiteral("Export"));
  QCOMPARE(finished[0][0].toInt(), int(CLogExporter::kDone));
  const QList<QByteArray> lines = ReadAll(target).split('\n');
  QCOMPARE(lines.size(), 302);  // the title line, 300 records, the end
  QVERIFY(lines[0].startsWith("file,line,status,log_index,start_time,"));
  QVERIFY(lines[1].contains(",good,1,2010-05-03T08:00:46,"));
}

void TestAppTotals::audit_report_writes_a_pdf_of_the_open_log() {
  const QString target = m_folder->filePath("shop-audit.pdf");
  QString title;
  CModalAnswerer answerer([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) return RejectModal(window);
    title = dialog->windowTitle();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->setText(target);
    QTest::keyClick(name, Qt::Key_Return);
  });
  CFileReport* report = m_app->GetDocTemplate()->GetFileReport();
  QSignalSpy finished(report, &CFileReport::reportFinished);
  QAction* action = m_app->GetMainWnd()->GetAction(C::ID_FILE_AUDIT_REPORT);
  QVERIFY(action->isEnabled());
  action->trigger();
  // The window answers while the report is made off the GUI thread.
  QVERIFY(finished.size() > 0 || finished.wait(kWaitMs));
  QCOMPARE(title, QStringLiteral("Audit Report"));
  QCOMPARE(finished[0][0].toBool(), true);
  // Every PDF file begins with this mark. The check tells that a PDF was written and says nothing
  // about its pages.
  QVERIFY(ReadAll(target).startsWith("%PDF-"));
  // Read without a wait, so the message has to be in place by the time reportFinished has been
  // handled.
  QVERIFY(m_app->GetMainWnd()->GetStatusBar()->currentMessage().contains("shop-audit.pdf"));
}

void TestAppTotals::totals_follow_the_list_filter() {
  QVERIFY(ShowTotals());
  CLedraView* view = m_app->GetDocTemplate()->GetView();
  CTotalsView& totals = Totals()->GetTotalsView();
  // Set up after the first totals have arrived, so the waits below can only be met by the
  // recalculations that the filter causes.
  QSignalSpy shown(&totals, &CTotalsView::totalsShown);
  view->FilterByCellText(kShiftIdColumn, "2", false);
  QVERIFY(shown.wait(kWaitMs));
  // The total line stays even with a single group and then repeats its figures.
  QCOMPARE(totals.GetModel().ToTsv(),
           QString("Shift ID.\tRecords\tGood\tBad\tAmount\tBad Amount\tDuration\n"
                   "2\t96\t92\t4\t2985.00\t135.00\t175:03:45\n"
                   "Total\t96\t92\t4\t2985.00\t135.00\t175:03:45\n"));
  QVERIFY(totals.IsFiltered());
  view->ClearFilter();
  QVERIFY(shown.wait(kWaitMs));
  // Three shifts and the total line.
  QCOMPARE(totals.GetModel().rowCount(), 4);
}

void TestAppTotals::double_click_filters_the_list_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("shown");
  // Rows count from 0, so shift 2 is row 1, with the 96 records that the totals give it. Day and
  // month keep all 300, because the sample covers a single day.
  QTest::newRow("shift 2") << "Shift" << 1 << 96;
  QTest::newRow("employee 1") << "Employee" << 0 << 76;
  QTest::newRow("the one day") << "Day" << 0 << 300;
  QTest::newRow("service 1, Internet") << "Service" << 0 << 45;
  QTest::newRow("month") << "Month" << 0 << 300;
}

void TestAppTotals::double_click_filters_the_list() {
  QFETCH(QString, key);
  QFETCH(int, row);
  QFETCH(int, shown);
  QVERIFY(ShowTotals());
  CTotalsView& totals = Totals()->GetTotalsView();
  auto* choice = Totals()->findChild<QComboBox*>();
  // The window opens with the shift key. Choosing the current key again would send no totalsShown,
  // and the wait would fail.
  if (choice->currentText() != key) {
    QSignalSpy computed(&totals, &CTotalsView::totalsShown);
    choice->setCurrentIndex(choice->findText(key));
    QVERIFY(computed.wait(kWaitMs));
  }
  QTableView& table = totals.GetTable();
  const QPoint at = table.visualRect(totals.GetModel().index(row, CTotalsModel::kRecords)).center();
  // Qt's item views report a double click only on the cell pressed before, so a plain click comes
  // first, as with a real mouse. Both go to the viewport, whose coordinates visualRect uses.
  QTest::mouseClick(table.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(table.viewport(), Qt::LeftButton, {}, at);
  CLedraView* view = m_app->GetDocTemplate()->GetView();
  // The filter works on after the double click has returned, so the count is polled.
  QTRY_COMPARE_WITH_TIMEOUT(view->GetShownCount(), shown, kWaitMs);
  // The window now totals the filtered list: one group, the one double-clicked.
  QTRY_COMPARE_WITH_TIMEOUT(totals.GetModel().rowCount(), 2, kWaitMs);
}

void TestAppTotals::export_of_a_filtered_sorted_list_writes_its_rows() {
  CLedraView* view = m_app->GetDocTemplate()->GetView();
  view->FilterByCellText(kShiftIdColumn, "3", false);
  view->SortBy(kAmountColumn, 2);
  QTRY_COMPARE_WITH_TIMEOUT(view->GetShownCount(), 101, kWaitMs);
  const QString target = m_folder->filePath("shown.csv");
  CFileExport* exporter = m_app->GetDocTemplate()->GetFileExport();
  QSignalSpy finished(exporter, &CFileExport::exportFinished);
  QVERIFY(exporter->Export(target, ExportFormat::kColumnsCsv));
  QVERIFY(finished.wait(kWaitMs));
  QCOMPARE(finished[0][0].toInt(), int(CLogExporter::kDone));
  QList<QByteArray> lines = ReadAll(target).split('\n');
  // The file ends with a line break, so the split leaves an empty last piece. With it and the
  // title line taken off, exactly the 101 records of shift 3 remain.
  QCOMPARE(lines.takeLast(), QByteArray());
  QCOMPARE(lines.takeFirst().left(13), QByteArray("Status,Index,"));
  QCOMPARE(lines.size(), 101);
  // Exactly the shown rows, in the shown order.
  QAbstractItemModel* list = view->GetListCtrl().model();
  for (int row = 0; row < lines.size(); ++row) {
    // A plain split is enough only while no field up to Amount holds a comma or a quoted text.
    const QList<QByteArray> fields = lines[row].split(',');
    QCOMPARE(QString(fields[1]), list->index(row, 0).data().toString());
    QCOMPARE(QString(fields[1 + kAmountColumn]), list->index(row, kAmountColumn).data().toString());
  }
}

void TestAppTotals::export_of_column_texts_leaves_hidden_columns_out_data() {
  QTest::addColumn<ExportFormat>("format");
  QTest::newRow("CSV") << ExportFormat::kColumnsCsv;
  QTest::newRow("TSV") << ExportFormat::kColumnsTsv;
  QTest::newRow("JSON Lines") << ExportFormat::kColumnsJsonLines;
}

// The column texts as shown: a hidden column is neither exported nor copied (Copy Row with
// Titles), and the two agree field for field.
void TestAppTotals::export_of_column_texts_leaves_hidden_columns_out() {
  QFETCH(ExportFormat, format);
  CLedraView* view = m_app->GetDocTemplate()->GetView();
  view->ShowColumn(kAmountColumn, false);
  // The first column goes as well as one from the middle, so an export that still counted from the
  // full set of columns would shift its fields and fail.
  view->ShowColumn(0, false);  // Index
  const QString target = m_folder->filePath("shown.txt");
  CFileExport* exporter = m_app->GetDocTemplate()->GetFileExport();
  QSignalSpy finished(exporter, &CFileExport::exportFinished);
  QVERIFY(exporter->Export(target, format));
  QVERIFY(finished.wait(kWaitMs));
  QCOMPARE(finished[0][0].toInt(), int(CLogExporter::kDone));
  const QList<QByteArray> lines = ReadAll(target).split('\n');
  // With true the text has two lines, the titles and then the values, both split at tabs. It is
  // the measure for the exported file below.
  const QStringList copied = view->GetRowText(ShownRow(0), true).split(QLatin1Char('\n'));
  const QStringList titles = copied[0].split(QLatin1Char('\t'));
  QVERIFY(!titles.contains(QStringLiteral("Index")));
  QVERIFY(!titles.contains(QStringLiteral("Amount")));
  if (format == ExportFormat::kColumnsJsonLines) {
    // JSON Lines has no title line, so the first line is already the first record and the titles
    // are its keys.
    const QJsonObject first = QJsonDocument::fromJson(lines[0]).object();
    QCOMPARE(first.size(), titles.size() + 1);  // and Status
    QVERIFY(!first.contains(QStringLiteral("Index")));
    QVERIFY(!first.contains(QStringLiteral("Amount")));
    return;
  }
  const char separator = format == ExportFormat::kColumnsCsv ? ',' : '\t';
  QCOMPARE(QString::fromUtf8(lines[0]).split(QLatin1Char(separator)),
           QStringList{QStringLiteral("Status")} + titles);
  const QStringList row = QString::fromUtf8(lines[1]).split(QLatin1Char(separator));
  // Status is left out of the copied row, so the first field is dropped before the two are
  // compared.
  QCOMPARE(row.mid(1), copied[1].split(QLatin1Char('\t')));
}

void TestAppTotals::export_refuses_the_log_itself_data() {
  QTest::addColumn<QString>("target");
  QTest::newRow("the log's own path") << "shop.log";
  QTest::newRow("a symbolic link to the log") << "link.csv";
}

void TestAppTotals::export_refuses_the_log_itself() {
  QFETCH(QString, target);
  // The link is made for both data rows, but only the second exports to it. Its name differs from
  // the log's, so comparing the path texts alone would let the export write through it into the
  // log.
  QVERIFY(QFile::link(m_log, m_folder->filePath("link.csv")));
  CFileExport* exporter = m_app->GetDocTemplate()->GetFileExport();
  // The refusal is a message box inside Export, which returns only after the box has been closed.
  CModalAnswerer answerer([](QWidget* window) { RejectModal(window); });
  QVERIFY(!exporter->Export(m_folder->filePath(target), ExportFormat::kTypedCsv));
  QCOMPARE(answerer.m_messages.size(), 1);
  QVERIFY2(answerer.m_messages[0].contains("never writes to a log"),
           qPrintable(answerer.m_messages[0]));
  // No export may be left running after a refusal. That the log kept its bytes is checked in
  // cleanup.
  QVERIFY(!exporter->IsRunning());
}

LEDRA_APP_TEST_MAIN(TestAppTotals)
#include "test_app_totals.moc"

// Filters that narrow, as a person uses them on the bundled sample log: Show Only and Exclude
// from the row menu name the column and the value and add a condition each; the chips in the
// filter bar take them away again; the status bar counts the rows left.
#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>
#include <QtTest>
#include <memory>

#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "FilterBar.h"
#include "LedraApp.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "QtScratchFolder.h"
#include "SingleDocTemplate.h"
#include "test_app_support.h"

namespace {

using C = CCommandTable;
// Longest wait, in milliseconds, for anything the app finishes later, such as opening or
// filtering. The waits end as soon as their condition holds, so a passing run doesn't spend this
// time.
constexpr int kWaitMs = 10000;
constexpr int kServiceColumn = 8;
constexpr int kGenderColumn = 11;
// The sample log's records.
constexpr int kRecords = 300;

// Gives empty bytes when the file can't be opened, so a log that has vanished differs from the
// non-empty bytes read in init() and the comparison in cleanup() fails.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// Qt Test calls init() and cleanup() around each test function, and again around each row of its
// `_data` function, so every row starts with a fresh app, fresh settings and its own copy of the
// log.
class TestAppFilters : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void value_commands_narrow_the_list_data();
  void value_commands_narrow_the_list();
  void value_command_texts_data();
  void value_command_texts();
  void date_range_starts_at_the_logs_days();

 private:
  // Asks the app anew on each call, so no pointer to a view outlives the app that cleanup()
  // destroys.
  CLedraView* View() { return m_app->GetDocTemplate()->GetView(); }
  // The first shown row whose `column` shows `text`; -1 for none.
  int RowWith(int column, const QString& text);
  // Opens the row menu on a cell as a right click does and triggers the entry named `entry`;
  // returns the menu's texts.
  QStringList UseRowMenu(int row, int column, const QString& entry);
  // Finds the label by its object name; the main window must exist and hold a label called
  // "FilterCount".
  QString CountText() {
    return m_app->GetMainWnd()->findChild<QLabel*>(QStringLiteral("FilterCount"))->text();
  }

  std::unique_ptr<CScratchFolder> m_folder;
  std::unique_ptr<CLedraApp> m_app;
  QString m_log;
  // The log's bytes before the app first sees it, kept for the comparison in cleanup().
  QByteArray m_logBytes;
};

void TestAppFilters::init() {
  // Clears stored settings first, so nothing remembered from an earlier test shapes the window
  // that InitInstance() sets up.
  QSettings().clear();
  m_folder = std::make_unique<CScratchFolder>();
  m_log = m_folder->filePath("shop.log");
  QVERIFY(QFile::copy(QStringLiteral(LEDRA_SAMPLE_LOG), m_log));
  m_logBytes = ReadAll(m_log);
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  // The spy must exist before the open is asked for, or a signal sent early would not be recorded.
  // The wait then runs the event loop until the document is in.
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QVERIFY(m_app->OpenDocumentFile(m_log));
  QVERIFY(opened.wait(kWaitMs));
  QCOMPARE(View()->GetShownCount(), kRecords);
}

void TestAppFilters::cleanup() {
  // The window may be missing when init() failed before making it. The order matters: close the
  // window, end the instance, then destroy the app, so the log is compared after the app's last
  // chance to write. The folder goes last because the log is still read from it.
  if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  m_app.reset();
  // Nothing the window did wrote to the log.
  QCOMPARE(ReadAll(m_log), m_logBytes);
  m_folder.reset();
}

// Looks at the rows shown now, so the same text can give another row once a filter has been
// applied.
int TestAppFilters::RowWith(int column, const QString& text) {
  for (int row = 0; row < View()->GetShownCount(); ++row)
    if (View()->GetCellText(ShownRow(row), column) == text) return row;
  return -1;
}

QStringList TestAppFilters::UseRowMenu(int row, int column, const QString& entry) {
  CKListCtrl& list = View()->GetListCtrl();
  const QModelIndex index = list.model()->index(row, column);
  // The cell has to be scrolled into the viewport first: visualRect() gives viewport coordinates,
  // and the click is aimed at the middle of that rectangle.
  list.scrollTo(index);
  const QPoint at = list.visualRect(index).center();
  QStringList texts;
  // Queued before the click because the menu runs its own event loop inside sendEvent(). The timer
  // fires in that loop, while `texts` and `entry` are still alive for the references it holds.
  QTimer::singleShot(0, this, [&texts, &entry] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // With no menu open the list of texts stays empty, and the caller's checks for the entries
    // then fail.
    if (!menu) return;
    QAction* chosen = nullptr;
    for (QAction* action : menu->actions()) {
      texts << action->text();
      if (action->text() == entry) chosen = action;
    }
    // Triggered after the loop, so all the texts are collected whichever entry was asked for.
    // Closing the menu ends its event loop and lets sendEvent() return.
    if (chosen) chosen->trigger();
    menu->close();
  });
  // Sent to the viewport, which is the widget that receives mouse input in an item view; `at` is
  // in its coordinates.
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
  QApplication::sendEvent(list.viewport(), &click);
  return texts;
}

void TestAppFilters::value_commands_narrow_the_list_data() {
  // The counts follow from the record figures below: excluding the service leaves 300 - 47 = 253
  // rows, and of the 159 Male rows 159 - 25 = 134 are not Games (2).
  QTest::addColumn<bool>("excludeService");
  QTest::addColumn<int>("afterService");
  QTest::addColumn<int>("afterGender");
  QTest::addColumn<QString>("chip");
  // Of the sample's 300 records 47 are Games (2), 159 Male, 25 both.
  QTest::newRow("show only, then show only") << false << 47 << 25 << "Service is Games (2)";
  QTest::newRow("exclude, then show only") << true << 253 << 134 << "Service is not Games (2)";
}

void TestAppFilters::value_commands_narrow_the_list() {
  QFETCH(bool, excludeService);
  QFETCH(int, afterService);
  QFETCH(int, afterGender);
  QFETCH(QString, chip);
  const QString service = QStringLiteral("Games (2)");
  const QStringList texts = UseRowMenu(
      RowWith(kServiceColumn, service), kServiceColumn,
      excludeService ? "E&xclude Service = Games (2)" : "Show &Only Service = Games (2)");
  // Both entries must be offered for the cell, whichever of them this row of data triggers.
  QVERIFY2(texts.contains("Show &Only Service = Games (2)"), qPrintable(texts.join('|')));
  QVERIFY2(texts.contains("E&xclude Service = Games (2)"), qPrintable(texts.join('|')));
  // The new count may arrive after the menu has closed, so it is polled for.
  QTRY_COMPARE_WITH_TIMEOUT(View()->GetShownCount(), afterService, kWaitMs);
  QCOMPARE(CountText(), QStringLiteral("%1 of %2 records").arg(afterService).arg(kRecords));

  // The second value narrows the rows left; it does not replace the first.
  UseRowMenu(RowWith(kGenderColumn, "Male"), kGenderColumn, "Show &Only Gender = Male");
  QTRY_COMPARE_WITH_TIMEOUT(View()->GetShownCount(), afterGender, kWaitMs);
  for (int row = 0; row < afterGender; ++row) {
    QCOMPARE(View()->GetCellText(ShownRow(row), kGenderColumn), QStringLiteral("Male"));
    // One comparison serves both rows of data: after Show Only each service cell must equal the
    // value, after Exclude none may.
    QCOMPARE(View()->GetCellText(ShownRow(row), kServiceColumn) == service, !excludeService);
  }
  QCOMPARE(CountText(), QStringLiteral("%1 of %2 records").arg(afterGender).arg(kRecords));
  QVERIFY(m_app->GetMainWnd()
              ->findChild<QLabel*>(QStringLiteral("FilterAmount"))
              ->text()
              .startsWith("Total amount of good records: "));

  // The filter bar shows both; taking the first away leaves the Male rows of the whole log.
  CFilterBar* bar = View()->GetFilterBar();
  QVERIFY(bar->isVisible());
  QList<QFrame*> chips;
  // Frames that are hidden don't count as chips, so they are left out before the size is compared.
  for (QFrame* frame : bar->findChildren<QFrame*>(QStringLiteral("Condition")))
    if (frame->isVisible()) chips << frame;
  QCOMPARE(chips.size(), 2);
  QCOMPARE(chips[0]->findChild<QLabel*>()->text(), chip);
  QCOMPARE(chips[1]->findChild<QLabel*>()->text(), QStringLiteral("Gender is Male"));
  QTest::mouseClick(chips[0]->findChild<QToolButton*>(QStringLiteral("RemoveCondition")),
                    Qt::LeftButton);
  // Both rows of data end here: removing the service condition takes 25 or 134 rows back up to all
  // 159 Male ones.
  QTRY_COMPARE_WITH_TIMEOUT(View()->GetShownCount(), 159, kWaitMs);
  QCOMPARE(CountText(), QStringLiteral("159 of 300 records"));
}

void TestAppFilters::value_command_texts_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<QString>("column");
  QTest::addColumn<QString>("value");
  QTest::addColumn<QString>("text");
  QTest::newRow("show only") << int(C::ID_VIEW_SHOW_ONLY_VALUE) << "Service"
                             << "Games (2)"
                             << "Show &Only Service = Games (2)";
  QTest::newRow("exclude") << int(C::ID_VIEW_EXCLUDE_VALUE) << "Gender"
                           << "Male"
                           << "E&xclude Gender = Male";
  // Menus take a single & as the mark of an access key, so one in the value must be doubled to be
  // shown as itself.
  QTest::newRow("an ampersand is no access key") << int(C::ID_VIEW_SHOW_ONLY_VALUE) << "Service"
                                                 << "Scan & Copy (5)"
                                                 << "Show &Only Service = Scan && Copy (5)";
  // The 50-character value is cut to its first 31 characters plus an ellipsis, 32 in all.
  QTest::newRow("a long value is cut")
      << int(C::ID_VIEW_EXCLUDE_VALUE) << "Address"
      << "12 Main Road Soi Five Extra Long Address To Cut It"
      << QStringLiteral("E&xclude Address = 12 Main Road Soi Five Extra Lon\u2026");
  // In a menu text a tab separates the shortcut column, so the value's tab is turned into a space.
  QTest::newRow("a tab starts no key text") << int(C::ID_VIEW_SHOW_ONLY_VALUE) << "Member Name"
                                            << "Ann\tLee"
                                            << "Show &Only Member Name = Ann Lee";
  QTest::newRow("an empty cell is named") << int(C::ID_VIEW_SHOW_ONLY_VALUE) << "Zip Code"
                                          << ""
                                          << "Show &Only Zip Code = (empty)";
}

void TestAppFilters::value_command_texts() {
  QFETCH(int, id);
  QFETCH(QString, column);
  QFETCH(QString, value);
  QFETCH(QString, text);
  QCOMPARE(C::ValueCommandText(id, column, value), text);
  // The short name and the prompt stay the command's own.
  QCOMPARE(C::ShortName(id),
           id == C::ID_VIEW_SHOW_ONLY_VALUE ? "Show Only This Value" : "Exclude This Value");
}

void TestAppFilters::date_range_starts_at_the_logs_days() {
  // The sample's records all start on 2010/05/03: ticking "Start from" keeps every one.
  m_app->GetMainWnd()->GetAction(C::ID_VIEW_FILTER)->trigger();
  CFilterBar* bar = View()->GetFilterBar();
  QVERIFY(bar->isVisible());
  const QList<QCheckBox*> boxes = bar->findChildren<QCheckBox*>();
  QCheckBox* from = nullptr;
  // The label may carry an & for its access key, so it is compared without it.
  for (QCheckBox* box : boxes)
    if (C::StripMnemonic(box->text()) == "Start from") from = box;
  QVERIFY(from);
  from->setChecked(true);
  QTRY_COMPARE_WITH_TIMEOUT(CountText(), QStringLiteral("300 of 300 records"), kWaitMs);
  QCOMPARE(View()->GetFilterSpec().startFrom, QDate(2010, 5, 3));
  // All the bar's date fields must stand on the log's day, not just the one beside the ticked box.
  for (const QDateEdit* edit : bar->findChildren<QDateEdit*>())
    QCOMPARE(edit->date(), QDate(2010, 5, 3));
}

LEDRA_APP_TEST_MAIN(TestAppFilters)
#include "test_app_filters.moc"

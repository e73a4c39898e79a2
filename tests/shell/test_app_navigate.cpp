// Moving about and narrowing the list through the program's commands: F8 with its note, the
// filter's count and amount in the status bar, and the sort kept across a restart.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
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
#include "StatusBar.h"
#include "ViewCommands.h"
#include "test_app_support.h"

namespace {

using C = CCommandTable;
constexpr int kWaitMs = 10000;

// Records with Index 1 to 20; the 5th has a wrong length field, the 12th a wrong checksum.
QByteArray ProblemLog() {
  QByteArray bytes;
  for (int index = 1; index <= 20; ++index) {
    QByteArray line = MakeRecordLine(index, index % 2 ? "Ann Lee" : "Bo Lim");
    // Overwrites six characters after the first one, so the line keeps its real size while its
    // length field says 1.
    if (index == 5) line.replace(1, 6, "000001");
    // The three checksum digits stand before the two bytes of the line end. A line whose checksum
    // is 000 gets 001 and all others get 000, so the result is wrong in either case.
    if (index == 12)
      line.replace(line.size() - 5, 3, line.mid(line.size() - 5, 3) == "000" ? "001" : "000");
    bytes += line;
  }
  return bytes;
}

// Gives an empty text for a label that is missing or hidden as well as for an empty one, so "no
// count shown" is compared as "".
QString LabelText(CLedraApp& app, const char* name) {
  const QLabel* label = app.GetMainWnd()->findChild<QLabel*>(QString::fromLatin1(name));
  return label && label->isVisibleTo(app.GetMainWnd()) ? label->text() : QString();
}

}  // namespace

// init writes the same problem log for each test, but starting the program is left to the tests,
// since one needs no window and another starts it twice.
class TestAppNavigate : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QSettings().clear();
    m_folder = std::make_unique<CScratchFolder>();
    m_log = m_folder->filePath(QStringLiteral("problems.log"));
    // The file object closes at the end of init, so the bytes are on disk before a test calls
    // Start.
    QFile file(m_log);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(ProblemLog());
  }
  void cleanup() {
    Close();
    m_folder.reset();
  }

  void CommandsHaveTheirKeysAndMenus_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("menu");
    // The braces turn the enum value into the int declared for this column; Qt Test checks that
    // the streamed type matches.
    QTest::newRow("next problem") << int{C::ID_VIEW_NEXT_PROBLEM} << "F8"
                                  << "&View";
    QTest::newRow("previous problem") << int{C::ID_VIEW_PREV_PROBLEM} << "Shift+F8"
                                      << "&View";
    QTest::newRow("go to") << int{C::ID_EDIT_GOTO} << "Ctrl+G"
                           << "&Edit";
    QTest::newRow("find") << int{C::ID_EDIT_FIND} << "Ctrl+F"
                          << "&Edit";
    QTest::newRow("find next") << int{C::ID_EDIT_FIND_NEXT} << "F3"
                               << "&Edit";
    QTest::newRow("find previous") << int{C::ID_EDIT_FIND_PREVIOUS} << "Shift+F3"
                                   << "&Edit";
    QTest::newRow("filter") << int{C::ID_VIEW_FILTER} << "Ctrl+Shift+F"
                            << "&View";
  }
  void CommandsHaveTheirKeysAndMenus() {
    QFETCH(int, id);
    QFETCH(QString, keys);
    QFETCH(QString, menu);
    Start();
    QAction* action = m_app->GetMainWnd()->GetAction(id);
    QVERIFY(action->isEnabled());
    // toString gives the portable form, so "Ctrl" reads the same on each platform. value(0) yields
    // an empty sequence when the command has no key, which fails the comparison instead of the
    // access.
    QCOMPARE(action->shortcuts().value(0).toString(), keys);
    bool inMenu = false;
    for (QMenu* frameMenu : m_app->GetMainWnd()->GetFrameMenus())
      if (frameMenu->title() == menu) inMenu = frameMenu->actions().contains(action);
    QVERIFY(inMenu);
  }

  void F8SelectsTheNextBadRowAndWraps() {
    Start();
    CMainFrame* frame = m_app->GetMainWnd();
    CLedraView* view = m_app->GetDocTemplate()->GetView();
    // Records count from 0, so the bad 5th and 12th are 4 and 11. With nothing selected F8 starts
    // at the top: 4, then 11, then past the end to 4 again.
    QTest::keyClick(&view->GetListCtrl(), Qt::Key_F8);
    QCOMPARE(view->GetSelectedRecord().value(), 4);
    QTest::keyClick(&view->GetListCtrl(), Qt::Key_F8);
    QCOMPARE(view->GetSelectedRecord().value(), 11);
    QTest::keyClick(&view->GetListCtrl(), Qt::Key_F8);
    QCOMPARE(view->GetSelectedRecord().value(), 4);
    QCOMPARE(frame->GetStatusBar()->currentMessage(),
             QStringLiteral("Passed the end of the list; continued from the top."));
    // Going back from record 4 finds no bad row above it, so the search wraps to the last one, 11.
    QTest::keyClick(&view->GetListCtrl(), Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(view->GetSelectedRecord().value(), 11);
  }

  void FilterShowsCountAndAmountInTheStatusBar_data() {
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("amount");
    QTest::newRow("all: no count") << "All"
                                   << ""
                                   << "";
    // The amount adds up good records alone, so it stays at 0.00 while the two bad ones are shown.
    QTest::newRow("not good") << "Not good"
                              << "2 of 20 records"
                              << "Total amount of good records: 0.00";
    QTest::newRow("good") << "Good"
                          << "18 of 20 records"
                          << "Total amount of good records: 558.00";  // 18 times 31.00
  }
  void FilterShowsCountAndAmountInTheStatusBar() {
    QFETCH(QString, choice);
    QFETCH(QString, count);
    QFETCH(QString, amount);
    Start();
    m_app->GetMainWnd()->GetAction(C::ID_VIEW_FILTER)->trigger();
    CFilterBar* bar = m_app->GetDocTemplate()->GetView()->GetFilterBar();
    QVERIFY(bar->isVisible());
    // Start doesn't wait for the window to become active, and without an active window Qt reports
    // no focus widget; that case is let through.
    QVERIFY(bar->isAncestorOf(QApplication::focusWidget()) || !QApplication::focusWidget());
    bar->findChild<QComboBox*>()->setCurrentText(choice);
    QCOMPARE(LabelText(*m_app, "FilterCount"), count);
    QCOMPARE(LabelText(*m_app, "FilterAmount"), amount);
  }

  void CountGroupsThousands() {
    // CountText is called without an application object, which is why cleanup must cope with m_app
    // being null.
    QCOMPARE(CViewCommands::CountText(1234, 300000), QStringLiteral("1,234 of 300,000 records"));
    QCOMPARE(CViewCommands::CountText(0, 999), QStringLiteral("0 of 999 records"));
  }

  void SortComesBackAfterARestartTheFilterDoesNot() {
    Start();
    CLedraView* view = m_app->GetDocTemplate()->GetView();
    view->SortBy(0, 2);
    FilterSpec spec;
    spec.status = StatusChoice::kGood;
    view->SetFilterSpec(spec);
    Close();
    Start();
    // Close deleted the view along with its application, so the old pointer must be replaced.
    view = m_app->GetDocTemplate()->GetView();
    QCOMPARE(view->GetSortColumn(), 0);
    QCOMPARE(view->GetSortOrder(), 2);
    QVERIFY(!view->IsFiltered());
    QCOMPARE(view->GetShownCount(), 20);
    // Descending by Index puts the record with Index 20, number 19 from 0, in the first row.
    QCOMPARE(view->RecordOfRow(ShownRow(0)).value(), 19);
  }

 private:
  void Start() {
    m_app = std::make_unique<CLedraApp>();
    CCommandLineInfo info;
    QVERIFY(info.ParseCommandLine({"ledra", m_log}));
    QVERIFY(m_app->InitInstance(info));
    // Waits for all 20 records to be shown, not just the first. A filter that came back from the
    // settings would hold the count below 20 and fail here.
    QTRY_COMPARE_WITH_TIMEOUT(m_app->GetDocTemplate()->GetView()->GetShownCount(), 20, kWaitMs);
  }
  void Close() {
    // Lets cleanup call Close after a test that never started the program or has closed it
    // already.
    if (!m_app) return;
    if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
    m_app->ExitInstance();
    m_app.reset();
  }

  std::unique_ptr<CScratchFolder> m_folder;
  QString m_log;
  std::unique_ptr<CLedraApp> m_app;
};

LEDRA_APP_TEST_MAIN(TestAppNavigate)
#include "test_app_navigate.moc"

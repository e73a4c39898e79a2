// Start-up as a person sees it: the window, its title, its rows and the status bar after a start
// without a file, with a readable file and with a missing one; and the way the program ends.
#include <sys/stat.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "AboutDlg.h"
#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "LedraApp.h"
#include "LedraVersion.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "QtScratchFolder.h"
#include "SettingsFile.h"
#include "SingleDocTemplate.h"
#include "StatusBar.h"
#include "test_app_support.h"

namespace {

// Starts, uses and ends a whole application object, and checks what is left on screen and in the
// settings file. init gives every test and data row cleared settings, a scratch folder and a
// CLedraApp not yet started; the test calls InitInstance itself, because the command line is what
// varies. A modal window blocks the call that opens it, so a CModalAnswerer has to exist before
// that call. cleanup closes the window, calls ExitInstance and then destroys the app before its
// folder.
CCommandLineInfo CommandLine(const QStringList& arguments) {
  CCommandLineInfo info;
  info.ParseCommandLine(QStringList{"ledra"} + arguments);
  return info;
}

int RowCount(CLedraApp& app) {
  // A list without a model counts as 0 rows, so a polling check gets a number instead of a null
  // pointer.
  QAbstractItemModel* model = app.GetDocTemplate()->GetView()->GetListCtrl().model();
  return model ? model->rowCount() : 0;
}

QString MessagePane(CLedraApp& app) {
  return app.GetMainWnd()->findChild<CStatusBar*>()->GetPaneText(0);
}

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  // The marker text keeps an unreadable file from passing as an empty one, and it shows up in the
  // failed comparison.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(unreadable)");
}

bool AnyWindowVisible() {
  // topLevelWidgets() lists hidden windows too, so each one is asked whether it shows.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->isVisible()) return true;
  }
  return false;
}

}  // namespace

class TestAppStartup : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void starts_untitled_without_file();
  void starts_with_readable_file();
  void missing_file_ends_without_window_data();
  void missing_file_ends_without_window();
  void exit_closes_without_question();
  void about_box_is_modal_and_closes_data();
  void about_box_is_modal_and_closes();
  void print_setup_opens_page_setup();
  void window_comes_back_as_closed_data();
  void window_comes_back_as_closed();
  void settings_never_replace_what_is_not_theirs_data();
  void settings_never_replace_what_is_not_theirs();

 private:
  // Declared before m_app, so the folder outlives the app even where cleanup does not reset them.
  std::unique_ptr<CScratchFolder> m_folder;
  std::unique_ptr<CLedraApp> m_app;
};

void TestAppStartup::init() {
  // Cleared before the app is built, so that nothing stored by the previous test reaches this
  // start.
  QSettings().clear();
  m_folder = std::make_unique<CScratchFolder>();
  m_app = std::make_unique<CLedraApp>();
}

void TestAppStartup::cleanup() {
  // Both can be missing here: a refused start leaves no main window, and the settings test resets
  // m_app halfway, where a failed check would end it.
  if (m_app && m_app->GetMainWnd()) m_app->GetMainWnd()->close();
  // Several tests have already called ExitInstance themselves, so it has to bear a second call.
  if (m_app) m_app->ExitInstance();
  m_app.reset();
  m_folder.reset();
}

void TestAppStartup::starts_untitled_without_file() {
  QVERIFY(m_app->InitInstance(CommandLine({})));
  CMainFrame* frame = m_app->GetMainWnd();
  QVERIFY(frame->isVisible());
  QCOMPARE(frame->windowTitle(), QStringLiteral("Untitled - Ledra " LEDRA_VERSION_SHORT));
  QCOMPARE(RowCount(*m_app), 0);
  QCOMPARE(MessagePane(*m_app), QStringLiteral("Ready"));
}

void TestAppStartup::starts_with_readable_file() {
  const QString path = m_folder->filePath(QStringLiteral("shop.log"));
  QVERIFY(WriteLog(path, 12));
  QVERIFY(m_app->InitInstance(CommandLine({path})));
  CMainFrame* frame = m_app->GetMainWnd();
  QVERIFY(frame->isVisible());
  // The file is still loading when InitInstance returns, so the title is polled. The rows and the
  // pane are then compared without a wait: the title may change only once both are in their final
  // state.
  QTRY_COMPARE_WITH_TIMEOUT(frame->windowTitle(),
                            QStringLiteral("shop.log - Ledra " LEDRA_VERSION_SHORT), 10000);
  QCOMPARE(RowCount(*m_app), 12);
  QCOMPARE(MessagePane(*m_app), QStringLiteral("Ready"));
}

void TestAppStartup::missing_file_ends_without_window_data() {
  QTest::addColumn<QString>("name");
  QTest::newRow("file that does not exist") << "no-such.log";
  QTest::newRow("folder instead of a file") << "folder";
}

void TestAppStartup::missing_file_ends_without_window() {
  QFETCH(QString, name);
  // Made for both data rows; only the second one names it. A path that exists but is no file has
  // to end the start in the same way.
  QDir(m_folder->path()).mkdir(QStringLiteral("folder"));
  const QString path = m_folder->filePath(name);

  CModalAnswerer answerer;
  QVERIFY(!m_app->InitInstance(CommandLine({path})));
  // A failed comparison returns from the test, so m_messages[0] below is read only when there is a
  // message.
  QCOMPARE(answerer.m_messages.size(), 1);
  QVERIFY2(answerer.m_messages[0].contains(name), qPrintable(answerer.m_messages[0]));
  QCOMPARE(m_app->GetMainWnd(), nullptr);
  QVERIFY(!AnyWindowVisible());
  // A refused start still ends with exit code 0.
  QCOMPARE(m_app->ExitInstance(), 0);
}

void TestAppStartup::exit_closes_without_question() {
  const QString path = m_folder->filePath(QStringLiteral("shop.log"));
  QVERIFY(WriteLog(path, 2));
  QVERIFY(m_app->InitInstance(CommandLine({path})));
  QTRY_COMPARE_WITH_TIMEOUT(RowCount(*m_app), 2, 10000);

  // Only a recorder here: a question would block trigger() below, but the answerer notes and
  // rejects it, so the test fails instead of hanging.
  CModalAnswerer answerer;
  m_app->GetMainWnd()->GetAction(CCommandTable::ID_APP_EXIT)->trigger();
  QVERIFY(!m_app->GetMainWnd()->isVisible());
  QVERIFY(answerer.m_windowClasses.isEmpty());
  QCOMPARE(m_app->ExitInstance(), 0);
}

void TestAppStartup::about_box_is_modal_and_closes_data() {
  QTest::addColumn<QString>("how");
  QTest::newRow("OK button") << "ok";
  QTest::newRow("Esc key") << "esc";
  QTest::newRow("close box") << "close";
}

void TestAppStartup::about_box_is_modal_and_closes() {
  QFETCH(QString, how);
  QVERIFY(m_app->InitInstance(CommandLine({})));
  QString caption;
  QStringList texts;
  bool modal = false;
  bool pictured = false;
  // Runs inside the dialog's event loop while trigger() below is still waiting. A failed QVERIFY
  // in here would leave only the lambda, so the findings go into locals and are checked after the
  // dialog has closed.
  CModalAnswerer answerer([&](QWidget* window) {
    caption = window->windowTitle();
    modal = window->isModal() && QApplication::activeModalWidget() == window;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      // Picture and texts may sit in different labels, so each label is asked for both and those
      // without text are left out of the count.
      if (!label->pixmap().isNull()) pictured = true;
      if (!label->text().isEmpty()) texts.append(label->text());
    }
    if (how == QLatin1String("ok")) {
      QTest::mouseClick(window->findChild<QPushButton*>(), Qt::LeftButton);
    } else if (how == QLatin1String("esc")) {
      QTest::keyClick(window, Qt::Key_Escape);
    } else {
      window->close();
    }
  });
  m_app->GetMainWnd()->GetAction(CCommandTable::ID_APP_ABOUT)->trigger();
  // The whole list is compared, so a second modal window would fail the test as well.
  QCOMPARE(answerer.m_windowClasses, QStringList{QStringLiteral("CAboutDlg")});
  QCOMPARE(caption, QStringLiteral("About Ledra"));
  QVERIFY(modal);
  QVERIFY(pictured);
  QCOMPARE(texts.size(), 2);
  QCOMPARE(texts[0], QStringLiteral("Ledra, Version " LEDRA_VERSION_SHORT));
  QVERIFY(texts[1].startsWith(QStringLiteral("Copyright (C) ")));
  QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestAppStartup::print_setup_opens_page_setup() {
  QVERIFY(m_app->InitInstance(CommandLine({})));
  QAction* printSetup = m_app->GetMainWnd()->GetAction(CCommandTable::ID_FILE_PRINT_SETUP);
  QVERIFY(printSetup->isEnabled());
  QString title;
  CModalAnswerer answerer([&](QWidget* window) {
    title = window->windowTitle();
    RejectModal(window);
  });
  printSetup->trigger();
  QCOMPARE(title, QStringLiteral("Print Setup"));
  QCOMPARE(answerer.m_windowClasses.size(), 1);
  // The dialog is Qt's, so only a part of its class name is matched.
  QVERIFY2(answerer.m_windowClasses[0].contains(QStringLiteral("PageSetupDialog")),
           qPrintable(answerer.m_windowClasses[0]));
}

void TestAppStartup::window_comes_back_as_closed_data() {
  QTest::addColumn<int>("closedAs");
  QTest::addColumn<bool>("maximised");
  QTest::newRow("closed maximised comes back maximised") << int(Qt::WindowMaximized) << true;
  // Only the maximised state is kept. A window closed minimised must come back neither minimised
  // nor maximised, or the next start would show the person no window.
  QTest::newRow("closed minimised comes back normal") << int(Qt::WindowMinimized) << false;
  QTest::newRow("closed normal comes back normal") << int(Qt::WindowNoState) << false;
}

void TestAppStartup::window_comes_back_as_closed() {
  QFETCH(int, closedAs);
  QFETCH(bool, maximised);
  QVERIFY(m_app->InitInstance(CommandLine({})));
  m_app->GetMainWnd()->setWindowState(Qt::WindowState(closedAs));
  m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  // The new object is built before the assignment destroys the old one, so the first run must have
  // stored its state by the end of ExitInstance. The settings are not cleared in between.
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CommandLine({})));
  CMainFrame* frame = m_app->GetMainWnd();
  QVERIFY(frame->isVisible());
  QCOMPARE(frame->isMaximized(), maximised);
  QVERIFY(!frame->isMinimized());
}

void TestAppStartup::settings_never_replace_what_is_not_theirs_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("a link to a log") << "link";
  QTest::newRow("a FIFO, which must not hold the start") << "fifo";
  QTest::newRow("a file of another program") << "other";
}

void TestAppStartup::settings_never_replace_what_is_not_theirs() {
  QFETCH(QString, kind);
  const QString settings = CSettingsFile::Path();
  // The path has to be free, because link and mkfifo both fail on an existing name.
  QFile::remove(settings);
  QVERIFY(QDir().mkpath(QFileInfo(settings).path()));
  const QString log = m_folder->filePath(QStringLiteral("shop.log"));
  QVERIFY(WriteLog(log, 3));
  const QByteArray other = "# another program's notes\ncolour: blue\n";
  if (kind == "link") {
    // The settings path becomes a link to the log, so a plain write to the settings would land in
    // the log.
    QVERIFY(QFile::link(log, settings));
  } else if (kind == "fifo") {
    // Opening a FIFO for reading normally blocks until a writer comes, so a start that simply
    // opened its settings would hang here.
    QCOMPARE(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
  } else {
    QFile file(settings);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(other);
  }
  const QByteArray logBytes = ReadAll(log);
  QVERIFY(m_app->InitInstance(CommandLine({})));
  m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  // Destroyed before the checks, so that anything written as late as the destructor is seen too.
  m_app.reset();
  QCOMPARE(ReadAll(log), logBytes);
  const QFileInfo info(settings);
  // isSymLink looks at the path itself, so a regular file put in place of the link fails even
  // though the log is unchanged.
  if (kind == "link") QVERIFY(info.isSymLink());
  if (kind == "fifo") QVERIFY(!info.isFile() && info.exists());
  if (kind == "other") QCOMPARE(ReadAll(settings), other);
  // Removes the link or the FIFO itself; the log behind a link stays.
  QFile::remove(settings);
  // The next start has settings of its own again.
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CommandLine({})));
  m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  QVERIFY(QFileInfo(settings).isFile());
  QVERIFY(QSettings().childGroups().contains(QStringLiteral("Workspace")));
}

LEDRA_APP_TEST_MAIN(TestAppStartup)
#include "test_app_startup.moc"

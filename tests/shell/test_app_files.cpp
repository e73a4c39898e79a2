// The file commands as a person uses them: Open (its dialog and its one filter), New, Save and
// Save As (which never write), an open cancelled with Esc, and the display encoding.
#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDirIterator>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QUrl>
#include <QtTest>
#include <atomic>
#include <future>
#include <memory>

#include "BackgroundJob.h"
#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "LedraApp.h"
#include "LedraDoc.h"
#include "LedraVersion.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "QtScratchFolder.h"
#include "SingleDocTemplate.h"
#include "StatusBar.h"
#include "test_app_support.h"

namespace {

// The program with its file-name prompt answered by the test: the name a person would pick.
class CPromptedApp : public CLedraApp {
 public:
  // The path handed back by the prompt; unused while m_accept is false.
  QString m_answer;
  // False plays a cancelled dialog: the prompt then returns false and leaves the caller's fileName
  // as it was.
  bool m_accept = true;
  // One entry for each prompt, cancelled ones included, so its size is the number of times the
  // program asked.
  QStringList m_titles;

 protected:
  // Answers at once without running a dialog. The title is noted before m_accept is looked at, so
  // that a cancelled prompt is counted too.
  bool DoPromptFileName(QString& fileName, const QString& title, bool openFileDialog) override {
    m_titles.append(title + (openFileDialog ? QStringLiteral(" (open)") : QString()));
    if (!m_accept) return false;
    fileName = m_answer;
    return true;
  }
};

// Everything a save could touch: names, sizes, bytes and times of the files of a folder.
QStringList FolderState(const QString& folder) {
  QStringList state;
  // Folders and hidden entries are included, so a temporary or backup file left beside a log would
  // show up as well.
  QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    QFile file(path);
    QByteArray bytes;
    if (info.isFile() && file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // The time is part of the entry, so rewriting a file with identical bytes can still be
    // noticed. A file that cannot be opened is listed with no bytes.
    state.append(QStringLiteral("%1 %2 %3 %4")
                     .arg(info.fileName())
                     .arg(info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch())
                     .arg(QString::fromLatin1(bytes.toHex())));
  }
  // QDirIterator promises no order; without sorting, two equal folders could compare as different.
  state.sort();
  return state;
}

// Reads the cell through the list's model, so the text has already been decoded with the current
// display encoding.
QString CellText(CLedraApp& app, int row, int column) {
  QAbstractItemModel* model = app.GetDocTemplate()->GetView()->GetListCtrl().model();
  return model->index(row, column).data(Qt::DisplayRole).toString();
}

int RowCount(CLedraApp& app) {
  QAbstractItemModel* model = app.GetDocTemplate()->GetView()->GetListCtrl().model();
  // A list without a model counts as empty.
  return model ? model->rowCount() : 0;
}

QString MessagePane(CLedraApp& app) {
  return app.GetMainWnd()->findChild<CStatusBar*>()->GetPaneText(0);
}

// The entry of View > Encoding for code page `name`.
QAction* EncodingMenuEntry(CLedraApp& app, const QString& name) {
  for (QAction* action : app.GetMainWnd()->findChildren<QAction*>()) {
    // Matches the code page name kept in the action's data, not the visible menu text. The
    // comparison is case-sensitive, so callers must spell the name as the menu stores it, as in
    // "ISO-8859-2".
    if (action->isCheckable() && action->data().toString() == name) return action;
  }
  return nullptr;
}

// The model column, counted from 0, in which the memberName passed to MakeLog appears.
constexpr int kMemberNameColumn = 10;
// The longest time a wait may take, not a fixed delay: each wait ends as soon as its condition
// holds.
constexpr int kWaitMs = 10000;

}  // namespace

// Drives the program's own objects inside the test process, on logs made in a scratch folder. Most
// slots follow one pattern: start the application, open a log with a known number of rows, trigger
// a command or send an event, then compare title, rows and messages. Different row counts tell
// which log is showing.
class TestAppFiles : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void open_dialog_lists_every_file_data();
  void open_dialog_lists_every_file();
  void open_command_opens_chosen_file();
  void open_dialog_keeps_its_state_in_own_settings();
  void dropped_files_open_the_first_data();
  void dropped_files_open_the_first();
  void a_drop_is_taken_as_a_copy_only_data();
  void a_drop_is_taken_as_a_copy_only();
  void new_empties_list_and_title();
  void save_writes_nothing_data();
  void save_writes_nothing();
  void save_as_dialog_replacing_a_file_writes_nothing();
  void open_shows_progress_in_status_bar();
  void esc_cancels_open_and_keeps_previous_document();
  void second_open_replaces_running_one();
  void closing_during_a_stalled_read_waits_for_nothing();
  void encoding_choice_redecodes_texts_data();
  void encoding_choice_redecodes_texts();
  void encoding_choice_comes_back_after_restart();
  void encoding_switch_at_startup();
  void encoding_switch_ticks_the_menu_and_is_saved();

 private:
  bool Open(const QString& path);
  QString MakeLog(const QString& name, int count, const QByteArray& memberName = "Ann Lee");

  // Declared before m_app and so destroyed after it, the same order that cleanup() follows.
  std::unique_ptr<CScratchFolder> m_folder;
  std::unique_ptr<CPromptedApp> m_app;
};

// Qt Test calls this before every test and every data row. InitInstance() is left to the test,
// which may first need to make logs or parse a command line.
void TestAppFiles::init() {
  // Settings outlive an application object: a code page or recent file saved by an earlier test
  // would otherwise carry over into this one.
  QSettings().clear();
  m_folder = std::make_unique<CScratchFolder>();
  m_app = std::make_unique<CPromptedApp>();
}

// Runs after failed tests too, since a failed check merely returns from the test. Some tests have
// no window, and others have already closed it and called ExitInstance(), so both calls here may
// be the second ones.
void TestAppFiles::cleanup() {
  if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  m_app.reset();
  m_folder.reset();
}

bool TestAppFiles::Open(const QString& path) {
  // The spy must exist before the open starts. OpenDocumentFile() only starts the load, and wait()
  // counts just the signals that arrive while it waits, so this relies on the result coming
  // through the event loop.
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  return m_app->OpenDocumentFile(path) && opened.wait(kWaitMs);
}

// Returns an empty string when the log could not be written, which callers check or which makes
// the following open fail.
QString TestAppFiles::MakeLog(const QString& name, int count, const QByteArray& memberName) {
  const QString path = m_folder->filePath(name);
  return WriteLog(path, count, memberName) ? path : QString();
}

void TestAppFiles::open_dialog_lists_every_file_data() {
  QTest::addColumn<QStringList>("files");
  // Read as a plain wildcard, *.* matches only names that contain a dot; "usage" and "README" must
  // be listed all the same.
  QTest::newRow("names with and without a dot") << QStringList{"shop.log", "usage", "README"};
  QTest::newRow("name ending in a dot and one with two dots")
      << QStringList{"trailing.", "shop.2024.log"};
}

void TestAppFiles::open_dialog_lists_every_file() {
  QFETCH(QStringList, files);
  for (const QString& name : files) QVERIFY(!MakeLog(name, 1).isEmpty());

  QFileDialog dialog;
  // Called without an application instance: the dialog gets the program's own setup, but is shown
  // without being run modally, so the test can look inside it.
  CLedraApp::ConfigureFileDialog(dialog, true);
  dialog.setDirectory(m_folder->path());
  dialog.show();

  // This is the object name of a child in Qt's own file dialog. A native dialog has no such child,
  // and the check below would fail.
  auto* filters = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
  QVERIFY(filters);
  QCOMPARE(filters->count(), 1);
  QCOMPARE(filters->currentText(), QStringLiteral("All Files (*.*)"));

  auto* list = dialog.findChild<QListView*>(QStringLiteral("listView"));
  QVERIFY(list);
  // The dialog's file model reads the folder in the background, so the rows appear some time after
  // show().
  QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(list->rootIndex()), files.size(), kWaitMs);
  QStringList listed;
  for (int row = 0; row < files.size(); ++row) {
    const QModelIndex index = list->model()->index(row, 0, list->rootIndex());
    // A file that fails the name filter can still be listed but greyed out, so being present is
    // not enough.
    QVERIFY(index.flags() & Qt::ItemIsEnabled);
    listed.append(index.data().toString());
  }
  // Both lists are sorted the same way, because the dialog's own order may differ from that of
  // QStringList.
  listed.sort();
  files.sort();
  QCOMPARE(listed, files);
}

void TestAppFiles::open_command_opens_chosen_file() {
  // The real Open dialog, answered as a person would: pick the file without a dot, press Open.
  auto* app = new CLedraApp;
  // Takes ownership at once, so that a check that fails and returns early still destroys the
  // application.
  std::unique_ptr<CLedraApp> realApp(app);
  QVERIFY(app->InitInstance(CCommandLineInfo()));
  const QString path = MakeLog("usage", 4);
  QString title;
  // Set up before the command is triggered, because the modal dialog runs inside trigger(). Any
  // window other than the file dialog is rejected, so an unexpected message cannot hold up the
  // test.
  CModalAnswerer answerer([&](QWidget* window) {
    auto* dialog = qobject_cast<QFileDialog*>(window);
    if (!dialog) return RejectModal(window);
    title = dialog->windowTitle();
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    name->setText(path);
    QTest::keyClick(name, Qt::Key_Return);
  });
  QSignalSpy opened(app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  // trigger() returns once the dialog has been answered; the load it started then reports through
  // the event loop, where the spy waits for it.
  app->GetMainWnd()->GetAction(CCommandTable::ID_FILE_OPEN)->trigger();
  QVERIFY(opened.wait(kWaitMs));
  QCOMPARE(title, QStringLiteral("Open"));
  QCOMPARE(app->GetMainWnd()->windowTitle(), QStringLiteral("usage - Ledra " LEDRA_VERSION_SHORT));
  QCOMPARE(RowCount(*app), 4);
  app->GetMainWnd()->close();
  app->ExitInstance();
}

void TestAppFiles::open_dialog_keeps_its_state_in_own_settings() {
  const QString shared =
      QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
          .filePath(QStringLiteral("QtProject.conf"));
  // A file left by an earlier run or another Qt program would look as if this dialog had written
  // it.
  QFile::remove(shared);
  auto* app = new CLedraApp;
  std::unique_ptr<CLedraApp> realApp(app);
  QVERIFY(app->InitInstance(CCommandLineInfo()));
  CModalAnswerer answerer([&](QWidget* window) {
    // The folder is changed and the dialog then cancelled: the last folder must be remembered even
    // when nothing is opened.
    if (auto* dialog = qobject_cast<QFileDialog*>(window)) dialog->setDirectory(m_folder->path());
    RejectModal(window);
  });
  app->GetMainWnd()->GetAction(CCommandTable::ID_FILE_OPEN)->trigger();
  QCOMPARE(answerer.m_windowClasses, QStringList{QStringLiteral("QFileDialog")});
  QVERIFY2(!QFile::exists(shared), qPrintable(shared));
  const QUrl lastFolder(QSettings().value(QStringLiteral("FileDialog/lastVisited")).toString());
  // Canonical paths are compared because the scratch folder may be reached through a symbolic
  // link.
  QCOMPARE(QFileInfo(lastFolder.toLocalFile()).canonicalFilePath(),
           QFileInfo(m_folder->path()).canonicalFilePath());
  app->GetMainWnd()->close();
  app->ExitInstance();
}

void TestAppFiles::dropped_files_open_the_first_data() {
  QTest::addColumn<QStringList>("names");  // "" stands for a web address
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("opened");  // empty: the first document stays
  QTest::addColumn<int>("warnings");
  QTest::newRow("one log opens") << QStringList{"dropped.log"} << true << "dropped.log" << 0;
  QTest::newRow("of two logs the first opens")
      << QStringList{"dropped.log", "other.log"} << true << "dropped.log" << 0;
  QTest::newRow("missing file warns and changes nothing")
      << QStringList{"missing.log"} << true << "" << 1;
  QTest::newRow("web address is refused") << QStringList{""} << false << "" << 0;
}

void TestAppFiles::dropped_files_open_the_first() {
  QFETCH(QStringList, names);
  QFETCH(bool, accepted);
  QFETCH(QString, opened);
  QFETCH(int, warnings);
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  // The logs have 3, 5 and 9 rows, so the row count alone tells which is showing: 5 means the
  // dropped one, 3 the first document, 9 the wrong file of the two.
  QVERIFY(Open(MakeLog("first.log", 3)));
  QVERIFY(!MakeLog("dropped.log", 5).isEmpty());
  QVERIFY(!MakeLog("other.log", 9).isEmpty());
  QList<QUrl> urls;
  for (const QString& name : names) {
    urls.append(name.isEmpty() ? QUrl(QStringLiteral("https://example.org/shop.log"))
                               : QUrl::fromLocalFile(m_folder->filePath(name)));
  }
  QMimeData data;
  data.setUrls(urls);

  CMainFrame* frame = m_app->GetMainWnd();
  const QPoint at = frame->rect().center();
  // The drag is played by events sent straight to the window, so no real drag or mouse is needed.
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &enter);
  QCOMPARE(enter.isAccepted(), accepted);
  // A drag refused on entering never leads to a drop, so this row ends here.
  if (!accepted) return;
  CModalAnswerer answerer;
  // Created after first.log has opened, so it counts only what the drop brings.
  QSignalSpy openedSpy(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(frame, &drop);
  QVERIFY(drop.isAccepted());
  if (opened.isEmpty()) {
    // The queued open of the dropped path has run: its warning is answered and no job is left.
    QTRY_COMPARE_WITH_TIMEOUT(answerer.m_messages.size(), warnings, kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(m_app->GetDocTemplate()->GetDocument()->IsIdle(), kWaitMs);
    // Checked after the document is idle, when zero means that no open succeeded rather than that
    // none has finished yet.
    QCOMPARE(openedSpy.size(), 0);
    QCOMPARE(frame->windowTitle(), QStringLiteral("first.log - Ledra " LEDRA_VERSION_SHORT));
  } else {
    QVERIFY(openedSpy.wait(kWaitMs));
    QCOMPARE(frame->windowTitle(), opened + QStringLiteral(" - Ledra " LEDRA_VERSION_SHORT));
    QCOMPARE(RowCount(*m_app), 5);
  }
  QCOMPARE(answerer.m_messages.size(), warnings);
}

void TestAppFiles::a_drop_is_taken_as_a_copy_only_data() {
  QTest::addColumn<int>("actions");  // Qt::DropActions the source offers
  QTest::addColumn<int>("modifiers");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("a move proposed (Shift), a copy possible")
      << int(Qt::MoveAction | Qt::CopyAction) << int(Qt::ShiftModifier) << true;
  QTest::newRow("a copy proposed")
      << int(Qt::MoveAction | Qt::CopyAction) << int(Qt::ControlModifier) << true;
  // The source offers no copy, so there is no action the window could accept.
  QTest::newRow("a move only is refused") << int(Qt::MoveAction) << int(Qt::NoModifier) << false;
}

// A file manager that honours a move deletes the original: whatever the drag proposes, the
// window answers each step of it (enter, move, drop) with a copy, or refuses the drag.
void TestAppFiles::a_drop_is_taken_as_a_copy_only() {
  QFETCH(int, actions);
  QFETCH(int, modifiers);
  QFETCH(bool, accepted);
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  const QString path = MakeLog("dropped.log", 5);
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  CMainFrame* frame = m_app->GetMainWnd();
  const QPoint at = frame->rect().center();
  const auto possible = Qt::DropActions(actions);
  const auto keys = Qt::KeyboardModifiers(modifiers);
  QDragEnterEvent enter(at, possible, &data, Qt::LeftButton, keys);
  // Secures the premise of the Shift row: if Qt did not propose a move here, the row would prove
  // nothing about turning one into a copy.
  if (modifiers == int(Qt::ShiftModifier)) QCOMPARE(enter.proposedAction(), Qt::MoveAction);
  QApplication::sendEvent(frame, &enter);
  QCOMPARE(enter.isAccepted(), accepted);
  // Each event is an object of its own that starts with the proposed action, so the copy chosen on
  // entering does not carry over and must be set again for the move and the drop.
  QDragMoveEvent move(at, possible, &data, Qt::LeftButton, keys);
  QApplication::sendEvent(frame, &move);
  QCOMPARE(move.isAccepted(), accepted);
  QSignalSpy openedSpy(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QDropEvent drop(at, possible, &data, Qt::LeftButton, keys);
  QApplication::sendEvent(frame, &drop);
  QCOMPARE(drop.isAccepted(), accepted);
  if (!accepted) {
    QCOMPARE(openedSpy.size(), 0);
    return;
  }
  // The drop action is what the source of a drag gets to hear, so accepting the event is not
  // enough: it has to say copy.
  QCOMPARE(enter.dropAction(), Qt::CopyAction);
  QCOMPARE(move.dropAction(), Qt::CopyAction);
  QCOMPARE(drop.dropAction(), Qt::CopyAction);
  QVERIFY(openedSpy.wait(kWaitMs));
  QVERIFY(QFile::exists(path));
}

void TestAppFiles::new_empties_list_and_title() {
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  QVERIFY(Open(MakeLog("shop.log", 5)));
  QCOMPARE(RowCount(*m_app), 5);
  m_app->GetMainWnd()->GetAction(CCommandTable::ID_FILE_NEW)->trigger();
  // Nothing is waited for: New must have taken effect by the time trigger() returns, unlike an
  // open.
  QCOMPARE(m_app->GetMainWnd()->windowTitle(),
           QStringLiteral("Untitled - Ledra " LEDRA_VERSION_SHORT));
  QCOMPARE(RowCount(*m_app), 0);
  QCOMPARE(m_app->GetDocTemplate()->GetDocument()->GetPathName(), QString());
}

void TestAppFiles::save_writes_nothing_data() {
  QTest::addColumn<bool>("openLog");
  QTest::addColumn<bool>("readOnly");
  QTest::addColumn<QString>("answer");  // name picked in Save As; empty: cancelled
  QTest::addColumn<int>("prompts");

  // A document that already has a path and a writable file is saved without a prompt; the untitled
  // and read-only rows below each ask once.
  QTest::newRow("named log saved in place") << true << false << "" << 0;
  QTest::newRow("untitled saved under a new name") << false << false << "new.log" << 1;
  QTest::newRow("untitled saved over another log") << false << false << "other.log" << 1;
  QTest::newRow("untitled, Save As cancelled") << false << false << "" << 1;
  QTest::newRow("read-only log asks, then saved over itself") << true << true << "shop.log" << 1;
  QTest::newRow("read-only log saved under a new name") << true << true << "copy.log" << 1;
}

void TestAppFiles::save_writes_nothing() {
  QFETCH(bool, openLog);
  QFETCH(bool, readOnly);
  QFETCH(QString, answer);
  QFETCH(int, prompts);

  const QString log = MakeLog("shop.log", 3);
  QVERIFY(!MakeLog("other.log", 2).isEmpty());
  // The owner keeps the right to read, so the log can still be opened and FolderState() can still
  // read its bytes.
  if (readOnly) QVERIFY(QFile::setPermissions(log, QFile::ReadOwner | QFile::ReadGroup));
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  if (openLog) QVERIFY(Open(log));
  // Taken after the permissions are set and the log is open, so that only the save lies between
  // the two states.
  const QStringList before = FolderState(m_folder->path());

  // An empty answer means the prompt is cancelled. filePath() then yields the folder itself, which
  // the prompt never hands out.
  m_app->m_accept = !answer.isEmpty();
  m_app->m_answer = m_folder->filePath(answer);
  CModalAnswerer answerer;
  QAction* save = m_app->GetMainWnd()->GetAction(CCommandTable::ID_FILE_SAVE);
  QVERIFY(save->isEnabled());
  save->trigger();

  QCOMPARE(m_app->m_titles.size(), prompts);
  if (prompts > 0) QCOMPARE(m_app->m_titles[0], QStringLiteral("Save As"));
  QCOMPARE(FolderState(m_folder->path()), before);
  // The program must not put up a message either, whether the name was given or the prompt
  // cancelled.
  QVERIFY(answerer.m_windowClasses.isEmpty());
  QCOMPARE(RowCount(*m_app), openLog ? 3 : 0);
}

void TestAppFiles::save_as_dialog_replacing_a_file_writes_nothing() {
  // The real Save As dialog: the person types the name of an existing log and agrees to replace.
  auto app = std::make_unique<CLedraApp>();
  QVERIFY(app->InitInstance(CCommandLineInfo()));
  const QString victim = MakeLog("victim.log", 2);
  const QStringList before = FolderState(m_folder->path());
  // Two windows follow each other: Return in the file dialog brings up the question about
  // replacing, which is answered with Yes. The handler is called for each and tells them apart by
  // type.
  CModalAnswerer answerer([&](QWidget* window) {
    if (auto* dialog = qobject_cast<QFileDialog*>(window)) {
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      name->setText(victim);
      QTest::keyClick(name, Qt::Key_Return);
    } else if (auto* box = qobject_cast<QMessageBox*>(window)) {
      box->button(QMessageBox::Yes)->click();
    } else {
      RejectModal(window);
    }
  });
  app->GetMainWnd()->GetAction(CCommandTable::ID_FILE_SAVE)->trigger();
  // The order matters: the question must come after the file dialog, and no third window may
  // appear.
  QCOMPARE(answerer.m_windowClasses,
           (QStringList{QStringLiteral("QFileDialog"), QStringLiteral("QMessageBox")}));
  // value(0) gives an empty string when no message was recorded, so the check fails instead of
  // reading past the end.
  QVERIFY2(answerer.m_messages.value(0).contains(QStringLiteral("victim.log")),
           qPrintable(answerer.m_messages.value(0)));
  QCOMPARE(FolderState(m_folder->path()), before);
  app->GetMainWnd()->close();
  app->ExitInstance();
}

void TestAppFiles::open_shows_progress_in_status_bar() {
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  const QString log = MakeLog("big.log", 50);
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QVERIFY(m_app->OpenDocumentFile(log));
  // Read before the event loop runs again, so the load cannot have been reported as finished,
  // however small the log. The percentage itself is left unchecked, since it depends on how far
  // the reader has got.
  const QString progress = MessagePane(*m_app);
  QVERIFY2(progress.startsWith(QStringLiteral("Opening big.log... ")), qPrintable(progress));
  QVERIFY2(progress.endsWith(QStringLiteral("%  (Esc to cancel)")), qPrintable(progress));
  QVERIFY(opened.wait(kWaitMs));
  QCOMPARE(MessagePane(*m_app), QStringLiteral("Ready"));
}

void TestAppFiles::esc_cancels_open_and_keeps_previous_document() {
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  QVERIFY(Open(MakeLog("first.log", 3)));
  const QString second = MakeLog("second.log", 7);
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QSignalSpy cancelled(m_app->GetDocTemplate(), &CSingleDocTemplate::openCancelled);

  QVERIFY(m_app->OpenDocumentFile(second));
  // Before the loader's result can arrive: it is delivered through the event loop.
  QTest::keyClick(&m_app->GetDocTemplate()->GetView()->GetListCtrl(), Qt::Key_Escape);
  // The signal must have been sent by the time the key press returns; the loader's thread may
  // still be running then, which is why the idle check follows.
  QCOMPARE(cancelled.size(), 1);
  // The cancelled load has ended and its result was dropped.
  QTRY_VERIFY_WITH_TIMEOUT(m_app->GetDocTemplate()->GetDocument()->IsIdle(), kWaitMs);

  QCOMPARE(opened.size(), 0);
  QCOMPARE(m_app->GetMainWnd()->windowTitle(),
           QStringLiteral("first.log - Ledra " LEDRA_VERSION_SHORT));
  QCOMPARE(RowCount(*m_app), 3);
  QCOMPARE(MessagePane(*m_app), QStringLiteral("Ready"));
  // A cancelled open must not enter the recent files: first.log still heads the menu, not
  // second.log.
  QVERIFY(RecentFileMenuTexts(*m_app).constFirst().endsWith(QStringLiteral("first.log")));
}

void TestAppFiles::second_open_replaces_running_one() {
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  const QString first = MakeLog("first.log", 3);
  const QString second = MakeLog("second.log", 7);
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QVERIFY(m_app->OpenDocumentFile(first));
  // No event has been handled since the first open began, so its result cannot have been delivered
  // and this call always meets a running open.
  QVERIFY(m_app->OpenDocumentFile(second));
  QVERIFY(opened.wait(kWaitMs));
  // The replaced open of the first has ended too: it brought nothing.
  QTRY_VERIFY_WITH_TIMEOUT(m_app->GetDocTemplate()->GetDocument()->IsIdle(), kWaitMs);
  // Exactly one signal, carrying the second path: the replaced open must not report itself, not
  // even late.
  QCOMPARE(opened.size(), 1);
  QCOMPARE(opened[0][0].toString(), second);
  QCOMPARE(m_app->GetMainWnd()->windowTitle(),
           QStringLiteral("second.log - Ledra " LEDRA_VERSION_SHORT));
  QCOMPARE(RowCount(*m_app), 7);
}

// A read of a stalled disk may never return: closing the window must neither wait for it nor
// let its late result reach a program that is shutting down.
void TestAppFiles::closing_during_a_stalled_read_waits_for_nothing() {
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  QVERIFY(Open(MakeLog("first.log", 3)));
  // The hook runs on the reading thread and may outlive the document, so it captures copies of
  // shared objects instead of references to locals of this test.
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = gate->get_future().share();
  auto reading = std::make_shared<std::promise<void>>();
  // A promise can be fulfilled only once and throws the second time. The flag lets just the first
  // read announce itself, however many reads follow.
  auto told = std::make_shared<std::atomic<bool>>(false);
  // Installed after first.log has opened, so only the second load is held. Every read waits here
  // until the gate opens, and later ones then pass straight through.
  m_app->GetDocTemplate()->GetDocument()->SetReadHook([released, reading, told](uint64_t, size_t) {
    if (!told->exchange(true)) reading->set_value();
    released.wait();
  });
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QVERIFY(m_app->OpenDocumentFile(MakeLog("stalled.log", 5)));
  // Makes sure that a read is really held before the window closes; otherwise the close might come
  // before reading had begun and the test would show nothing.
  QCOMPARE(reading->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

  // Both return while the read is still held: had either waited for it, the test would hang.
  QVERIFY(m_app->GetMainWnd()->close());
  m_app->ExitInstance();
  // Must follow both calls above. The reading thread is let go only now, to a program that has
  // already shut down.
  gate->set_value();
  // The released read's thread has ended and what it brought went nowhere.
  QTRY_COMPARE_WITH_TIMEOUT(CBackgroundJob::RunningCount(), 0, kWaitMs);
  QCOMPARE(opened.size(), 0);
}

void TestAppFiles::encoding_choice_redecodes_texts_data() {
  QTest::addColumn<QString>("codePage");
  QTest::addColumn<QString>("shown");
  // The log holds the single byte E9 in the name. CP1252 reads it as U+00E9 and CP1251 as U+0439,
  // so the same byte shows which code page is in use.
  QTest::newRow("Western shows e acute") << "CP1252" << QStringLiteral("Ren\u00e9 Roy");
  QTest::newRow("Cyrillic shows short i") << "CP1251" << QStringLiteral("Ren\u0439 Roy");
}

void TestAppFiles::encoding_choice_redecodes_texts() {
  QFETCH(QString, codePage);
  QFETCH(QString, shown);
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  QVERIFY(Open(MakeLog("names.log", 1, "Ren\xe9 Roy")));
  // With settings cleared and no --encoding switch, the byte is first shown as in the Western code
  // page.
  QCOMPARE(CellText(*m_app, 0, kMemberNameColumn), QStringLiteral("Ren\u00e9 Roy"));
  QAction* entry = EncodingMenuEntry(*m_app, codePage);
  QVERIFY(entry);
  entry->trigger();
  // The log is not opened again: the records keep their bytes, and the texts are decoded anew when
  // the cell is read.
  QCOMPARE(CellText(*m_app, 0, kMemberNameColumn), shown);
  QVERIFY(entry->isChecked());
}

void TestAppFiles::encoding_choice_comes_back_after_restart() {
  const QString log = MakeLog("names.log", 1, "Ren\xe9 Roy");
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  EncodingMenuEntry(*m_app, QStringLiteral("CP1251"))->trigger();
  m_app->GetMainWnd()->close();
  m_app->ExitInstance();

  // init() does not run between the two applications, so the settings written by the first are
  // what the second starts from.
  m_app = std::make_unique<CPromptedApp>();
  CCommandLineInfo info;
  QVERIFY(info.ParseCommandLine({"ledra", log}));
  QVERIFY(m_app->InitInstance(info));
  // InitInstance() starts the open named on the command line, before a spy could be attached
  // through this test's usual path, so the row count is polled instead.
  QTRY_COMPARE_WITH_TIMEOUT(RowCount(*m_app), 1, kWaitMs);
  QCOMPARE(CellText(*m_app, 0, kMemberNameColumn), QStringLiteral("Ren\u0439 Roy"));
  QVERIFY(EncodingMenuEntry(*m_app, QStringLiteral("CP1251"))->isChecked());
}

void TestAppFiles::encoding_switch_at_startup() {
  const QString log = MakeLog("names.log", 1, "Ren\xe9 Roy");
  CCommandLineInfo info;
  // The settings are empty here, so the Cyrillic text and the ticked entry can come only from the
  // switch.
  QVERIFY(info.ParseCommandLine({"ledra", "--encoding", "CP1251", log}));
  QVERIFY(m_app->InitInstance(info));
  QTRY_COMPARE_WITH_TIMEOUT(RowCount(*m_app), 1, kWaitMs);
  QCOMPARE(CellText(*m_app, 0, kMemberNameColumn), QStringLiteral("Ren\u0439 Roy"));
  QVERIFY(EncodingMenuEntry(*m_app, QStringLiteral("CP1251"))->isChecked());
}

void TestAppFiles::encoding_switch_ticks_the_menu_and_is_saved() {
  const QString log = MakeLog("names.log", 1, "Ren\xe9 Roy");
  CCommandLineInfo info;
  // Given in lower case on purpose: the menu lookup and the saved value below both expect the
  // spelling "ISO-8859-2".
  QVERIFY(info.ParseCommandLine({"ledra", "--encoding", "iso-8859-2", log}));
  QVERIFY(m_app->InitInstance(info));
  QTRY_COMPARE_WITH_TIMEOUT(RowCount(*m_app), 1, kWaitMs);
  // E9 is the same letter in ISO-8859-2 and CP1252, so this text cannot tell the two apart; the
  // ticks checked below do.
  QCOMPARE(CellText(*m_app, 0, kMemberNameColumn), QStringLiteral("Ren\u00e9 Roy"));
  QAction* entry = EncodingMenuEntry(*m_app, QStringLiteral("ISO-8859-2"));
  QVERIFY(entry);
  QVERIFY(entry->isChecked());
  QVERIFY(!EncodingMenuEntry(*m_app, QStringLiteral("CP1252"))->isChecked());
  // Writes the settings without closing the window, so the saved name can be read back straight
  // away.
  m_app->GetMainWnd()->SaveWorkspace();
  QCOMPARE(QSettings().value("Workspace/CodePage").toString(), QStringLiteral("ISO-8859-2"));
}

LEDRA_APP_TEST_MAIN(TestAppFiles)
#include "test_app_files.moc"

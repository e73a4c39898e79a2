// The recent-file list: its order and limit, the shortened names of the File menu, the entries
// kept across a restart, and an entry that no longer opens.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>
#include <memory>

#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "FileName.h"
#include "LedraApp.h"
#include "LedraDoc.h"
#include "LedraVersion.h"
#include "MainFrame.h"
#include "QtScratchFolder.h"
#include "RecentFileList.h"
#include "SingleDocTemplate.h"
#include "test_app_support.h"

// Checks the recent-file list at two levels: CRecentFileList by itself with invented paths, and
// the running application through its File menu and settings. init() clears the settings and makes
// a scratch folder but starts nothing, so that a test decides when the application reads the
// settings. MakeLog() writes a small log there, Open() loads it, which puts it at the top of the
// list, and Stop() followed by Start() acts as a restart, with the settings carrying the list from
// one run to the next. The tests number menu entries from 0, most recent first.
class TestAppRecentFiles : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void abbreviates_data();
  void abbreviates();
  void list_keeps_most_recent_first_data();
  void list_keeps_most_recent_first();
  void two_instances_merge_their_lists_data();
  void two_instances_merge_their_lists();
  void menu_lists_four_most_recent_first();
  void menu_entry_opens_its_file();
  void empty_list_leaves_recent_file_disabled();
  void list_survives_restart();
  void settings_hold_file_entries();
  void missing_file_is_dropped_after_warning();
  void long_path_is_shortened_in_menu();
  void name_that_is_not_utf8_reopens_after_restart();

 private:
  // Starts the program without a file, as a fresh run.
  void Start();
  void Stop();
  bool Open(const QString& path);
  QString MakeLog(const QString& name);

  std::unique_ptr<CScratchFolder> m_folder;
  std::unique_ptr<CLedraApp> m_app;
};

void TestAppRecentFiles::init() {
  QSettings().clear();
  m_folder = std::make_unique<CScratchFolder>();
  QVERIFY(m_folder->isValid());
}

void TestAppRecentFiles::cleanup() {
  Stop();
  m_folder.reset();
}

void TestAppRecentFiles::Start() {
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
}

void TestAppRecentFiles::Stop() {
  // cleanup() calls this after the tests of the list alone too, and those start no application.
  if (!m_app) return;
  if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  m_app.reset();
}

bool TestAppRecentFiles::Open(const QString& path) {
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  if (!m_app->OpenDocumentFile(path)) return false;
  return opened.wait(10000);
}

QString TestAppRecentFiles::MakeLog(const QString& name) {
  const QString path = m_folder->filePath(name);
  // name may contain folders, as in "billing/archive/2024/march/shop & bar.log", and these have to
  // exist before the file is written. An empty result tells that writing failed.
  QDir().mkpath(QFileInfo(path).absolutePath());
  return WriteLog(path, 3) ? path : QString();
}

void TestAppRecentFiles::abbreviates_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("shown");

  QTest::newRow("short path unchanged") << "/home/ann/shop.log"
                                        << "/home/ann/shop.log";
  QTest::newRow("exactly 30 characters unchanged") << "/home/ann/logs/2024/shop-1.log"
                                                   << "/home/ann/logs/2024/shop-1.log";
  // "/home", "/...", "/2024" and "/shop.log" make 5 + 4 + 5 + 9 = 23 characters; "/archive" would
  // bring them to 31, over the limit of 30.
  QTest::newRow("first folder, dots, last folders that fit")
      << "/home/alice/work/billing/archive/2024/shop.log"
      << "/home/.../2024/shop.log";
  // Reaches the limit exactly: 8 for "/srv/...", 16 for the folders g to n and 6 for "/x.log" are
  // 30.
  QTest::newRow("as many last folders as fit") << "/srv/a/b/c/d/e/f/g/h/i/j/k/l/m/n/x.log"
                                               << "/srv/.../g/h/i/j/k/l/m/n/x.log";
  QTest::newRow("only the file name fits") << "/home/alice/a-rather-long-file-name.log"
                                           << "a-rather-long-file-name.log";
  QTest::newRow("file name longer than the limit") << "/tmp/usage-log-of-the-main-branch-2024.log"
                                                   << "usage-log-of-the-main-branch-2024.log";
  QTest::newRow("file right under the root") << "/a-very-long-log-file-name-in-root.log"
                                             << "a-very-long-log-file-name-in-root.log";
}

void TestAppRecentFiles::abbreviates() {
  QFETCH(QString, path);
  QFETCH(QString, shown);
  const QString abbreviated = CRecentFileList::AbbreviateName(path, 30);
  QCOMPARE(abbreviated, shown);
  // A file name is not cut, so the limit holds only when the name itself fits: one of 37
  // characters comes back whole.
  if (QFileInfo(path).fileName().size() <= 30) QVERIFY(abbreviated.size() <= 30);
}

void TestAppRecentFiles::list_keeps_most_recent_first_data() {
  QTest::addColumn<QStringList>("added");
  QTest::addColumn<QStringList>("listed");

  QTest::newRow("most recent first")
      << QStringList{"/l/a", "/l/b", "/l/c"} << QStringList{"/l/c", "/l/b", "/l/a"};
  QTest::newRow("fifth file pushes the oldest out")
      << QStringList{"/l/a", "/l/b", "/l/c", "/l/d", "/l/e"}
      << QStringList{"/l/e", "/l/d", "/l/c", "/l/b"};
  QTest::newRow("same file again moves to the top")
      << QStringList{"/l/a", "/l/b", "/l/c", "/l/a"} << QStringList{"/l/a", "/l/c", "/l/b"};
  // "x/.." and "//" are resolved in the text of the path before it is compared; the test makes no
  // such files.
  QTest::newRow("same file spelled differently is one entry")
      << QStringList{"/l/a", "/l/x/../a", "/l//a"} << QStringList{"/l/a"};
}

void TestAppRecentFiles::list_keeps_most_recent_first() {
  QFETCH(QStringList, added);
  QFETCH(QStringList, listed);
  CRecentFileList list(CLedraApp::kRecentFileSection, CLedraApp::kRecentFileEntry, 4);
  for (const QString& path : added) list.Add(path);
  QStringList names;
  for (int i = 0; i < list.GetSize(); ++i) names.append(list[i]);
  QCOMPARE(names, listed);
}

void TestAppRecentFiles::two_instances_merge_their_lists_data() {
  // Each step is "INSTANCE FILE TIME": instance A or B uses FILE (or removes it, "-FILE") at TIME
  // and saves its list; both instances read the empty list at the start.
  QTest::addColumn<QStringList>("steps");
  QTest::addColumn<QStringList>("listed");

  QTest::newRow("the other instance's file is kept")
      << QStringList{"A a 10", "B b 20"} << QStringList{"/l/b", "/l/a"};
  QTest::newRow("interleaved by time of use") << QStringList{"A a 10", "B b 20", "A c 30", "B d 40"}
                                              << QStringList{"/l/d", "/l/c", "/l/b", "/l/a"};
  // Six files were used at times 10 to 60; the limit of 4 keeps those of 60, 50, 40 and 30,
  // whichever instance used them.
  QTest::newRow("length limit keeps the latest used")
      << QStringList{"A a 10", "B b 20", "A c 30", "B d 40", "A e 50", "B f 60"}
      << QStringList{"/l/f", "/l/e", "/l/d", "/l/c"};
  QTest::newRow("file used again in the other instance moves up")
      << QStringList{"A a 10", "B b 20", "A c 30", "B a 40"} << QStringList{"/l/a", "/l/c", "/l/b"};
  QTest::newRow("removed file stays out")
      << QStringList{"A a 10", "B b 20", "B -a 30"} << QStringList{"/l/b"};
  // A still has the file in its own list from time 10. Its use at 40 is later than the removal at
  // 30 and therefore counts.
  QTest::newRow("file used after its removal comes back")
      << QStringList{"A a 10", "B b 20", "B -a 30", "A a 40"} << QStringList{"/l/a", "/l/b"};
}

void TestAppRecentFiles::two_instances_merge_their_lists() {
  QFETCH(QStringList, steps);
  QFETCH(QStringList, listed);
  auto names = [](const CRecentFileList& list) {
    QStringList result;
    for (int i = 0; i < list.GetSize(); ++i) result.append(list[i]);
    return result;
  };
  CRecentFileList a(CLedraApp::kRecentFileSection, CLedraApp::kRecentFileEntry, 4);
  CRecentFileList b(CLedraApp::kRecentFileSection, CLedraApp::kRecentFileEntry, 4);
  // Two QSettings objects over the same store play the two instances. Both lists are read before
  // the first step, so what one learns of the other afterwards comes through WriteList().
  QSettings settingsA;
  QSettings settingsB;
  a.ReadList(settingsA);
  b.ReadList(settingsB);
  CRecentFileList* last = nullptr;
  for (const QString& step : steps) {
    const QStringList parts = step.split(QLatin1Char(' '));
    CRecentFileList& list = parts[0] == QLatin1String("A") ? a : b;
    QSettings& settings = parts[0] == QLatin1String("A") ? settingsA : settingsB;
    const qint64 time = parts[2].toLongLong();
    if (parts[1].startsWith(QLatin1Char('-'))) {
      // B can remove a file it did not add only after its own WriteList() has brought it in: in "B
      // b 20", "B -a 30" the first step merges A's file into B's list. A file not found fails the
      // step.
      const qsizetype index = names(list).indexOf(QStringLiteral("/l/") + parts[1].mid(1));
      QVERIFY2(index >= 0, qPrintable(step));
      list.Remove(int(index), time);
    } else {
      list.Add(QStringLiteral("/l/") + parts[1], time);
    }
    list.WriteList(settings);
    last = &list;
  }
  // The list written last is the one sure to hold the merged state; the other may lag behind until
  // it is written again.
  QCOMPARE(names(*last), listed);
  CRecentFileList restarted(CLedraApp::kRecentFileSection, CLedraApp::kRecentFileEntry, 4);
  QSettings settings;
  restarted.ReadList(settings);
  QCOMPARE(names(restarted), listed);
  // The entries the list always had still name just the files.
  settings.beginGroup(CLedraApp::kRecentFileSection);
  // listed.value(i) is an empty string past the end, so for a list of two the keys File3 and File4
  // must be absent or empty.
  for (int i = 0; i < 4; ++i) {
    QCOMPARE(settings.value(QStringLiteral("File%1").arg(i + 1)).toString(), listed.value(i));
  }
}

void TestAppRecentFiles::menu_lists_four_most_recent_first() {
  Start();
  for (const char* name : {"a.log", "b.log", "c.log", "d.log", "e.log"}) {
    QVERIFY(Open(MakeLog(QLatin1String(name))));
  }
  QStringList expected;
  for (int i = 0; i < 4; ++i) {
    const QString path = m_folder->filePath(QStringLiteral("%1.log").arg(QChar('e' - i)));
    QString shown = CRecentFileList::AbbreviateName(path, 30);
    // The "&" before the number makes it the entry's shortcut key; one inside the path is doubled
    // so that Qt shows it.
    expected.append(QStringLiteral("&%1 %2").arg(i + 1).arg(shown.replace("&", "&&")));
  }
  QCOMPARE(RecentFileMenuTexts(*m_app), expected);
  for (int i = 0; i < 4; ++i) QVERIFY(RecentFileAction(*m_app, i)->isEnabled());
}

void TestAppRecentFiles::menu_entry_opens_its_file() {
  Start();
  const QString first = MakeLog("first.log");
  const QString second = MakeLog("second.log");
  QVERIFY(Open(first));
  QVERIFY(Open(second));
  // Made after both files are open, so it sees just the signal of the menu entry. Entry 1 is
  // first.log, since second.log was opened later.
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  RecentFileAction(*m_app, 1)->trigger();
  QVERIFY(opened.wait(10000));
  QCOMPARE(m_app->GetMainWnd()->windowTitle(),
           QStringLiteral("first.log - Ledra " LEDRA_VERSION_SHORT));
  QVERIFY(RecentFileMenuTexts(*m_app).constFirst().endsWith(QStringLiteral("first.log")));
}

void TestAppRecentFiles::empty_list_leaves_recent_file_disabled() {
  Start();
  const QStringList texts = RecentFileMenuTexts(*m_app);
  // Without files the menu keeps one entry, which has no number and is disabled.
  QCOMPARE(texts, QStringList{QStringLiteral("Recent File")});
  QVERIFY(!RecentFileAction(*m_app, 0)->isEnabled());
}

void TestAppRecentFiles::list_survives_restart() {
  Start();
  for (const char* name : {"a.log", "b.log", "c.log"}) QVERIFY(Open(MakeLog(QLatin1String(name))));
  const QStringList before = RecentFileMenuTexts(*m_app);
  Stop();
  Start();
  QCOMPARE(RecentFileMenuTexts(*m_app), before);
  // A restart brings the list back but does not reopen the last file.
  QCOMPARE(m_app->GetMainWnd()->windowTitle(),
           QStringLiteral("Untitled - Ledra " LEDRA_VERSION_SHORT));
}

void TestAppRecentFiles::settings_hold_file_entries() {
  Start();
  const QString a = MakeLog("a.log");
  const QString b = MakeLog("b.log");
  QVERIFY(Open(a));
  QVERIFY(Open(b));
  QSettings settings;
  // The names are spelled out instead of taken from CLedraApp, so a change to the stored names
  // fails here even if the constants change along.
  settings.beginGroup(QStringLiteral("Recent File List"));
  QCOMPARE(settings.value("File1").toString(), b);
  QCOMPARE(settings.value("File2").toString(), a);
  QVERIFY(!settings.contains("File3"));
}

void TestAppRecentFiles::missing_file_is_dropped_after_warning() {
  Start();
  const QString gone = MakeLog("gone.log");
  const QString kept = MakeLog("kept.log");
  QVERIFY(Open(gone));
  QVERIFY(Open(kept));
  QVERIFY(QFile::remove(gone));

  // Has to exist before the trigger: the warning is modal and would otherwise wait for a person.
  CModalAnswerer answerer;
  RecentFileAction(*m_app, 1)->trigger();
  QCOMPARE(answerer.m_messages.size(), 1);
  QVERIFY2(answerer.m_messages[0].contains(QStringLiteral("gone.log")),
           qPrintable(answerer.m_messages[0]));
  QCOMPARE(RecentFileMenuTexts(*m_app).size(), 1);
  QVERIFY(RecentFileMenuTexts(*m_app).constFirst().endsWith(QStringLiteral("kept.log")));
  QCOMPARE(m_app->GetMainWnd()->windowTitle(),
           QStringLiteral("kept.log - Ledra " LEDRA_VERSION_SHORT));
  Stop();
  Start();
  QCOMPARE(RecentFileMenuTexts(*m_app).size(), 1);
}

void TestAppRecentFiles::long_path_is_shortened_in_menu() {
  Start();
  const QString path = MakeLog("billing/archive/2024/march/shop & bar.log");
  QVERIFY(Open(path));
  const QString text = RecentFileMenuTexts(*m_app).constFirst();
  QVERIFY2(text.startsWith(QStringLiteral("&1 ")), qPrintable(text));
  // Drops the "&1 " and undoes the doubling, since the limit of 30 counts the characters a person
  // sees.
  const QString shown = text.mid(3).replace(QStringLiteral("&&"), QStringLiteral("&"));
  QVERIFY2(shown.size() <= 30, qPrintable(shown));
  // This ending takes 21 characters and "/..." 4, which leaves 5 for the first folder with its
  // slash. The check thus depends on where the scratch folder lies: "/tmp" gives 29.
  QVERIFY2(shown.endsWith(QStringLiteral("/march/shop & bar.log")), qPrintable(shown));
  QVERIFY2(shown.contains(QStringLiteral("/.../")), qPrintable(shown));
}

void TestAppRecentFiles::name_that_is_not_utf8_reopens_after_restart() {
  // "café.log" written in Latin-1: the byte E9 alone is no UTF-8.
  const QByteArray bytes = QFile::encodeName(m_folder->path()) + "/caf\xE9.log";
  const QByteArray record = MakeRecordLine(1);
  // Opened with the raw bytes and not through QFile, so that the name on disk does not depend on
  // Qt's conversion.
  std::FILE* file = std::fopen(bytes.constData(), "wb");
  QVERIFY(file);
  QCOMPARE(std::fwrite(record.constData(), 1, size_t(record.size()), file), size_t(record.size()));
  QCOMPARE(std::fclose(file), 0);
  const QString name = FileNameFromBytes(bytes);
  Start();
  QVERIFY(Open(name));
  QVERIFY(Open(MakeLog("plain.log")));
  Stop();

  Start();
  QCOMPARE(RecentFileMenuTexts(*m_app).size(), 2);
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  RecentFileAction(*m_app, 1)->trigger();
  // The signal may already have come during trigger(), which wait() alone would miss.
  QVERIFY(opened.size() > 0 || opened.wait(10000));
  // Compared as bytes, since a byte lost in the conversion to text could go unnoticed in a
  // comparison of strings.
  QCOMPARE(FileNameToBytes(m_app->GetDocTemplate()->GetDocument()->GetPathName()), bytes);
  // The entry as text stays for whatever reads the settings as text alone.
  QSettings settings;
  settings.beginGroup(QStringLiteral("Recent File List"));
  // Checks the ending alone, which leaves open how the byte E9 appears in the text form.
  QVERIFY(settings.value("File2").toString().endsWith(QStringLiteral(".log")));
}

LEDRA_APP_TEST_MAIN(TestAppRecentFiles)
#include "test_app_recent.moc"

// The command line: what the parser makes of it, and what the real `ledra` program prints and
// returns for the switches that end it before any window exists.
#include <QDirIterator>
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "CommandLineInfo.h"
#include "LedraVersion.h"
#include "QtScratchFolder.h"

// Checks the command line at two levels: argument lists go straight into
// CCommandLineInfo::ParseCommandLine inside this process, and the built program named by LEDRA_EXE
// is started as a child to check its exit code and output. Where a slot has a _data partner, that
// partner fills a table and the slot fetches one row at a time by column name, so names and types
// must agree in both. Each child gets its own environment: no display for the switches that end at
// once, Qt's offscreen platform for the run that stays open. The slots share no members, so none
// depends on another having run.
class TestAppCommandLine : public QObject {
  Q_OBJECT

 private slots:
  void parses_data();
  void parses();
  void paths_after_the_first_are_ignored_data();
  void paths_after_the_first_are_ignored();
  void program_exits_data();
  void program_exits();
  void two_paths_open_the_first();
};

void TestAppCommandLine::parses_data() {
  // The arguments leave out the program name, which parses() puts in front. The command travels as
  // an int, so the enum needs no meta-type declaration.
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("command");
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<QString>("encoding");

  using Info = CCommandLineInfo;
  QTest::newRow("no argument: a new document") << QStringList{} << int(Info::FileNew) << ""
                                               << "";
  QTest::newRow("relative path: open it")
      << QStringList{"shop.log"} << int(Info::FileOpen) << "shop.log"
      << "";
  QTest::newRow("absolute path is a file, not a switch")
      << QStringList{"/var/log/shop.log"} << int(Info::FileOpen) << "/var/log/shop.log"
      << "";
  QTest::newRow("help") << QStringList{"--help"} << int(Info::Help) << ""
                        << "";
  QTest::newRow("short help") << QStringList{"-h"} << int(Info::Help) << ""
                              << "";
  // Help changes the command only: the path read before the switch stays in m_strFileName.
  QTest::newRow("help wins over a file")
      << QStringList{"shop.log", "--help"} << int(Info::Help) << "shop.log"
      << "";
  QTest::newRow("version") << QStringList{"--version"} << int(Info::Version) << ""
                           << "";
  QTest::newRow("encoding before the file")
      << QStringList{"--encoding", "CP1251", "shop.log"} << int(Info::FileOpen) << "shop.log"
      << "CP1251";
  // A switch alone names no file, so the command stays FileNew while the encoding is kept.
  QTest::newRow("encoding with equals sign")
      << QStringList{"--encoding=CP874"} << int(Info::FileNew) << ""
      << "CP874";
  QTest::newRow("file that starts with a dash after --")
      << QStringList{"--", "-odd.log"} << int(Info::FileOpen) << "-odd.log"
      << "";
  // Were "offscreen" not skipped along with its option, it would count as the first path and
  // shop.log would be ignored.
  QTest::newRow("Qt's own option and its value are passed over")
      << QStringList{"-platform", "offscreen", "shop.log"} << int(Info::FileOpen) << "shop.log"
      << "";
  // Here the value sits in the same argument, so only that one may be skipped; skipping two would
  // swallow shop.log.
  QTest::newRow("Qt's own option with its value joined")
      << QStringList{"-style=fusion", "shop.log"} << int(Info::FileOpen) << "shop.log"
      << "";
  QTest::newRow("Qt's own option without a value")
      << QStringList{"-reverse"} << int(Info::FileNew) << ""
      << "";
  QTest::newRow("unknown switch") << QStringList{"--colour"} << int(Info::Error) << ""
                                  << "";
  QTest::newRow("single dash") << QStringList{"-"} << int(Info::Error) << ""
                               << "";
  // A rejected name is not kept: the expected encoding is empty, as if the switch had not been
  // given.
  QTest::newRow("unknown code page")
      << QStringList{"--encoding", "KLINGON"} << int(Info::Error) << ""
      << "";
  // UTF-8 is a real encoding, but only single-byte code pages are accepted here.
  QTest::newRow("multi-byte code page")
      << QStringList{"--encoding", "UTF-8"} << int(Info::Error) << ""
      << "";
  QTest::newRow("encoding without its name") << QStringList{"--encoding"} << int(Info::Error) << ""
                                             << "";
  QTest::newRow("two files: the first opens")
      << QStringList{"a.log", "b.log"} << int(Info::FileOpen) << "a.log"
      << "";
  // Parsing must go on after the first path: the later switch still counts, and its value CP1251
  // is not taken for one of the extra files.
  QTest::newRow("three files and a switch between them")
      << QStringList{"a.log", "--encoding", "CP1251", "b.log", "c.log"} << int(Info::FileOpen)
      << "a.log"
      << "CP1251";
}

void TestAppCommandLine::parses() {
  QFETCH(QStringList, arguments);
  QFETCH(int, command);
  QFETCH(QString, fileName);
  QFETCH(QString, encoding);

  CCommandLineInfo info;
  const bool ok = info.ParseCommandLine(QStringList{"ledra"} + arguments);
  QCOMPARE(int(info.m_nShellCommand), command);
  // The return value, the command and the error text must tell the same story: false goes with
  // Error and a non-empty m_strError, true with every other command, Help and Version included.
  QCOMPARE(ok, command != CCommandLineInfo::Error);
  QCOMPARE(info.m_strFileName, fileName);
  QCOMPARE(info.m_strEncoding, encoding);
  QCOMPARE(info.m_strError.isEmpty(), ok);
}

void TestAppCommandLine::paths_after_the_first_are_ignored_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<QStringList>("ignored");
  QTest::addColumn<QString>("note");
  QTest::newRow("one file") << QStringList{"a.log"} << QStringList{} << "";
  QTest::newRow("two files") << QStringList{"a.log", "b.log"} << QStringList{"b.log"}
                             << "one log file at a time: opening 'a.log', ignoring 'b.log'";
  // The ignored paths keep their order on the command line, and neither the switch nor its value
  // appears among them.
  QTest::newRow("three files around a switch")
      << QStringList{"a.log", "b.log", "--encoding", "CP1251", "c.log"}
      << QStringList{"b.log", "c.log"}
      << "one log file at a time: opening 'a.log', ignoring 'b.log', 'c.log'";
}

void TestAppCommandLine::paths_after_the_first_are_ignored() {
  QFETCH(QStringList, arguments);
  QFETCH(QStringList, ignored);
  QFETCH(QString, note);
  CCommandLineInfo info;
  QVERIFY(info.ParseCommandLine(QStringList{"ledra"} + arguments));
  QCOMPARE(info.m_strFileName, QStringLiteral("a.log"));
  QCOMPARE(info.m_ignoredFiles, ignored);
  QCOMPARE(info.IgnoredFilesNote(), note);
}

void TestAppCommandLine::program_exits_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("out");
  QTest::addColumn<QString>("err");

  // The last two columns hold how stdout and stderr must begin, not their whole text; an empty
  // column means that stream must stay silent.
  QTest::newRow("help on stdout") << QStringList{"--help"} << 0 << "Usage: ledra"
                                  << "";
  QTest::newRow("version on stdout") << QStringList{"--version"} << 0 << "Ledra " LEDRA_VERSION "\n"
                                     << "";
  QTest::newRow("unknown switch: usage on stderr")
      << QStringList{"--bogus"} << 2 << ""
      << "ledra: unknown option '--bogus'\nUsage: ledra";
  // A path is given too, yet the bad encoding must end the program with code 2 instead of opening
  // x.log.
  QTest::newRow("unknown code page on stderr")
      << QStringList{"--encoding", "NOPE", "x.log"} << 2 << ""
      << "ledra: encoding 'NOPE' is not a known single-byte code page";
}

void TestAppCommandLine::program_exits() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exitCode);
  QFETCH(QString, out);
  QFETCH(QString, err);

  QProcess process;
  // No display at all: these answers must not need one.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  // A platform inherited from the test run, such as offscreen, would hide that the program needs a
  // display.
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  process.setProcessEnvironment(environment);
  process.start(QStringLiteral(LEDRA_EXE), arguments);
  // A program that opened a window instead of answering would run on, and this wait would time out
  // and fail.
  QVERIFY(process.waitForFinished());
  // The exit code means something only after a normal exit, so a crash is ruled out first.
  QCOMPARE(process.exitStatus(), QProcess::NormalExit);
  QCOMPARE(process.exitCode(), exitCode);
  const QString stdOut = QString::fromLocal8Bit(process.readAllStandardOutput());
  const QString stdErr = QString::fromLocal8Bit(process.readAllStandardError());
  if (out.isEmpty()) {
    QCOMPARE(stdOut, QString());
  } else {
    QVERIFY2(stdOut.startsWith(out), qPrintable(stdOut));
  }
  if (err.isEmpty()) {
    QCOMPARE(stdErr, QString());
  } else {
    QVERIFY2(stdErr.startsWith(err), qPrintable(stdErr));
  }
}

void TestAppCommandLine::two_paths_open_the_first() {
  CScratchFolder folder;
  const QString first = folder.filePath(QStringLiteral("first.log"));
  const QString second = folder.filePath(QStringLiteral("second.log"));
  QFile log(first);
  // Only first.log is created, and an empty file is enough. second.log is merely named in the
  // note.
  QVERIFY(log.open(QIODevice::WriteOnly));
  log.close();

  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // Settings and data go to the scratch folder, so the user's own stay untouched and the search
  // for *.conf below finds only what this run wrote.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
  environment.insert(QStringLiteral("XDG_DATA_HOME"), folder.filePath(QStringLiteral("data")));
  const QString runtime = folder.filePath(QStringLiteral("runtime"));
  QVERIFY(QDir().mkdir(runtime));
  // Qt complains on stderr about a runtime folder that others can access, and that line could come
  // before the one compared below.
  QVERIFY(QFile::setPermissions(
      runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
  process.setProcessEnvironment(environment);
  // waitForReadyRead() watches the current read channel only, which is stdout unless changed.
  process.setReadChannel(QProcess::StandardError);
  process.start(QStringLiteral(LEDRA_EXE), {first, second});
  QVERIFY(process.waitForStarted());
  const QString expected =
      QStringLiteral("ledra: one log file at a time: opening '%1', ignoring '%2'\n")
          .arg(first, second);
  QString stdErr;
  // The line may arrive in pieces, so they are gathered up to the first line feed. Ten seconds
  // without output, or the program's end, stops the loop; with no line feed, indexOf() gives -1,
  // the text compared is empty and the check fails.
  while (!stdErr.contains(QLatin1Char('\n')) && process.waitForReadyRead(10000))
    stdErr += QString::fromLocal8Bit(process.readAllStandardError());
  // What Qt itself may say on the following lines is not the program's.
  QCOMPARE(stdErr.left(stdErr.indexOf(QLatin1Char('\n')) + 1), expected);
  // The first file has opened (the program saved it at the head of its recent files), and the
  // program runs on instead of ending with an error.
  const QByteArray recent = "File1=" + QFile::encodeName(first) + "\n";
  // Looks through every .conf file below the config folder, so the test need not know the file's
  // name or subfolder. The sought text includes the line feed, so a longer path that merely starts
  // the same does not match.
  const auto recentHeadsFirst = [&folder, &recent] {
    QDirIterator settings(folder.filePath(QStringLiteral("config")), {QStringLiteral("*.conf")},
                          QDir::Files, QDirIterator::Subdirectories);
    while (settings.hasNext()) {
      QFile file(settings.next());
      if (file.open(QIODevice::ReadOnly) && file.readAll().contains(recent)) return true;
    }
    return false;
  };
  // The child writes its settings in its own time, so the search is repeated until it succeeds or
  // ten seconds pass.
  QTRY_VERIFY_WITH_TIMEOUT(recentHeadsFirst(), 10000);
  QCOMPARE(process.state(), QProcess::Running);
  // Nobody is there to close the window, so the child is killed, and waited for so that it is gone
  // before the folder object is destroyed.
  process.kill();
  process.waitForFinished();
}

// This process needs no GUI application object, only the event loop; windows exist in the child
// alone.
QTEST_GUILESS_MAIN(TestAppCommandLine)
#include "test_app_cmdline.moc"

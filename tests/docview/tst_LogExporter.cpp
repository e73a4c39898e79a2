/*
 * Runs the log exporter on a five-record log that init() writes and loads anew for every test.
 * Job() packs a log made by ShareFrom(), record positions, a format and a target; Start() takes
 * that job, and the test waits for finished() through a signal spy. The spy must exist before
 * Start(), or an early signal would be lost. The tests then read the target back, and several list
 * the folder to see whether a temporary file stayed behind. After each test cleanup() checks that
 * the log still has the bytes read in init().
 */
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>
#include <numeric>

#include "KRecordset.h"
#include "LogExporter.h"
#include "LogFixture.h"
#include "QtScratchFolder.h"

namespace {

// A file that cannot be opened reads as empty, so a test that expects content fails on a missing
// file too.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Waits for the exporter's finished() and returns its result.
int Finish(QSignalSpy& spy) {
  // wait() counts only signals that arrive after it is called, so one already caught must be taken
  // without waiting. -1 means that none came within 30 seconds.
  if (spy.isEmpty() && !spy.wait(30000)) return -1;
  return spy.takeFirst().at(0).toInt();
}

}  // namespace

class LogExporterTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_dir = std::make_unique<CScratchFolder>();
    QVERIFY(m_dir->isValid());
    m_logPath = m_dir->filePath("shop.log");
    std::string text;
    // The records have Index 10 to 50 at positions 0 to 4. The fourth, Index 40 at position 3,
    // gets a wrong checksum.
    for (int i = 1; i <= 5; ++i) text += FixtureLine(i * 10, i == 4 ? 2 : 0);
    WriteFile(m_logPath, text);
    m_logBytes = ReadAll(m_logPath);
    QCOMPARE(m_log.Load(QFile::encodeName(m_logPath).constData()), kLoadOk);
    QCOMPARE(m_log.GetCount(), 5);
  }

  void cleanup() {
    // Whatever a test did, the log is as it was.
    QCOMPARE(ReadAll(m_logPath), m_logBytes);
    // Undoes the change of folder made by RefusesTheLogThroughAnyPath(), which would otherwise
    // last into the next tests.
    QDir::setCurrent(m_startDir);
  }

  // "@DIR@" stands for the scratch folder, whose path is not known yet: Qt Test calls a _data slot
  // before init().
  void RefusesTheLogThroughAnyPath_data() {
    QTest::addColumn<QString>("target");  // in the log's folder, which is the current one
    QTest::addColumn<int>("check");
    QTest::newRow("the log's own path") << "@DIR@/shop.log" << int(CLogExporter::kTargetIsLog);
    QTest::newRow("a relative path") << "shop.log" << int(CLogExporter::kTargetIsLog);
    QTest::newRow("a path through ..") << "sub/../shop.log" << int(CLogExporter::kTargetIsLog);
    QTest::newRow("a symbolic link to the log")
        << "@DIR@/link-to-log.csv" << int(CLogExporter::kTargetIsLog);
    QTest::newRow("a linked folder")
        << "sub/same-folder/shop.log" << int(CLogExporter::kTargetIsLog);
    // A hard link is a second name of the same file with no link to follow, so resolving the path
    // would not reveal the log; the files themselves have to be compared.
    QTest::newRow("a hard link") << "hard-link.csv" << int(CLogExporter::kTargetIsLog);
    QTest::newRow("a folder") << "sub" << int(CLogExporter::kTargetNotAFile);
    QTest::newRow("a device") << "/dev/full" << int(CLogExporter::kTargetNotAFile);
    QTest::newRow("a new file beside the log") << "out.csv" << int(CLogExporter::kWritable);
  }

  void RefusesTheLogThroughAnyPath() {
    QFETCH(QString, target);
    QFETCH(int, check);
    const QString dir = m_dir->path();
    target.replace("@DIR@", dir);
    QVERIFY(QFile::link(m_logPath, dir + "/link-to-log.csv"));
    QVERIFY(QDir(dir).mkdir("sub"));
    // The link leads back to the scratch folder, so "sub/same-folder/shop.log" is the log itself.
    QVERIFY(QFile::link(dir, dir + "/sub/same-folder"));
    QCOMPARE(::link(QFile::encodeName(m_logPath).constData(),
                    QFile::encodeName(dir + "/hard-link.csv").constData()),
             0);
    QDir::setCurrent(dir);
    QCOMPARE(int(CLogExporter::CheckTarget(target, m_logPath)), check);
    // The one writable target is done here. The others go on to show that Start() refuses them by
    // itself, without a caller having asked CheckTarget() first.
    if (check == CLogExporter::kWritable) return;
    CLogExporter exporter;
    QVERIFY(!exporter.Start(Job({0, 1}, ExportFormat::kColumnsCsv, target)));
    QVERIFY(!exporter.IsRunning());
  }

  void WritesTheShownRowsInTheirOrder_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QList<QByteArray>>("rowStarts");
    // Positions 4, 3 and 0 hold Index 50, 40 and 10, and 40 is the bad record with status 2. The
    // typed formats give the line, which is the position plus 1: 5, 4 and 1.
    const QList<QByteArray> columns = {"0,50,", "2,40,", "0,10,"};
    QTest::newRow("column texts as CSV")
        << int(ExportFormat::kColumnsCsv) << QByteArray("Status,Index,Start,End,") << columns;
    QTest::newRow("column texts as TSV")
        << int(ExportFormat::kColumnsTsv) << QByteArray("Status\tIndex\t")
        << QList<QByteArray>{"0\t50\t", "2\t40\t", "0\t10\t"};
    QTest::newRow("column texts as JSON Lines")
        << int(ExportFormat::kColumnsJsonLines) << QByteArray()
        << QList<QByteArray>{"{\"Status\":0,\"Index\":\"50\"", "{\"Status\":2,\"Index\":\"40\"",
                             "{\"Status\":0,\"Index\":\"10\""};
    const QByteArray file = "@LOG@";
    QTest::newRow("typed CSV") << int(ExportFormat::kTypedCsv)
                               << QByteArray("file,line,status,log_index,start_time,end_time,")
                               << QList<QByteArray>{file + ",5,good,50,2010-05-03T14:07:09,",
                                                    file + ",4,checksum-mismatch,40,",
                                                    file + ",1,good,10,"};
    QTest::newRow("typed JSON Lines")
        << int(ExportFormat::kTypedJsonLines) << QByteArray()
        << QList<QByteArray>{"{\"file\":\"" + file + "\",\"line\":5,\"status\":\"good\",",
                             "{\"file\":\"" + file + "\",\"line\":4,",
                             "{\"file\":\"" + file + "\",\"line\":1,"};
  }

  void WritesTheShownRowsInTheirOrder() {
    QFETCH(int, format);
    QFETCH(QByteArray, start);
    QFETCH(QList<QByteArray>, rowStarts);
    for (QByteArray& row : rowStarts) row.replace("@LOG@", QFile::encodeName(m_logPath));
    const QString target = m_dir->filePath("out");
    CLogExporter exporter;
    QSignalSpy spy(&exporter, &CLogExporter::finished);
    // The list shows records 4, 3 and 0, in that order (a filter and a sort).
    QVERIFY(exporter.Start(Job({4, 3, 0}, static_cast<ExportFormat>(format), target)));
    QCOMPARE(Finish(spy), int(CLogExporter::kDone));
    QList<QByteArray> lines = ReadAll(target).split('\n');
    // Every line ends with a line break, so split() leaves an empty last piece, which is taken off
    // before the rows are counted.
    QCOMPARE(lines.takeLast(), QByteArray());
    if (!start.isEmpty()) QVERIFY2(lines.takeFirst().startsWith(start), start.constData());
    QCOMPARE(lines.size(), rowStarts.size());
    for (int i = 0; i < lines.size(); ++i)
      QVERIFY2(lines[i].startsWith(rowStarts[i]), lines[i].constData());
    QCOMPARE(Leftovers(), QStringList{"out"});
  }

  // Position 3 is the bad record: its 31.00 goes to bad_amount only, while amount adds the two
  // good ones, 2 x 31.00 = 62.00.
  void TotalsTableAsCsv() {
    const QString target = m_dir->filePath("totals.csv");
    CLogExporter exporter;
    QSignalSpy spy(&exporter, &CLogExporter::finished);
    QVERIFY(exporter.Start(Job({4, 3, 0}, ExportFormat::kTotalsCsv, target)));
    QCOMPARE(Finish(spy), int(CLogExporter::kDone));
    // The fixture's records all belong to shift "f23"; atoi reads it as 0.
    QCOMPARE(ReadAll(target),
             QByteArray("shift,label,records,good,bad,amount,bad_amount,duration_s\n"
                        "0,,3,2,1,62.00,31.00,7818\n"));
  }

  void ReplacesAnExistingFileWhole() {
    const QString target = m_dir->filePath("out.csv");
    // The old content is far longer than the new, so writing over its beginning would leave old
    // bytes at the end.
    WriteFile(target, std::string(100000, '\x01'));
    CLogExporter exporter;
    QSignalSpy spy(&exporter, &CLogExporter::finished);
    QVERIFY(exporter.Start(Job({0}, ExportFormat::kColumnsCsv, target)));
    QCOMPARE(Finish(spy), int(CLogExporter::kDone));
    QCOMPARE(ReadAll(target).count('\n'), 2);
    QVERIFY(!ReadAll(target).contains('\x01'));
  }

  void CancelLeavesNoTemporaryFile() {
    const QString target = m_dir->filePath("out.csv");
    WriteFile(target, "before\n");
    CLogExporter exporter;
    QSignalSpy spy(&exporter, &CLogExporter::finished);
    // Millions of rows: far more than the worker writes before the cancel arrives.
    std::vector<int> rows(8'000'000);
    // The positions repeat 0 to 4, so each one exists in the log although the job has millions of
    // rows.
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i % 5);
    QVERIFY(exporter.Start(Job(std::move(rows), ExportFormat::kTypedCsv, target)));
    exporter.Cancel();
    QCOMPARE(Finish(spy), int(CLogExporter::kCancelled));
    QCOMPARE(ReadAll(target), QByteArray("before\n"));
    QCOMPARE(Leftovers(), QStringList{"out.csv"});
  }

  void FullDiskLeavesNoTemporaryFileAndNamesTheCause() {
    const QString target = m_dir->filePath("out.csv");
    WriteFile(target, "before\n");
    // A file size limit fails the writes as a full disk does, without a disk to fill.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // At the limit the system sends SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered, so the old one can be set again. The 200,000 rows take at
    // least 5 bytes each ("0,10,"), over 1,000,000 in all and well past the 262,144 allowed.
    small.rlim_cur = 256 * 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    CLogExporter exporter;
    QSignalSpy spy(&exporter, &CLogExporter::finished);
    std::vector<int> rows(200'000);
    std::iota(rows.begin(), rows.end(), 0);
    for (int& row : rows) row %= 5;
    QVERIFY(exporter.Start(Job(std::move(rows), ExportFormat::kColumnsCsv, target)));
    QVERIFY(!spy.isEmpty() || spy.wait(30000));
    const QList<QVariant> finished = spy.takeFirst();
    // The limit and the signal handling belong to the whole process. They are put back before the
    // comparisons because a failing QCOMPARE leaves the function at once.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    QCOMPARE(finished.at(0).toInt(), int(CLogExporter::kFailed));
    // The cause is named, not "Unknown error".
    QCOMPARE(finished.at(1).toString(), QString::fromLocal8Bit(std::strerror(EFBIG)));
    QCOMPARE(ReadAll(target), QByteArray("before\n"));
    QCOMPARE(Leftovers(), QStringList{"out.csv"});
  }

 private:
  // The order of the rows is the order of the output, and a position may occur more than once.
  CLogExporter::Job Job(std::vector<int> rows, ExportFormat format, const QString& target) {
    CLogExporter::Job job;
    // A snapshot of its own, as the document gives: a cancelled job may still read it while the
    // next test loads the log anew.
    auto log = std::make_shared<CKRLog>();
    log->ShareFrom(m_log);
    job.log = std::move(log);
    job.records = std::move(rows);
    job.format = format;
    job.logPath = m_logPath;
    job.target = target;
    return job;
  }

  // Files in the folder besides the log.
  QStringList Leftovers() const {
    // Hidden files are listed too, so a temporary file whose name starts with a dot would be
    // found.
    QStringList files = QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden);
    files.removeAll("shop.log");
    return files;
  }

  std::unique_ptr<CScratchFolder> m_dir;
  QString m_logPath;
  QByteArray m_logBytes;
  CKRLog m_log;
  // Read when the test object is made, before a test changes the current folder.
  QString m_startDir = QDir::currentPath();
};

QTEST_GUILESS_MAIN(LogExporterTest)
#include "tst_LogExporter.moc"

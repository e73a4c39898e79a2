#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>

#include "BackgroundJob.h"
#include "FileName.h"
#include "LedraDoc.h"
#include "LogEvidence.h"
#include "LogFixture.h"
#include "ProblemsModel.h"
#include "QtScratchFolder.h"

namespace {

// An upper limit, not a delay: the waits return as soon as the signal or the process end comes.
constexpr int kWaitMs = 10000;

// Closes every modal box (the file-error warnings) as it appears and remembers its text.
class MessageCatcher {
 public:
  // The first look arms the timer chain. A box opened later is found because its own event loop
  // runs these timers too.
  MessageCatcher() { Poll(); }
  ~MessageCatcher() { Stop(); }
  MessageCatcher(const MessageCatcher&) = delete;
  MessageCatcher& operator=(const MessageCatcher&) = delete;

  // Lowers the flag only; a timer already armed still fires once, finds it false and ends the
  // chain. Calling it by hand and again from the destructor does no harm.
  void Stop() { *m_alive = false; }
  // Empty when no box came, so a check for a piece of the text fails instead of reading from an
  // empty list.
  QString text() const { return m_texts.isEmpty() ? QString() : m_texts.constLast(); }

 private:
  void Poll() {
    // The cast gives null when no modal widget is up or when it is no message box; such a widget
    // is left open.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      m_texts.append(box->text());
      box->close();
    }
    // The lambda holds its own share of the flag, so it can test it even after the catcher is
    // gone, and touches `this` only while the flag is true.
    QTimer::singleShot(10, [this, alive = m_alive] {
      if (*alive) Poll();
    });
  }

  QStringList m_texts;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens `path` as the program does and waits for the outcome; true when it opened.
bool Open(CLedraDoc& doc, const QString& path) {
  // The spy has to be there before the open starts, or an early signal would be missed. A wait
  // that runs out gives false as well.
  QSignalSpy opened(&doc, &CLedraDoc::opened);
  if (!doc.OnOpenDocument(path)) return false;
  return opened.wait(kWaitMs);
}

}  // namespace

class LedraDocTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_dir = std::make_unique<CScratchFolder>();
    QVERIFY(m_dir->isValid());
  }
  void cleanup() { m_dir.reset(); }  // kept when the function failed

  // The sample's line 6 edited from 67.50 to 57.60 keeps its checksum; the viewer's scan names
  // it against the tariff, with the words of ledra-cli check.
  void AmountOffTheTariffIsEvidence() {
    QFile sample(QStringLiteral(LEDRA_SOURCE_DIR "/samples/shop.log"));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = sample.readAll().split('\n');
    QVERIFY(lines.size() > 6 && lines[5].contains("|67.50|"));
    lines[5].replace("|67.50|", "|57.60|");
    const QString path = m_dir->filePath("shop57.log");
    const QByteArray bytes = lines.join('\n');
    WriteFile(path, std::string(bytes.constData(), size_t(bytes.size())));
    CLedraDoc doc;
    QVERIFY(Open(doc, path));
    QStringList found;
    for (const Finding& finding : doc.GetIntegrity().GetFindings())
      if (finding.kind == FindingKind::kAmountOffTariff)
        found << QStringLiteral("%1 %2 %3")
                     .arg(finding.line)
                     .arg(IsEvidence(finding) ? "evidence" : "notice")
                     .arg(QString::fromStdString(FindingDetail(finding)));
    QCOMPARE(found, QStringList{QStringLiteral(
                        "6 evidence written 57.60, tariff 67.50: Office 4:00:17 = 9 started half "
                        "hours x 7.50; keeps the checksum: the line check cannot see this edit")});
    QVERIFY(doc.GetIntegrity().HasEvidence(5));
    // The Problems window's line counts it apart from the notices.
    QVERIFY2(CProblemsModel::Summary(doc.GetIntegrity()).contains(QStringLiteral("1 off tariff")),
             qPrintable(CProblemsModel::Summary(doc.GetIntegrity())));
  }

  void OpensAFileAndNamesTheDocument() {
    const QString path = m_dir->filePath("shop.log");
    WriteFile(path, FixtureLine(7) + FixtureLine(3, 1) + FixtureLine(9, 2));
    CLedraDoc doc;
    QVERIFY(Open(doc, path));
    QCOMPARE(doc.GetTitle(), QStringLiteral("shop.log"));
    QCOMPARE(doc.GetPathName(), path);
    QCOMPARE(doc.GetLog().GetCount(), 3);
    QVERIFY(!doc.IsModified());
    // Same file again: each record once.
    QVERIFY(Open(doc, path));
    QCOMPARE(doc.GetLog().GetCount(), 3);
  }

  // Each row pairs a name with the cause the warning must contain. Names are taken inside the
  // temporary directory unless they begin with a slash, as /dev/zero does.
  void UnreadablePathWarnsAtOnceAndChangesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cause");
    QTest::newRow("file that does not exist") << "missing.log"
                                              << "No such file or directory";
    QTest::newRow("a directory") << "folder"
                                 << "Is a directory";
    QTest::newRow("FIFO without a writer") << "fifo"
                                           << "Not a regular file";
    QTest::newRow("socket") << "socket"
                            << "Not a regular file";
    QTest::newRow("endless device") << "/dev/zero"
                                    << "Not a regular file";
    QTest::newRow("file without read permission") << "locked.log"
                                                  << "Permission denied";
  }

  void UnreadablePathWarnsAtOnceAndChangesNothing() {
    QFETCH(QString, name);
    QFETCH(QString, cause);
    QDir(m_dir->path()).mkdir(QStringLiteral("folder"));
    const QByteArray fifo = FileNameToBytes(m_dir->filePath("fifo"));
    ::mkfifo(fifo.constData(), 0600);
    const int socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = FileNameToBytes(m_dir->filePath("socket"));
    std::strncpy(address.sun_path, socketPath.constData(), sizeof address.sun_path - 1);
    ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    const QString locked = m_dir->filePath("locked.log");
    WriteFile(locked, FixtureLine(5));
    if (name == "locked.log" && ::geteuid() == 0) QSKIP("the superuser reads every file");
    QFile::setPermissions(locked, QFileDevice::WriteOwner);

    const QString good = m_dir->filePath("good.log");
    WriteFile(good, FixtureLine(1) + FixtureLine(2));
    CLedraDoc doc;
    QVERIFY(Open(doc, good));
    // What the open of the good file found of its lines seen before is in.
    QTRY_VERIFY(!doc.GetEvidence()->IsBusy());
    QSignalSpy updates(&doc, &CDocument::updated);

    const QString bad = name.startsWith('/') ? name : m_dir->filePath(name);
    MessageCatcher catcher;
    // A FIFO without a writer would hang a blocking open here, not fail it.
    QVERIFY(!doc.OnOpenDocument(bad));
    catcher.Stop();
    QVERIFY2(catcher.text().contains(bad), qPrintable(catcher.text()));
    QVERIFY2(catcher.text().contains(cause), qPrintable(catcher.text()));
    QVERIFY(!doc.IsOpening());
    QCOMPARE(doc.GetPathName(), good);
    QCOMPARE(doc.GetTitle(), QStringLiteral("good.log"));
    QCOMPARE(doc.GetLog().GetCount(), 2);
    QCOMPARE(updates.count(), 0);  // the views keep their rows

    // The command line refuses the path with the viewer's words (but for the sentence's capital):
    // "Cannot open the file "NAME".\nCause." beside "ledra-cli: NAME: cause". It reads a FIFO
    // by name as a stream, waiting for a writer.
    if (name != "fifo") {
      QCOMPARE(catcher.text().section(QLatin1Char('\n'), -1), cause + QLatin1Char('.'));
      QProcess cli;
      cli.start(QStringLiteral(LEDRA_CLI), {QStringLiteral("dump"), bad});
      QVERIFY(cli.waitForFinished(kWaitMs));
      QCOMPARE(cli.exitCode(), 1);
      QString said = QString::fromLocal8Bit(cli.readAllStandardError()).trimmed();
      said = said.section(QStringLiteral(": "), -1);
      QVERIFY(!said.isEmpty());
      said[0] = said[0].toUpper();
      QCOMPARE(said, cause);
    }
    ::close(socketFd);
    QFile::setPermissions(locked, QFileDevice::WriteOwner | QFileDevice::ReadOwner);
  }

  void NameThatIsNoUtf8Opens() {
    const QByteArray bytes = FileNameToBytes(m_dir->path()) + "/bad\xff\xfe.log";
    const QString path = FileNameFromBytes(bytes);
    QCOMPARE(FileNameToBytes(path), bytes);
    {
      FILE* file = std::fopen(bytes.constData(), "wb");
      QVERIFY(file);
      const std::string line = FixtureLine(4);
      std::fwrite(line.data(), 1, line.size(), file);
      std::fclose(file);
    }
    CLedraDoc doc;
    QVERIFY(Open(doc, path));
    QCOMPARE(doc.GetLog().GetCount(), 1);
  }

  void WarningEscapesControlCharactersOfTheName() {
    CLedraDoc doc;
    MessageCatcher catcher;
    QVERIFY(!doc.OnOpenDocument(m_dir->filePath("a\x1b[2Jb\nledra: c.log")));
    catcher.Stop();
    QVERIFY2(catcher.text().contains("a\\x1b[2Jb\\nledra: c.log"), qPrintable(catcher.text()));
    QVERIFY(!catcher.text().contains(QChar(0x1b)));
  }

  void CancelWhileAReadBlocksReturnsAtOnceAndKeepsTheRows() {
    const QString good = m_dir->filePath("good.log");
    WriteFile(good, FixtureLine(1) + FixtureLine(2));
    CLedraDoc doc;
    QVERIFY(Open(doc, good));
    // The read waits as one of a stalled disk would, until the test lets it go.
    auto gate = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = gate->get_future().share();
    auto reading = std::make_shared<std::promise<void>>();
    auto told = std::make_shared<std::atomic<bool>>(false);
    doc.SetReadHook([released, reading, told](uint64_t, size_t) {
      if (!told->exchange(true)) reading->set_value();
      released.wait();
    });
    QSignalSpy opened(&doc, &CLedraDoc::opened);
    QSignalSpy cancelled(&doc, &CLedraDoc::openCancelled);
    const QString stalled = m_dir->filePath("stalled.log");
    WriteFile(stalled, FixtureLine(3));
    QVERIFY(doc.OnOpenDocument(stalled));
    QCOMPARE(reading->get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    // The read is still held: had CancelOpen waited for it, the test would hang here.
    doc.CancelOpen();
    QCOMPARE(cancelled.count(), 1);
    QVERIFY(!doc.IsOpening());
    gate->set_value();
    // The released read ends its thread; what it brings back is dropped.
    QTRY_COMPARE_WITH_TIMEOUT(CBackgroundJob::RunningCount(), 0, kWaitMs);
    QCOMPARE(opened.count(), 0);
    QCOMPARE(doc.GetPathName(), good);
    QCOMPARE(doc.GetLog().GetCount(), 2);
  }

  void OutOfMemoryKeepsTheDocument() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizer's shadow memory needs more address space");
#endif
    // In a child process with its address space capped: this test run must not feel the cap.
    const QString good = m_dir->filePath("good.log");
    WriteFile(good, FixtureLine(1) + FixtureLine(2));
    const QString big = m_dir->filePath("big.log");
    {
      std::string lines;
      for (int i = 0; i < 300000; ++i) lines += FixtureLine(i);
      WriteFile(big, lines);
    }
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QStringLiteral(OPEN_CAPPED), {good, big, QStringLiteral("32")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);
  }

  void NewDocumentEmptiesTheRecords() {
    const QString path = m_dir->filePath("a.log");
    WriteFile(path, FixtureLine(1));
    CLedraDoc doc;
    QVERIFY(Open(doc, path));
    QSignalSpy updates(&doc, &CDocument::updated);
    QVERIFY(doc.OnNewDocument());
    QCOMPARE(doc.GetLog().GetCount(), 0);
    QVERIFY(doc.GetPathName().isEmpty());
    // Nothing to let go of: whoever shows the old records holds them; the template's update
    // follows.
    QCOMPARE(updates.count(), 0);
  }

  void FileWithoutRecordsOpensEmpty() {
    const QString path = m_dir->filePath("notes.txt");
    WriteFile(path, "no records|\n");
    CLedraDoc doc;
    QVERIFY(Open(doc, path));
    QCOMPARE(doc.GetLog().GetCount(), 0);
    QCOMPARE(doc.GetTitle(), QStringLiteral("notes.txt"));
  }

  void SaveWritesNothing() {
    const QString path = m_dir->filePath("keep.log");
    WriteFile(path, FixtureLine(1));
    const QByteArray before = [&] {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    // A time stamp long past: any write would show in it, however soon it came.
    const QDateTime stamp = QDateTime::currentDateTime().addDays(-400);
    {
      QFile f(path);
      QVERIFY(f.open(QIODevice::ReadWrite));
      QVERIFY(f.setFileTime(stamp, QFileDevice::FileModificationTime));
    }
    CLedraDoc doc;
    QVERIFY(Open(doc, path));
    QVERIFY(!doc.OnSaveDocument(path));
    const QString other = m_dir->filePath("other.log");
    QVERIFY(!doc.OnSaveDocument(other));
    QVERIFY(!QFileInfo::exists(other));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QCOMPARE(f.readAll(), before);
    QCOMPARE(QFileInfo(path).lastModified(), stamp);
  }

  void SecondOpenReplacesTheRunningOneOnlyOnceItsPathIsReadable() {
    const QString a = m_dir->filePath("a.log");
    const QString b = m_dir->filePath("b.log");
    WriteFile(a, FixtureLine(1));
    WriteFile(b, FixtureLine(2) + FixtureLine(3));
    CLedraDoc doc;
    QSignalSpy opened(&doc, &CLedraDoc::opened);
    QSignalSpy cancelled(&doc, &CLedraDoc::openCancelled);
    QVERIFY(doc.OnOpenDocument(a));
    MessageCatcher catcher;
    QVERIFY(!doc.OnOpenDocument(m_dir->filePath("vanished.log")));
    catcher.Stop();
    // The warning's own event loop may have seen the first open through already: never cancelled.
    QVERIFY(opened.count() == 1 || opened.wait(kWaitMs));
    QCOMPARE(cancelled.count(), 0);
    QCOMPARE(opened.at(0).at(0).toString(), a);

    const QString c = m_dir->filePath("c.log");
    WriteFile(c, FixtureLine(4));
    QVERIFY(doc.OnOpenDocument(c));
    QVERIFY(doc.OnOpenDocument(b));
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(cancelled.at(0).at(0).toString(), c);
    QVERIFY(opened.wait(kWaitMs));
    // Every job has ended and delivered: the cancelled open of c brought nothing.
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(opened.count(), 2);
    QCOMPARE(opened.at(1).at(0).toString(), b);
    QCOMPARE(doc.GetLog().GetCount(), 2);
  }

  void ReplacedRecordsGoAfterTheViewsLetGo() {
    const QString a = m_dir->filePath("a.log");
    const QString b = m_dir->filePath("b.log");
    WriteFile(a, FixtureLine(1));
    WriteFile(b, FixtureLine(2) + FixtureLine(3));
    CLedraDoc doc;
    QVERIFY(Open(doc, a));
    CKRLog loaded;
    loaded.Load(QFile::encodeName(b).constData());
    QSignalSpy updates(&doc, &CDocument::updated);
    const LogSnapshot before = doc.GetSnapshot();
    doc.ReplaceLog(loaded);
    QCOMPARE(updates.count(), 0);  // nobody has to let go first
    QCOMPARE(doc.GetLog().GetCount(), 2);
    QCOMPARE(loaded.GetCount(), 0);
    // A reader of the snapshot before keeps it whole.
    QCOMPARE(before->GetLog().GetCount(), 1);
  }

 private:
  std::unique_ptr<CScratchFolder> m_dir;
};

// Supplies the application object that the message boxes need. The .moc is included below because
// a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(LedraDocTest)
#include "tst_LedraDoc.moc"

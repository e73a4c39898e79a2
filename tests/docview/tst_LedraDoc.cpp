#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "LedraDoc.h"
#include "LogFixture.h"

namespace {

// Closes the next modal box (the file-error warning) and remembers its text.
class MessageCatcher {
 public:
  MessageCatcher() {
    QTimer::singleShot(0, [this] { Close(); });
  }
  QString text;

 private:
  void Close() {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      text = box->text();
      box->close();
    } else {
      QTimer::singleShot(10, [this] { Close(); });
    }
  }
};

QString Title(const CLedraDoc& doc) {
  return doc.GetTitle();
}

}  // namespace

class LedraDocTest : public QObject {
  Q_OBJECT

 private slots:
  void init() { QVERIFY(m_dir.isValid()); }

  void OpensAFileAndNamesTheDocument() {
    const QString path = m_dir.filePath("shop.log");
    WriteFile(path, FixtureLine(7) + FixtureLine(3, 1) + FixtureLine(9, 2));
    CLedraDoc doc;
    QVERIFY(doc.OnOpenDocument(path));
    doc.SetPathName(path);
    QCOMPARE(Title(doc), QStringLiteral("shop.log"));
    QCOMPARE(doc.GetLog().GetCount(), 3);
    QVERIFY(!doc.IsModified());
    // Same file again: each record once.
    QVERIFY(doc.OnOpenDocument(path));
    QCOMPARE(doc.GetLog().GetCount(), 3);
  }

  void MissingFileWarnsAndKeepsTheOpenDocument_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("file that does not exist") << QStringLiteral("missing.log");
    QTest::newRow("a directory") << QStringLiteral("folder");
  }

  void MissingFileWarnsAndKeepsTheOpenDocument() {
    QFETCH(QString, name);
    QDir(m_dir.path()).mkdir(QStringLiteral("folder"));
    const QString good = m_dir.filePath("good.log");
    WriteFile(good, FixtureLine(1) + FixtureLine(2));
    CLedraDoc doc;
    QVERIFY(doc.OnOpenDocument(good));
    doc.SetPathName(good);
    QSignalSpy updates(&doc, &CDocument::updated);

    const QString bad = m_dir.filePath(name);
    MessageCatcher catcher;
    QVERIFY(!doc.OnOpenDocument(bad));
    QVERIFY2(catcher.text.contains(bad), qPrintable(catcher.text));
    QCOMPARE(doc.GetPathName(), good);
    QCOMPARE(Title(doc), QStringLiteral("good.log"));
    QCOMPARE(doc.GetLog().GetCount(), 2);
    QCOMPARE(updates.count(), 0);  // the views keep their rows
  }

  void NewDocumentEmptiesTheRecords() {
    const QString path = m_dir.filePath("a.log");
    WriteFile(path, FixtureLine(1));
    CLedraDoc doc;
    doc.OnOpenDocument(path);
    doc.SetPathName(path);
    QSignalSpy updates(&doc, &CDocument::updated);
    QVERIFY(doc.OnNewDocument());
    QCOMPARE(doc.GetLog().GetCount(), 0);
    QVERIFY(doc.GetPathName().isEmpty());
    QCOMPARE(updates.count(), 1);
    QCOMPARE(updates.at(0).at(0).toInt(), int{CDocument::kHintReleasing});
  }

  void FileWithoutRecordsOpensEmpty() {
    const QString path = m_dir.filePath("notes.txt");
    WriteFile(path, "no records|\n");
    CLedraDoc doc;
    QVERIFY(doc.OnOpenDocument(path));
    QCOMPARE(doc.GetLog().GetCount(), 0);
  }

  void SaveWritesNothing() {
    const QString path = m_dir.filePath("keep.log");
    WriteFile(path, FixtureLine(1));
    const QByteArray before = [&] {
      QFile f(path);
      f.open(QIODevice::ReadOnly);
      return f.readAll();
    }();
    const QDateTime stamp = QFileInfo(path).lastModified();
    CLedraDoc doc;
    doc.OnOpenDocument(path);
    doc.SetPathName(path);
    QTest::qWait(20);  // a write would now show in the time stamp
    QVERIFY(!doc.OnSaveDocument(path));
    const QString other = m_dir.filePath("other.log");
    QVERIFY(!doc.OnSaveDocument(other));
    QVERIFY(!QFileInfo::exists(other));
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    QCOMPARE(f.readAll(), before);
    QCOMPARE(QFileInfo(path).lastModified(), stamp);
  }

  void AdoptedRecordsReplaceTheOldOnes() {
    const QString a = m_dir.filePath("a.log");
    const QString b = m_dir.filePath("b.log");
    WriteFile(a, FixtureLine(1));
    WriteFile(b, FixtureLine(2) + FixtureLine(3));
    CLedraDoc doc;
    doc.OnOpenDocument(a);
    CKRLog loaded;
    loaded.Load(QFile::encodeName(b).constData());
    QSignalSpy updates(&doc, &CDocument::updated);
    doc.AdoptLog(loaded);
    QCOMPARE(updates.count(), 1);  // the views let go first
    QCOMPARE(doc.GetLog().GetCount(), 2);
    QCOMPARE(loaded.GetCount(), 1);
  }

 private:
  QTemporaryDir m_dir;
};

QTEST_MAIN(LedraDocTest)
#include "tst_LedraDoc.moc"

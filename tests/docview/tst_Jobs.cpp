// The document's and the views' background work as one kind of job: it keeps up with a growing
// log, a cancel never waits, and a thread that cannot start is a result, not an end.
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <cerrno>
#include <future>
#include <memory>
#include <string>

#include "BackgroundJob.h"
#include "DocFixture.h"
#include "FindBar.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "LogExporter.h"
#include "QtScratchFolder.h"
#include "TotalsView.h"

namespace {

constexpr int kWaitMs = kDocWaitMs;
constexpr int kMemberName = 10;

FilterSpec NameFilter() {
  FilterSpec spec;
  spec.text = QStringLiteral("Ann");
  spec.column = kMemberName;
  return spec;
}

// Filtered by member name and sorted by it, made at once on the GUI thread.
QStringList FreshFilteredSortedRows(const QString& path) {
  CLedraDoc doc;
  CLedraView view;
  view.SetDocument(&doc);
  if (!OpenAndWait(doc, path)) return {QStringLiteral("no open")};
  view.SetBackgroundLimit(INT_MAX);
  view.SetFilterSpec(NameFilter());
  view.SortBy(kMemberName, 1);
  return ShownRows(view);
}

}  // namespace

class JobsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_dir = std::make_unique<CScratchFolder>();
    QVERIFY(m_dir->isValid());
  }
  void cleanup() {
    CBackgroundJob::FailStartsForTests(0);
    m_dir.reset();
  }

  // Lines arrive while a filter and a sort are being made: the rows being made are not thrown
  // away, the appended records are merged into them, and the list ends as a fresh one would.
  void RowsBeingMadeTakeTheLinesThatArrive() {
    const QString path = m_dir->filePath("growing.log");
    WriteFile(path, NamedLines(1, 3000));
    CLedraDoc doc;
    CLedraView view;
    view.SetDocument(&doc);
    QVERIFY(OpenAndWait(doc, path));
    view.SetBackgroundLimit(0);  // every filter and sort on a job
    view.SetFilterSpec(NameFilter());
    view.SortBy(kMemberName, 1);
    QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
    for (int step = 0; step < 5; ++step) {
      Append(path, NamedLines(3001 + 40 * step, 40));
      doc.CheckForGrowth();
      QVERIFY(appended.wait(kWaitMs));
    }
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(view.GetShownLog().get(), doc.GetLogShared().get());
    QCOMPARE(ShownRows(view), FreshFilteredSortedRows(path));
  }

  // With no thread to spare, every job still gives its result or says why it has none.
  void NoThreadIsAResult() {
    const QString path = m_dir->filePath("nothread.log");
    WriteFile(path, NamedLines(1, 500));
    CLedraDoc doc;
    CLedraView view;
    view.SetDocument(&doc);
    view.show();
    QVERIFY(OpenAndWait(doc, path));
    view.SetBackgroundLimit(0);
    CBackgroundJob::FailStartsForTests(EAGAIN);

    // The shown rows are made here instead.
    view.SetFilterSpec(NameFilter());
    view.SortBy(kMemberName, 1);
    CBackgroundJob::FailStartsForTests(0);
    QCOMPARE(ShownRows(view), FreshFilteredSortedRows(path));
    CBackgroundJob::FailStartsForTests(EAGAIN);

    // Find too.
    view.ShowFindBar();
    QTest::keyClicks(view.GetFindBar()->findChild<QLineEdit*>(), QStringLiteral("Whitfield"));
    view.FindNext(true);
    QVERIFY(view.GetSelectedRow().value() >= 0);
    QVERIFY(view.GetRowText(view.GetSelectedRow(), false).contains("Whitfield"));

    // The totals say why they are missing.
    CTotalsView totals;
    totals.SetRecords([&view] { return CTotalsView::Shown{view.GetShownLog(), std::nullopt, {}}; });
    QVERIFY(!totals.IsComputing());
    QVERIFY(!totals.GetTotals());
    QVERIFY(totals.findChild<QLabel*>() != nullptr);

    // An export writes nothing and tells the cause.
    CLogExporter exporter;
    CLogExporter::Job job;
    job.log = view.GetShownLog();
    job.records = view.ShownRecords();
    job.target = m_dir->filePath("out.csv");
    QVERIFY(!exporter.Start(job));
    QCOMPARE(exporter.StartError(), EAGAIN);
    QVERIFY(!QFile::exists(job.target));

    // Lines appended meanwhile wait for the next look that can start.
    const int before = doc.GetLog().GetCount();
    Append(path, NamedLines(501, 3));
    doc.CheckForGrowth();
    QCOMPARE(doc.GetLog().GetCount(), before);
    CBackgroundJob::FailStartsForTests(0);
    QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
    doc.CheckForGrowth();
    QVERIFY(appended.wait(kWaitMs));
    QCOMPARE(doc.GetLog().GetCount(), before + 3);
  }

  // An export whose write hangs (a stalled disk) is cancelled at once; the window goes on, and
  // the abandoned write leaves neither the target nor a temporary file behind.
  void ACancelNeverWaitsForAStalledWrite() {
    const QString path = m_dir->filePath("export.log");
    WriteFile(path, NamedLines(1, 200));
    CLedraDoc doc;
    QVERIFY(OpenAndWait(doc, path));
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    auto writing = std::make_shared<std::promise<void>>();
    std::atomic<bool> told{false};
    CLogExporter exporter;
    CLogExporter::Job job;
    job.log = doc.GetLogShared();
    for (int i = 0; i < doc.GetLog().GetCount(); ++i) job.records.push_back(i);
    job.target = m_dir->filePath("held.csv");
    job.beforeWrite = [released, writing, &told] {
      if (!told.exchange(true)) writing->set_value();
      released.wait();
    };
    QSignalSpy finished(&exporter, &CLogExporter::finished);
    QVERIFY(exporter.Start(job));
    writing->get_future().wait();  // the write hangs now
    exporter.Cancel();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(CLogExporter::kCancelled));
    QVERIFY(!exporter.IsRunning());
    // The window answers: another open goes through while the write still hangs.
    const QString other = m_dir->filePath("other.log");
    WriteFile(other, NamedLines(1, 5));
    QVERIFY(OpenAndWait(doc, other));
    QCOMPARE(doc.GetLog().GetCount(), 5);
    release->set_value();
    QTRY_COMPARE_WITH_TIMEOUT(CBackgroundJob::RunningCount(), 0, kWaitMs);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(QDir(m_dir->path()).entryList({"held*"}, QDir::Files | QDir::Hidden), QStringList());
  }

 private:
  std::unique_ptr<CScratchFolder> m_dir;
};

QTEST_MAIN(JobsTest)
#include "tst_Jobs.moc"

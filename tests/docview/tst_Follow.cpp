// Following the open log and opening a big one in two steps, through the real document and view
// on real files: the rows end up as a fresh open would give them, the selection and the scroll
// position stay, and a file that changed under the rows leaves them as they are.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "BackgroundJob.h"
#include "DocFixture.h"
#include "FileName.h"
#include "IntegrityReport.h"
#include "IntegrityScan.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "LineChanges.h"
#include "LogEvidence.h"
#include "ProblemsModel.h"
#include "ProblemsView.h"
#include "QtScratchFolder.h"

namespace {

constexpr int kWaitMs = kDocWaitMs;

std::string Lines(int first, int count, int badEvery = 0) {
  std::string bytes;
  for (int index = first; index < first + count; ++index)
    bytes += FixtureLine(index, badEvery != 0 && index % badEvery == 0 ? 2 : 0);
  return bytes;
}

// The rows of a fresh document and view on `path`, as texts.
QStringList FreshRows(const QString& path) {
  CLedraDoc doc;
  CLedraView view;
  view.SetDocument(&doc);
  if (!OpenAndWait(doc, path)) return {QStringLiteral("no open")};
  return ShownRows(view);
}

// The records of `log` equal those of a fresh load of `path`, member for member and line for
// line.
void CompareWithFreshLoad(const CKRecordset& log, const QString& path) {
  CKRLog fresh;
  QCOMPARE(fresh.Load(FileNameToBytes(path).constData()), int(kLoadOk));
  QCOMPARE(log.GetCount(), fresh.GetCount());
  for (int i = 0; i < fresh.GetCount(); ++i) {
    UsageRecord a;
    UsageRecord b;
    QVERIFY(log.GetRecord(i, a));
    QVERIFY(fresh.GetRecord(i, b));
    QVERIFY2(std::memcmp(&a, &b, sizeof a) == 0, qPrintable(QString("record %1").arg(i)));
    QCOMPARE(log.GetLineNumber(i), fresh.GetLineNumber(i));
  }
  QCOMPARE(log.GetLineNotes().size(), fresh.GetLineNotes().size());
}

// A report as texts: every bad record and finding in file order, the counts by kind and the
// marks of the rows.
QStringList ReportTexts(const CKIntegrityReport& report) {
  QStringList texts;
  report.ForEachInFileOrder(
      [&](const BadRecord& bad) { texts << QString("bad %1 %2").arg(bad.line).arg(bad.status); },
      [&](const Finding& finding) {
        texts << QString("%1 %2 %3 %4 %5")
                     .arg(FindingCode(finding.kind))
                     .arg(finding.line)
                     .arg(finding.position)
                     .arg(finding.a)
                     .arg(finding.b);
      });
  for (int k = 0; k < kFindingKindCount; ++k)
    texts << QString("count %1 %2").arg(k).arg(report.GetCount(FindingKind(k)));
  for (int position = 0; position < report.GetRecordCount(); ++position)
    texts << QString("row %1 %2 %3")
                 .arg(position)
                 .arg(report.HasFindings(position))
                 .arg(report.HasEvidence(position));
  return texts;
}

// The report of a whole scan of a fresh load of `path`.
QStringList FreshReport(const QString& path,
                        CKIntegrityScan::CutLastLine cut = CKIntegrityScan::CutLastLine::kTake) {
  CKRLog fresh;
  if (fresh.Load(FileNameToBytes(path).constData()) != kLoadOk) return {QStringLiteral("no load")};
  CKIntegrityReport whole;
  ScanIntegrity(fresh, whole, {}, cut);
  return ReportTexts(whole);
}

// Writes `edit` over the file at `offset` and appends `appended`, in one go: an edit in place
// that lands together with an append.
void EditAndAppend(const QString& path, qint64 offset, const std::string& edit,
                   const std::string& appended) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::ReadWrite));
  QVERIFY(file.seek(offset));
  QCOMPARE(file.write(edit.data(), qint64(edit.size())), qint64(edit.size()));
  QVERIFY(file.seek(file.size()));
  QCOMPARE(file.write(appended.data(), qint64(appended.size())), qint64(appended.size()));
}

// The Problems window's rows as "line problem detail".
QStringList ProblemRows(const CProblemsView& problems) {
  QStringList rows;
  const QAbstractItemModel* model = problems.model();
  for (int row = 0; row < model->rowCount(); ++row)
    rows << QStringList{model->index(row, CProblemsModel::kLine).data().toString(),
                        model->index(row, CProblemsModel::kProblem).data().toString(),
                        model->index(row, CProblemsModel::kDetail).data().toString()}
                .join(QLatin1Char(' '));
  return rows;
}

}  // namespace

class FollowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    m_dir = std::make_unique<CScratchFolder>();
    QVERIFY(m_dir->isValid());
  }
  void cleanup() {
    // The evidence's jobs may still write fingerprints into the folder.
    QTRY_COMPARE_WITH_TIMEOUT(CBackgroundJob::RunningCount(), 0, kDocWaitMs);
    m_dir.reset();  // kept when the function failed
  }

  void AppendedWritesShowAsAFreshOpen_data() {
    QTest::addColumn<QByteArrayList>("writes");
    const std::string line = FixtureLine(3);
    const std::string longLine = FixtureLine(3, 0, std::string(2500, 'x'));
    const auto bytes = [](const std::string& text) { return QByteArray::fromStdString(text); };
    QTest::newRow("whole lines") << QByteArrayList{bytes(Lines(1, 2)), bytes(Lines(3, 4))};
    QTest::newRow("partial last line completed later") << QByteArrayList{
        bytes(Lines(1, 2) + line.substr(0, 40)), bytes(line.substr(40)), bytes(Lines(4, 2))};
    QTest::newRow("record line without its line end, then the rest") << QByteArrayList{
        bytes(Lines(1, 2) + line.substr(0, line.size() - 2)), bytes(line.substr(line.size() - 2))};
    QTest::newRow("CRLF split across two writes") << QByteArrayList{
        bytes(Lines(1, 2) + line.substr(0, line.size() - 1)), bytes("\n"), bytes(Lines(4, 1))};
    QTest::newRow("line longer than one read")
        << QByteArrayList{bytes(Lines(1, 2)), bytes(longLine.substr(0, 2100)),
                          bytes(longLine.substr(2100) + Lines(4, 1))};
    QTest::newRow("empty file that fills")
        << QByteArrayList{QByteArray(), bytes(Lines(1, 3, 2)), bytes("no record here\n")};
    // The report of appended lines goes on from the one before: here a line the report saw cut
    // short (no record yet) is completed, and a gap follows.
    const std::string fourth = FixtureLine(4);
    QTest::newRow("line cut short after an append, completed by the next")
        << QByteArrayList{bytes(Lines(1, 2)), bytes(line + fourth.substr(0, 40)),
                          bytes(fourth.substr(40) + Lines(7, 2) + "a note\n"), bytes(Lines(9, 1))};
  }

  void AppendedWritesShowAsAFreshOpen() {
    QFETCH(QByteArrayList, writes);
    const QString path = m_dir->filePath("grow.log");
    WriteFile(path, writes[0].toStdString());
    CLedraDoc doc;
    CLedraView view;
    view.SetDocument(&doc);
    QVERIFY(OpenAndWait(doc, path));
    for (qsizetype w = 1; w < writes.size(); ++w) {
      QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
      Append(path, writes[w].toStdString());
      // The watcher or the size check sees the write.
      QVERIFY(appended.wait(kWaitMs));
    }
    CompareWithFreshLoad(doc.GetLog(), path);
    QCOMPARE(ShownRows(view), FreshRows(path));
    // The report covers the new records too, as a whole scan of the file does.
    QTRY_COMPARE_WITH_TIMEOUT(ReportTexts(doc.GetIntegrity()), FreshReport(path), kWaitMs);
  }

  // A line written in two parts is no finding while the file is followed; once following
  // stops, a last line still without its line feed is a notice, and what it holds is judged.
  void HalfWrittenLastLineIsNoFindingWhileFollowed() {
    using Cut = CKIntegrityScan::CutLastLine;
    const QString path = m_dir->filePath("half.log");
    const std::string fourth = FixtureLine(4);
    WriteFile(path, Lines(1, 3) + fourth.substr(0, 40));
    CLedraDoc doc;
    QVERIFY(OpenAndWait(doc, path));
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QVERIFY(doc.EndsInCutLine());
    QCOMPARE(doc.GetIntegrity().GetCount(FindingKind::kSkippedLine), uint64_t{0});
    QCOMPARE(ReportTexts(doc.GetIntegrity()), FreshReport(path, Cut::kLeaveOut));

    QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
    Append(path, fourth.substr(40) + FixtureLine(5).substr(0, 30));
    QVERIFY(appended.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(doc.GetLog().GetCount(), 4);
    QCOMPARE(ReportTexts(doc.GetIntegrity()), FreshReport(path, Cut::kLeaveOut));

    doc.SetFollowing(false);
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(doc.GetIntegrity().GetCount(FindingKind::kIncompleteLastLine), uint64_t{1});
    QCOMPARE(doc.GetIntegrity().GetCount(FindingKind::kSkippedLine), uint64_t{1});
    QCOMPARE(ReportTexts(doc.GetIntegrity()), FreshReport(path, Cut::kTakeAsIncomplete));

    doc.SetFollowing(true);
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(ReportTexts(doc.GetIntegrity()), FreshReport(path, Cut::kLeaveOut));

    // Opened while not followed, the notice is there at once.
    CLedraDoc still;
    still.SetFollowing(false);
    QVERIFY(OpenAndWait(still, path));
    QTRY_VERIFY_WITH_TIMEOUT(still.IsIdle(), kWaitMs);
    QCOMPARE(ReportTexts(still.GetIntegrity()), FreshReport(path, Cut::kTakeAsIncomplete));
  }

  void ReportFindsAGapInAppendedLines() {
    const QString path = m_dir->filePath("gap.log");
    WriteFile(path, Lines(1, 3));
    CLedraDoc doc;
    QVERIFY(OpenAndWait(doc, path));
    QCOMPARE(doc.GetIntegrity().GetCount(FindingKind::kIndexGap), uint64_t{0});
    Append(path, Lines(7, 2));
    QTRY_COMPARE_WITH_TIMEOUT(doc.GetIntegrity().GetCount(FindingKind::kIndexGap), uint64_t{1},
                              kWaitMs);
    QCOMPARE(doc.GetIntegrity().GetRecordCount(), 5);
  }

  // The Problems window lists the findings of the grown log and keeps its selected finding.
  void ProblemsKeepTheirSelection() {
    const QString path = m_dir->filePath("problems.log");
    WriteFile(path, Lines(1, 2) + Lines(5, 2) + Lines(9, 2));
    CLedraDoc doc;
    CProblemsView problems;
    problems.SetDocument(&doc);
    QVERIFY(OpenAndWait(doc, path));
    const int before = problems.model()->rowCount();
    QVERIFY(before >= 2);  // the two gaps, and notices
    problems.setCurrentIndex(problems.model()->index(1, 0));
    const QString selected = problems.currentIndex().data().toString();
    Append(path, Lines(20, 2));  // a third gap
    QTRY_VERIFY_WITH_TIMEOUT(problems.model()->rowCount() > before, kWaitMs);
    QCOMPARE(doc.GetIntegrity().GetCount(FindingKind::kIndexGap), uint64_t{3});
    QCOMPARE(problems.currentIndex().row(), 1);
    QCOMPARE(problems.currentIndex().data().toString(), selected);
  }

  // Where the list stands when lines arrive: the selected record stays selected, a list
  // scrolled to its end goes on showing the last row, any other keeps the selected row where it
  // is on the screen (rows merged in above it in a sorted list move the rest, not it).
  void SelectionAndScrollStay_data() {
    QTest::addColumn<bool>("atEnd");
    QTest::addColumn<int>("filter");  // a StatusChoice
    QTest::addColumn<int>("sortOrder");
    QTest::newRow("scrolled into the middle") << false << int(StatusChoice::kAll) << 0;
    QTest::newRow("scrolled to the last row") << true << int(StatusChoice::kAll) << 0;
    QTest::newRow("filtered, in the middle") << false << int(StatusChoice::kNotGood) << 0;
    QTest::newRow("filtered, at the last row") << true << int(StatusChoice::kNotGood) << 0;
    QTest::newRow("sorted descending, at the top") << false << int(StatusChoice::kAll) << 2;
  }

  void SelectionAndScrollStay() {
    QFETCH(bool, atEnd);
    QFETCH(int, filter);
    QFETCH(int, sortOrder);
    const QString path = m_dir->filePath("scroll.log");
    WriteFile(path, Lines(1, 400, 3));
    CLedraDoc doc;
    CLedraView view;
    view.SetDocument(&doc);
    view.resize(800, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(OpenAndWait(doc, path));
    FilterSpec spec;
    spec.status = static_cast<StatusChoice>(filter);
    view.SetFilterSpec(spec);
    view.SortBy(0, sortOrder);  // by Index
    QScrollBar* rows = view.GetListCtrl().verticalScrollBar();
    QVERIFY(rows->maximum() > 20);
    const int selected = view.RecordOfRow(ShownRow(atEnd ? view.GetShownCount() - 3 : 10)).value();
    QVERIFY(view.SelectRecord(RecordPos(selected)));
    rows->setValue(atEnd ? rows->maximum() : 5);
    const int top = rows->value();
    const int selectedOnScreen = view.RowOfRecord(RecordPos(selected)).value() - top;

    QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
    Append(path, Lines(401, 60, 3));
    QVERIFY(appended.wait(kWaitMs));

    QCOMPARE(view.GetSelectedRecord().value(), selected);
    if (atEnd) {
      // The last row is in view: the list's end is its last row, fully shown.
      QCOMPARE(rows->value(), rows->maximum());
      QVERIFY(rows->maximum() > top);
    } else {
      QCOMPARE(view.RowOfRecord(RecordPos(selected)).value() - rows->value(), selectedOnScreen);
      // Added at the end only, in file order: nothing above moves.
      if (sortOrder == 0) QCOMPARE(rows->value(), top);
    }
    // Filtered and placed as a fresh list would show them.
    CLedraView fresh;
    fresh.SetDocument(&doc);
    fresh.OnInitialUpdate();
    fresh.SetFilterSpec(spec);
    fresh.SortBy(0, sortOrder);
    QCOMPARE(view.ShownRecords(), fresh.ShownRecords());
  }

  // A filtered list looks at the added records only, and shows what a fresh filter shows, also
  // when the last line it showed is read again.
  void FilteredListTakesTheAddedRecords_data() {
    QTest::addColumn<QByteArrayList>("writes");
    const std::string bad = FixtureLine(10, 2);
    const auto bytes = [](const std::string& text) { return QByteArray::fromStdString(text); };
    QTest::newRow("bad lines among good ones")
        << QByteArrayList{bytes(Lines(1, 9, 3)), bytes(Lines(10, 9, 3))};
    QTest::newRow("good lines only") << QByteArrayList{bytes(Lines(1, 9, 3)), bytes(Lines(11, 2))};
    QTest::newRow("shown line without its end, then the rest")
        << QByteArrayList{bytes(Lines(1, 9, 3) + bad.substr(0, bad.size() - 30)),
                          bytes(bad.substr(bad.size() - 30) + Lines(11, 3, 3))};
    // Cut short, the last line is bad and shown; completed, it is good and passes no more, and
    // nothing added passes: the list and its shown records both lose it.
    const std::string good = FixtureLine(10, 0);
    QTest::newRow("shown cut line completed as a good one, nothing added passes")
        << QByteArrayList{bytes(Lines(1, 9, 3) + good.substr(0, good.size() - 30)),
                          bytes(good.substr(good.size() - 30) + Lines(11, 2))};
  }

  void FilteredListTakesTheAddedRecords() {
    QFETCH(QByteArrayList, writes);
    const QString path = m_dir->filePath("filtered.log");
    WriteFile(path, writes[0].toStdString());
    CLedraDoc doc;
    CLedraView view;
    view.SetDocument(&doc);
    QVERIFY(OpenAndWait(doc, path));
    FilterSpec spec;
    spec.status = StatusChoice::kNotGood;
    view.SetFilterSpec(spec);
    QVERIFY(view.SelectRecord(view.RecordOfRow(ShownRow(0))));
    const int selected = view.GetSelectedRecord().value();
    for (qsizetype w = 1; w < writes.size(); ++w) {
      QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
      Append(path, writes[w].toStdString());
      QVERIFY(appended.wait(kWaitMs));
    }
    QCOMPARE(view.GetSelectedRecord().value(), selected);
    CLedraView fresh;
    fresh.SetDocument(&doc);
    fresh.OnInitialUpdate();
    fresh.SetFilterSpec(spec);
    QCOMPARE(view.ShownRecords(), fresh.ShownRecords());
    QCOMPARE(ShownRows(view), ShownRows(fresh));
  }

  // A sorted list takes the added records in their places: equal values after the older ones,
  // exactly as a fresh sort of all records places them.
  void SortedListTakesTheAddedRecords_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("order");
    QTest::addColumn<int>("filter");  // a StatusChoice
    QTest::addColumn<QByteArrayList>("writes");
    const auto bytes = [](const std::string& text) { return QByteArray::fromStdString(text); };
    const std::string cut = NamedLines(30, 1);
    const QByteArrayList twice{bytes(NamedLines(1, 29)), bytes(NamedLines(30, 12)),
                               bytes(NamedLines(42, 7))};
    QTest::newRow("names ascending") << 10 << 1 << int(StatusChoice::kAll) << twice;
    QTest::newRow("names descending") << 10 << 2 << int(StatusChoice::kAll) << twice;
    QTest::newRow("equal clients keep file order") << 3 << 2 << int(StatusChoice::kAll) << twice;
    QTest::newRow("filtered, index descending") << 0 << 2 << int(StatusChoice::kNotGood) << twice;
    QTest::newRow("filtered, names ascending") << 10 << 1 << int(StatusChoice::kNotGood) << twice;
    QTest::newRow("shown line without its end, then the rest")
        << 10 << 1 << int(StatusChoice::kAll)
        << QByteArrayList{bytes(NamedLines(1, 29) + cut.substr(0, cut.size() - 30)),
                          bytes(cut.substr(cut.size() - 30) + NamedLines(31, 5))};
  }

  void SortedListTakesTheAddedRecords() {
    QFETCH(int, column);
    QFETCH(int, order);
    QFETCH(int, filter);
    QFETCH(QByteArrayList, writes);
    const QString path = m_dir->filePath("sorted.log");
    WriteFile(path, writes[0].toStdString());
    CLedraDoc doc;
    CLedraView view;
    view.SetDocument(&doc);
    QVERIFY(OpenAndWait(doc, path));
    FilterSpec spec;
    spec.status = static_cast<StatusChoice>(filter);
    view.SetFilterSpec(spec);
    view.SortBy(column, order);
    const int selected = view.RecordOfRow(ShownRow(view.GetShownCount() / 2)).value();
    QVERIFY(view.SelectRecord(RecordPos(selected)));
    for (qsizetype w = 1; w < writes.size(); ++w) {
      QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
      Append(path, writes[w].toStdString());
      QVERIFY(appended.wait(kWaitMs));
    }
    QCOMPARE(view.GetSelectedRecord().value(), selected);
    CLedraView fresh;
    fresh.SetDocument(&doc);
    fresh.OnInitialUpdate();
    fresh.SetFilterSpec(spec);
    fresh.SortBy(column, order);
    QCOMPARE(view.ShownRecords(), fresh.ShownRecords());
    QCOMPARE(ShownRows(view), ShownRows(fresh));
  }

  void FileThatChangedKeepsTheRows_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("shrunk") << "shrink";
    QTest::newRow("rewritten at the same size") << "rewrite";
    QTest::newRow("replaced by another file") << "replace";
  }

  void FileThatChangedKeepsTheRows() {
    QFETCH(QString, change);
    const QString path = m_dir->filePath("changed.log");
    const std::string bytes = Lines(1, 5);
    WriteFile(path, bytes);
    CLedraDoc doc;
    CLedraView view;
    view.SetDocument(&doc);
    QVERIFY(OpenAndWait(doc, path));
    const QStringList before = ShownRows(view);

    QSignalSpy changed(&doc, &CLedraDoc::changedOnDisk);
    if (change == "shrink") {
      QVERIFY(::truncate(FileNameToBytes(path).constData(), off_t(bytes.size() / 2)) == 0);
    } else if (change == "rewrite") {
      std::string other = Lines(11, 5);
      other.resize(bytes.size(), '\n');
      WriteFile(path, other);
      // A later time, however coarse the file system's clock.
      struct timespec times[2] = {{0, UTIME_OMIT}, {time(nullptr) + 5, 0}};
      QVERIFY(::utimensat(AT_FDCWD, FileNameToBytes(path).constData(), times, 0) == 0);
    } else {
      const QString other = m_dir->filePath("other.log");
      WriteFile(other, Lines(1, 5) + Lines(6, 2));
      QVERIFY(::rename(FileNameToBytes(other).constData(), FileNameToBytes(path).constData()) == 0);
    }
    doc.CheckForGrowth();
    QVERIFY(changed.wait(kWaitMs));
    QCOMPARE(changed.takeFirst().at(0).toString(), path);
    QVERIFY(doc.IsFollowStopped());
    QCOMPARE(ShownRows(view), before);
    // Until it is opened again, nothing more is read, also of lines appended now.
    Append(path, Lines(20, 3));
    QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
    doc.CheckForGrowth();
    // Whatever was going to be read has been: no open, tail or rescan runs or reports.
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(appended.count(), 0);
    QCOMPARE(ShownRows(view), before);
  }

  void FollowingOffReadsNothing() {
    const QString path = m_dir->filePath("off.log");
    WriteFile(path, Lines(1, 5));
    CLedraDoc doc;
    QVERIFY(OpenAndWait(doc, path));
    doc.SetFollowing(false);
    QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
    Append(path, Lines(6, 3));
    doc.CheckForGrowth();
    // Neither the look nor the watcher reads anything.
    // Whatever was going to be read has been: no open, tail or rescan runs or reports.
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(appended.count(), 0);
    QCOMPARE(doc.GetLog().GetCount(), 5);
    // On again, the lines written meanwhile come.
    doc.SetFollowing(true);
    QVERIFY(appended.wait(kWaitMs));
    QCOMPARE(doc.GetLog().GetCount(), 8);
  }

  // An early line edited in place while the log is followed, written together with an append:
  // the tail reads the appended lines (its look at the last bytes loaded misses the edit), and
  // the comparison of the loaded lines finds it, or the tail finds the file changed and the
  // comparison runs at once. Either way the rows keep what was loaded.
  void EditOfALoadedLineIsFound_data() {
    QTest::addColumn<int>("editedLine");
    QTest::addColumn<QByteArray>("edited");
    QTest::addColumn<bool>("tailSeesIt");
    std::string broken = FixtureLine(2);
    broken.replace(broken.find("Ann"), 3, "Bob");
    const auto bytes = [](const std::string& text) { return QByteArray::fromStdString(text); };
    QTest::newRow("checksum broken") << 2 << bytes(broken) << false;
    QTest::newRow("signed again") << 2 << bytes(FixtureLine(2, 0, "Bob Lee")) << false;
    QTest::newRow("within the last bytes a tail looks at")
        << 999 << bytes(FixtureLine(999, 0, "Bob Lee")) << true;
  }

  void EditOfALoadedLineIsFound() {
    QFETCH(int, editedLine);
    QFETCH(QByteArray, edited);
    QFETCH(bool, tailSeesIt);
    const QString path = m_dir->filePath("edited.log");
    // More than a tail's look at the last bytes loaded.
    const std::string bytes = Lines(1, 1000);
    QVERIFY(bytes.size() > 2 * CKLogReader::kCheckBytes);
    WriteFile(path, bytes);
    CLedraDoc doc;
    doc.GetEvidence()->SetStoreFolder(m_dir->filePath("seen"));
    CLedraView view;
    view.SetDocument(&doc);
    CProblemsView problems;
    problems.SetDocument(&doc);
    QVERIFY(OpenAndWait(doc, path));
    QTRY_VERIFY_WITH_TIMEOUT(!doc.GetEvidence()->IsBusy() && doc.IsIdle(), kWaitMs);
    QVERIFY(doc.IsRecheckingLoaded());
    const QStringList before = ShownRows(view);

    QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
    QSignalSpy changed(&doc, &CLedraDoc::changedOnDisk);
    const qint64 offset = qint64(Lines(1, editedLine - 1).size());
    EditAndAppend(path, offset, edited.toStdString(), Lines(1001, 2));
    doc.CheckForGrowth();
    if (!tailSeesIt) {
      QVERIFY(appended.wait(kWaitMs));
      QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
      QCOMPARE(changed.count(), 0);
      QVERIFY(doc.RecheckLoadedNow());
    }
    QVERIFY(changed.count() > 0 || changed.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle() && doc.GetLineChanges() != nullptr, kWaitMs);
    QCOMPARE(doc.GetState(), CLedraDoc::LogState::kChangedOnDisk);
    QVERIFY(doc.IsFollowStopped());
    QVERIFY(!doc.IsRecheckingLoaded());

    const auto changes = doc.GetLineChanges();
    QCOMPARE(changes->GetAgainst(), CLineChanges::kWhileOpen);
    QCOMPARE(changes->GetRows().size(), size_t{1});
    QCOMPARE(changes->Summary(), QStringLiteral("1 edited on disk while open"));
    // Both texts, without their line end.
    const std::string loaded = FixtureLine(editedLine);
    const QString loadedText = QString::fromStdString(loaded.substr(0, loaded.size() - 2));
    const QString nowText = QString::fromLatin1(edited.left(edited.size() - 2));
    QCOMPARE(ProblemRows(problems).filter(QStringLiteral("line-edited")),
             QStringList{QStringLiteral("%1 line-edited edited on disk while open: loaded \"%2\", "
                                        "now \"%3\"")
                             .arg(editedLine)
                             .arg(loadedText, nowText)});
    // The rows show what was loaded; F8 stops at the edited line.
    const QStringList after = ShownRows(view);
    QCOMPARE(after.mid(0, before.size()), before);
    QVERIFY(view.SelectNextProblem(true));
    QCOMPARE(doc.GetLog().GetLineNumber(view.GetSelectedRecord().value()), uint64_t(editedLine));
  }

  // Appended lines are no edit; the comparison finds nothing and the next one is due.
  void AppendIsNoEdit() {
    const QString path = m_dir->filePath("appended.log");
    WriteFile(path, Lines(1, 1000));
    CLedraDoc doc;
    doc.GetEvidence()->SetStoreFolder(m_dir->filePath("seen"));
    QVERIFY(OpenAndWait(doc, path));
    QTRY_VERIFY_WITH_TIMEOUT(!doc.GetEvidence()->IsBusy() && doc.IsIdle(), kWaitMs);
    QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
    QSignalSpy changed(&doc, &CLedraDoc::changedOnDisk);
    Append(path, Lines(1001, 3));
    doc.CheckForGrowth();
    QVERIFY(appended.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QVERIFY(doc.RecheckLoadedNow());
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(doc.GetState(), CLedraDoc::LogState::kWhole);
    const auto changes = doc.GetLineChanges();
    QVERIFY(changes == nullptr || changes->GetAgainst() != CLineChanges::kWhileOpen);
    QVERIFY(doc.IsRecheckingLoaded());
  }

  // Not followed, the loaded lines are not compared either.
  void FollowingOffComparesNothing() {
    const QString path = m_dir->filePath("notfollowed.log");
    WriteFile(path, Lines(1, 1000));
    CLedraDoc doc;
    doc.GetEvidence()->SetStoreFolder(m_dir->filePath("seen"));
    QVERIFY(OpenAndWait(doc, path));
    QTRY_VERIFY_WITH_TIMEOUT(!doc.GetEvidence()->IsBusy() && doc.IsIdle(), kWaitMs);
    doc.SetFollowing(false);
    QVERIFY(!doc.IsRecheckingLoaded());
    QSignalSpy changed(&doc, &CLedraDoc::changedOnDisk);
    EditAndAppend(path, qint64(Lines(1, 1).size()), FixtureLine(2, 0, "Bob Lee"), Lines(1001, 2));
    QVERIFY(!doc.RecheckLoadedNow());
    QVERIFY(!doc.IsRecheckingLoaded());
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(doc.GetState(), CLedraDoc::LogState::kWhole);
    const auto changes = doc.GetLineChanges();
    QVERIFY(changes == nullptr || changes->GetAgainst() != CLineChanges::kWhileOpen);
  }

  // A big file shows its first part at once and the rest follows; the result is the one-step
  // open's, however the first part ends.
  void TwoStepOpenEqualsOneStep_data() {
    QTest::addColumn<int>("firstPart");
    const int line = int(FixtureLine(1).size());
    QTest::newRow("first part ends after a line feed") << 3 * line;
    QTest::newRow("first part ends inside a line") << 3 * line + 40;
    QTest::newRow("first part ends between CR and LF") << 4 * line - 1;
    QTest::newRow("first part a few bytes") << 7;
  }

  void TwoStepOpenEqualsOneStep() {
    QFETCH(int, firstPart);
    const QString path = m_dir->filePath("big.log");
    const std::string bytes = Lines(1, 300, 7) + "a note line\n" + Lines(301, 200, 5);
    WriteFile(path, bytes);
    // The first rows are the whole lines of the first part: none shows cut in two.
    const auto wholeLines = std::count(bytes.begin(), bytes.begin() + firstPart, '\n');
    CLedraDoc doc;
    CLedraView view;
    view.SetDocument(&doc);
    doc.SetFirstPartBytes(uint64_t(firstPart));
    QSignalSpy opened(&doc, &CLedraDoc::opened);
    QSignalSpy loaded(&doc, &CLedraDoc::loaded);
    int shownAtOpen = -1;
    connect(&doc, &CLedraDoc::opened, this, [&] { shownAtOpen = view.GetShownCount(); });
    QVERIFY(doc.OnOpenDocument(path));
    QVERIFY(loaded.wait(kWaitMs));
    QCOMPARE(opened.count(), 1);
    if (wholeLines > 0) {
      QCOMPARE(shownAtOpen, int(wholeLines));
    } else {
      QVERIFY(shownAtOpen >= 0 && shownAtOpen <= 1);
    }
    CompareWithFreshLoad(doc.GetLog(), path);
    QCOMPARE(ShownRows(view), FreshRows(path));
    QTRY_COMPARE_WITH_TIMEOUT(doc.GetIntegrity().GetRecordCount(), doc.GetLog().GetCount(),
                              kWaitMs);
    CKIntegrityReport whole;
    CKRLog fresh;
    QCOMPARE(fresh.Load(FileNameToBytes(path).constData()), int(kLoadOk));
    ScanIntegrity(fresh, whole);
    for (int k = 0; k < kFindingKindCount; ++k)
      QCOMPARE(doc.GetIntegrity().GetCount(FindingKind(k)), whole.GetCount(FindingKind(k)));
  }

  // Stopping the rest of a two-step open keeps the first rows and reads no more.
  void StoppingTheRestKeepsTheFirstRows() {
    const QString path = m_dir->filePath("stop.log");
    WriteFile(path, Lines(100, 100));  // lines of one length
    const int line = int(FixtureLine(100).size());
    CLedraDoc doc;
    doc.SetFirstPartBytes(uint64_t(10 * line));
    // The rest's reads wait, as those of a stalled disk would.
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    doc.SetReadHook([released, line](uint64_t offset, size_t) {
      if (offset >= uint64_t(10 * line)) released.wait();
    });
    QSignalSpy opened(&doc, &CLedraDoc::opened);
    QSignalSpy stopped(&doc, &CLedraDoc::openStopped);
    QSignalSpy loaded(&doc, &CLedraDoc::loaded);
    QVERIFY(doc.OnOpenDocument(path));
    QVERIFY(opened.wait(kWaitMs));
    QVERIFY(doc.IsOpening());
    QCOMPARE(doc.GetLog().GetCount(), 10);
    doc.CancelOpen();  // returns although a read hangs
    QCOMPARE(stopped.count(), 1);
    // Nothing may look like the whole log: the title says it is not.
    QVERIFY(doc.IsPartial());
    QCOMPARE(doc.GetTitle(), QFileInfo(path).fileName() + " (partial)");
    QVERIFY(!doc.IsOpening());
    QVERIFY(doc.IsFollowStopped());
    release->set_value();
    doc.CheckForGrowth();
    // Whatever was going to be read has been: no open, tail or rescan runs or reports.
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(doc.GetLog().GetCount(), 10);
    QCOMPARE(loaded.count(), 0);
    QCOMPARE(doc.GetPathName(), path);
  }

  // A followed file that is gone says so until it is back; the rows stay.
  void FileGoneIsSaidUntilItIsBack() {
    const QString path = m_dir->filePath("gone.log");
    const QString away = m_dir->filePath("away.log");
    WriteFile(path, Lines(1, 5));
    CLedraDoc doc;
    QVERIFY(OpenAndWait(doc, path));
    QSignalSpy state(&doc, &CLedraDoc::stateChanged);
    QVERIFY(QFile::rename(path, away));
    doc.CheckForGrowth();
    QVERIFY(state.wait(kWaitMs));
    QCOMPARE(doc.GetReadProblem(), QString::fromStdString(LoadErrorText(ENOENT)));
    QCOMPARE(doc.GetLog().GetCount(), 5);
    QVERIFY(QFile::rename(away, path));
    Append(path, Lines(6, 2));
    QSignalSpy appended(&doc, &CLedraDoc::rowsAppended);
    doc.CheckForGrowth();
    QVERIFY(appended.wait(kWaitMs));
    QVERIFY(doc.GetReadProblem().isEmpty());
    QCOMPARE(doc.GetLog().GetCount(), 7);
  }

  // A file rewritten with another version while the rest of a two-step open is read: the rows
  // stay those of the first part, nothing of the other version is added, and following stops.
  void FileRewrittenDuringTheRest_data() {
    QTest::addColumn<bool>("lastToFirst");
    QTest::newRow("longer version written from the last block to the first") << true;
    QTest::newRow("first half overwritten forward, in place") << false;
  }

  void FileRewrittenDuringTheRest() {
    QFETCH(bool, lastToFirst);
    const QString path = m_dir->filePath("rewritten.log");
    const std::string before = Lines(1, 20000);  // about 6 MB: reads big enough to be sampled
    WriteFile(path, before);
    const std::string after = NamedLines(50001, 25000);
    constexpr uint64_t kFirstPart = 4 << 20;
    const auto rewrite = [&] {
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadWrite));
      const qint64 block = 1 << 20;
      const qint64 end = lastToFirst ? qint64(after.size()) : qint64(before.size()) / 2;
      for (qint64 k = (end - 1) / block; k >= 0; --k) {
        const qint64 at = lastToFirst ? k * block : (end - 1) / block * block - k * block;
        QVERIFY(file.seek(at));
        const qint64 length = std::min(block, end - at);
        QCOMPARE(file.write(after.data() + at, length), length);
      }
    };
    CLedraDoc doc;
    CLedraView view;
    view.SetDocument(&doc);
    doc.SetFirstPartBytes(kFirstPart);
    // The first part's reads end at its limit; the rest's go beyond it.
    std::atomic<bool> rewritten{false};
    doc.SetReadHook([&](uint64_t offset, size_t bytes) {
      if (offset + bytes > kFirstPart && !rewritten.exchange(true)) rewrite();
    });
    QSignalSpy opened(&doc, &CLedraDoc::opened);
    QSignalSpy changed(&doc, &CLedraDoc::changedOnDisk);
    QVERIFY(doc.OnOpenDocument(path));
    QVERIFY(opened.wait(kWaitMs));
    const QStringList firstRows = ShownRows(view);
    QVERIFY(changed.wait(kWaitMs));
    QVERIFY(rewritten);
    // Whatever was going to be read has been: no open, tail or rescan runs or reports.
    QTRY_VERIFY_WITH_TIMEOUT(doc.IsIdle(), kWaitMs);
    QCOMPARE(ShownRows(view), firstRows);
    QVERIFY(doc.IsPartial());
    QVERIFY(doc.IsFollowStopped());
  }

 private:
  std::unique_ptr<CScratchFolder> m_dir;
};

QTEST_MAIN(FollowTest)
#include "tst_Follow.moc"

// Work over the whole log on a log that grows while it runs: the totals, the timeline's hours and
// find take the appended records into their running result, and end with the figures of the
// grown log, as a fresh computation over it gives them.
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BackgroundJob.h"
#include "DocFixture.h"
#include "FindBar.h"
#include "IntegrityReport.h"
#include "KRecordset.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "LineBuilder.h"
#include "LogFixture.h"
#include "Timeline.h"
#include "TimelineView.h"
#include "Totals.h"
#include "TotalsView.h"

namespace {

constexpr int kWaitMs = kDocWaitMs;

// Records of three shifts over five hours, amounts of four kinds, every seventh line with a
// wrong checksum and every third one of "Zed".
std::string Line(int index) {
  static const char* const kAmounts[] = {"1.25", "17.30", "4", "0.10"};
  static const char* const kNames[] = {"Ann Lee", "Bo", "Zed"};
  auto values = PlainValues();
  values[0] = std::to_string(index);
  values[6 - 1] = "2010/05/03 " + std::to_string(10 + index % 5) + ":07:09";
  values[20 - 1] = kNames[index % 3];
  values[23 - 1] = std::to_string(1 + index % 3);
  values[31 - 1] = kAmounts[index % 4];
  std::string line = MakeLine(values);
  if (index % 7 == 0)
    line.replace(line.size() - 4, 3, line.compare(line.size() - 4, 3, "000") ? "000" : "001");
  return line + "\n";
}

std::string Lines(int first, int count) {
  std::string bytes;
  for (int index = first; index < first + count; ++index) bytes += Line(index);
  return bytes;
}

// The rows a filtered and sorted list shows: every other record, the last first.
std::vector<int> EveryOtherDescending(const CKRecordset& log) {
  std::vector<int> positions;
  for (int position = log.GetCount() - 1; position >= 0; --position)
    if (position % 2 == 0) positions.push_back(position);
  return positions;
}

std::optional<std::vector<int>> Shown(const CKRecordset& log, bool filtered) {
  if (!filtered) return std::nullopt;
  return EveryOtherDescending(log);
}

void CompareSums(const TotalsSums& a, const TotalsSums& b) {
  QCOMPARE(a.records, b.records);
  QCOMPARE(a.good, b.good);
  QCOMPARE(a.bad, b.bad);
  QVERIFY(a.amount == b.amount);
  QVERIFY(a.badAmount == b.badAmount);
  QCOMPARE(a.durationSeconds, b.durationSeconds);
}

}  // namespace

class GrowingLogTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QVERIFY(m_dir.isValid());
    m_doc = std::make_unique<CLedraDoc>();
  }
  void cleanup() {
    m_before.reset();
    m_grown.reset();
    m_doc.reset();
  }

  void TotalsTakeInAppendedRecords_data() { Rows(); }
  // The log grows while the totals are taken: the job is not restarted (its totals, of the log
  // before, are shown), then the appended records are added, the last line of the log before,
  // still being written then, read again.
  void TotalsTakeInAppendedRecords() {
    QFETCH(bool, filtered);
    Grow();
    CTotalsView view;
    std::shared_ptr<const CKRecordset> current = m_before;
    QSignalSpy shown(&view, &CTotalsView::totalsShown);
    view.SetRecords([&current, filtered] {
      CTotalsView::Shown records;
      records.log = current;
      records.positions = Shown(*current, filtered);
      return records;
    });
    QVERIFY(view.IsComputing());
    current = m_grown;
    view.Refresh();
    QVERIFY(shown.wait(kWaitMs));
    const auto before = Shown(*m_before, filtered);
    QCOMPARE(view.GetTotals()->Total().records,
             uint64_t(before ? before->size() : size_t(m_before->GetCount())));
    QTRY_COMPARE_WITH_TIMEOUT(shown.size(), 2, kWaitMs);
    QVERIFY(!view.IsComputing());

    CKTotals fresh(view.GetKey());
    if (auto positions = Shown(*m_grown, filtered)) {
      std::sort(positions->begin(), positions->end());
      fresh.Add(*m_grown, *positions);
    } else {
      fresh.Add(*m_grown);
    }
    const CKTotals& totals = *view.GetTotals();
    CompareSums(totals.Total(), fresh.Total());
    const std::vector<TotalsGroup> groups = totals.Groups();
    const std::vector<TotalsGroup> freshGroups = fresh.Groups();
    QCOMPARE(groups.size(), freshGroups.size());
    for (size_t i = 0; i < groups.size(); ++i) {
      QCOMPARE(groups[i].key[0], freshGroups[i].key[0]);
      CompareSums(groups[i].sums, freshGroups[i].sums);
    }
    // Shown as the table's total row.
    QCOMPARE(view.GetModel().index(view.GetModel().rowCount() - 1, CTotalsModel::kRecords).data(),
             QVariant(QString::number(fresh.Total().records)));
  }

  // Other rows (another filter or sort: another basis) while the totals are taken: they are
  // taken anew, and the totals of the rows before are never shown.
  void TotalsOfOtherRowsStartAnew() {
    Grow();
    CTotalsView view;
    CTotalsView::Shown current{m_grown, std::nullopt, {}, 1};
    QSignalSpy shown(&view, &CTotalsView::totalsShown);
    view.SetRecords([&current] { return current; });
    current.positions = EveryOtherDescending(*m_grown);
    current.basis = 2;
    view.Refresh();
    QVERIFY(shown.wait(kWaitMs));
    QCOMPARE(view.GetTotals()->Total().records, uint64_t(current.positions->size()));
    QVERIFY(!view.IsComputing());
    QCOMPARE(shown.size(), 1);
  }

  void TimelineTakesInAppendedRecords_data() { Rows(); }
  // The same for the timeline's hours, made by a job: the hours of the log before, then those
  // of the grown log, findings and shifts as a fresh timeline of it has them.
  void TimelineTakesInAppendedRecords() {
    QFETCH(bool, filtered);
    Grow();
    QTRY_VERIFY_WITH_TIMEOUT(m_doc->IsIdle(), kWaitMs);  // the grown log's report
    const std::shared_ptr<const CKIntegrityReport> integrity = m_doc->GetIntegrityShared();
    QVERIFY(integrity->GetCount(FindingKind::kIndexGap) > 0);
    CTimelineView view;
    QSignalSpy built(&view, &CTimelineView::built);
    view.SetRecords(m_before, integrity, Shown(*m_before, filtered), {});
    QVERIFY(view.IsBuilding());
    view.Grow(m_grown, integrity, Shown(*m_grown, filtered));
    QVERIFY(built.wait(kWaitMs));
    const auto before = Shown(*m_before, filtered);
    QCOMPARE(view.GetTimeline().RecordCount(),
             uint64_t(before ? before->size() : size_t(m_before->GetCount())));
    QTRY_COMPARE_WITH_TIMEOUT(built.size(), 2, kWaitMs);
    QVERIFY(!view.IsBuilding());

    CKTimeline fresh;
    auto positions = Shown(*m_grown, filtered);
    if (positions) std::sort(positions->begin(), positions->end());
    const int count = positions ? int(positions->size()) : m_grown->GetCount();
    fresh.Add(*m_grown, integrity.get(), 0, count,
              positions ? std::span<const int>(*positions) : std::span<const int>());
    QCOMPARE(view.GetTimeline().RecordCount(), fresh.RecordCount());
    const std::vector<CKTimeline::Hour> hours = view.GetTimeline().Hours();
    const std::vector<CKTimeline::Hour> freshHours = fresh.Hours();
    QCOMPARE(hours.size(), freshHours.size());
    bool findings = false;
    for (size_t i = 0; i < hours.size(); ++i) {
      QCOMPARE(hours[i].hour, freshHours[i].hour);
      QCOMPARE(hours[i].sessions, freshHours[i].sessions);
      QCOMPARE(hours[i].bad, freshHours[i].bad);
      QCOMPARE(hours[i].findings, freshHours[i].findings);
      QVERIFY(hours[i].amount == freshHours[i].amount);
      QCOMPARE(hours[i].firstPosition, freshHours[i].firstPosition);
      findings = findings || hours[i].findings > 0;
    }
    QVERIFY(findings);
    const auto shifts = view.GetTimeline().Shifts();
    const auto freshShifts = fresh.Shifts();
    QCOMPARE(shifts.size(), freshShifts.size());
    for (size_t i = 0; i < shifts.size(); ++i) QCOMPARE(shifts[i].records, freshShifts[i].records);
  }

  void FindCountFollowsTheGrowingLog_data() { Rows(); }
  // A count made, then lines arrive: the count follows, with the appended records searched.
  void FindCountFollowsTheGrowingLog() {
    QFETCH(bool, filtered);
    CLedraView view;
    view.SetDocument(m_doc.get());
    Open();
    if (filtered) {
      FilterSpec spec;
      spec.status = StatusChoice::kGood;
      view.SetFilterSpec(spec);
      view.SortBy(0, 2);  // Index, descending
    }
    view.ShowFindBar();
    CFindBar& bar = *view.GetFindBar();
    QTest::keyClicks(bar.GetTextEdit(), QStringLiteral("Zed"));
    view.FindNext(true);
    QTRY_VERIFY_WITH_TIMEOUT(bar.GetStatus().startsWith(QStringLiteral("match")), kWaitMs);
    QCOMPARE(int(view.GetFindMatches()->size()), ZedCount(view));

    QSignalSpy appended(m_doc.get(), &CLedraDoc::rowsAppended);
    Append(m_path, m_restOfLast + Lines(302, 200));
    QVERIFY(appended.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(view.GetFindMatches() != nullptr, kWaitMs);
    QCOMPARE(int(view.GetFindMatches()->size()), ZedCount(view));
    QVERIFY(bar.GetStatus().endsWith(QStringLiteral(" of %1").arg(ZedCount(view))));
  }

  // A text that is nowhere, looked for while lines arrive: the bar ends with "Not found",
  // however the search and the appended lines meet.
  void FindOfNothingEndsNotFoundOnTheGrowingLog() {
    CLedraView view;
    view.SetDocument(m_doc.get());
    Open();
    view.ShowFindBar();
    CFindBar& bar = *view.GetFindBar();
    QTest::keyClicks(bar.GetTextEdit(), QStringLiteral("nowhere to be found"));
    for (int append = 0; append < 4; ++append) {
      QSignalSpy appended(m_doc.get(), &CLedraDoc::rowsAppended);
      view.FindNext(true);
      Append(m_path, append == 0 ? m_restOfLast : Lines(302 + 50 * append, 50));
      QVERIFY(appended.wait(kWaitMs));
      QTRY_VERIFY_WITH_TIMEOUT(CBackgroundJob::RunningCount() == 0, kWaitMs);
      QCOMPARE(bar.GetStatus(), QStringLiteral("Not found"));
      QVERIFY(view.GetFindMatches() != nullptr && view.GetFindMatches()->empty());
    }
  }

  // A sorted list with nothing selected, lines arriving whose rows go above the top row: the
  // record at the top stays there (the rows above it grow instead of the list jumping).
  void SortedListKeepsItsTopRecordAtTheTop() {
    CLedraView view;
    view.SetDocument(m_doc.get());
    view.resize(800, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Open();
    view.SortBy(0, 2);  // Index, descending: appended records come first
    QScrollBar* rows = view.GetListCtrl().verticalScrollBar();
    rows->setValue(40);
    QVERIFY(view.GetSelectedRecord().IsNone());
    const RecordPos top = view.RecordOfRow(ShownRow(rows->value()));
    QSignalSpy appended(m_doc.get(), &CLedraDoc::rowsAppended);
    Append(m_path, m_restOfLast + Lines(302, 30));
    QVERIFY(appended.wait(kWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(view.GetShownCount(), 331, kWaitMs);
    QCOMPARE(rows->value(), 40 + 30);
    QCOMPARE(view.RecordOfRow(ShownRow(rows->value())).value(), top.value());
  }

 private:
  static void Rows() {
    QTest::addColumn<bool>("filtered");
    QTest::newRow("every record") << false;
    QTest::newRow("filtered and sorted") << true;
  }

  // 301 lines, the last one still without its end (a record with a wrong checksum so far).
  void Open() {
    m_path =
        m_dir.filePath(QString::fromLatin1(QTest::currentTestFunction()) +
                       QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".log");
    const std::string last = Line(301);
    m_restOfLast = last.substr(last.size() - 3);
    WriteFile(m_path, Lines(1, 300) + last.substr(0, last.size() - 3));
    QVERIFY(OpenAndWait(*m_doc, m_path));
    QVERIFY(m_doc->IsFollowing());
  }

  // Opens the log, then appends the rest of its last line and 200 lines after a gap.
  void Grow() {
    Open();
    m_before = m_doc->GetLogShared();
    QCOMPARE(m_before->GetCount(), 301);
    QCOMPARE(m_before->GetEndedCount(), 300);
    QSignalSpy appended(m_doc.get(), &CLedraDoc::rowsAppended);
    Append(m_path, m_restOfLast + Lines(310, 200));
    QVERIFY(appended.wait(kWaitMs));
    m_grown = m_doc->GetLogShared();
    QCOMPARE(m_grown->GetCount(), 501);
  }

  // The shown records whose line holds "Zed".
  static int ZedCount(const CLedraView& view) {
    int count = 0;
    for (int row = 0; row < view.GetShownCount(); ++row)
      count += view.GetRowText(ShownRow(row), false).contains(QStringLiteral("Zed"));
    return count;
  }

  QTemporaryDir m_dir;
  QString m_path;
  std::string m_restOfLast;
  std::unique_ptr<CLedraDoc> m_doc;
  std::shared_ptr<const CKRecordset> m_before;
  std::shared_ptr<const CKRecordset> m_grown;
};

QTEST_MAIN(GrowingLogTest)
#include "tst_GrowingLog.moc"

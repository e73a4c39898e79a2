#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IntegrityReport.h"
#include "IntegrityScan.h"
#include "KRecordset.h"
#include "LineBuilder.h"
#include "Money.h"
#include "Timeline.h"

namespace {

std::string Record(int index, const std::string& start, const std::string& shift,
                   const std::string& amount) {
  auto values = PlainValues();
  values[0] = std::to_string(index);
  values[5] = start;
  values[6] = start;
  values[7] = "0:00:00";
  values[22] = shift;
  values[30] = amount;
  return MakeLine(values);
}

TEST(TimelineTest, HoursCountSessionsMoneyBadLinesAndFindingsAndShiftsRun) {
  CKRLog log;
  // Hour 8: two sessions of shift 1; hour 9: one bad line; hour 10: none (the Index jumps
  // there); hour 11: shift 2. A record without a real date has no hour.
  const std::vector<std::pair<std::string, int>> lines = {
      {Record(1, "2010/05/03 08:10:00", "1", "10.25"), kLineGood},
      {Record(2, "2010/05/03 08:50:00", "1", "0.10"), kLineGood},
      {Record(3, "2010/05/03 09:05:00", "1", "5.00"), kLineChecksumMismatch},
      {Record(7, "2010/05/03 11:30:00", "2", "2.00"), kLineGood},
      {Record(8, "2010/02/30 11:40:00", "2", "1.00"), kLineGood},
  };
  for (size_t i = 0; i < lines.size(); ++i)
    log.AddRecord(lines[i].first, lines[i].second, i + 1);
  CKIntegrityReport report;
  ScanIntegrity(log, report);
  CKTimeline timeline;
  timeline.Add(log, &report, 0, 2);
  timeline.Add(log, &report, 2, log.GetCount());  // in slices, as the view takes them

  const std::vector<CKTimeline::Hour> hours = timeline.Hours();
  ASSERT_EQ(hours.size(), 3u);
  int64_t eight = 0;
  ASSERT_TRUE(StampHour(LogDateTime{2010, 5, 3, 8, 0, 0, 1}, eight));
  EXPECT_EQ(hours[0].hour, eight);
  EXPECT_EQ(hours[1].hour, eight + 1);
  EXPECT_EQ(hours[2].hour, eight + 3);
  EXPECT_EQ(hours[0].sessions, 2u);
  EXPECT_EQ(MoneyText(hours[0].amount), "10.35");
  EXPECT_EQ(hours[1].bad, 1u);
  EXPECT_EQ(MoneyText(hours[1].amount), "0.00");  // a bad line's money is not counted
  EXPECT_EQ(hours[2].findings, 1u);               // the gap before Index 7
  EXPECT_EQ(hours[0].firstPosition, 0);
  EXPECT_EQ(hours[2].firstPosition, 3);
  EXPECT_EQ(timeline.RecordCount(), 4u);
  const std::vector<CKTimeline::ShiftRun> shifts = timeline.Shifts();
  ASSERT_EQ(shifts.size(), 2u);
  EXPECT_EQ(shifts[0].shiftId, 1u);
  EXPECT_EQ(shifts[0].fromHour, eight);
  EXPECT_EQ(shifts[0].toHour, eight + 1);
  EXPECT_EQ(shifts[0].records, 3u);
  EXPECT_EQ(shifts[1].fromHour, eight + 3);

  // The rows a filter shows: only those positions count.
  CKTimeline shown;
  const std::vector<int> positions = {1, 3};
  shown.Add(log, &report, 0, 2, positions);
  ASSERT_EQ(shown.Hours().size(), 2u);
  EXPECT_EQ(shown.Hours()[0].sessions, 1u);
  EXPECT_EQ(shown.Hours()[0].firstPosition, 1);
}

}  // namespace

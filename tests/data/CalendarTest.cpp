#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "AuditReport.h"
#include "Calendar.h"
#include "IntegrityReport.h"
#include "IntegrityScan.h"
#include "KRecordset.h"
#include "LineBuilder.h"
#include "LineFormat.h"
#include "ScratchFolder.h"
#include "Timeline.h"
#include "Totals.h"

namespace {

// One stamp, and whether it is a real date-time of the calendar; when it is not, the member the
// integrity check names.
struct StampCase {
  const char* name;
  const char* text;
  bool real;
  const char* outOfRange;
};

void PrintTo(const StampCase& c, std::ostream* out) {
  *out << c.name;
}

const StampCase kStampCases[] = {
    {"year_0_is_no_date", "0000/05/03 10:00:00", false, "year 0"},
    {"year_1", "0001/01/01 10:00:00", true, ""},
    {"last_day_of_9999", "9999/12/31 23:59:59", true, ""},
    {"year_10000", "10000/01/01 10:00:00", false, "year 10000"},
    {"february_29_of_2000", "2000/02/29 10:00:00", true, ""},
    {"february_29_of_1900", "1900/02/29 10:00:00", false, "day 29"},
    {"february_29_of_year_0_is_no_date", "0000/02/29 10:00:00", false, "year 0"},
    {"hour_24", "2010/05/03 24:00:00", false, "hour 24"},
};

// A log of one good record that starts and ends at `stamp`.
std::string OneRecord(const char* stamp) {
  auto values = PlainValues();
  values[0] = "1";
  values[5] = stamp;
  values[6] = stamp;
  values[7] = "0:00:00";
  values[30] = "5.00";
  return MakeLine(values) + "\n";
}

class CalendarTest : public testing::TestWithParam<StampCase> {};

// Every part that reads stamps as dates takes the one calendar: totals by day, the ISO form, the
// timeline, the integrity check and the audit report's days.
TEST_P(CalendarTest, EveryReaderOfDatesAgrees) {
  const StampCase& c = GetParam();
  const LogDateTime stamp = ParseLogDateTime(c.text);
  EXPECT_EQ(IsCalendarDateTime(stamp), c.real);
  int64_t seconds = 0;
  EXPECT_EQ(StampSeconds(stamp, seconds), c.real);
  char iso[24];
  EXPECT_EQ(FormatIsoDateTime(stamp, iso) != 0, c.real);
  int64_t hour = 0;
  EXPECT_EQ(StampHour(stamp, hour), c.real);
  if (c.real) {
    EXPECT_EQ(hour, seconds / 3600);
  }

  const std::string path = ScratchPath("stamp.log");
  std::ofstream(path, std::ios::binary) << OneRecord(c.text);
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  ASSERT_EQ(log.GetCount(), 1);

  CKTotals byDay(TotalsKey::kDay);
  byDay.Add(log);
  ASSERT_EQ(byDay.Groups().size(), 1u);
  EXPECT_EQ(byDay.Groups()[0].key[0] != 0, c.real);  // 0: no real date

  CKIntegrityReport integrity;
  ScanIntegrity(log, integrity);
  std::string invalid;
  for (const Finding& finding : integrity.GetFindings())
    if (finding.kind == FindingKind::kInvalidStamp) invalid = FindingDetail(finding);
  if (c.real) {
    EXPECT_EQ(invalid, "");
  } else {
    // "start 0000/05/03-10:00:00: year 0"
    EXPECT_EQ(invalid.substr(invalid.rfind(": ") + 2), c.outOfRange) << invalid;
  }

  CKTimeline timeline;
  timeline.Add(log, &integrity, 0, log.GetCount());
  EXPECT_EQ(timeline.Hours().size(), c.real ? 1u : 0u);

  CKAuditReport audit;
  int error = 0;
  ASSERT_EQ(audit.Build(path, {}, error), AuditStatus::kOk) << std::strerror(error);
  EXPECT_EQ(audit.GetDays().size(), c.real ? 1u : 0u);
  std::filesystem::remove(path);
}

INSTANTIATE_TEST_SUITE_P(Stamps, CalendarTest, testing::ValuesIn(kStampCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The days between two dates, as the audit report fills its chart, over a year's end and a leap
// day.
TEST(CalendarDaysTest, NextDayAndCivilDaysCountAlike) {
  int64_t first = 0;
  int64_t last = 0;
  ASSERT_TRUE(CivilDays(2011, 12, 30, first));
  ASSERT_TRUE(CivilDays(2012, 3, 1, last));
  uint32_t date = 20111230;
  int64_t steps = 0;
  for (; date < 20120301; date = NextCalendarDay(date)) ++steps;
  EXPECT_EQ(date, 20120301u);
  EXPECT_EQ(steps, last - first);
  int64_t epoch = -1;
  ASSERT_TRUE(CivilDays(1970, 1, 1, epoch));
  EXPECT_EQ(epoch, 0);
  int64_t untouched = 7;
  EXPECT_FALSE(CivilDays(0, 1, 1, untouched));
  EXPECT_EQ(untouched, 7);
}

}  // namespace

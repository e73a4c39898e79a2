/*
 * Checks how amount text becomes a whole number of millionths, how such numbers are summed and
 * printed, and how out-of-range values are kept out of the totals. The reading cases form one
 * table, run by a single parameterised test; printing and the parsing of bounds have their own
 * tests. The last test builds log records with chosen amounts and durations, then passes the same
 * log through the integrity scan and through the totals, which must arrive at the same sum.
 */
#include <gtest/gtest.h>

#include <string>

#include "IntegrityReport.h"
#include "IntegrityScan.h"
#include "KRecordset.h"
#include "LineBuilder.h"
#include "Money.h"
#include "Totals.h"

namespace {

struct ReadCase {
  const char* name;
  const char* text;
  int64_t micros;  // kAmountUnreadable: no plain decimal
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReadCase. A failing case is then shown by its name instead of as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadMoneyTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ReadMoneyTest, ReadsTheWrittenTextExactly) {
  EXPECT_EQ(ReadMoney(GetParam().text), GetParam().micros) << GetParam().text;
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores. The largest amount gives 9'000'000'000'000'000'000 millionths, just under the
// int64_t maximum of about 9.22e18. One unit more would still fit in 64 bits but is refused, so
// the limit is a set one. Past six decimals zeros are accepted, while any other digit makes the
// text unreadable instead of being rounded.
INSTANTIATE_TEST_SUITE_P(
    Amounts, ReadMoneyTest,
    testing::Values(
        ReadCase{"cents", "17.30", 17'300'000},
        ReadCase{"above_single_precision", "1234567.89", 1'234'567'890'000},
        ReadCase{"whole", "5000", 5'000'000'000}, ReadCase{"negative_zero", "-0.00", 0},
        ReadCase{"negative", "-12.5", -12'500'000}, ReadCase{"six_decimals", "0.123456", 123'456},
        ReadCase{"zeros_past_six_decimals", "1.50000000", 1'500'000},
        ReadCase{"largest", "9000000000000", 9'000'000'000'000'000'000},
        ReadCase{"a_seventh_decimal", "0.1234567", kAmountUnreadable},
        ReadCase{"too_large", "9000000000001", kAmountUnreadable},
        ReadCase{"exponent", "9e9", kAmountUnreadable},
        ReadCase{"overflowing_exponent", "1e999", kAmountUnreadable},
        ReadCase{"nan", "nan", kAmountUnreadable}, ReadCase{"infinity", "inf", kAmountUnreadable},
        ReadCase{"hexadecimal", "0x10", kAmountUnreadable},
        ReadCase{"empty", "", kAmountUnreadable}, ReadCase{"letters", "abc", kAmountUnreadable},
        ReadCase{"plus_sign", "+1", kAmountUnreadable},
        ReadCase{"blank_first", " 12", kAmountUnreadable},
        ReadCase{"point_last", "1.", kAmountUnreadable},
        ReadCase{"point_first", ".5", kAmountUnreadable},
        ReadCase{"decimal_comma", "1,5", kAmountUnreadable},
        ReadCase{"sign_alone", "-", kAmountUnreadable}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(MoneyTest, SumsStayExactWhereFloatingPointDrifts) {
  // 0.10 a million times is 100000.00, and 17.30 a hundred thousand times is 1730000.00.
  MoneySum tenCents = 0;
  for (int i = 0; i < 1'000'000; ++i) tenCents += ReadMoney("0.10");
  EXPECT_EQ(MoneyText(tenCents), "100000.00");
  MoneySum sessions = 0;
  for (int i = 0; i < 100'000; ++i) sessions += ReadMoney("17.30");
  EXPECT_EQ(MoneyText(sessions), "1730000.00");
}

// Trailing zeros are dropped down to two decimals: 125'000 millionths print as 0.125, while a
// single millionth needs all six. The sign must survive even when the whole part is 0.
TEST(MoneyTest, PrintsTwoDecimalsAndMoreOnlyWhenNeeded) {
  EXPECT_EQ(MoneyText(0), "0.00");
  EXPECT_EQ(MoneyText(-3'500'000), "-3.50");
  EXPECT_EQ(MoneyText(125'000), "0.125");
  EXPECT_EQ(MoneyText(-1), "-0.000001");
  // Beyond 64 bits: a sum of many large amounts.
  EXPECT_EQ(MoneyText(MoneySum{9'000'000'000'000'000'000} * 4), "36000000000000.00");
}

// An amount bound may not be negative or use an exponent. A duration of one number means hours,
// two mean hours and minutes, three add seconds, so "1:30" is 3600 + 1800 = 5400 seconds.
TEST(MoneyTest, BoundsReadAsTheOptionsWriteThem) {
  int64_t micros = 0;
  EXPECT_TRUE(ReadAmountBound("2500.50", micros));
  EXPECT_EQ(micros, 2'500'500'000);
  EXPECT_FALSE(ReadAmountBound("-1", micros));
  EXPECT_FALSE(ReadAmountBound("1e4", micros));
  uint32_t seconds = 0;
  EXPECT_TRUE(ReadDurationBound("24", seconds));
  EXPECT_EQ(seconds, 24u * 3600);
  EXPECT_TRUE(ReadDurationBound("1:30", seconds));
  EXPECT_EQ(seconds, 5400u);
  EXPECT_TRUE(ReadDurationBound("0:00:45", seconds));
  EXPECT_EQ(seconds, 45u);
  // In turn: no text, a minute beyond 59, an empty middle field, a unit letter, four fields, an
  // empty first field.
  for (const char* bad : {"", "1:60", "1::2", "1h", "1:2:3:4", ":5"})
    EXPECT_FALSE(ReadDurationBound(bad, seconds)) << bad;
}

// A record with `amount` and `duration`, as a log line.
std::string Record(int index, const std::string& amount, const std::string& duration = "0:05:00") {
  auto values = PlainValues();
  values[0] = std::to_string(index);
  values[7] = duration;
  values[30] = amount;
  return MakeLine(values);
}

// Only 10.00 and 2.50 count. The last record's duration is over the limit, yet its amount is still
// added, giving 12.50.
TEST(MoneyTest, AmountsThatDoNotCountAreFindingsAndAddNothing) {
  CKRLog log;
  for (const auto& [amount, duration] :
       std::initializer_list<std::pair<std::string, std::string>>{{"10.00", "0:05:00"},
                                                                  {"abc\x01", "0:05:00"},
                                                                  {"20000.00", "0:05:00"},
                                                                  {"-20000.00", "0:05:00"},
                                                                  {"2.50", "25:00:00"}})
    log.AddRecord(Record(log.GetCount() + 1, amount, duration), kLineGood, log.GetCount() + 1);
  CKIntegrityReport report;
  ScanIntegrity(log, report);
  EXPECT_EQ(MoneyText(report.GetGoodAmount()), "12.50");
  EXPECT_EQ(report.GetCount(FindingKind::kAmountUnreadable), 1u);
  EXPECT_EQ(report.GetCount(FindingKind::kAmountImplausible), 2u);
  EXPECT_EQ(report.GetCount(FindingKind::kDurationImplausible), 1u);
  // Records are indexed from 0 here, so 1 is the "abc" record and 2 is the one with 20000.00,
  // whose amount is implausible but readable.
  EXPECT_TRUE(report.HasEvidence(1));  // an unreadable amount is evidence of its record
  EXPECT_FALSE(report.HasEvidence(2));
  std::vector<std::string> details;
  // Findings of other kinds are left out, so the exact, ordered comparison below depends only on
  // these three.
  for (const Finding& finding : report.GetFindings())
    if (finding.kind == FindingKind::kAmountUnreadable ||
        finding.kind == FindingKind::kAmountImplausible ||
        finding.kind == FindingKind::kDurationImplausible)
      details.push_back(std::string(FindingCode(finding.kind)) + ": " + FindingDetail(finding));
  EXPECT_EQ(details,
            (std::vector<std::string>{
                "amount-unreadable: amount \"abc\\x01\" is no plain decimal number; counted as 0",
                "amount-implausible: amount 20000.00 above 10000.00; counted as 0",
                "amount-implausible: amount -20000.00 below -10000.00; counted as 0",
                "duration-implausible: duration 25:00:00 above 24:00:00"}));

  CKTotals totals(TotalsKey::kShift);
  totals.Add(log);
  EXPECT_EQ(MoneyText(totals.Total().amount), "12.50");
  PlausibleBounds wide;
  // The wider limit admits both 20000.00 and -20000.00. Counting just one of them would move the
  // total by 20000.00.
  wide.maxAmountMicros = 100'000 * kMoneyUnit;
  CKTotals widened(TotalsKey::kShift);
  widened.SetBounds(wide);
  widened.Add(log);
  EXPECT_EQ(MoneyText(widened.Total().amount), "12.50");  // +20000 - 20000
}

}  // namespace

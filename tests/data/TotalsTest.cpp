/*
 * Checks how the records of one or more logs are grouped by one or two keys, summed and written as
 * CSV, and how date stamps become ISO text. A case describes records as Rec values, which Line
 * turns into log lines, some damaged on purpose. The lines go to scratch files, are loaded back
 * through CKRLog and added to one CKTotals, whose CSV is compared as a whole with the expected
 * text. Two further tests read Total() and Groups() directly, without the writer, and the last
 * suite calls FormatIsoDateTime on its own.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "KCodePage.h"
#include "KRecordset.h"
#include "LineBuilder.h"
#include "ScratchFolder.h"
#include "Totals.h"
#include "TotalsWriter.h"

namespace {

namespace fs = std::filesystem;

// What Line breaks after it has made a well-formed line: the length digits near its front or the
// checksum digits at its end. Either way the record still loads, but it counts as bad.
enum class Damage { kNone, kLength, kChecksum };

// The fields that totals read; the rest keep the plain layout's values.
struct Rec {
  std::string shift = "1";
  std::string emp = "1";
  std::string user = "anna";
  std::string name = "Anna Berg";
  std::string start = "2010/05/03 08:00:00";
  std::string client = "7";
  std::string service = "1";
  std::string serviceName = "Internet";
  std::string month = "201005";
  std::string amount = "10.00";
  std::string duration = "1:00:00";
  Damage damage = Damage::kNone;
};

std::string Line(const Rec& r) {
  auto values = PlainValues();
  // Field numbers here count from 1 while the array counts from 0, so set(23, ...) writes
  // values[22].
  const auto set = [&values](int field, const std::string& value) { values[field - 1] = value; };
  set(3, r.client);
  set(5, r.service);
  set(6, r.start);
  set(8, r.duration);
  set(22, r.month);
  set(23, r.shift);
  set(24, r.emp);
  set(25, r.user);
  set(26, r.name);
  set(31, r.amount);
  set(37, r.serviceName);
  // Damage is done to the finished line, since values changed earlier would simply get a matching
  // length and checksum.
  std::string line = MakeLine(values);
  char digits[16];
  if (r.damage == Damage::kLength) {
    // The length is the six digits after the first character. Adding 1 and writing six digits
    // again makes the number wrong without moving any other character.
    std::snprintf(digits, sizeof digits, "%06d", std::stoi(line.substr(1, 6)) + 1);
    line.replace(1, 6, digits);
  } else if (r.damage == Damage::kChecksum) {
    // The line ends with three checksum digits and one closing character, so the digits start four
    // from the end. This holds only while the line feed is not yet added.
    const size_t at = line.size() - 4;
    // The remainder keeps the wrong checksum a possible one: 255 becomes 000, not 256, and the
    // width stays three digits.
    std::snprintf(digits, sizeof digits, "%03d", (std::stoi(line.substr(at, 3)) + 1) % 256);
    line.replace(at, 3, digits);
  }
  return line + "\n";
}

Rec Shift(std::string shift, std::string amount, Damage damage = Damage::kNone) {
  Rec r;
  r.shift = std::move(shift);
  r.amount = std::move(amount);
  r.damage = damage;
  return r;
}

// One run of GroupsAndSumsAsCsv. An empty key2 groups by key alone; with key2 set, each pair of
// keys gets a row and the CSV has a second key column and a second label column. The code page
// must be one that CKCodePage::Find knows, because its result is dereferenced.
struct TotalsCase {
  const char* name;
  std::vector<std::vector<Rec>> files;  // totalled together, in this order
  TotalsKey key;
  std::optional<TotalsKey> key2;
  const char* codePage;
  std::string csv;  // WriteTotals as CSV
};

// GoogleTest prints a parameter through this operator, so a failure shows the case's name instead
// of the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const TotalsCase& c) {
  return os << c.name;
}

class TotalsTest : public testing::TestWithParam<TotalsCase> {
 protected:
  const fs::path m_dir = ScratchFolder();
};

// Every inner vector becomes a file of its own, and all files are added to the same CKTotals. The
// log is local to the loop, so by the time WriteTotals runs no log exists any more: keys and
// labels must be held by the totals themselves.
TEST_P(TotalsTest, GroupsAndSumsAsCsv) {
  const TotalsCase& c = GetParam();
  CKTotals totals(c.key, c.key2);
  for (size_t f = 0; f < c.files.size(); ++f) {
    std::string text;
    for (const Rec& r : c.files[f]) text += Line(r);
    const fs::path path = m_dir / ("log" + std::to_string(f) + ".log");
    // The stream is a temporary that closes at the end of this statement, so all the bytes are in
    // the file before Load opens it.
    std::ofstream(path, std::ios::binary) << text;
    CKRLog log;
    ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
    // Damaged lines must be loaded as records too, and an empty file must load with none;
    // otherwise a wrong CSV could come from loading rather than from totalling.
    ASSERT_EQ(log.GetCount(), static_cast<int>(c.files[f].size()));
    totals.Add(log);
  }
  std::string out;
  WriteTotals(totals, TotalsFormat::kCsv, *CKCodePage::Find(c.codePage), out);
  EXPECT_EQ(out, c.csv);
}

// The number is the key, while user and name make the label: "user (name)" when both are given, or
// the one that is not empty. The first record met for a number decides, so employee 7 stays "pk
// (Pim Kaew)" although a later record names it otherwise.
Rec Employee(std::string emp, std::string user, std::string name, std::string amount) {
  Rec r;
  r.emp = std::move(emp);
  r.user = std::move(user);
  r.name = std::move(name);
  r.amount = std::move(amount);
  return r;
}

// A start that is no real date and time, such as an empty one, 2010/02/30 or 24:00:00, gives an
// empty day. The three of them in the day case share the first row, with 3 x 3600 = 10800 seconds.
Rec Day(std::string start, std::string duration = "1:00:00") {
  Rec r;
  r.start = std::move(start);
  r.duration = std::move(duration);
  return r;
}

// The number is the key and the name its label. A name with a comma, such as "Net, Games", has to
// come out in quotes to stay one CSV column.
Rec Service(std::string number, std::string name) {
  Rec r;
  r.service = std::move(number);
  r.serviceName = std::move(name);
  return r;
}

// The title line names the key column after the key.
std::string Csv(const std::string& key, const std::string& rows) {
  // Fits cases with a single key only. Cases with two keys write out their own title line, which
  // has the second key and label2 as well.
  return key + ",label,records,good,bad,amount,bad_amount,duration_s\n" + rows;
}

// Durations are summed over good records only: in the first case shift 2 has three records of one
// hour, one of them bad, and shows 7200. An amount that is unreadable, infinite or implausible
// adds 0 but leaves its record good, so "nan" and "5" give two good records and 5.00. Rows are
// expected in the numeric order of their keys, 9 before 10 before 100, whatever the order of the
// records.
INSTANTIATE_TEST_SUITE_P(
    Logs, TotalsTest,
    testing::Values(
        TotalsCase{"bad_records_count_apart_and_sum_into_bad_amount",
                   {{Shift("2", "1.25"), Shift("1", "2.50"), Shift("2", "4.00", Damage::kLength),
                     Shift("2", "0.10"), Shift("1", "8.00", Damage::kChecksum)}},
                   TotalsKey::kShift,
                   {},
                   "CP1252",
                   Csv("shift",
                       "1,,2,1,1,2.50,8.00,3600\n"
                       "2,,3,2,1,1.35,4.00,7200\n")},
        TotalsCase{"shifts_sort_numerically",
                   {{Shift("10", "1"), Shift("9", "1"), Shift("100", "1")}},
                   TotalsKey::kShift,
                   {},
                   "CP1252",
                   Csv("shift",
                       "9,,1,1,0,1.00,0.00,3600\n"
                       "10,,1,1,0,1.00,0.00,3600\n"
                       "100,,1,1,0,1.00,0.00,3600\n")},
        TotalsCase{"unreadable_amounts_count_0",
                   {{Shift("1", "nan"), Shift("1", "5"), Shift("2", "5"),
                     Shift("2", "-nan", Damage::kChecksum)}},
                   TotalsKey::kShift,
                   {},
                   "CP1252",
                   Csv("shift",
                       "1,,2,2,0,5.00,0.00,7200\n"
                       "2,,2,1,1,5.00,0.00,3600\n")},
        TotalsCase{
            "infinite_and_implausible_amounts_count_0",
            {{Shift("1", "inf"), Shift("1", "5"), Shift("2", "-1e39"), Shift("2", "10000.01")}},
            TotalsKey::kShift,
            {},
            "CP1252",
            Csv("shift",
                "1,,2,2,0,5.00,0.00,7200\n"
                "2,,2,2,0,0.00,0.00,7200\n")},
        TotalsCase{"sums_of_the_written_amounts_exactly",
                   {{Shift("1", "0.1"), Shift("1", "0.2"), Shift("1", "1234.565")}},
                   TotalsKey::kShift,
                   {},
                   "CP1252",
                   Csv("shift", "1,,3,3,0,1234.865,0.00,10800\n")},
        TotalsCase{"employee_labelled_by_its_first_record",
                   {{Employee("7", "pk", "Pim Kaew", "1"), Employee("3", "", "Ann", "2"),
                     Employee("7", "pk2", "Renamed", "3"), Employee("5", "mo", "", "4")}},
                   TotalsKey::kEmployee,
                   {},
                   "CP1252",
                   Csv("employee",
                       "3,Ann,1,1,0,2.00,0.00,3600\n"
                       "5,mo,1,1,0,4.00,0.00,3600\n"
                       "7,pk (Pim Kaew),2,2,0,4.00,0.00,7200\n")},
        TotalsCase{"non_ascii_labels_decode_with_the_code_page",
                   {{Employee("1", "jos\xe9",
                              "Jos\xe9 Pe\xf1"
                              "a",
                              "1")}},
                   TotalsKey::kEmployee,
                   {},
                   "CP1252",
                   Csv("employee", "1,jos\u00e9 (Jos\u00e9 Pe\u00f1a),1,1,0,1.00,0.00,3600\n")},
        TotalsCase{"thai_labels_in_cp874",
                   {{Service("2", "\xa1\xd2\xc3"), Service("1", "Net, Games")}},
                   TotalsKey::kService,
                   {},
                   "CP874",
                   Csv("service",
                       "1,\"Net, Games\",1,1,0,10.00,0.00,3600\n"
                       "2,\u0e01\u0e32\u0e23,1,1,0,10.00,0.00,3600\n")},
        TotalsCase{
            "zero_and_impossible_stamps_have_no_day_and_come_first",
            {{Day("2010/05/04 23:59:59", "0:00:30"), Day(""), Day("2010/05/03 00:00:00"),
              Day("2010/02/30 10:00:00"), Day("2012/02/29 10:00:00"), Day("2010/05/03 24:00:00")}},
            TotalsKey::kDay,
            {},
            "CP1252",
            Csv("day",
                ",,3,3,0,30.00,0.00,10800\n"
                "2010-05-03,,1,1,0,10.00,0.00,3600\n"
                "2010-05-04,,1,1,0,10.00,0.00,30\n"
                "2012-02-29,,1,1,0,10.00,0.00,3600\n")},
        TotalsCase{"stations_and_months",
                   {{[] {
                       // Station 12 in June comes first in the file but last in the CSV, because
                       // the month is the first key; the other record keeps the defaults, 201005
                       // and station 7.
                       Rec r;
                       r.client = "12";
                       r.month = "201006";
                       return r;
                     }(),
                     Rec{}}},
                   TotalsKey::kMonth,
                   TotalsKey::kStation,
                   "CP1252",
                   "month,station,label,label2,records,good,bad,amount,bad_amount,duration_s\n"
                   "201005,7,,,1,1,0,10.00,0.00,3600\n"
                   "201006,12,,,1,1,0,10.00,0.00,3600\n"},
        TotalsCase{"pair_sorts_by_first_key_then_second",
                   {{Employee("2", "b", "B", "1"), Employee("1", "a", "A", "2"),
                     [] {
                       // The same employee in another shift must get a row of its own: 4.00 under
                       // shift 2 is not added to the 2.00 under shift 1.
                       Rec r = Employee("1", "a", "A", "4");
                       r.shift = "2";
                       return r;
                     }()}},
                   TotalsKey::kShift,
                   TotalsKey::kEmployee,
                   "CP1252",
                   "shift,employee,label,label2,records,good,bad,amount,bad_amount,duration_s\n"
                   "1,1,,a (A),1,1,0,2.00,0.00,3600\n"
                   "1,2,,b (B),1,1,0,1.00,0.00,3600\n"
                   "2,1,,a (A),1,1,0,4.00,0.00,3600\n"},
        TotalsCase{"several_files_total_together_in_order",
                   {{Employee("1", "a", "First", "1.5")},
                    {Employee("1", "a", "Second", "2.5"), Employee("2", "b", "", "1")},
                    {}},
                   TotalsKey::kEmployee,
                   {},
                   "CP1252",
                   Csv("employee",
                       "1,a (First),2,2,0,4.00,0.00,7200\n"
                       "2,b,1,1,0,1.00,0.00,3600\n")}),
    [](const testing::TestParamInfo<TotalsCase>& info) { return std::string(info.param.name); });

TEST(TotalsTotalTest, TotalIsTakenInFileOrderOverAllRecords) {
  // 1e8 + 1 - 1e8 in file order is not what the groups' sums add up to.
  const std::string path = ScratchPath("order.log");
  std::ofstream(path, std::ios::binary)
      << Line(Shift("1", "100000000")) + Line(Shift("2", "1")) + Line(Shift("1", "-100000000"));
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  CKTotals totals(TotalsKey::kShift);
  totals.Add(log);
  // Sums are kept in units of kMoneyUnit to one whole, so the expected 1 is scaled before
  // comparing.
  EXPECT_EQ(totals.Total().amount, MoneySum{1} * kMoneyUnit);
  EXPECT_EQ(totals.Total().records, 3u);
  fs::remove(path);
}

// Positions are indexes into the loaded log, from 0. Positions 0 and 2 are the two records of
// shift 1, so its sum is 1 + 4 = 5.
TEST(TotalsTotalTest, PositionsOfAFilterAddOnlyThoseRecords) {
  const std::string path = ScratchPath("positions.log");
  std::ofstream(path, std::ios::binary)
      << Line(Shift("1", "1")) + Line(Shift("2", "2")) + Line(Shift("1", "4"));
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  CKTotals totals(TotalsKey::kShift);
  const int positions[] = {0, 2};
  totals.Add(log, positions);
  const auto groups = totals.Groups();
  // Shift 2 occurs only at position 1, which is left out, so it must have no group at all rather
  // than one with zero sums.
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].key[0], 1u);
  EXPECT_EQ(groups[0].sums.amount, MoneySum{5} * kMoneyUnit);
  fs::remove(path);
}

struct IsoCase {
  const char* name;
  LogDateTime stamp;
  const char* iso;
};

std::ostream& operator<<(std::ostream& os, const IsoCase& c) {
  return os << c.name;
}

class IsoDateTimeTest : public testing::TestWithParam<IsoCase> {};

TEST_P(IsoDateTimeTest, FormatsRealDateTimesOnly) {
  char buffer[24];
  // The returned size alone bounds the text. For a stamp that is no real date it is 0, which gives
  // an empty string without reading the uninitialised buffer.
  const int size = FormatIsoDateTime(GetParam().stamp, buffer);
  EXPECT_EQ(std::string(buffer, size), GetParam().iso);
}

// 2012 has a leap day, but 1900 has none, being a century year not divisible by 400. The year
// always takes four digits, so year 1 is padded to 0001 and 10000, which does not fit, gives no
// text.
INSTANTIATE_TEST_SUITE_P(
    Stamps, IsoDateTimeTest,
    testing::Values(IsoCase{"ordinary", {2010, 5, 3, 8, 0, 46, 1}, "2010-05-03T08:00:46"},
                    IsoCase{"zero_stamp", {0, 0, 0, 0, 0, 0, 1}, ""},
                    IsoCase{"leap_day", {2012, 2, 29, 23, 59, 59, 1}, "2012-02-29T23:59:59"},
                    IsoCase{"no_leap_day_in_1900", {1900, 2, 29, 0, 0, 0, 1}, ""},
                    IsoCase{"month_13", {2010, 13, 1, 0, 0, 0, 1}, ""},
                    IsoCase{"hour_24", {2010, 5, 3, 24, 0, 0, 1}, ""},
                    IsoCase{"year_beyond_four_digits", {10000, 1, 1, 0, 0, 0, 1}, ""},
                    IsoCase{"year_one", {1, 1, 1, 0, 0, 0, 1}, "0001-01-01T00:00:00"}),
    [](const testing::TestParamInfo<IsoCase>& info) { return std::string(info.param.name); });

}  // namespace

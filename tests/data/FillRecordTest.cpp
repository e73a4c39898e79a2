/*
 * Checks how the fields of one log line become the members of a UsageRecord. A test takes the
 * values of PlainValues, changes a few by field number, and has Fill build the line, split it with
 * PrepareLine and pass the fields to FillRecord. Most of the cases are about choices made from the
 * data: which field a member is read from, whether the block behind field 38 is read, and what
 * happens to values that do not fit their member.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineBuilder.h"
#include "LineFormat.h"

namespace {

// Splits and fills a record line built from field values 1 on.
UsageRecord Fill(const std::vector<std::string>& values, int status = kLineGood) {
  const std::string line = MakeLine(values);
  LineFields fields;
  // The line must split cleanly whatever status the caller passes on; that status is just handed
  // to FillRecord, which stores it in the record.
  EXPECT_EQ(PrepareLine(line.data(), line.size(), fields), kLineGood);
  // Zeroed first, so that a member that no field fills reads as 0 or as an empty text.
  UsageRecord record{};
  FillRecord(fields, status, record);
  return record;
}

// values[k - 1] is field k.
std::vector<std::string> With(std::vector<std::string> values, int field, std::string value) {
  // Field numbers start at 1 and the vector at 0. The field must exist in values, as the index is
  // not checked.
  values[field - 1] = std::move(value);
  return values;
}

// Most text values have the form "f12" and name their own field, so a member read from the wrong
// place shows which one it was. Where a value is not set here, the expected one comes from
// PlainValues.
TEST(FillRecordTest, PlainLayoutReadsEveryMember) {
  auto values = PlainValues();
  values = With(values, 13, "-7");
  values = With(values, 14, "3");
  values = With(values, 15, "1");
  values = With(values, 19, "F");
  values = With(values, 20, "Ann Lee Smith");
  // Goes into an unsigned 32-bit member, where -1 reads as 4294967295.
  values = With(values, 21, "-1");
  values = With(values, 31, "15.50");
  values = With(values, 37, "Internet");
  // 257 opens the block of later fields; the age, address1 and aux50 expected below depend on it.
  values = With(values, 38, "257");
  values = With(values, 42, "300");
  const UsageRecord r = Fill(values, kLineChecksumMismatch);
  EXPECT_EQ(r.status, kLineChecksumMismatch);
  EXPECT_EQ(r.index, 42u);
  EXPECT_EQ(r.client, 7);
  EXPECT_EQ(r.start.hour, 14);
  EXPECT_EQ(r.end.minute, 12);
  EXPECT_EQ(r.duration.hours, 1);
  EXPECT_EQ(r.duration.minutes, 5);
  EXPECT_EQ(r.duration.seconds, 9);
  EXPECT_EQ(r.duration.valid, 1);
  EXPECT_STREQ(r.macAddress, "00-1A-2B-3C-4D-5E");
  EXPECT_STREQ(r.ipAddress, "192.168.1.7");
  EXPECT_STREQ(r.memberId, "f12");
  EXPECT_EQ(r.aux13, -7);
  EXPECT_EQ(r.type, 3);
  EXPECT_EQ(r.unl, 1);
  EXPECT_STREQ(r.cardId, "f18");
  EXPECT_EQ(r.gender, 1);
  EXPECT_STREQ(r.memberName1, "Ann");
  // The name is split at its first blank, so the second part may hold further blanks.
  EXPECT_STREQ(r.memberName2, "Lee Smith");
  EXPECT_EQ(r.acc, 4294967295u);
  EXPECT_STREQ(r.empUser, "f25");
  EXPECT_STREQ(r.empName, "f26");
  EXPECT_EQ(r.amount, 15.5f);
  EXPECT_STREQ(r.serviceName, "Internet");
  EXPECT_EQ(r.age, 44);  // 300 keeps its low 8 bits
  EXPECT_STREQ(r.address1, "f43");
  EXPECT_STREQ(r.aux50, "f50");
  EXPECT_EQ(r.foreign, 0);  // no field fills it
}

struct LayoutCase {
  const char* name;
  std::string client;
  std::string field9;
  const char* ip;
  const char* memberId;
  const char* mac;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class LayoutShiftTest : public testing::TestWithParam<LayoutCase> {};

// With client 0 and a field 9 other than "-", the members come from three fields further on: the
// address from 13 instead of 10, the member from 15 instead of 12, and the MAC from 12 instead of
// 9.
TEST_P(LayoutShiftTest, ClientAndField9ChooseTheLayout) {
  auto values = With(With(PlainValues(), 3, GetParam().client), 9, GetParam().field9);
  const UsageRecord r = Fill(values);
  EXPECT_STREQ(r.ipAddress, GetParam().ip);
  EXPECT_STREQ(r.memberId, GetParam().memberId);
  EXPECT_STREQ(r.macAddress, GetParam().mac);
}

// The client is compared in its low 8 bits, so 256 counts as 0 and shifts too. An empty field 9 is
// not a dash and shifts as well.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutShiftTest,
    testing::Values(LayoutCase{"client_set", "7", "f9", "192.168.1.7", "f12", "f9"},
                    LayoutCase{"client_0_shifts_by_3", "0", "f9", "f13", "f15", "f12"},
                    LayoutCase{"client_0_dash_keeps_layout", "0", "-", "192.168.1.7", "f12", "-"},
                    LayoutCase{"client_256_counts_as_0", "256", "f9", "f13", "f15", "f12"},
                    LayoutCase{"empty_field9_shifts", "0", "", "f13", "f15", "f12"}),
    [](const auto& info) { return std::string(info.param.name); });

class BlockSelectorTest : public testing::TestWithParam<std::pair<std::string, bool>> {};

TEST_P(BlockSelectorTest, OnlyExactly257ReadsTheBlock) {
  // Field 42 is set to 30 in all cases, so an age of 0 shows that the block was not read, not that
  // it held nothing.
  const UsageRecord r = Fill(With(With(PlainValues(), 42, "30"), 38, GetParam().first));
  EXPECT_EQ(std::string(r.country), GetParam().second ? "f47" : "");
  EXPECT_EQ(r.age, GetParam().second ? 30 : 0);
}

// The selector is compared as a number: leading zeros, a plus sign and letters behind the digits
// still give 257. The cases are named by index because their texts hold characters that gtest does
// not allow in names.
INSTANTIATE_TEST_SUITE_P(Selectors, BlockSelectorTest,
                         testing::Values(std::pair{"257", true}, std::pair{"0257", true},
                                         std::pair{"+257", true}, std::pair{"257abc", true},
                                         std::pair{"256", false}, std::pair{"", false}),
                         [](const auto& info) {
                           return "text_" + std::to_string(info.index) +
                                  (info.param.second ? "_selects" : "_does_not_select");
                         });

TEST(FillRecordTest, MissingBlockFieldsReadAsEmpty) {
  auto values = PlainValues();
  // The selector asks for the block, but the line ends before it. The members must read as empty
  // and 0 rather than from beyond the last field.
  values.resize(39);  // fields up to 39, the selector at 38 included
  values[38 - 1] = "257";
  const UsageRecord r = Fill(values);
  EXPECT_STREQ(r.address1, "");
  EXPECT_STREQ(r.country, "");
  EXPECT_EQ(r.age, 0);
}

TEST(FillRecordTest, GenderCountsOnlyAnUpperCaseFirstF) {
  const std::pair<const char*, int> cases[] = {{"F", 1}, {"Female", 1}, {"M", 0}, {"Male", 0},
                                               {"f", 0}, {"m", 0},      {"", 0},  {"X", 0}};
  for (const auto& [text, gender] : cases) {
    EXPECT_EQ(Fill(With(PlainValues(), 19, text)).gender, gender) << text;
  }
}

TEST(FillRecordTest, NameWithoutBlankHasNoSecondPart) {
  const UsageRecord r = Fill(With(PlainValues(), 20, "Somchai"));
  EXPECT_STREQ(r.memberName1, "Somchai");
  EXPECT_STREQ(r.memberName2, "");
}

// A float has 24 bits for its digits. Near 123456789 neighbouring values are 8 apart, and
// 123456792 is the nearest. 1234.565 likewise becomes the closest float, which the second check
// compares after widening it to double.
TEST(FillRecordTest, AmountIsHeldInSinglePrecision) {
  EXPECT_EQ(Fill(With(PlainValues(), 31, "123456789")).amount, 123456792.0f);
  EXPECT_EQ(static_cast<double>(Fill(With(PlainValues(), 31, "1234.565")).amount),
            1234.56494140625);
}

TEST(FillRecordTest, TextsAreCutToTheirCapacity) {
  const std::string longText(100, 'x');
  auto values = PlainValues();
  // The fields of five members with different capacities. The comparisons below read up to the
  // closing zero, so they also show that a cut text still has one.
  for (int field : {10, 12, 25, 26, 37}) values = With(values, field, longText);
  const UsageRecord r = Fill(values);
  EXPECT_EQ(std::string(r.ipAddress), longText.substr(0, 23));
  EXPECT_EQ(std::string(r.memberId), longText.substr(0, 16));
  EXPECT_EQ(std::string(r.empUser), longText.substr(0, 16));
  EXPECT_EQ(std::string(r.empName), longText.substr(0, 39));
  EXPECT_EQ(std::string(r.serviceName), longText.substr(0, 30));
}

// A bar separates fields, but not between single quotes. The quotes themselves do not reach the
// member.
TEST(FillRecordTest, QuotedFieldKeepsItsBar) {
  const UsageRecord r = Fill(With(PlainValues(), 26, "'Lee|Chan'"));
  EXPECT_STREQ(r.empName, "Lee|Chan");
}

}  // namespace

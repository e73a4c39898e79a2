/*
 * Checks the text that ColumnText shows for a record's members, and a sample of the column titles.
 * Each case fills a zeroed record through its `set` function, names a column and gives the exact
 * text expected there. The cases lean towards the edges: zero dates, full-range bytes, empty parts
 * and the longest address.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "ColumnTexts.h"

namespace {

// `name` becomes part of the test's name, so it must be unique and hold only letters, digits and
// underscores.
struct TextCase {
  const char* name;
  std::function<void(UsageRecord&)> set;
  int column;
  std::string text;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase.
void PrintTo(const TextCase& c, std::ostream* out) {
  *out << c.name;
}

class ColumnTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(ColumnTextTest, FormatsTheMember) {
  // Zeroed, so that texts a case does not set are empty; the cases with an empty `set` rely on it.
  UsageRecord r{};
  GetParam().set(r);
  char buffer[kColumnTextSize];
  EXPECT_EQ(ColumnText(r, GetParam().column, buffer), GetParam().text);
}

// 123456789 shows as 123456792 because floats of that size lie 8 apart. Gender 2 and timer 9 show
// that values above 1 count like 1.
INSTANTIATE_TEST_SUITE_P(
    Columns, ColumnTextTest,
    testing::Values(
        TextCase{"index_unsigned", [](UsageRecord& r) { r.index = 4294967295u; }, 0, "4294967295"},
        TextCase{"zero_start_date", [](UsageRecord& r) { r.start = {0, 0, 0, 9, 8, 7, 1}; }, 1,
                 "2000/01/01-09:08:07"},
        TextCase{"end", [](UsageRecord& r) { r.end = {2010, 5, 3, 14, 7, 9, 1}; }, 2,
                 "2010/05/03-14:07:09"},
        TextCase{"client", [](UsageRecord& r) { r.client = 255; }, 3, "255"},
        TextCase{"duration",
                 [](UsageRecord& r) {
                   // Hours are not padded; minutes and seconds take at least two digits.
                   r.duration = {1, 5, 9, 1};
                 },
                 6, "1:05:09"},
        TextCase{"zero_duration", [](UsageRecord&) {}, 6, "0:00:00"},
        TextCase{"wide_duration",
                 [](UsageRecord& r) {
                   // Values out of range are shown as stored, neither clamped nor carried over.
                   r.duration = {255, 255, 100, 1};
                 },
                 6, "255:255:100"},
        TextCase{"amount", [](UsageRecord& r) { r.amount = 5000.0f; }, 7, "5000.00"},
        TextCase{"amount_single_precision", [](UsageRecord& r) { r.amount = 123456789.0f; }, 7,
                 "123456792.00"},
        TextCase{"service_empty_name", [](UsageRecord& r) { r.serviceNo = 3; }, 8, " (3)"},
        TextCase{"service",
                 [](UsageRecord& r) {
                   std::strcpy(r.serviceName, "Games");
                   r.serviceNo = 12;
                 },
                 8, "Games (12)"},
        TextCase{"name_without_second_part",
                 [](UsageRecord& r) { std::strcpy(r.memberName1, "Ann"); }, 10, "Ann"},
        TextCase{"name_joined",
                 [](UsageRecord& r) {
                   // The blank between the parts appears only with a second part, while an address
                   // keeps its blank even when the first part is empty.
                   std::strcpy(r.memberName1, "Ann");
                   std::strcpy(r.memberName2, "Lee Smith");
                 },
                 10, "Ann Lee Smith"},
        TextCase{"male", [](UsageRecord&) {}, 11, "Male"},
        TextCase{"female", [](UsageRecord& r) { r.gender = 2; }, 11, "Female"},
        TextCase{"foreign_no", [](UsageRecord&) {}, 12, "-"},
        TextCase{"unl_yes", [](UsageRecord& r) { r.unl = 1; }, 15, "Y"},
        TextCase{"timer_yes", [](UsageRecord& r) { r.timer = 9; }, 16, "Y"},
        TextCase{"address_second_part_only",
                 [](UsageRecord& r) { std::strcpy(r.address2, "Bangkok"); }, 18, " Bangkok"},
        TextCase{"longest_address",
                 [](UsageRecord& r) {
                   // 47 characters leave the zeroed last byte of each 48-byte member as
                   // terminator; the joined text has 47 + 1 + 47 = 95.
                   std::memset(r.address1, 'a', 47);
                   std::memset(r.address2, 'b', 47);
                 },
                 18, std::string(47, 'a') + " " + std::string(47, 'b')},
        TextCase{"mac", [](UsageRecord& r) { std::strcpy(r.macAddress, "-"); }, 22, "-"},
        TextCase{"emp_name", [](UsageRecord& r) { std::strcpy(r.empName, "Noi"); }, 27, "Noi"}),
    [](const auto& info) { return std::string(info.param.name); });

// Index 28, one past the last title, must give an empty text and not a null pointer.
TEST(ColumnTitleTest, TwentyEightTitlesInOrder) {
  EXPECT_STREQ(ColumnTitle(0), "Index");
  EXPECT_STREQ(ColumnTitle(9), "Member ID.");
  EXPECT_STREQ(ColumnTitle(22), "MAC Address");
  EXPECT_STREQ(ColumnTitle(27), "Emp. Name");
  EXPECT_STREQ(ColumnTitle(28), "");
}

}  // namespace

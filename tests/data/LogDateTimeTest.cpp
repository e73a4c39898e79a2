/*
 * Pins down how date texts become numbers and how a stamp is written back as text. Parsing is
 * lenient, with missing numbers left at 0, while formatting puts a fixed date in place of an
 * incomplete one. ReadNumbers is tested by itself for what it leaves untouched.
 */
#include <gtest/gtest.h>

#include <string>

#include "UsageRecord.h"

namespace {

struct ParseCase {
  const char* name;
  const char* text;
  int year, month, day, hour, minute, second;
};

void PrintTo(const ParseCase& c, std::ostream* out) {
  *out << c.name;
}

class ParseLogDateTimeTest : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLogDateTimeTest, ReadsSixNumbers) {
  const ParseCase& c = GetParam();
  const LogDateTime stamp = ParseLogDateTime(c.text);
  EXPECT_EQ(stamp.year, c.year);
  EXPECT_EQ(stamp.month, c.month);
  EXPECT_EQ(stamp.day, c.day);
  EXPECT_EQ(stamp.hour, c.hour);
  EXPECT_EQ(stamp.minute, c.minute);
  EXPECT_EQ(stamp.second, c.second);
  // Expected even for the empty text, so `valid` does not show that a date was found.
  EXPECT_EQ(stamp.valid, 1);
}

// The year keeps 16 bits, 70000 - 65536 = 4464, and the month 8 bits, so 256 becomes 0. A hyphen
// separates and is no minus sign. A tab does not separate, but atoi skips it as leading white
// space, so "\t3" still gives 3.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseLogDateTimeTest,
    testing::Values(ParseCase{"slashes_and_blank", "2010/05/03 14:07:09", 2010, 5, 3, 14, 7, 9},
                    ParseCase{"hyphens_no_zeros", "2010-5-3 14:7:9", 2010, 5, 3, 14, 7, 9},
                    ParseCase{"hyphen_before_time", "2010/05/03-14:07:09", 2010, 5, 3, 14, 7, 9},
                    ParseCase{"date_only", "2010/05/03", 2010, 5, 3, 0, 0, 0},
                    ParseCase{"empty", "", 0, 0, 0, 0, 0, 0},
                    ParseCase{"seventh_number_ignored", "2010/5/3 1:2:3:4", 2010, 5, 3, 1, 2, 3},
                    ParseCase{"atoi_stops_at_letter", "2010/5/3 7h", 2010, 5, 3, 7, 0, 0},
                    ParseCase{"runs_of_separators", "  2010//5--3 : 7", 2010, 5, 3, 7, 0, 0},
                    ParseCase{"year_keeps_low_16_bits", "70000/256/1", 4464, 0, 1, 0, 0, 0},
                    ParseCase{"minus_never_negative", "2010/-5/3", 2010, 5, 3, 0, 0, 0},
                    ParseCase{"tab_is_not_a_separator", "2010/5/\t3", 2010, 5, 3, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// One zero among year, month and day replaces the whole date with 2000/01/01; the time is kept.
TEST(FormatLogDateTimeTest, ZeroDatePartsFallBackTogether) {
  struct {
    LogDateTime stamp;
    const char* text;
  } cases[] = {
      {{2010, 5, 3, 14, 7, 9, 1}, "2010/05/03-14:07:09"},
      {{2010, 0, 3, 14, 7, 9, 1}, "2000/01/01-14:07:09"},
      {{0, 0, 0, 0, 0, 0, 0}, "2000/01/01-00:00:00"},
      {{4464, 1, 2, 255, 0, 0, 1}, "4464/01/02-255:00:00"},
      {{65535, 255, 255, 255, 255, 255, 1}, "65535/255/255-255:255:255"},
      {{7, 1, 1, 0, 0, 0, 1}, "0007/01/01-00:00:00"},
  };
  for (const auto& c : cases) {
    // The longest case takes 25 characters, so the buffer needs 26 with its closing NUL.
    char buffer[kLogDateTimeTextSize];
    const int n = FormatLogDateTime(c.stamp, buffer);
    EXPECT_STREQ(buffer, c.text);
    EXPECT_EQ(n, static_cast<int>(std::string(c.text).size()));
  }
}

TEST(ReadNumbersTest, LeavesUnreachedElementsAlone) {
  char text[] = "12:34";
  // The -1 shows which elements were written.
  int numbers[3] = {-1, -1, -1};
  EXPECT_EQ(ReadNumbers(text, numbers, 3), 2);
  EXPECT_EQ(numbers[0], 12);
  EXPECT_EQ(numbers[1], 34);
  EXPECT_EQ(numbers[2], -1);
}

}  // namespace

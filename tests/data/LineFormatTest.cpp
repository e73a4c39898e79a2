#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LineBuilder.h"
#include "LineFormat.h"

namespace {

TEST(LineChecksumTest, NegatesTheByteSum) {
  EXPECT_EQ(LineChecksum("abc", 3), -38);  // 294 mod 256 = 38
  EXPECT_EQ(LineChecksum("", 0), 0);
  EXPECT_EQ(LineChecksum("#000012|abc|", 12), static_cast<int8_t>(156));
  EXPECT_EQ(LineChecksum("\xff\x01", 2), 0);
}

struct CheckCase {
  const char* name;
  std::string line;
  int status;
};

class CheckLineTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckLineTest, GivesTheLineStatus) {
  EXPECT_EQ(CheckLine(GetParam().line.data(), GetParam().line.size()), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CheckLineTest,
    testing::Values(CheckCase{"good", "#000012|abc|156|", kLineGood},
                    CheckCase{"other_digits", "#000012|abc|155|", kLineChecksumMismatch},
                    CheckCase{"digits_over_255_compare_low_bits", "#000012|abc|412|", kLineGood},
                    CheckCase{"wrong_length_field", "#000013|abc|156|", kLineLengthMismatch},
                    CheckCase{"length_checked_before_checksum", "#000013|abc|000|",
                              kLineLengthMismatch},
                    CheckCase{"not_a_record_line", " #000012|abc|156|", kLineNotRecord},
                    CheckCase{"short_line", "#|", kLineLengthMismatch},
                    CheckCase{"length_field_read_with_atoi", "#12|abcdefg|", kLineLengthMismatch}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuoteCase {
  const char* name;
  std::string between;
  std::string value;
  int quoted;
};

class SplitQuotesTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(SplitQuotesTest, FieldBetweenTwoSeparators) {
  LineFields fields;
  const std::string text = "a|" + GetParam().between + "|z";
  ASSERT_EQ(SplitFields(text.data(), text.size(), fields), 3);
  EXPECT_STREQ(fields.Field(0), "a");
  EXPECT_EQ(fields.Field(1), GetParam().value);
  EXPECT_EQ(fields.quoted[1], GetParam().quoted);
  EXPECT_STREQ(fields.Field(2), "z");
}

INSTANTIATE_TEST_SUITE_P(
    Quotes, SplitQuotesTest,
    testing::Values(QuoteCase{"plain", "abc", "abc", 0},
                    QuoteCase{"apostrophes", "'abc'", "abc", 1},
                    QuoteCase{"quoted_field_keeps_its_bar", "'a|b'", "a|b", 1},
                    QuoteCase{"text_outside_quotes_dropped", "x'abc'y", "abc", 1},
                    QuoteCase{"either_quote_closes", "'abc\"", "abc", 1},
                    QuoteCase{"last_quote_closes", "'a'b'c", "a'b", 1},
                    QuoteCase{"empty_quotes", "''", "", 1}, QuoteCase{"empty_field", "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SplitFieldsTest, UnclosedQuoteDropsTheRestOfTheLine) {
  LineFields fields;
  const std::string text = "a|b|'c|d|e|";
  EXPECT_EQ(SplitFields(text.data(), text.size(), fields), 2);
  EXPECT_STREQ(fields.Field(1), "b");
  EXPECT_STREQ(fields.Field(2), "");  // a field the line does not have reads as empty
}

TEST(SplitFieldsTest, EmptyTextHasNoFields) {
  LineFields fields;
  EXPECT_EQ(SplitFields("", 0, fields), 0);
  EXPECT_EQ(fields.count, 0);
}

TEST(SplitFieldsTest, WorkedExampleSplitsIntoFourFields) {
  LineFields fields;
  const std::string text = "000012|abc|156|";
  ASSERT_EQ(SplitFields(text.data(), text.size(), fields), 4);
  EXPECT_STREQ(fields.Field(0), "000012");
  EXPECT_STREQ(fields.Field(2), "156");
  EXPECT_STREQ(fields.Field(3), "");
  EXPECT_EQ(fields.textSize, 16);
}

std::vector<std::string> ValuesWithFieldCount(int fieldCount) {
  // fields: length, values..., checksum, the empty one after the final bar
  std::vector<std::string> values;
  for (int i = 1; i <= fieldCount - 3; ++i) values.push_back(std::to_string(i));
  return values;
}

struct PrepareCase {
  const char* name;
  std::string line;
  int status;
};

class PrepareLineTest : public testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareLineTest, DecidesWhichLinesBecomeRecords) {
  LineFields fields;
  EXPECT_EQ(PrepareLine(GetParam().line.data(), GetParam().line.size(), fields), GetParam().status);
}

const std::string kGood = MakeLine(ValuesWithFieldCount(37));

std::string WithChecksumDigits(std::string line, const char* digits) {
  line.replace(line.size() - 4, 3, digits);
  return line;
}

INSTANTIATE_TEST_SUITE_P(
    Lines, PrepareLineTest,
    testing::Values(
        PrepareCase{"thirty_seven_fields", kGood, kLineGood},
        PrepareCase{"thirty_six_fields", MakeLine(ValuesWithFieldCount(36)), kLineNotRecord},
        PrepareCase{"crlf_after_last_bar", kGood + "\r\n", kLineGood},
        PrepareCase{"blanks_after_last_bar", kGood + "   \n", kLineGood},
        PrepareCase{"text_after_last_bar", kGood + "tail", kLineGood},
        PrepareCase{"no_bar", "#000012 abc 156\n", kLineNotRecord},
        PrepareCase{"blank_before_hash", " " + kGood, kLineNotRecord},
        PrepareCase{"wrong_checksum_still_a_record", WithChecksumDigits(kGood, "000"),
                    kLineChecksumMismatch},
        PrepareCase{"wrong_length_still_a_record", "#999999" + kGood.substr(7),
                    kLineLengthMismatch},
        PrepareCase{"line_ends_at_nul", kGood + std::string(1, '\0') + "|x|", kLineGood},
        PrepareCase{"nul_before_enough_fields",
                    kGood.substr(0, 20) + std::string(1, '\0') + kGood.substr(20), kLineNotRecord}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

/*
 * Checks how a line of the usage log becomes a record: the checksum, the check of length and
 * checksum, the split at bars with its quote rules, and the decision whether a line counts as a
 * record at all. Tables of short lines pin down each step. The last suite holds no expected
 * values: it runs the stepwise route, PrepareLine followed by FillSummary or FillRecord, and
 * requires PrepareSummary and PrepareRecord to give the same status and the same bytes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "LineBuilder.h"
#include "LineFormat.h"

namespace {

TEST(LineChecksumTest, NegatesTheByteSum) {
  EXPECT_EQ(LineChecksum("abc", 3), -38);  // 294 mod 256 = 38
  EXPECT_EQ(LineChecksum("", 0), 0);
  // The twelve bytes add up to 868, which is 100 modulo 256, and the negative of that is 156 as an
  // unsigned byte. The example lines below carry this number as their checksum field.
  EXPECT_EQ(LineChecksum("#000012|abc|", 12), static_cast<int8_t>(156));
  // 255 and 1 add up to 256, which leaves nothing in the low byte.
  EXPECT_EQ(LineChecksum("\xff\x01", 2), 0);
}

struct CheckCase {
  const char* name;
  std::string line;
  int status;
};

void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

class CheckLineTest : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckLineTest, GivesTheLineStatus) {
  EXPECT_EQ(CheckLine(GetParam().line.data(), GetParam().line.size()), GetParam().status);
}

// The length field counts from "#" up to and including the bar before the checksum, 12 in
// "#000012|abc|". Only the low 8 bits of the checksum number are compared, so 412 passes for 156,
// being 256 more. When both fields are wrong, the length mismatch is the one reported.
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
  // 1 when the value was taken from between quotes, otherwise 0. It tells '' from a field that is
  // really empty, as both have an empty value.
  int quoted;
};

void PrintTo(const QuoteCase& c, std::ostream* out) {
  *out << c.name;
}

class SplitQuotesTest : public testing::TestWithParam<QuoteCase> {};

TEST_P(SplitQuotesTest, FieldBetweenTwoSeparators) {
  LineFields fields;
  // The plain fields on both sides show that the split finds its place again after the field under
  // test, even when that field holds a bar.
  const std::string text = "a|" + GetParam().between + "|z";
  ASSERT_EQ(SplitFields(text.data(), text.size(), fields), 3);
  EXPECT_STREQ(fields.Field(0), "a");
  EXPECT_EQ(fields.Field(1), GetParam().value);
  EXPECT_EQ(fields.quoted[1], GetParam().quoted);
  EXPECT_STREQ(fields.Field(2), "z");
}

// A value runs from the first quote of the field to the last one before the next separator, and
// what lies outside is dropped. So 'a'b'c gives a'b. The opening and the closing quote need not be
// the same character.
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

// The quote opens in the third field and nothing closes it, so that field and the bars after it
// are lost and only a and b remain.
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

// The text starts after the "#" of a record line. The final bar is followed by one more field, an
// empty one, which makes four.
TEST(SplitFieldsTest, WorkedExampleSplitsIntoFourFields) {
  LineFields fields;
  const std::string text = "000012|abc|156|";
  ASSERT_EQ(SplitFields(text.data(), text.size(), fields), 4);
  EXPECT_STREQ(fields.Field(0), "000012");
  EXPECT_STREQ(fields.Field(2), "156");
  EXPECT_STREQ(fields.Field(3), "");
  // One more than the 15 characters of the text. It equals the four fields with a terminator each:
  // 7 + 4 + 4 + 1.
  EXPECT_EQ(fields.textSize, 16);
}

std::vector<std::string> ValuesWithFieldCount(int fieldCount) {
  // fields: length, values..., checksum, the empty one after the final bar
  std::vector<std::string> values;
  // MakeLine adds the length and the checksum, and the final bar gives the empty field. For 37
  // fields that leaves 34 values.
  for (int i = 1; i <= fieldCount - 3; ++i) values.push_back(std::to_string(i));
  return values;
}

struct PrepareCase {
  const char* name;
  std::string line;
  int status;
};

void PrintTo(const PrepareCase& c, std::ostream* out) {
  *out << c.name;
}

class PrepareLineTest : public testing::TestWithParam<PrepareCase> {};

TEST_P(PrepareLineTest, DecidesWhichLinesBecomeRecords) {
  LineFields fields;
  EXPECT_EQ(PrepareLine(GetParam().line.data(), GetParam().line.size(), fields), GetParam().status);
}

// Has the smallest number of fields that still makes a record: the case with 36 is refused.
const std::string kGood = MakeLine(ValuesWithFieldCount(37));

std::string WithChecksumDigits(std::string line, const char* digits) {
  // The line must end with its checksum and bar, without a line feed: the three digits then start
  // four characters from the end. Three new digits keep the line length as it was.
  line.replace(line.size() - 4, 3, digits);
  return line;
}

// A wrong length or checksum changes the status but the line stays a record; a missing "#", no
// bars or too few fields refuse it. Text after the last bar does no harm. A null character ends
// the line, so one after the last bar is harmless, while one at character 20 cuts off most fields.
// It is added as a string of length 1 because a plain literal would stop there.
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

// The one-pass forms against the line procedure followed by FillSummary or FillRecord: the same
// status and the same members, whatever the fields hold.
struct OnePassCase {
  // The struct names no expected status, because the stepwise route works it out for each line.
  const char* name;
  std::string line;
};

void PrintTo(const OnePassCase& c, std::ostream* out) {
  *out << c.name;
}

class OnePassTest : public testing::TestWithParam<OnePassCase> {};

TEST_P(OnePassTest, SummaryMatchesTheLineProcedure) {
  const std::string& line = GetParam().line;
  LineFields fields;
  UsageRecord expected{};
  const int status = PrepareLine(line.data(), line.size(), fields);
  // For a line that is no record the expected summary stays zero, so PrepareSummary must not leave
  // half-read values behind.
  if (status != kLineNotRecord) FillSummary(fields, status, expected);
  UsageRecord summary{};
  ASSERT_EQ(PrepareSummary(line.data(), line.size(), summary), status);
  // Compares every byte, including members that a summary does not fill. Those must stay as they
  // were, zero on both sides.
  EXPECT_EQ(std::memcmp(&summary, &expected, sizeof summary), 0);
}

TEST_P(OnePassTest, RecordMatchesTheLineProcedure) {
  const std::string& line = GetParam().line;
  LineFields fields;
  UsageRecord expected{};
  const int status = PrepareLine(line.data(), line.size(), fields);
  if (status != kLineNotRecord) FillRecord(fields, status, expected);
  UsageRecord record;
  // The filler 0x5a shows up in the comparison wherever PrepareRecord leaves a byte of a real
  // record unwritten. For a line that is no record both sides must be zero, so there the buffer
  // starts as zero.
  std::memset(&record, status == kLineNotRecord ? 0 : 0x5a, sizeof record);  // all written
  ASSERT_EQ(PrepareRecord(line.data(), line.size(), record), status);
  EXPECT_EQ(std::memcmp(&record, &expected, sizeof record), 0);
}

// A good line of the plain layout with the given fields replaced (values[k - 1] is field k).
std::string LineWith(std::vector<std::pair<int, std::string>> changes) {
  std::vector<std::string> values = PlainValues();
  // PlainValues has texts such as "f22" in these three fields. Digits give the unchanged line real
  // numbers there.
  values[22 - 1] = "201005";
  values[23 - 1] = "3";
  values[24 - 1] = "12";
  values[31 - 1] = "15.50";
  for (auto& [field, value] : changes) {
    // A field beyond the 50 plain ones lengthens the line. Field 53, for example, also adds 51 and
    // 52 as empty fields.
    if (values.size() < static_cast<size_t>(field)) values.resize(field);
    values[field - 1] = std::move(value);
  }
  // Length and checksum are worked out after the changes, so the line is good whatever the new
  // values are. Cases that need a bad line spoil the finished text instead.
  return MakeLine(values);
}

// Shorthand for a case that changes a single field, numbered from 1 like the values in LineWith.
OnePassCase Field(const char* name, int field, std::string value) {
  return {name, LineWith({{field, std::move(value)}})};
}

// The values sit at the edges of number parsing and field layout. 4294967297 is one more than 32
// bits can count, 256 has a low byte of 0 like client 0, and 300 hours do not fit in a byte. With
// client 0 and a text such as POS in field 9 the later fields shift by 3: the amount moves from 31
// to 34 and the 257 from 38 to 41. The string with a null character passes its length, since it
// would otherwise end after the "a".
INSTANTIATE_TEST_SUITE_P(
    Lines, OnePassTest,
    testing::Values(
        OnePassCase{"plain_layout", LineWith({})},
        OnePassCase{"shifted_layout", LineWith({{3, "0"}, {9, "POS"}, {34, "7.25"}})},
        OnePassCase{"client_zero_with_dash", LineWith({{3, "0"}, {9, "-"}})},
        OnePassCase{"client_zero_empty_field_nine", LineWith({{3, "0"}, {9, ""}})},
        OnePassCase{"client_low_bits", LineWith({{3, "256"}, {9, "x"}})},
        Field("quoted_index", 1, "'42'"), Field("double_quoted_index", 1, "\"42\""),
        Field("text_around_quotes", 1, "a'42'b"), Field("three_quotes", 1, "'4'2'"),
        Field("bar_inside_quotes", 20, "'Ann | Lee'"),
        Field("unclosed_quote_drops_the_rest", 30, "'open"),
        Field("unclosed_quote_in_amount", 31, "'15.50"),
        Field("quote_closes_after_bars", 20, "'a|b|c'"),
        Field("index_with_sign", 1, "+42"), Field("index_with_blanks", 1, "  42"),
        Field("index_negative", 1, "-1"), Field("index_beyond_32_bits", 1, "4294967297"),
        Field("index_saturates", 1, "99999999999999999999999"),
        Field("index_with_trailing_text", 1, "42abc"), Field("index_empty", 1, ""),
        Field("stamp_other_separators", 6, "2010-05-03-14:07:09"),
        Field("stamp_short_numbers", 6, "2010/5/3 7:1:2"), Field("stamp_empty", 6, ""),
        Field("stamp_letters", 6, "20x0/05/03 14:07:09"),
        Field("stamp_long_number", 6, "20101234567890/05/03 14:07:09"),
        Field("stamp_signs", 7, "+2010/05/03 14:07:+9"),
        Field("stamp_runs_of_separators", 7, "2010//05/03  14::07:09"),
        Field("stamp_seven_numbers", 7, "2010/05/03 14:07:09:11"),
        Field("stamp_nineteen_odd_characters", 7, "2010/05/03 14:07:0x"),
        Field("duration_hours_over_255", 8, "300:05:09"), Field("duration_signed", 8, "+1:-5:09"),
        Field("duration_two_numbers", 8, "5:09"), Field("duration_text", 8, "n/a"),
        Field("duration_trailing_text", 8, "1:05:09 h"),
        Field("amount_negative", 31, "-3.25"), Field("amount_blank_first", 31, " 7.5"),
        Field("amount_exponent", 31, "1e3"), Field("amount_hexadecimal", 31, "0x1p4"),
        Field("amount_infinity", 31, "inf"), Field("amount_fraction_only", 31, ".5"),
        Field("amount_point_last", 31, "5."), Field("amount_many_digits", 31, "12345678901234567.5"),
        Field("amount_long_fraction", 31, "0.1000000000000000055511151231257827"),
        Field("amount_negative_zero", 31, "-0.00"), Field("amount_text", 31, "abc"),
        Field("amount_two_signs", 31, "--5"), Field("monthly_id_quoted", 22, "\"201005\""),
        Field("shift_id_empty", 23, ""),
        OnePassCase{"crlf_after_last_bar", LineWith({}) + "\r\n"},
        OnePassCase{"text_after_last_bar", LineWith({}) + "12'\"|x"},
        OnePassCase{"nul_in_a_field", LineWith({{20, std::string("a\0b", 3)}})},
        OnePassCase{"wrong_length_field", "#999999" + LineWith({}).substr(7)},
        OnePassCase{"length_field_with_letters", "#00a123" + LineWith({}).substr(7)},
        OnePassCase{"wrong_checksum", WithChecksumDigits(LineWith({}), "000")},
        OnePassCase{"checksum_with_letters", WithChecksumDigits(LineWith({}), "1x2")},
        OnePassCase{"too_few_fields", MakeLine(ValuesWithFieldCount(36))},
        OnePassCase{"no_hash", " " + LineWith({})}, OnePassCase{"empty", ""},
        OnePassCase{"block_257", LineWith({{38, "257"}, {42, "300"}, {43, "1 Harbour View"},
                                           {44, "Flat 2"}, {45, "74271"}, {46, "Oslo"},
                                           {47, "India"}, {48, "-"}, {49, ""}, {50, "051"}})},
        OnePassCase{"block_257_shifted",
                    LineWith({{3, "0"}, {9, "POS"}, {12, "00-1A"}, {41, "257"}, {46, "Street"},
                              {53, "tail"}})},
        OnePassCase{"block_257_quoted", LineWith({{38, "'257'"}, {43, "\"a|b\""}})},
        OnePassCase{"texts_beyond_their_members",
                    LineWith({{9, std::string(60, 'm')}, {12, std::string(40, 'i')},
                              {20, std::string(50, 'n') + " " + std::string(50, 'o')},
                              {25, std::string(20, 'u')}, {37, std::string(45, 's')}})},
        OnePassCase{"shifted_mac_shorter_than_field_nine",
                    LineWith({{3, "0"}, {9, "A-LONG-POINT-OF-SALE"}, {12, "00-1A"}})},
        OnePassCase{"name_with_leading_blank", LineWith({{20, " Ann"}})},
        OnePassCase{"female", LineWith({{19, "F"}})},
        OnePassCase{"female_quoted", LineWith({{19, "'F'"}})}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

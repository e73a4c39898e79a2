// The field encodings of the exports, in both forms: appended to a string and put into a buffer.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExportText.h"

namespace {

// One text and the field it must become in the three formats. The CSV and JSON forms include the
// quotes around the field where there are some.
struct EncodingCase {
  const char* name;
  std::string text;
  std::string csv;
  std::string tsv;
  std::string json;
};

// gtest finds this by the type of the parameter and prints the name, in place of a dump of texts
// with control bytes in them.
void PrintTo(const EncodingCase& c, std::ostream* out) {
  *out << c.name;
}

class ExportTextTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(ExportTextTest, AppendsTheEncodedField) {
  const EncodingCase& c = GetParam();
  // Starts with a character of its own, so that a function that replaces the string instead of
  // appending to it fails.
  std::string csv = "<";
  AppendCsvField(csv, c.text);
  EXPECT_EQ(csv, "<" + c.csv);
  std::string tsv = "<";
  AppendTsvField(tsv, c.text);
  EXPECT_EQ(tsv, "<" + c.tsv);
  std::string json = "<";
  AppendJsonString(json, c.text);
  EXPECT_EQ(json, "<" + c.json);
}

TEST_P(ExportTextTest, PutsTheEncodedFieldWithinItsRoom) {
  const EncodingCase& c = GetParam();
  // Exactly the room each form asks for, and a guard byte behind it that must stay.
  const auto put = [&c](size_t room, auto encode) {
    // One byte more than the encoder is told of. Writing past the room changes the '#' there, and
    // the test sees it.
    std::vector<char> buffer(room + 1, '#');
    // The encoder returns how many bytes it wrote, which may be fewer than the room; the rest of
    // the buffer is not compared.
    const size_t size = encode(std::span<char>(buffer.data(), room), c.text);
    EXPECT_EQ(buffer[room], '#');
    return std::string(buffer.data(), size);
  };
  EXPECT_EQ(put(CsvFieldRoom(c.text.size()), PutCsvField), c.csv);
  EXPECT_EQ(put(TsvFieldRoom(c.text.size()), PutTsvField), c.tsv);
  EXPECT_EQ(put(JsonStringRoom(c.text.size()), PutJsonString), c.json);
}

// CSV puts quotes around a text with a comma, quote or line break and doubles the quotes inside:
// the 8 characters of say "hi" become 12. A tab stays bare there, while TSV escapes tabs, line
// breaks and backslashes. JSON also escapes the other control characters below 0x20. Texts with a
// zero byte are given with their length, since a plain literal would end at it.
INSTANTIATE_TEST_SUITE_P(
    Texts, ExportTextTest,
    testing::Values(
        EncodingCase{"empty", "", "", "", "\"\""},
        EncodingCase{"plain", "Mona Osei", "Mona Osei", "Mona Osei", "\"Mona Osei\""},
        EncodingCase{"comma", "a,b", "\"a,b\"", "a,b", "\"a,b\""},
        EncodingCase{"double_quotes", "say \"hi\"", "\"say \"\"hi\"\"\"", "say \"hi\"",
                     "\"say \\\"hi\\\"\""},
        EncodingCase{"apostrophe_and_bar", "'C-1' | x", "'C-1' | x", "'C-1' | x", "\"'C-1' | x\""},
        EncodingCase{"line_breaks", "a\r\nb", "\"a\r\nb\"", "a\\r\\nb", "\"a\\r\\nb\""},
        EncodingCase{"tab_and_backslash", "a\tb\\c", "a\tb\\c", "a\\tb\\\\c", "\"a\\tb\\\\c\""},
        EncodingCase{"other_controls", std::string("\x01\b\f\x1f", 4),
                     std::string("\x01\b\f\x1f", 4), std::string("\x01\b\f\x1f", 4),
                     "\"\\u0001\\b\\f\\u001f\""},
        EncodingCase{"nul", std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3),
                     "\"a\\u0000b\""},
        EncodingCase{"high_bytes_as_they_are", "\xc3\xa9\x7f", "\xc3\xa9\x7f", "\xc3\xa9\x7f",
                     "\"\xc3\xa9\x7f\""},
        EncodingCase{"all_quotes", "\"\"", "\"\"\"\"\"\"", "\"\"", "\"\\\"\\\"\""}),
    [](const auto& info) { return std::string(info.param.name); });

// CSV with a semicolon between fields: a text holding it is quoted, a comma no longer is.
struct DelimitedCase {
  const char* name;
  std::string text;
  std::string csv;
};

void PrintTo(const DelimitedCase& c, std::ostream* out) {
  *out << c.name;
}

class DelimitedCsvTest : public testing::TestWithParam<DelimitedCase> {};

TEST_P(DelimitedCsvTest, QuotesTheFieldsThatHoldTheDelimiter) {
  const DelimitedCase& c = GetParam();
  std::string csv = "<";
  // The delimiter decides what needs quotes, so the same text can be bare in one export and quoted
  // in another.
  AppendCsvFieldWith(csv, c.text, ';');
  EXPECT_EQ(csv, "<" + c.csv);
  // The room is asked for without naming the delimiter, so it must be enough for either.
  std::vector<char> room(CsvFieldRoom(c.text.size()));
  // The pointer and the call may be evaluated in either order: the encoder gets a view of the
  // buffer and cannot move it.
  EXPECT_EQ(std::string(room.data(), PutCsvFieldWith(room, c.text, ';')), c.csv);
}

INSTANTIATE_TEST_SUITE_P(
    Semicolon, DelimitedCsvTest,
    testing::Values(DelimitedCase{"plain", "Anna", "Anna"},
                    DelimitedCase{"semicolon_is_quoted", "Berg; Anna", "\"Berg; Anna\""},
                    DelimitedCase{"comma_stays_bare", "3,06", "3,06"},
                    DelimitedCase{"quote_is_doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
                    DelimitedCase{"line_feed_is_quoted", "a\nb", "\"a\nb\""}),
    [](const testing::TestParamInfo<DelimitedCase>& info) { return info.param.name; });

}  // namespace

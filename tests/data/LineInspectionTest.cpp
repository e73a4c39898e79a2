/*
 * Checks what InspectLine reports about one line of text: where it cuts the line, both sides of
 * the length check and of the checksum check, and what the fields between the bars mean. Valid
 * lines come from MakeLine, and small helpers then overwrite digits without moving other bytes, so
 * one check can be broken while the other still holds. The line end is appended after such an
 * edit, because the helpers find the checksum by counting back from the final bar.
 */
#include "LineInspection.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LineBuilder.h"
#include "LineFormat.h"

namespace {

std::vector<std::string> Raw(const LineInspection& inspection) {
  std::vector<std::string> raw;
  for (const FieldInspection& field : inspection.fields) raw.push_back(field.raw);
  return raw;
}

std::vector<std::string> Meanings(const LineInspection& inspection) {
  std::vector<std::string> meanings;
  for (const FieldInspection& field : inspection.fields) meanings.push_back(field.meaning);
  return meanings;
}

TEST(LineInspectionTest, WorkedExampleOfTheFormat) {
  // Worked numbers: "#000012|abc|" is 12 bytes, which is what the length field says. Three
  // checksum digits and the last bar add 4, giving 16, and the line feed makes 17 bytes read. The
  // 12 bytes add up to 868, and 868 + 156 = 1024, a multiple of 256.
  const LineInspection line = InspectLine("#000012|abc|156|\n");
  EXPECT_EQ(line.status, kLineNotRecord);  // four fields are too few for a record
  EXPECT_EQ(line.readLength, 17u);
  EXPECT_EQ(line.cutLength, 16u);
  EXPECT_EQ(line.lengthField, 12);
  EXPECT_EQ(line.expectedLength, 16u);
  EXPECT_TRUE(line.hasChecksum);
  EXPECT_EQ(line.storedDigits, "156");
  EXPECT_EQ(line.storedChecksum, 156);
  EXPECT_EQ(line.computedChecksum, 156);
  // The bar that ends the line still opens a last, empty field, so three bars after the length
  // field give four fields in all.
  EXPECT_EQ(Raw(line), (std::vector<std::string>{"000012", "abc", "156", ""}));
  EXPECT_EQ(Meanings(line),
            (std::vector<std::string>{"length field", "unused", "checksum", "unused"}));
}

struct StatusCase {
  const char* name;
  std::string read;
  int status;
  int64_t lengthField;
  // Kept apart from the status, because a line with a wrong length reports the length mismatch
  // whether or not its checksum agrees.
  bool checksumsAgree;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of the raw
// bytes of the struct.
void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << c.name;
}

std::string PlainLine() {
  return MakeLine(PlainValues());
}

std::string WithLengthField(std::string line, const char* digits) {
  // Skips the "#" and replaces six characters, so `digits` must be six long for the rest of the
  // line to stay where it is.
  return line.replace(1, 6, digits);
}

std::string WithChecksum(std::string line, const char* digits) {
  // Expects a line that ends in three digits and a bar, with no line end yet.
  return line.replace(line.size() - 4, 3, digits);
}

// The checksum digits made anew over the bytes before them, as an editor who knew the sum would.
std::string Resummed(std::string line) {
  char digits[8];
  // The cast keeps the value within 0 to 255, so "%03u" writes exactly three digits and the line
  // keeps its length.
  std::snprintf(digits, sizeof digits, "%03u",
                static_cast<uint8_t>(LineChecksum(line.data(), line.size() - 4)));
  return line.replace(line.size() - 4, 3, digits);
}

class InspectStatusTest : public testing::TestWithParam<StatusCase> {};

TEST_P(InspectStatusTest, ShowsBothSidesOfEachCheck) {
  const StatusCase& c = GetParam();
  const LineInspection line = InspectLine(c.read);
  EXPECT_EQ(line.status, c.status);
  EXPECT_EQ(line.lengthField, c.lengthField);
  EXPECT_EQ(line.expectedLength, static_cast<size_t>(c.lengthField + 4));
  // The edits keep the length, so the cut stays at the final bar even where the length field says
  // 1 and the expected length is therefore 5.
  EXPECT_EQ(line.cutLength, PlainLine().size());
  EXPECT_EQ(line.storedChecksum == line.computedChecksum, c.checksumsAgree);
  EXPECT_EQ(line.record.status, c.status);
  // A failed check does not stop the fields from being split and decoded.
  EXPECT_EQ(line.fields.at(10).value, "192.168.1.7");
}

const std::string kPlain = PlainLine();
// Built from kPlain, so it must stay below it: variables of one file are initialised in the order
// they are written.
const std::string kLength = std::to_string(kPlain.size() - 4);

// The first length case breaks both checks and still expects the length mismatch, so length has
// precedence. The checksum case writes "000", or "001" should the plain line already carry "000",
// so that the digits surely differ.
INSTANTIATE_TEST_SUITE_P(
    Statuses, InspectStatusTest,
    testing::Values(
        StatusCase{"good", kPlain + "\r\n", kLineGood, std::stoll(kLength), true},
        // The checksum covers the length field: an edited one no longer matches the digits.
        StatusCase{"length_mismatch", WithLengthField(kPlain, "000001") + "\n", kLineLengthMismatch,
                   1, false},
        StatusCase{"length_mismatch_checksum_made_anew",
                   Resummed(WithLengthField(kPlain, "000001")) + "\n", kLineLengthMismatch, 1,
                   true},
        StatusCase{
            "checksum_mismatch",
            WithChecksum(kPlain, kPlain.compare(kPlain.size() - 4, 3, "000") == 0 ? "001" : "000"),
            kLineChecksumMismatch, std::stoll(kLength), false}),
    [](const auto& info) { return std::string(info.param.name); });

struct FieldCase {
  const char* name;
  std::vector<std::string> values;  // fields 1 on
  // Counted from 0, the length field; field n from 1 on is values[n - 1].
  int field;
  std::string raw;
  bool quoted;
  std::string meaning;
  // Empty where the field is a selector, a check or unused.
  std::string value;
};

void PrintTo(const FieldCase& c, std::ostream* out) {
  *out << c.name;
}

class InspectFieldTest : public testing::TestWithParam<FieldCase> {};

TEST_P(InspectFieldTest, NamesTheFieldAndItsValue) {
  const FieldCase& c = GetParam();
  const LineInspection line = InspectLine(MakeLine(c.values) + "\r\n");
  ASSERT_EQ(line.status, kLineGood);
  const FieldInspection& field = line.fields.at(static_cast<size_t>(c.field));
  EXPECT_EQ(field.number, c.field);
  EXPECT_EQ(field.raw, c.raw);
  EXPECT_EQ(field.quoted, c.quoted);
  EXPECT_EQ(field.meaning, c.meaning);
  EXPECT_EQ(field.value, c.value);
}

std::vector<std::string> Plain(int field, const std::string& value) {
  auto values = PlainValues();
  values[static_cast<size_t>(field - 1)] = value;
  return values;
}

// Client 0 with a field 9 that does not begin with "-": the later fields move by three.
std::vector<std::string> Shifted() {
  auto values = Plain(3, "0");
  values[9 - 1] = "x";
  // Field 12 is memberId in the plain layout; here it is macAddress, and memberId is expected at
  // 12 + 3 = 15.
  values[12 - 1] = "AA-BB";
  return values;
}

std::vector<std::string> WithBlock() {
  auto values = Plain(38, "257");
  values[43 - 1] = "Main St";
  return values;
}

// Raw text and value differ where decoding changes something: 263 keeps its low eight bits, 263 -
// 256 = 7; a quoted field gives what stands between the quotes; a name is split at its first
// blank.
INSTANTIATE_TEST_SUITE_P(
    Fields, InspectFieldTest,
    testing::Values(
        FieldCase{"length_field", PlainValues(), 0, kPlain.substr(1, 6), false, "length field", ""},
        FieldCase{"index", PlainValues(), 1, "42", false, "index (Index)", "42"},
        FieldCase{"not_used", PlainValues(), 2, "f2", false, "unused", ""},
        FieldCase{"stamp", PlainValues(), 6, "2010/05/03 14:07:09", false, "start (Start)",
                  "2010/05/03-14:07:09"},
        FieldCase{"quoted_field_keeps_its_bar", Plain(12, "x'a|b'y"), 12, "x'a|b'y", true,
                  "memberId (Member ID.)", "a|b"},
        FieldCase{"number_keeps_low_bits", Plain(3, "263"), 3, "263", false, "client (Client)",
                  "7"},
        FieldCase{"name_in_two_parts", Plain(20, "Ann Lee Smith"), 20, "Ann Lee Smith", false,
                  "memberName1, memberName2 (Member Name)", "Ann, Lee Smith"},
        FieldCase{"layout_selector", Shifted(), 9, "x", false, "layout selector", ""},
        FieldCase{"shifted_mac_address", Shifted(), 12, "AA-BB", false, "macAddress (MAC Address)",
                  "AA-BB"},
        FieldCase{"shifted_member_id", Shifted(), 15, "f15", false, "memberId (Member ID.)", "f15"},
        FieldCase{"block_without_selector", PlainValues(), 43, "f43", false, "unused", ""},
        FieldCase{"block_selector", WithBlock(), 38, "257", false, "block selector", ""},
        FieldCase{"block_field", WithBlock(), 43, "Main St", false, "address1 (Address)",
                  "Main St"},
        FieldCase{"checksum_digits", PlainValues(), 51, kPlain.substr(kPlain.size() - 4, 3), false,
                  "checksum", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineInspectionTest, CutAndCString) {
  // Text after the last "|" and everything after a NUL lie beyond the cut.
  std::string read = PlainLine() + " trailing\r\n";
  // With the NUL at index 20, exactly 20 bytes of text precede it, while readLength counts the
  // bytes behind it too.
  read.insert(20, 1, '\0');
  const LineInspection line = InspectLine(read);
  EXPECT_EQ(line.readLength, read.size());
  EXPECT_EQ(line.textLength, 20u);
  EXPECT_EQ(line.cutLength, read.rfind('|', 19) + 1);
}

TEST(LineInspectionTest, UnclosedQuoteDropsTheRest) {
  // The quote opens at byte 10, after "#000020|a|". Without a closing quote the later bars do not
  // separate fields, so the two fields before it are all that is left.
  const LineInspection line = InspectLine("#000020|a|'b|c|123|\n");
  EXPECT_EQ(Raw(line), (std::vector<std::string>{"000020", "a"}));
  EXPECT_TRUE(line.unclosedQuote);
  EXPECT_EQ(line.droppedFrom, 10u);
}

}  // namespace

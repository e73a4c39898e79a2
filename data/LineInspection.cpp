/*
 * Takes one read through the steps that make a record of a log line and keeps what each step
 * found. InspectLine measures the cut, reads the length field and checksum, and lets PrepareLine
 * split a copy of the line; comparing that copy with the source then gives back each field's raw
 * text. FillRecord runs next, because the layout shift and the block depend on the client number
 * and on fields of the split line. DescribeFields comes last and uses that shift to pair the
 * fields with the field table and the record's values.
 */
#include "LineInspection.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "ColumnTexts.h"
#include "LineFormat.h"
#include "LineLayout.h"
#include "Money.h"
#include "Numbers.h"

namespace {

constexpr char kUnused[] = "unused";

// The largest 64-bit value has 20 digits, so 24 bytes are enough; the returned length ends the
// text, so no terminator is needed.
std::string Unsigned(uint64_t value) {
  char buffer[24];
  return std::string(buffer, static_cast<size_t>(FormatUnsigned(value, buffer)));
}

std::string Signed(int64_t value) {
  if (value >= 0) return Unsigned(static_cast<uint64_t>(value));
  // The negation is done unsigned, where it wraps instead of overflowing: -5 becomes 2^64 - 5, and
  // 0 minus that is 5. The lowest int64_t, whose positive value does not fit the type, works too.
  return "-" + Unsigned(0 - static_cast<uint64_t>(value));
}

std::string Column(const UsageRecord& record, int column) {
  char buffer[kColumnTextSize];
  return std::string(ColumnText(record, column, buffer));
}

// The Amount column shows the single-precision value; totals add the written text exactly. Both
// are shown when they differ, so that a total can be told from the column.
std::string AmountMeaning(const UsageRecord& record) {
  std::string shown = Column(record, 7);
  // Tested before any formatting, as this value is a marker and not an amount.
  if (record.amountMicros == kAmountUnreadable)
    return shown + " (written as no plain decimal number: totals count 0)";
  std::string written = MoneyText(record.amountMicros);
  if (written == shown) return shown;
  return "written " + written + ", shown " + shown;
}

using ValueOf = std::string (*)(const UsageRecord&);

// The record value each field of the field table (kLineFields) became, in its order.
constexpr ValueOf kValues[] = {
    [](const UsageRecord& r) { return Unsigned(r.index); },
    [](const UsageRecord& r) { return Unsigned(r.client); },
    [](const UsageRecord& r) { return Unsigned(r.aux4); },
    [](const UsageRecord& r) { return Unsigned(r.serviceNo); },
    [](const UsageRecord& r) { return Column(r, 1); },
    [](const UsageRecord& r) { return Column(r, 2); },
    [](const UsageRecord& r) { return Column(r, 6); },
    [](const UsageRecord& r) { return std::string(r.macAddress); },
    [](const UsageRecord& r) { return std::string(r.ipAddress); },
    [](const UsageRecord& r) { return Unsigned(r.aux11); },
    [](const UsageRecord& r) { return std::string(r.memberId); },
    [](const UsageRecord& r) { return Signed(r.aux13); },
    [](const UsageRecord& r) { return Unsigned(r.type); },
    [](const UsageRecord& r) { return Unsigned(r.unl); },
    [](const UsageRecord& r) { return Unsigned(r.timer); },
    [](const UsageRecord& r) { return std::string(r.cardId); },
    [](const UsageRecord& r) { return Column(r, 11); },
    [](const UsageRecord& r) { return std::string(r.memberName1) + ", " + r.memberName2; },
    [](const UsageRecord& r) { return Unsigned(r.acc); },
    [](const UsageRecord& r) { return Unsigned(r.monthlyId); },
    [](const UsageRecord& r) { return Unsigned(r.shiftId); },
    [](const UsageRecord& r) { return Unsigned(r.empId); },
    [](const UsageRecord& r) { return std::string(r.empUser); },
    [](const UsageRecord& r) { return std::string(r.empName); },
    AmountMeaning,
    [](const UsageRecord& r) { return std::string(r.serviceName); },
    [](const UsageRecord& r) { return Unsigned(r.age); },
    [](const UsageRecord& r) { return std::string(r.address1); },
    [](const UsageRecord& r) { return std::string(r.address2); },
    [](const UsageRecord& r) { return std::string(r.zipCode); },
    [](const UsageRecord& r) { return std::string(r.province); },
    [](const UsageRecord& r) { return std::string(r.country); },
    [](const UsageRecord& r) { return std::string(r.aux48); },
    [](const UsageRecord& r) { return std::string(r.aux49); },
    [](const UsageRecord& r) { return std::string(r.aux50); },
};
// This compares the counts only. Describe indexes kValues by LineField, so an entry out of order
// would still compile and show another member's value.
static_assert(std::size(kValues) == std::size(kLineFields));

// Overwrites the meaning the field had. A column of -1 has no title, so the member name then
// stands alone.
void Describe(const LineFieldInfo& info, const UsageRecord& record, FieldInspection& out) {
  out.meaning = info.member;
  if (info.column >= 0) out.meaning += std::string(" (") + ColumnTitle(info.column) + ")";
  out.value = kValues[static_cast<size_t>(info.field)](record);
}

// Fills meaning and value of every field from the field table, for a line that became a record.
void DescribeFields(LineInspection& inspection) {
  const int s = inspection.layoutShift;
  const UsageRecord& record = inspection.record;
  const int count = static_cast<int>(inspection.fields.size());
  // Null for a number past the end: a line may have fewer fields than the table names, and those
  // entries are passed over.
  const auto at = [&](int field) -> FieldInspection* {
    return field < count ? &inspection.fields[static_cast<size_t>(field)] : nullptr;
  };
  // Every field starts as unused, and the selectors and the table then overwrite what they know;
  // in another order this line would erase their meanings.
  for (FieldInspection& field : inspection.fields) field.meaning = kUnused;
  if (FieldInspection* field = at(0)) field->meaning = "length field";
  // In the plain layout field 9 is the MAC address and gets its meaning from the table. In a
  // shifted line the address is in field 12, and field 9 merely selects the layout.
  if (s != 0) {
    if (FieldInspection* field = at(kLayoutSelectorField)) field->meaning = "layout selector";
  }
  if (FieldInspection* field = at(s + kBlockSelectorField)) field->meaning = "block selector";
  for (const LineFieldInfo& info : kLineFields) {
    // Without the announced block its fields stay unused even if they hold text, as the record
    // takes nothing from them.
    if (info.place == FieldPlace::kBlock && !inspection.hasBlock) continue;
    // With a shift of 3, memberId (number 12) is found in field 15, while client stays in field 3.
    if (FieldInspection* field = at(FieldNumber(info.field, s))) Describe(info, record, *field);
  }
}

}  // namespace

LineInspection InspectLine(std::string_view read) {
  LineInspection inspection;
  inspection.readLength = read.size();
  const char* line = read.data();
  // For a read of 125 bytes that ends in "|" and a line feed, with no NUL, readLength and
  // textLength are 125 and the cut is 124.
  inspection.textLength = strnlen(line, read.size());
  const size_t cut = CutAtLastBar(line, inspection.textLength);
  inspection.cutLength = cut;

  if (cut > 0 && line[0] == '#') {
    inspection.hasLengthField = true;
    char digits[kLengthFieldDigits + 1] = {};
    // Copies fewer than six characters when the cut comes sooner; the zeroed array keeps the text
    // terminated either way. The test for cut > 0 keeps cut - 1 from wrapping.
    std::memcpy(digits, line + 1, std::min<size_t>(kLengthFieldDigits, cut - 1));
    inspection.lengthField = ReadInt(digits);
    inspection.expectedLength = static_cast<size_t>(inspection.lengthField + kChecksumTail);
  }
  if (cut >= kChecksumTail && line[0] == '#') {
    // The digits a good line keeps before its final "|", over the bytes before them.
    const size_t summed = cut - kChecksumTail;
    // With a cut of 124, the bytes 0 to 119 are summed, the digits are at 120 to 122 and the final
    // "|" is at 123. A cut of exactly 4 sums no bytes.
    inspection.hasChecksum = true;
    inspection.storedDigits.assign(line + summed, kChecksumDigits);
    inspection.storedChecksum = static_cast<uint8_t>(ReadInt(inspection.storedDigits.c_str()));
    inspection.computedChecksum = static_cast<uint8_t>(LineChecksum(line, summed));
  }

  LineFields fields;
  // Runs before the early return, so that a read without "#" or without a bar still gets its
  // status; its field list stays empty.
  inspection.status = PrepareLine(line, read.size(), fields);
  if (cut == 0 || line[0] != '#') return inspection;

  // PrepareLine split the cut line from position 1 whether or not it became a record. The
  // separators are the bars the split overwrote; bars inside quotes stay.
  const char* source = line + 1;
  const size_t length = cut - 1;
  const char* split = fields.text.get();
  size_t start = 0;
  // Adds the field from start up to end and steps over the separator. The text comes from the
  // source, not from the split copy, so it keeps its quotes; the number is the list's size before
  // the field is added.
  const auto addField = [&](size_t end) {
    FieldInspection field;
    field.number = static_cast<int>(inspection.fields.size());
    field.raw.assign(source + start, end - start);
    field.quoted = fields.quoted[field.number] != 0;
    inspection.fields.push_back(std::move(field));
    start = end + 1;
  };
  // In 7|"a|b"| the bars at 1 and 7 are NUL in the copy and end a field, while the one at 4 is
  // still a bar there. Stopping at fields.count keeps the list as long as the split made it.
  for (size_t p = 0; p < length && static_cast<int>(inspection.fields.size()) < fields.count; ++p) {
    if (source[p] == '|' && split[p] == '\0') addField(p);
  }
  // The last field has no separator after it, so it runs to the end of the cut. As the cut ends in
  // "|", it is empty when that bar was a separator.
  if (static_cast<int>(inspection.fields.size()) < fields.count) {
    addField(length);
  } else if (start < length) {
    // All fields are placed, yet text remains after the last separator. The offset gets 1 added
    // because source begins one byte into the read.
    inspection.unclosedQuote = true;
    inspection.droppedFrom = start + 1;
  }

  // No record was filled here, so the values stay empty and only the length field gets a meaning.
  if (inspection.status == kLineNotRecord) {
    for (FieldInspection& field : inspection.fields)
      field.meaning = field.number == 0 ? "length field" : kUnused;
  } else {
    // Must come before the shift is worked out, which needs the client number. Client 0 with a
    // field 9 that begins with "0" gives shift 3, so the block selector is then read from field
    // 41.
    FillRecord(fields, inspection.status, inspection.record);
    inspection.layoutShift =
        LayoutShift(inspection.record.client, fields.Field(kLayoutSelectorField)[0]);
    inspection.hasBlock =
        AnnouncesBlock(ReadInt(fields.Field(inspection.layoutShift + kBlockSelectorField)));
    DescribeFields(inspection);
  }
  // The checksum digits end the last field before the final "|".
  if (fields.count >= 3 && !inspection.unclosedQuote) {
    // The last field is the empty one after the final "|", so the digits are in the one before it.
    // If that field already has a meaning, the checksum is added to it and does not replace it.
    FieldInspection& digits = inspection.fields[static_cast<size_t>(fields.count - 2)];
    digits.meaning = digits.meaning == kUnused ? "checksum" : digits.meaning + "; checksum";
  }
  return inspection;
}

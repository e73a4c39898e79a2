#include "LineInspection.h"

#include <algorithm>
#include <cstring>

#include "ColumnTexts.h"
#include "LineFormat.h"
#include "Money.h"
#include "Numbers.h"

namespace {

constexpr char kUnused[] = "unused";

std::string Unsigned(uint64_t value) {
  char buffer[24];
  return std::string(buffer, static_cast<size_t>(FormatUnsigned(value, buffer)));
}

std::string Signed(int64_t value) {
  if (value >= 0) return Unsigned(static_cast<uint64_t>(value));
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
  if (record.amountMicros == kAmountUnreadable)
    return shown + " (written as no plain decimal number: totals count 0)";
  std::string written = MoneyText(record.amountMicros);
  if (written == shown) return shown;
  return "written " + written + ", shown " + shown;
}

using ValueOf = std::string (*)(const UsageRecord&);

// One row of the field table: the field at `field` (plus the layout shift where the table says
// so) fills `member`, shown in list column `column` (-1: in none).
struct FieldMeaning {
  int field;
  const char* member;
  int column;
  ValueOf value;
};

// Fields 0 to 9, at fixed positions; field 9 is the MAC address only in the plain layout.
constexpr FieldMeaning kFixedFields[] = {
    {1, "index", 0, [](const UsageRecord& r) { return Unsigned(r.index); }},
    {3, "client", 3, [](const UsageRecord& r) { return Unsigned(r.client); }},
    {4, "aux4", -1, [](const UsageRecord& r) { return Unsigned(r.aux4); }},
    {5, "serviceNo", 8, [](const UsageRecord& r) { return Unsigned(r.serviceNo); }},
    {6, "start", 1, [](const UsageRecord& r) { return Column(r, 1); }},
    {7, "end", 2, [](const UsageRecord& r) { return Column(r, 2); }},
    {8, "duration", 6, [](const UsageRecord& r) { return Column(r, 6); }},
};

constexpr FieldMeaning kMacAddress = {
    9, "macAddress", 22, [](const UsageRecord& r) { return std::string(r.macAddress); }};

// Fields s+10 to s+38.
constexpr FieldMeaning kShiftedFields[] = {
    {10, "ipAddress", 4, [](const UsageRecord& r) { return std::string(r.ipAddress); }},
    {11, "aux11", -1, [](const UsageRecord& r) { return Unsigned(r.aux11); }},
    {12, "memberId", 9, [](const UsageRecord& r) { return std::string(r.memberId); }},
    {13, "aux13", -1, [](const UsageRecord& r) { return Signed(r.aux13); }},
    {14, "type", 14, [](const UsageRecord& r) { return Unsigned(r.type); }},
    {15, "unl", 15, [](const UsageRecord& r) { return Unsigned(r.unl); }},
    {16, "timer", 16, [](const UsageRecord& r) { return Unsigned(r.timer); }},
    {18, "cardId", 17, [](const UsageRecord& r) { return std::string(r.cardId); }},
    {19, "gender", 11, [](const UsageRecord& r) { return Column(r, 11); }},
    {20, "memberName1, memberName2", 10,
     [](const UsageRecord& r) { return std::string(r.memberName1) + ", " + r.memberName2; }},
    {21, "acc", 5, [](const UsageRecord& r) { return Unsigned(r.acc); }},
    {22, "monthlyId", 23, [](const UsageRecord& r) { return Unsigned(r.monthlyId); }},
    {23, "shiftId", 24, [](const UsageRecord& r) { return Unsigned(r.shiftId); }},
    {24, "empId", 25, [](const UsageRecord& r) { return Unsigned(r.empId); }},
    {25, "empUser", 26, [](const UsageRecord& r) { return std::string(r.empUser); }},
    {26, "empName", 27, [](const UsageRecord& r) { return std::string(r.empName); }},
    {31, "amount", 7, AmountMeaning},
    {37, "serviceName", 8, [](const UsageRecord& r) { return std::string(r.serviceName); }},
};

// Fields s+39 to s+50, read only when field s+38 reads 257.
constexpr FieldMeaning kBlockFields[] = {
    {42, "age", 13, [](const UsageRecord& r) { return Unsigned(r.age); }},
    {43, "address1", 18, [](const UsageRecord& r) { return std::string(r.address1); }},
    {44, "address2", 18, [](const UsageRecord& r) { return std::string(r.address2); }},
    {45, "zipCode", 19, [](const UsageRecord& r) { return std::string(r.zipCode); }},
    {46, "province", 20, [](const UsageRecord& r) { return std::string(r.province); }},
    {47, "country", 21, [](const UsageRecord& r) { return std::string(r.country); }},
    {48, "aux48", -1, [](const UsageRecord& r) { return std::string(r.aux48); }},
    {49, "aux49", -1, [](const UsageRecord& r) { return std::string(r.aux49); }},
    {50, "aux50", -1, [](const UsageRecord& r) { return std::string(r.aux50); }},
};

constexpr int kBlockSelectorField = 38;

void Describe(const FieldMeaning& meaning, const UsageRecord& record, FieldInspection& out) {
  out.meaning = meaning.member;
  if (meaning.column >= 0) out.meaning += std::string(" (") + ColumnTitle(meaning.column) + ")";
  out.value = meaning.value(record);
}

// Fills meaning and value of every field from the field table, for a line that became a record.
void DescribeFields(LineInspection& inspection) {
  const int s = inspection.layoutShift;
  const UsageRecord& record = inspection.record;
  const int count = static_cast<int>(inspection.fields.size());
  const auto at = [&](int field) -> FieldInspection* {
    return field < count ? &inspection.fields[static_cast<size_t>(field)] : nullptr;
  };
  for (FieldInspection& field : inspection.fields) field.meaning = kUnused;
  if (FieldInspection* field = at(0)) field->meaning = "length field";
  for (const FieldMeaning& meaning : kFixedFields)
    if (FieldInspection* field = at(meaning.field)) Describe(meaning, record, *field);
  if (s == 0) {
    if (FieldInspection* field = at(9)) Describe(kMacAddress, record, *field);
  } else {
    if (FieldInspection* field = at(9)) field->meaning = "layout selector";
    FieldMeaning shifted = kMacAddress;
    shifted.field = 12;
    if (FieldInspection* field = at(12)) Describe(shifted, record, *field);
  }
  for (const FieldMeaning& meaning : kShiftedFields)
    if (FieldInspection* field = at(s + meaning.field)) Describe(meaning, record, *field);
  if (FieldInspection* field = at(s + kBlockSelectorField)) field->meaning = "block selector";
  if (inspection.hasBlock) {
    for (const FieldMeaning& meaning : kBlockFields)
      if (FieldInspection* field = at(s + meaning.field)) Describe(meaning, record, *field);
  }
}

}  // namespace

LineInspection InspectLine(std::string_view read) {
  LineInspection inspection;
  inspection.readLength = read.size();
  const char* line = read.data();
  inspection.textLength = strnlen(line, read.size());
  size_t cut = inspection.textLength;
  while (cut > 0 && line[cut - 1] != '|') --cut;
  inspection.cutLength = cut;

  if (cut > 0 && line[0] == '#') {
    inspection.hasLengthField = true;
    char digits[7] = {};
    std::memcpy(digits, line + 1, std::min<size_t>(6, cut - 1));
    inspection.lengthField = ReadInt(digits);
    inspection.expectedLength = static_cast<size_t>(inspection.lengthField + 4);
  }
  if (cut >= 4 && line[0] == '#') {
    // The digits a good line keeps before its final "|", over the bytes before them.
    const size_t summed = cut - 4;
    inspection.hasChecksum = true;
    inspection.storedDigits.assign(line + summed, 3);
    inspection.storedChecksum = static_cast<uint8_t>(ReadInt(inspection.storedDigits.c_str()));
    inspection.computedChecksum = static_cast<uint8_t>(LineChecksum(line, summed));
  }

  LineFields fields;
  inspection.status = PrepareLine(line, read.size(), fields);
  if (cut == 0 || line[0] != '#') return inspection;

  // PrepareLine split the cut line from position 1 whether or not it became a record. The
  // separators are the bars the split overwrote; bars inside quotes stay.
  const char* source = line + 1;
  const size_t length = cut - 1;
  const char* split = fields.text.get();
  size_t start = 0;
  const auto addField = [&](size_t end) {
    FieldInspection field;
    field.number = static_cast<int>(inspection.fields.size());
    field.raw.assign(source + start, end - start);
    field.quoted = fields.quoted[field.number] != 0;
    inspection.fields.push_back(std::move(field));
    start = end + 1;
  };
  for (size_t p = 0; p < length && static_cast<int>(inspection.fields.size()) < fields.count; ++p) {
    if (source[p] == '|' && split[p] == '\0') addField(p);
  }
  if (static_cast<int>(inspection.fields.size()) < fields.count) {
    addField(length);
  } else if (start < length) {
    inspection.unclosedQuote = true;
    inspection.droppedFrom = start + 1;
  }

  if (inspection.status == kLineNotRecord) {
    for (FieldInspection& field : inspection.fields)
      field.meaning = field.number == 0 ? "length field" : kUnused;
  } else {
    FillRecord(fields, inspection.status, inspection.record);
    inspection.layoutShift = inspection.record.client == 0 && fields.Field(9)[0] != '-' ? 3 : 0;
    inspection.hasBlock =
        ReadInt(fields.Field(inspection.layoutShift + kBlockSelectorField)) == 257;
    DescribeFields(inspection);
  }
  // The checksum digits end the last field before the final "|".
  if (fields.count >= 3 && !inspection.unclosedQuote) {
    FieldInspection& digits = inspection.fields[static_cast<size_t>(fields.count - 2)];
    digits.meaning = digits.meaning == kUnused ? "checksum" : digits.meaning + "; checksum";
  }
  return inspection;
}

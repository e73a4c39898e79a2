/*
 * Writes log records as rows of CSV or JSON Lines, appending to a string the caller owns.
 * WriteRecord runs WriteLead and then WriteFields, which pass each value to a Put method for its
 * kind. These go through PutName, which writes what stands before a value: a delimiter in CSV, a
 * key in JSON. Rows are built strictly in column order, and neither half makes a whole row alone:
 * WriteLead opens it and WriteFields ends it.
 */
#include "TypedExport.h"

#include <cstring>

#include "LineFormat.h"
#include "Money.h"
#include "Numbers.h"
#include "Totals.h"

namespace {

// Names that SQL reserves (end, foreign, index) or that would read as a question (the flags) are
// spelled so that every engine takes them unquoted.
constexpr TypedColumn kColumns[kTypedColumnCount] = {
    {"file", TypedKind::kText},         {"line", TypedKind::kCount},
    {"status", TypedKind::kText},       {"log_index", TypedKind::kCount},
    {"start_time", TypedKind::kStamp},  {"end_time", TypedKind::kStamp},
    {"client", TypedKind::kSmall},      {"ip", TypedKind::kText},
    {"mac", TypedKind::kText},          {"acc", TypedKind::kCount},
    {"duration_s", TypedKind::kCount},  {"amount", TypedKind::kMoney},
    {"service_no", TypedKind::kSmall},  {"service", TypedKind::kText},
    {"member_id", TypedKind::kText},    {"member_name", TypedKind::kText},
    {"gender", TypedKind::kText},       {"age", TypedKind::kSmall},
    {"type", TypedKind::kSmall},        {"is_foreign", TypedKind::kFlag},
    {"is_unlimited", TypedKind::kFlag}, {"has_timer", TypedKind::kFlag},
    {"card_id", TypedKind::kText},      {"address", TypedKind::kText},
    {"zip", TypedKind::kText},          {"province", TypedKind::kText},
    {"country", TypedKind::kText},      {"monthly_id", TypedKind::kCount},
    {"shift_id", TypedKind::kCount},    {"emp_id", TypedKind::kCount},
    {"emp_user", TypedKind::kText},     {"emp_name", TypedKind::kText},
};

// The values index kColumns, so both lists must keep the same order: kStart is 4 and kColumns[4]
// is start_time. An entry added to one list alone would put later values under the wrong names.
enum Column {
  kFile,
  kLine,
  kStatus,
  kIndex,
  kStart,
  kEnd,
  kClient,
  kIp,
  kMac,
  kAcc,
  kDuration,
  kAmount,
  kServiceNo,
  kService,
  kMemberId,
  kMemberName,
  kGender,
  kAge,
  kType,
  kForeign,
  kUnlimited,
  kTimer,
  kCardId,
  kAddress,
  kZip,
  kProvince,
  kCountry,
  kMonthlyId,
  kShiftId,
  kEmpId,
  kEmpUser,
  kEmpName,
};

const char* StatusName(uint8_t status) {
  switch (status) {
    case kLineGood:
      return "good";
    case kLineLengthMismatch:
      return "length-mismatch";
    default:
      return "checksum-mismatch";
  }
}

// "first" alone, or "first second" when the second part is not empty: as the list joins them.
std::string_view Joined(const char* first, const char* second, std::string& buffer) {
  // The result points either at `first` or into `buffer`, so it holds only until that text
  // changes. An empty first part still gets its space: "" and "B" give " B".
  if (second[0] == '\0') return first;
  buffer.assign(first);
  buffer += ' ';
  buffer += second;
  return buffer;
}

}  // namespace

std::span<const TypedColumn, kTypedColumnCount> TypedColumns() {
  return kColumns;
}

const char* TypedColumnName(int column) {
  return column >= 0 && column < kTypedColumnCount ? kColumns[column].name : "";
}

CKTypedExport::CKTypedExport(TypedFormat format, const CKCodePage& codePage)
    : m_format(format), m_decode(codePage) {}

void CKTypedExport::WriteHeader(std::string& out) const {
  // JSON Lines repeats the names in each row, so it needs no title line.
  if (m_format != TypedFormat::kCsv) return;
  for (int column = 0; column < kTypedColumnCount; ++column) {
    if (column > 0) out += m_delimiter;
    out += kColumns[column].name;
  }
  out += '\n';
}

void CKTypedExport::PutName(std::string& out, int column) const {
  // A CSV field is known only by its place, so a column without a value must still come through
  // here, or the later fields would move left.
  if (m_format == TypedFormat::kCsv) {
    if (column > 0) out += m_delimiter;
    return;
  }
  out += column > 0 ? ",\"" : "{\"";
  out += kColumns[column].name;
  out += "\":";
}

void CKTypedExport::PutUtf8(std::string& out, int column, std::string_view text) const {
  PutName(out, column);
  if (m_format == TypedFormat::kCsv)
    AppendCsvFieldWith(out, text, m_delimiter);
  else
    AppendJsonString(out, text);
}

void CKTypedExport::PutText(std::string& out, int column, std::string_view bytes) {
  PutUtf8(out, column, m_decode(bytes));
}

// Adds the value as it stands, without quotes or escapes, so only text that is already valid in
// the chosen format may come here.
void CKTypedExport::PutRaw(std::string& out, int column, std::string_view value) const {
  PutName(out, column);
  out += value;
}

void CKTypedExport::PutNumber(std::string& out, int column, uint64_t value) const {
  // The largest 64-bit number has 20 digits, so 24 bytes are enough.
  char buffer[24];
  PutRaw(out, column, {buffer, static_cast<size_t>(FormatUnsigned(value, buffer))});
}

void CKTypedExport::PutFlag(std::string& out, int column, bool value) const {
  PutRaw(out, column, value ? "true" : "false");
}

void CKTypedExport::PutStamp(std::string& out, int column, const LogDateTime& stamp) const {
  char buffer[24];
  const int size = FormatIsoDateTime(stamp, buffer);
  // A stamp that is no real date-time has size 0, which leaves the CSV field empty through an
  // empty view. JSON needs the word null there, and quotes around a real stamp.
  if (m_format == TypedFormat::kCsv) {
    PutRaw(out, column, {buffer, static_cast<size_t>(size)});
  } else if (size == 0) {
    PutRaw(out, column, "null");
  } else {
    PutName(out, column);
    out += '"';
    out.append(buffer, size);
    out += '"';
  }
}

void CKTypedExport::PutAmount(std::string& out, int column, int64_t micros) const {
  // The marker for an unreadable amount is itself an int64_t, so it has to be caught before
  // FormatMoney takes it for a sum of money.
  if (micros == kAmountUnreadable) {
    PutRaw(out, column, m_format == TypedFormat::kCsv ? "" : "null");
    return;
  }
  char buffer[kMoneyTextSize];
  PutRaw(out, column, {buffer, static_cast<size_t>(FormatMoney(micros, buffer))});
}

void CKTypedExport::WriteRecord(std::string& out, std::string_view file, uint64_t line,
                                const UsageRecord& record) {
  WriteLead(out, file, line);
  WriteFields(out, record);
}

void CKTypedExport::WriteLead(std::string& out, std::string_view file, uint64_t line) const {
  PutUtf8(out, kFile, file);
  PutNumber(out, kLine, line);
}

// Starts at the third column, so its text begins with a delimiter or comma and is a valid row only
// when put after the output of WriteLead for the same format and delimiter.
void CKTypedExport::WriteFields(std::string& out, const UsageRecord& r) {
  // Shared by the member name and the address: each joined text is written out before the next
  // call of Joined overwrites it.
  std::string joined;
  PutUtf8(out, kStatus, StatusName(r.status));
  PutNumber(out, kIndex, r.index);
  PutStamp(out, kStart, r.start);
  PutStamp(out, kEnd, r.end);
  PutNumber(out, kClient, r.client);
  PutText(out, kIp, r.ipAddress);
  PutText(out, kMac, r.macAddress);
  PutNumber(out, kAcc, r.acc);
  // One number in place of three parts: 1:02:03 becomes 3600 + 120 + 3 = 3723.
  PutNumber(out, kDuration, DurationSeconds(r.duration));
  PutAmount(out, kAmount, r.amountMicros);
  PutNumber(out, kServiceNo, r.serviceNo);
  PutText(out, kService, r.serviceName);
  PutText(out, kMemberId, r.memberId);
  PutText(out, kMemberName, Joined(r.memberName1, r.memberName2, joined));
  PutUtf8(out, kGender, r.gender != 0 ? "female" : "male");
  PutNumber(out, kAge, r.age);
  PutNumber(out, kType, r.type);
  PutFlag(out, kForeign, r.foreign != 0);
  PutFlag(out, kUnlimited, r.unl != 0);
  PutFlag(out, kTimer, r.timer != 0);
  PutText(out, kCardId, r.cardId);
  PutText(out, kAddress, Joined(r.address1, r.address2, joined));
  PutText(out, kZip, r.zipCode);
  PutText(out, kProvince, r.province);
  PutText(out, kCountry, r.country);
  PutNumber(out, kMonthlyId, r.monthlyId);
  PutNumber(out, kShiftId, r.shiftId);
  PutNumber(out, kEmpId, r.empId);
  PutText(out, kEmpUser, r.empUser);
  PutText(out, kEmpName, r.empName);
  // Closes the object that column 0 opened; in both formats the newline ends the row, so the next
  // record can follow directly.
  out += m_format == TypedFormat::kCsv ? "\n" : "}\n";
}

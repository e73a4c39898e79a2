#include "TypedExport.h"

#include <cmath>
#include <cstring>

#include "LineFormat.h"
#include "Numbers.h"
#include "Totals.h"

namespace {

constexpr const char* kNames[kTypedColumnCount] = {
    "file",      "line",        "status",   "index",      "start",    "end",        "client",
    "ip",        "mac",         "acc",      "duration_s", "amount",   "service_no", "service",
    "member_id", "member_name", "gender",   "age",        "type",     "foreign",    "unlimited",
    "timer",     "card_id",     "address",  "zip",        "province", "country",    "monthly_id",
    "shift_id",  "emp_id",      "emp_user", "emp_name",
};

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
  if (second[0] == '\0') return first;
  buffer.assign(first);
  buffer += ' ';
  buffer += second;
  return buffer;
}

}  // namespace

const char* TypedColumnName(int column) {
  return column >= 0 && column < kTypedColumnCount ? kNames[column] : "";
}

CKTypedExport::CKTypedExport(TypedFormat format, const CKCodePage& codePage)
    : m_format(format), m_decode(codePage) {}

void CKTypedExport::WriteHeader(std::string& out) const {
  if (m_format != TypedFormat::kCsv) return;
  for (int column = 0; column < kTypedColumnCount; ++column) {
    if (column > 0) out += ',';
    out += kNames[column];
  }
  out += '\n';
}

void CKTypedExport::PutName(std::string& out, int column) const {
  if (m_format == TypedFormat::kCsv) {
    if (column > 0) out += ',';
    return;
  }
  out += column > 0 ? ",\"" : "{\"";
  out += kNames[column];
  out += "\":";
}

void CKTypedExport::PutUtf8(std::string& out, int column, std::string_view text) const {
  PutName(out, column);
  if (m_format == TypedFormat::kCsv)
    AppendCsvField(out, text);
  else
    AppendJsonString(out, text);
}

void CKTypedExport::PutText(std::string& out, int column, std::string_view bytes) {
  PutUtf8(out, column, m_decode(bytes));
}

void CKTypedExport::PutRaw(std::string& out, int column, std::string_view value) const {
  PutName(out, column);
  out += value;
}

void CKTypedExport::PutNumber(std::string& out, int column, uint64_t value) const {
  char buffer[24];
  PutRaw(out, column, {buffer, static_cast<size_t>(FormatUnsigned(value, buffer))});
}

void CKTypedExport::PutFlag(std::string& out, int column, bool value) const {
  PutRaw(out, column, value ? "true" : "false");
}

void CKTypedExport::PutStamp(std::string& out, int column, const LogDateTime& stamp) const {
  char buffer[24];
  const int size = FormatIsoDateTime(stamp, buffer);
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

void CKTypedExport::PutAmount(std::string& out, int column, double amount) const {
  if (!std::isfinite(amount)) {
    const bool csv = m_format == TypedFormat::kCsv;
    PutRaw(out, column, !csv ? "null" : std::isnan(amount) ? "NaN" : amount > 0 ? "Inf" : "-Inf");
    return;
  }
  char buffer[400];
  PutRaw(out, column, {buffer, static_cast<size_t>(FormatFixed2(amount, buffer))});
}

void CKTypedExport::WriteRecord(std::string& out, std::string_view file, uint64_t line,
                                const UsageRecord& r) {
  std::string joined;
  PutUtf8(out, kFile, file);
  PutNumber(out, kLine, line);
  PutUtf8(out, kStatus, StatusName(r.status));
  PutNumber(out, kIndex, r.index);
  PutStamp(out, kStart, r.start);
  PutStamp(out, kEnd, r.end);
  PutNumber(out, kClient, r.client);
  PutText(out, kIp, r.ipAddress);
  PutText(out, kMac, r.macAddress);
  PutNumber(out, kAcc, r.acc);
  PutNumber(out, kDuration, DurationSeconds(r.duration));
  PutAmount(out, kAmount, r.amount);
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
  out += m_format == TypedFormat::kCsv ? "\n" : "}\n";
}

/*
 * Turns one record into the text of each list column. ColumnText picks the member by column number
 * and either formats it into the caller's buffer or returns a view of text that already exists, in
 * the record or as a literal. The result is therefore valid only while both the record and the
 * buffer stay unchanged, and a second call with the same buffer may overwrite the first text.
 */
#include "ColumnTexts.h"

#include <cstring>

#include "Numbers.h"

namespace {

// The position is the column number, so the order must match the cases of ColumnText.
// CKColumnExport also writes these titles as its CSV and TSV header and its JSON keys, so a new
// wording changes exported data.
constexpr const char* kTitles[kColumnCount] = {
    "Index",   "Start",       "End",         "Client",      "IP Address", "Acc.",      "Duration",
    "Amount",  "Service",     "Member ID.",  "Member Name", "Gender",     "Foreign",   "Age",
    "Type",    "Unl.",        "Timer",       "Card ID.",    "Address",    "Zip Code",  "Province",
    "Country", "MAC Address", "Monthly ID.", "Shift ID.",   "Emp. ID.",   "Emp. User", "Emp. Name",
};

std::string_view Number(uint64_t value, char* buffer) {
  return {buffer, static_cast<size_t>(FormatUnsigned(value, buffer))};
}

std::string_view YesNo(uint8_t flag) {
  return flag != 0 ? "Y" : "-";
}

// "first" alone, or "first second" when the second part is not empty.
std::string_view Joined(const char* first, const char* second, char* buffer) {
  // Nothing is copied here: the view points at the first part itself, and the buffer keeps its old
  // content.
  if (second[0] == '\0') return first;
  const size_t a = std::strlen(first);
  const size_t b = std::strlen(second);
  std::memcpy(buffer, first, a);
  buffer[a] = ' ';
  std::memcpy(buffer + a + 1, second, b);
  buffer[a + 1 + b] = '\0';
  return {buffer, a + 1 + b};
}

char* PutTwoDigits(char* out, unsigned value) {
  // Like "%02u", the width is a minimum: 5 gives "05", while 100 or more is written in full.
  if (value >= 100) return out + FormatUnsigned(value, out);
  *out++ = static_cast<char>('0' + value / 10);
  *out++ = static_cast<char>('0' + value % 10);
  return out;
}

}  // namespace

const char* ColumnTitle(int column) {
  return column >= 0 && column < kColumnCount ? kTitles[column] : "";
}

// The buffer must hold the longest text, since no branch checks for room; callers pass
// kColumnTextSize characters. A column outside 0 to 27 gives an empty view.
std::string_view ColumnText(const UsageRecord& r, int column, char* buffer) {
  switch (column) {
    case 0:
      return Number(r.index, buffer);
    case 1:
      return {buffer, static_cast<size_t>(FormatLogDateTime(r.start, buffer))};
    case 2:
      return {buffer, static_cast<size_t>(FormatLogDateTime(r.end, buffer))};
    case 3:
      return Number(r.client, buffer);
    case 4:
      return r.ipAddress;
    case 5:
      return Number(r.acc, buffer);
    case 6: {  // "%u:%02u:%02u"
      // Hours are not padded: 1 hour, 5 minutes and 9 seconds give "1:05:09".
      char* p = buffer + FormatUnsigned(r.duration.hours, buffer);
      *p++ = ':';
      p = PutTwoDigits(p, r.duration.minutes);
      *p++ = ':';
      p = PutTwoDigits(p, r.duration.seconds);
      *p = '\0';
      return {buffer, static_cast<size_t>(p - buffer)};
    }
    case 7:
      return {buffer, static_cast<size_t>(FormatFixed2(r.amount, buffer))};
    case 8: {  // "%s (%u)"
      // The number follows even an empty name, so service 7 without a name shows as " (7)".
      const size_t n = std::strlen(r.serviceName);
      std::memcpy(buffer, r.serviceName, n);
      char* p = buffer + n;
      *p++ = ' ';
      *p++ = '(';
      p += FormatUnsigned(r.serviceNo, p);
      *p++ = ')';
      *p = '\0';
      return {buffer, static_cast<size_t>(p - buffer)};
    }
    case 9:
      return r.memberId;
    case 10:
      return Joined(r.memberName1, r.memberName2, buffer);
    case 11:
      return r.gender != 0 ? "Female" : "Male";
    case 12:
      return YesNo(r.foreign);
    case 13:
      return Number(r.age, buffer);
    case 14:
      return Number(r.type, buffer);
    case 15:
      return YesNo(r.unl);
    case 16:
      return YesNo(r.timer);
    case 17:
      return r.cardId;
    case 18:
      return Joined(r.address1, r.address2, buffer);
    case 19:
      return r.zipCode;
    case 20:
      return r.province;
    case 21:
      return r.country;
    case 22:
      return r.macAddress;
    case 23:
      return Number(r.monthlyId, buffer);
    case 24:
      return Number(r.shiftId, buffer);
    case 25:
      return Number(r.empId, buffer);
    case 26:
      return r.empUser;
    case 27:
      return r.empName;
    default:
      return {};
  }
}

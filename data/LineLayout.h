#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "UsageRecord.h"

// Where a record line keeps its values: the one table of the line's fields that the parser
// (LineFormat), the column reader (ColumnReader) and the inspector (LineInspection) read.
//
// A read is cut after its last "|" before its first NUL; the cut line is "#" nnnnnn ... ccc "|",
// where nnnnnn is the length field and ccc the checksum. The text after the "#" splits at "|"
// into fields numbered from 0 (the length field). Lines of client 0 whose field 9 does not begin
// with "-" carry three more fields from field 10 on: the layout shift s, added to every field
// from 10 on. Field s+38 reading 257 announces the block of fields s+39 to s+50.

inline constexpr size_t kLengthFieldDigits = 6;  // positions 1 to 6 of the line
inline constexpr size_t kChecksumDigits = 3;
// A good line is n + kChecksumTail bytes long: the summed n, the checksum digits, the final "|".
inline constexpr size_t kChecksumTail = kChecksumDigits + 1;

inline constexpr int kLayoutSelectorField = 9;
inline constexpr int kLayoutShift = 3;
// The MAC address of a shifted line: the third of its three extra fields, itself not shifted.
inline constexpr int kShiftedMacAddressField = 12;
inline constexpr int kBlockSelectorField = 38;  // shifted
inline constexpr int32_t kBlockSelectorValue = 257;

// The record values the line's fields fill, in the order of kLineFields.
enum class LineField : uint8_t {
  kIndex,
  kClient,
  kAux4,
  kServiceNo,
  kStart,
  kEnd,
  kDuration,
  kMacAddress,
  kIpAddress,
  kAux11,
  kMemberId,
  kAux13,
  kType,
  kUnl,
  kTimer,
  kCardId,
  kGender,
  kMemberName,
  kAcc,
  kMonthlyId,
  kShiftId,
  kEmpId,
  kEmpUser,
  kEmpName,
  kAmount,
  kServiceName,
  kAge,
  kAddress1,
  kAddress2,
  kZipCode,
  kProvince,
  kCountry,
  kAux48,
  kAux49,
  kAux50,
};

enum class FieldPlace : uint8_t {
  kFixed,    // at its number in both layouts
  kShifted,  // at its number plus the layout shift
  kBlock,    // shifted, and read only when the block selector reads 257
};

struct LineFieldInfo {
  LineField field;
  int number;  // in the plain layout
  FieldPlace place;
  const char* member;  // the UsageRecord members it fills
  int column;          // the list column that shows them; -1 for none
  int kept;            // characters a text member keeps (each of two parts); 0 for a number
};

namespace line_layout_detail {
template <size_t N>
constexpr int Kept(char (UsageRecord::*)[N]) {
  return static_cast<int>(N - 1);
}
}  // namespace line_layout_detail

inline constexpr LineFieldInfo kLineFields[] = {
    {LineField::kIndex, 1, FieldPlace::kFixed, "index", 0, 0},
    {LineField::kClient, 3, FieldPlace::kFixed, "client", 3, 0},
    {LineField::kAux4, 4, FieldPlace::kFixed, "aux4", -1, 0},
    {LineField::kServiceNo, 5, FieldPlace::kFixed, "serviceNo", 8, 0},
    {LineField::kStart, 6, FieldPlace::kFixed, "start", 1, 0},
    {LineField::kEnd, 7, FieldPlace::kFixed, "end", 2, 0},
    {LineField::kDuration, 8, FieldPlace::kFixed, "duration", 6, 0},
    // Field 9 in the plain layout; kShiftedMacAddressField in the shifted one (MacAddressField).
    {LineField::kMacAddress, kLayoutSelectorField, FieldPlace::kFixed, "macAddress", 22,
     line_layout_detail::Kept(&UsageRecord::macAddress)},
    {LineField::kIpAddress, 10, FieldPlace::kShifted, "ipAddress", 4,
     line_layout_detail::Kept(&UsageRecord::ipAddress)},
    {LineField::kAux11, 11, FieldPlace::kShifted, "aux11", -1, 0},
    {LineField::kMemberId, 12, FieldPlace::kShifted, "memberId", 9, 16},
    {LineField::kAux13, 13, FieldPlace::kShifted, "aux13", -1, 0},
    {LineField::kType, 14, FieldPlace::kShifted, "type", 14, 0},
    {LineField::kUnl, 15, FieldPlace::kShifted, "unl", 15, 0},
    {LineField::kTimer, 16, FieldPlace::kShifted, "timer", 16, 0},
    {LineField::kCardId, 18, FieldPlace::kShifted, "cardId", 17,
     line_layout_detail::Kept(&UsageRecord::cardId)},
    {LineField::kGender, 19, FieldPlace::kShifted, "gender", 11, 0},
    // Split at its first blank into the two members.
    {LineField::kMemberName, 20, FieldPlace::kShifted, "memberName1, memberName2", 10,
     line_layout_detail::Kept(&UsageRecord::memberName1)},
    {LineField::kAcc, 21, FieldPlace::kShifted, "acc", 5, 0},
    {LineField::kMonthlyId, 22, FieldPlace::kShifted, "monthlyId", 23, 0},
    {LineField::kShiftId, 23, FieldPlace::kShifted, "shiftId", 24, 0},
    {LineField::kEmpId, 24, FieldPlace::kShifted, "empId", 25, 0},
    {LineField::kEmpUser, 25, FieldPlace::kShifted, "empUser", 26, 16},
    {LineField::kEmpName, 26, FieldPlace::kShifted, "empName", 27,
     line_layout_detail::Kept(&UsageRecord::empName)},
    {LineField::kAmount, 31, FieldPlace::kShifted, "amount", 7, 0},
    {LineField::kServiceName, 37, FieldPlace::kShifted, "serviceName", 8, 30},
    {LineField::kAge, 42, FieldPlace::kBlock, "age", 13, 0},
    {LineField::kAddress1, 43, FieldPlace::kBlock, "address1", 18,
     line_layout_detail::Kept(&UsageRecord::address1)},
    {LineField::kAddress2, 44, FieldPlace::kBlock, "address2", 18,
     line_layout_detail::Kept(&UsageRecord::address2)},
    {LineField::kZipCode, 45, FieldPlace::kBlock, "zipCode", 19,
     line_layout_detail::Kept(&UsageRecord::zipCode)},
    {LineField::kProvince, 46, FieldPlace::kBlock, "province", 20,
     line_layout_detail::Kept(&UsageRecord::province)},
    {LineField::kCountry, 47, FieldPlace::kBlock, "country", 21,
     line_layout_detail::Kept(&UsageRecord::country)},
    {LineField::kAux48, 48, FieldPlace::kBlock, "aux48", -1,
     line_layout_detail::Kept(&UsageRecord::aux48)},
    {LineField::kAux49, 49, FieldPlace::kBlock, "aux49", -1,
     line_layout_detail::Kept(&UsageRecord::aux49)},
    {LineField::kAux50, 50, FieldPlace::kBlock, "aux50", -1,
     line_layout_detail::Kept(&UsageRecord::aux50)},
};

constexpr const LineFieldInfo& FieldInfo(LineField field) {
  return kLineFields[static_cast<size_t>(field)];
}

static_assert([] {
  for (size_t i = 0; i < std::size(kLineFields); ++i)
    if (static_cast<size_t>(kLineFields[i].field) != i) return false;
  return true;
}());

/// The layout shift of a line: kLayoutShift for client 0 when field 9 does not begin with "-".
constexpr int LayoutShift(uint8_t client, char selectorFirst) {
  return client == 0 && selectorFirst != '-' ? kLayoutShift : 0;
}

/// The field that holds the MAC address in a line of layout shift `shift`.
constexpr int MacAddressField(int shift) {
  return shift != 0 ? kShiftedMacAddressField : kLayoutSelectorField;
}

/// The number of the field that fills `field` in a line of layout shift `shift`.
constexpr int FieldNumber(LineField field, int shift) {
  if (field == LineField::kMacAddress) return MacAddressField(shift);
  const LineFieldInfo& info = FieldInfo(field);
  return info.number + (info.place == FieldPlace::kFixed ? 0 : shift);
}

constexpr int KeptChars(LineField field) {
  return FieldInfo(field).kept;
}

/// Whether the block selector's value (read as atoi reads it) announces the block.
constexpr bool AnnouncesBlock(int32_t selector) {
  return selector == kBlockSelectorValue;
}

// One more than the highest field number a record reads: the last block field of a shifted line.
inline constexpr int kRecordFieldsRead = [] {
  int most = 0;
  for (const LineFieldInfo& info : kLineFields)
    most = std::max(most, FieldNumber(info.field, kLayoutShift));
  return most + 1;
}();

/// Where a read is cut when it is known to hold no NUL: after its last "|"; 0 without one.
inline size_t CutAtLastBar(const char* line, size_t length) {
  while (length > 0 && line[length - 1] != '|') --length;
  return length;
}

/// Where the line procedure cuts a read: after its last "|" before its first NUL (the line is a
/// C string); 0 when the read holds no "|" there.
inline size_t CutOfRead(const char* line, size_t length) {
  return CutAtLastBar(line, strnlen(line, length));
}

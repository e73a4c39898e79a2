#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "UsageRecord.h"

// The usage log line format. A record line, after the cut after its last "|":
//   "#" nnnnnn ... ccc "|"
// where nnnnnn (positions 1 to 6) is the length n of the summed part, the summed part is the
// first n characters (the "#" and the length field included) and ccc is its 8-bit checksum.

inline constexpr int kMaxFields = 32768;
// A read takes at most this many characters, as fgets into a 2048-byte buffer does; a longer
// physical line is read as several lines.
inline constexpr int kMaxLineChars = 2047;
// A line needs more fields than this to become a record.
inline constexpr int kMinRecordFields = 37;

enum LineStatus : int {
  kLineNotRecord = -1,
  kLineGood = 0,
  kLineLengthMismatch = 1,
  kLineChecksumMismatch = 2,
};

// One split line: a private copy of the text with every field NUL-terminated in place.
// The arrays are made once by the owner and reused for every line; the copy buffer only grows.
struct LineFields {
  LineFields();
  LineFields(const LineFields&) = delete;
  LineFields& operator=(const LineFields&) = delete;

  // Text of field i, or "" for a field the line does not have.
  const char* Field(int i) const { return i < count ? text.get() + offsets[i] : ""; }

  std::unique_ptr<int32_t[]> offsets;  // kMaxFields entries
  std::unique_ptr<uint8_t[]> quoted;   // kMaxFields entries
  std::unique_ptr<char[]> text;
  int32_t textSize = 0;  // bytes of the last split text, its NUL included
  int32_t count = 0;
  int32_t capacity = 0;  // bytes allocated for text
};

/// Two's complement of the 8-bit sum of the bytes; 0 for no bytes.
int8_t LineChecksum(const char* bytes, size_t length);

/// The line status of a line already cut after its last "|".
int CheckLine(const char* line, size_t length);

/// Splits `length` characters of `text` into `fields` (quotes and all); returns the field count.
int SplitFields(const char* text, size_t length, LineFields& fields);

/// Fills a zeroed record from a line of more than 36 fields. Cannot fail.
void FillRecord(const LineFields& fields, int status, UsageRecord& record);

/// Fills only the members whole-log work needs (status, index, client, serviceNo, start, end,
/// duration, monthlyId, shiftId, empId, amount), each as FillRecord fills it.
void FillSummary(const LineFields& fields, int status, UsageRecord& record);

/// The whole line procedure for one read (at most kMaxLineChars characters, its line feed
/// included). Returns the line status when the line becomes a record, with its fields split into
/// `fields`; returns kLineNotRecord when the line is ignored.
int PrepareLine(const char* line, size_t length, LineFields& fields);

/// PrepareLine and FillSummary in one pass over the read, without a copy: the same status, and
/// the same summary members of `record` when the read becomes a record.
int PrepareSummary(const char* line, size_t length, UsageRecord& record);

/// The text of the Amount's field of a read that becomes a record (quotes taken off as the parse
/// takes them); empty otherwise. A view into `read`.
std::string_view AmountFieldText(std::string_view read);

// The fields a tariff reads of a record that the summary does not keep: views into the read.
struct TariffFieldsOfRead {
  std::string_view service;  // the whole text, quotes taken off
  std::string_view amount;   // as AmountFieldText gives it
  uint8_t type = 0;
  uint8_t unl = 0;
  // Filled by ReadTariffSessionFields only.
  int status = kLineNotRecord;
  uint32_t seconds = 0;  // the Duration
  LogDateTime start{};
  LogDateTime end{};
  int64_t amountMicros = 0;
};
/// Reads them from a read that becomes a record; false otherwise.
bool ReadTariffFields(std::string_view read, TariffFieldsOfRead& fields);
/// The same with the line status, the Duration, the hour of Start and the exact amount, for a
/// read that no recordset holds.
bool ReadTariffSessionFields(std::string_view read, TariffFieldsOfRead& fields);

/// PrepareLine and FillRecord of a zeroed record in one pass over the read, without a copy: the
/// same status, and the same record when the read becomes a record (`record` is left alone
/// otherwise).
int PrepareRecord(const char* line, size_t length, UsageRecord& record);

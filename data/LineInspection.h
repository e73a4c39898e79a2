#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "UsageRecord.h"

// What the line procedure makes of one read: where the cut falls, the length field beside the
// real length, the stored checksum beside the computed one, and every field with its meaning in
// the field table and the record value it became. Texts are the log's bytes, undecoded.

struct FieldInspection {
  int number = 0;
  // The record members the field fills, with the list column that shows them, as
  // "memberId (Member ID.)"; "length field", "layout selector", "block selector", "checksum"; or
  // "unused".
  std::string meaning;
  std::string raw;  // the text between its separators, quotes and all
  bool quoted = false;
  std::string value;  // the record value it became; empty for a field no member takes
};

struct LineInspection {
  int status = -1;        // the line status (LineStatus), kLineNotRecord for an ignored read
  size_t readLength = 0;  // bytes of the read, its line feed included
  size_t textLength = 0;  // bytes before the first NUL: the read as a C string
  size_t cutLength = 0;   // bytes up to and including the last "|": the line that is checked
  bool hasLengthField = false;
  int64_t lengthField = 0;  // n, the value of the six characters after "#"
  // A good line is n + 4 bytes long; this is cutLength.
  size_t expectedLength = 0;
  // The three digits before the final "|" and the checksum of the bytes before them. The line
  // check compares them only when the length matches; they are shown for every line of 4 bytes
  // or more, so that an edited length field still shows whether the content was edited too.
  bool hasChecksum = false;
  int storedChecksum = 0;    // low 8 bits of the digits, 0 to 255
  int computedChecksum = 0;  // 0 to 255
  std::string storedDigits;
  int layoutShift = 0;    // s: 0, or 3 for client 0 lines whose field 9 does not begin with "-"
  bool hasBlock = false;  // field s+38 reads 257
  bool unclosedQuote = false;  // the rest of the line after `fields` was dropped
  size_t droppedFrom = 0;      // with unclosedQuote: where the dropped text begins in the read
  std::vector<FieldInspection> fields;
  UsageRecord record{};  // filled only when status is not kLineNotRecord
};

/// Runs the line procedure on one read (at most kMaxLineChars bytes, its line feed included) and
/// reports every step. Never fails: any bytes give an inspection.
LineInspection InspectLine(std::string_view read);

#pragma once

#include <cstddef>
#include <cstdint>

// A date-and-time stamp as a log line writes it. The ranges are meanings only; nothing enforces
// them, and every member keeps just the low bits of the number read for it.
struct LogDateTime {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t valid;  // 1 once parsed, whatever the text held
};

struct LogDuration {
  uint8_t hours;
  uint8_t minutes;
  uint8_t seconds;
  uint8_t valid;
};

// One parsed log line. Created all zero, filled once by FillRecord, then only read.
// Texts are NUL-terminated single-byte text in the code page of the machine that wrote the log.
struct UsageRecord {
  uint32_t index;
  uint32_t acc;
  uint32_t monthlyId;
  uint32_t shiftId;
  uint32_t empId;
  uint8_t client;
  uint8_t aux4;
  uint8_t serviceNo;
  uint8_t status;  // line status: 0 good, 1 length mismatch, 2 checksum mismatch
  LogDateTime start;
  LogDateTime end;
  LogDuration duration;
  float amount;
  char empUser[32];  // at most 16 characters stored
  char empName[40];
  char ipAddress[24];
  char macAddress[24];
  char serviceName[40];  // at most 30 characters stored
  uint32_t aux11;
  int32_t aux13;
  uint8_t type;
  uint8_t timer;
  uint8_t unl;
  uint8_t foreign;  // no field of the line fills it
  uint8_t gender;   // 0 male, 1 female
  uint8_t age;
  char memberId[32];  // at most 16 characters stored
  char memberName1[32];
  char memberName2[32];
  char cardId[32];
  char address1[48];
  char address2[48];
  char province[32];
  char zipCode[16];
  char country[32];
  char aux48[24];
  char aux49[24];
  char aux50[40];
  // The Amount's text read exactly, in millionths (Money.h); kAmountUnreadable when it is no
  // plain decimal number. Totals, checks and exports use it; the list shows `amount`.
  int64_t amountMicros;
};

// Memory per record is a goal for huge logs: keep the record free of hidden padding growth.
static_assert(sizeof(LogDateTime) == 8);
static_assert(sizeof(LogDuration) == 4);
static_assert(sizeof(UsageRecord) == 624);

inline constexpr size_t kLogDateTimeTextSize = 32;

/// Splits `text` at runs of blank, slash, hyphen and colon (as strtok with " /-:"), reads each
/// token with atoi semantics into `numbers` from its first element on, and stops after `maxCount`
/// numbers. Elements not reached keep their values. Returns how many numbers were stored.
/// `text` is scratch: it may be overwritten.
int ReadNumbers(char* text, int* numbers, int maxCount);

/// ReadNumbers of the characters [first, last), which stay as they are.
int ReadNumbers(const char* first, const char* last, int* numbers, int maxCount);

/// Never fails: an empty text gives a stamp of zeros with `valid` 1.
LogDateTime ParseLogDateTime(const char* text);
/// ParseLogDateTime of the characters [first, last).
LogDateTime ParseLogDateTime(const char* first, const char* last);

/// Writes "%04u/%02u/%02u-%02u:%02u:%02u" into `buffer` (at least kLogDateTimeTextSize bytes);
/// a zero year, month or day prints the date 2000/01/01 instead. Returns the characters written.
int FormatLogDateTime(const LogDateTime& stamp, char* buffer);

/// The stamp as one number that orders stamps as their shown texts do (a zero year, month or
/// day counts as 2000/01/01, as printed).
uint64_t StampValue(const LogDateTime& stamp);

#include <cstring>

#include "Numbers.h"
#include "UsageRecord.h"

namespace {

bool IsStampSeparator(char c) {
  return c == ' ' || c == '/' || c == '-' || c == ':';
}

// Writes `value` with at least `width` digits, zero-padded, as "%0*u" does.
char* PutPadded(char* out, unsigned value, int width) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) *out++ = '0';
  while (n > 0) *out++ = digits[--n];
  return out;
}

}  // namespace

int ReadNumbers(char* text, int* numbers, int maxCount) {
  int stored = 0;
  char* p = text;
  while (stored < maxCount) {
    while (IsStampSeparator(*p)) ++p;
    if (*p == '\0') break;
    char* token = p;
    while (*p != '\0' && !IsStampSeparator(*p)) ++p;
    const bool last = *p == '\0';
    *p = '\0';  // the token ends here, as strtok ends it
    numbers[stored++] = ReadInt(token);
    if (last) break;
    ++p;
  }
  return stored;
}

LogDateTime ParseLogDateTime(const char* text) {
  char scratch[2048];
  const size_t length = strnlen(text, sizeof scratch - 1);
  std::memcpy(scratch, text, length);
  scratch[length] = '\0';
  int numbers[6] = {};
  ReadNumbers(scratch, numbers, 6);
  LogDateTime stamp{};
  stamp.year = static_cast<uint16_t>(numbers[0]);
  stamp.month = static_cast<uint8_t>(numbers[1]);
  stamp.day = static_cast<uint8_t>(numbers[2]);
  stamp.hour = static_cast<uint8_t>(numbers[3]);
  stamp.minute = static_cast<uint8_t>(numbers[4]);
  stamp.second = static_cast<uint8_t>(numbers[5]);
  stamp.valid = 1;
  return stamp;
}

int FormatLogDateTime(const LogDateTime& stamp, char* buffer) {
  unsigned year = stamp.year;
  unsigned month = stamp.month;
  unsigned day = stamp.day;
  if (year == 0 || month == 0 || day == 0) {
    year = 2000;
    month = 1;
    day = 1;
  }
  char* p = buffer;
  p = PutPadded(p, year, 4);
  *p++ = '/';
  p = PutPadded(p, month, 2);
  *p++ = '/';
  p = PutPadded(p, day, 2);
  *p++ = '-';
  p = PutPadded(p, stamp.hour, 2);
  *p++ = ':';
  p = PutPadded(p, stamp.minute, 2);
  *p++ = ':';
  p = PutPadded(p, stamp.second, 2);
  *p = '\0';
  return static_cast<int>(p - buffer);
}

uint64_t StampValue(const LogDateTime& stamp) {
  uint64_t year = stamp.year;
  uint64_t month = stamp.month;
  uint64_t day = stamp.day;
  if (year == 0 || month == 0 || day == 0) {
    year = 2000;
    month = 1;
    day = 1;
  }
  return year << 40 | month << 32 | day << 24 | uint64_t{stamp.hour} << 16 |
         uint64_t{stamp.minute} << 8 | stamp.second;
}

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "Numbers.h"
#include "UsageRecord.h"

namespace {

// A stamp is read from at most this many characters, as a read holds no more.
constexpr ptrdiff_t kMaxStampText = 2047;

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

// A stamp as the log writes it, "yyyy/mm/dd hh:mm:ss" (any separators in their places): its six
// numbers. False for any other text.
bool ReadWrittenStamp(const char* text, const char* last, int* numbers) {
  constexpr ptrdiff_t kLength = 19;
  if (last - text != kLength) return false;
  const auto digit = [text](int i) { return static_cast<unsigned>(text[i] - '0'); };
  unsigned outOfRange = 0;
  for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18}) outOfRange |= digit(i) > 9 ? 1 : 0;
  if (outOfRange != 0) return false;
  for (int i : {4, 7, 10, 13, 16})
    if (!IsStampSeparator(text[i])) return false;
  const auto two = [&digit](int i) { return static_cast<int>(digit(i) * 10 + digit(i + 1)); };
  numbers[0] = two(0) * 100 + two(2);
  numbers[1] = two(5);
  numbers[2] = two(8);
  numbers[3] = two(11);
  numbers[4] = two(14);
  numbers[5] = two(17);
  return true;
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

int ReadNumbers(const char* first, const char* last, int* numbers, int maxCount) {
  // Tokens of at most nine plain digits, as stamps and durations are written: atoi of each is its
  // value. Anything else is read by the general procedure from a copy.
  constexpr int kPlainDigits = 9;
  int values[8];
  int stored = 0;
  const char* p = first;
  bool plain = maxCount <= 8;
  while (plain && stored < maxCount) {
    while (p != last && IsStampSeparator(*p)) ++p;
    if (p == last) break;
    const char* token = p;
    int value = 0;
    while (p != last && *p >= '0' && *p <= '9' && p - token < kPlainDigits)
      value = value * 10 + (*p++ - '0');
    if (p != last && !IsStampSeparator(*p)) plain = false;
    values[stored++] = value;
  }
  if (plain) {
    std::copy(values, values + stored, numbers);
    return stored;
  }
  std::string copy(first, last);
  return ReadNumbers(copy.data(), numbers, maxCount);
}

LogDateTime ParseLogDateTime(const char* text) {
  return ParseLogDateTime(text, text + strnlen(text, kMaxStampText));
}

LogDateTime ParseLogDateTime(const char* first, const char* last) {
  if (last - first > kMaxStampText) last = first + kMaxStampText;
  int numbers[6] = {};
  if (!ReadWrittenStamp(first, last, numbers)) ReadNumbers(first, last, numbers, 6);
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
  // Members below 100 (a year from 1000 to 9999) are written two digits at a time.
  if (year < 1000 || year > 9999 || month > 99 || day > 99 || stamp.hour > 99 ||
      stamp.minute > 99 || stamp.second > 99) {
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
  const auto two = [](char* out, unsigned value) {
    out[0] = static_cast<char>('0' + value / 10);
    out[1] = static_cast<char>('0' + value % 10);
  };
  two(buffer, year / 100);
  two(buffer + 2, year % 100);
  buffer[4] = '/';
  two(buffer + 5, month);
  buffer[7] = '/';
  two(buffer + 8, day);
  buffer[10] = '-';
  two(buffer + 11, stamp.hour);
  buffer[13] = ':';
  two(buffer + 14, stamp.minute);
  buffer[16] = ':';
  two(buffer + 17, stamp.second);
  buffer[19] = '\0';
  return 19;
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

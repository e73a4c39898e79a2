#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// isspace in the "C" locale.
char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}
bool IsSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (Lower(c) >= 'a' && Lower(c) <= 'f');
}

// Skips leading white space and an optional sign, as strtol and strtod do; true for a minus.
bool SkipSpaceAndSign(const char*& p) {
  while (IsSpace(*p)) ++p;
  if (*p != '+' && *p != '-') return false;
  return *p++ == '-';
}

// from_chars reports out-of-range values without a value; strtod gives infinity or a value that is
// zero at float precision. The exponent's sign tells which, since the mantissa of a read line
// cannot outweigh an exponent beyond the range of long double.
double OutOfRange(const char* first, const char* last, bool hex) {
  long double wide = 0;
  if (std::from_chars(first, last, wide, hex ? std::chars_format::hex : std::chars_format::general)
          .ec == std::errc()) {
    return static_cast<double>(wide);
  }
  const char exponentMark = hex ? 'p' : 'e';
  for (const char* p = first; p != last; ++p) {
    if (Lower(*p) == exponentMark) {
      return p + 1 != last && p[1] == '-' ? 0.0 : std::numeric_limits<double>::infinity();
    }
  }
  return std::numeric_limits<double>::infinity();
}

}  // namespace

int64_t ReadLong(const char* text) {
  // Most fields are a few plain digits, which cannot overflow: no sign, no checks.
  constexpr int kSafeDigits = 18;
  uint64_t quick = 0;
  const char* q = text;
  while (IsDigit(*q) && q - text < kSafeDigits)
    quick = quick * 10 + static_cast<unsigned>(*q++ - '0');
  if (q != text && !IsDigit(*q)) return static_cast<int64_t>(quick);

  const char* p = text;
  const bool negative = SkipSpaceAndSign(p);
  // Accumulate the magnitude as unsigned and saturate like strtol; the cut-off spares a division
  // per digit on this hot path.
  constexpr uint64_t kMaxPositive = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  const uint64_t limit = negative ? kMaxPositive + 1 : kMaxPositive;
  const uint64_t cutoff = limit / 10;
  const unsigned cutDigit = static_cast<unsigned>(limit % 10);
  uint64_t magnitude = 0;
  for (; IsDigit(*p); ++p) {
    const unsigned digit = static_cast<unsigned>(*p - '0');
    if (magnitude > cutoff || (magnitude == cutoff && digit > cutDigit)) {
      magnitude = limit;
      while (IsDigit(*p)) ++p;
      break;
    }
    magnitude = magnitude * 10 + digit;
  }
  return negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
}

double ReadDouble(const char* text) {
  const char* p = text;
  const bool negative = SkipSpaceAndSign(p);
  const char* last = p + std::strlen(p);
  double value = 0;
  bool hex = false;
  const char* first = p;
  // from_chars reads the decimal, "inf", "infinity" and "nan(chars)" forms as strtod does, but
  // wants the sign and the "0x" of a hexadecimal number taken off.
  if (p[0] == '0' && Lower(p[1]) == 'x' &&
      (IsHexDigit(p[2]) || (p[2] == '.' && IsHexDigit(p[3])))) {
    hex = true;
    first = p + 2;
  }
  // A second sign is no number; from_chars would take a "-" there.
  if (*first == '+' || *first == '-') return 0.0;
  const auto result = std::from_chars(first, last, value,
                                      hex ? std::chars_format::hex : std::chars_format::general);
  // Without a number strtod converts nothing and gives a plain 0, whatever the sign.
  if (result.ec == std::errc::invalid_argument) return 0.0;
  if (result.ec == std::errc::result_out_of_range) value = OutOfRange(first, result.ptr, hex);
  return negative ? -value : value;
}

int FormatFixed2(double value, char* buffer) {
  // std::to_chars gives the exact decimal expansion, rounded as printf rounds it.
  const auto result = std::to_chars(buffer, buffer + 330, value, std::chars_format::fixed, 2);
  *result.ptr = '\0';
  return static_cast<int>(result.ptr - buffer);
}

int FormatUnsigned(uint64_t value, char* buffer) {
  const auto result = std::to_chars(buffer, buffer + 20, value);
  *result.ptr = '\0';
  return static_cast<int>(result.ptr - buffer);
}

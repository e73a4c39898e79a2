#include "Numbers.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <string>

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

// Calls `read` with the characters [first, last) as a NUL-terminated text.
template <typename Read>
auto WithTerminator(const char* first, const char* last, Read read) {
  const auto size = static_cast<size_t>(last - first);
  char local[256];
  if (size < sizeof local) {
    std::memcpy(local, first, size);
    local[size] = '\0';
    return read(static_cast<const char*>(local));
  }
  const std::string copy(first, size);
  return read(copy.c_str());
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

int64_t ReadLongOfAnyForm(const char* first, const char* last) {
  return WithTerminator(first, last, [](const char* text) { return ReadLong(text); });
}

double ReadDouble(const char* first, const char* last) {
  // Digits with an optional sign and fraction, as amounts are written: a mantissa below 2^53 and
  // a power of ten below 10^23 are exact doubles, so their quotient is the correctly rounded
  // value that strtod gives.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  constexpr ptrdiff_t kFastDigits = 15;
  const char* p = first;
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  const char* digits = p;
  uint64_t mantissa = 0;
  while (p != last && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  const char* point = p;
  if (point != digits && p != last && *p == '.') {
    ++p;
    while (p != last && IsDigit(*p)) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  }
  const ptrdiff_t fraction = p > point ? p - point - 1 : 0;
  if (p == last && point != digits && p - digits - (p > point ? 1 : 0) <= kFastDigits) {
    const double value = static_cast<double>(mantissa) / kPowers[fraction];
    return negative ? -value : value;
  }
  return WithTerminator(first, last, [](const char* text) { return ReadDouble(text); });
}

int FormatFixed2(double value, char* buffer) {
  // std::to_chars gives the exact decimal expansion, rounded as printf rounds it.
  const auto result = std::to_chars(buffer, buffer + 330, value, std::chars_format::fixed, 2);
  *result.ptr = '\0';
  return static_cast<int>(result.ptr - buffer);
}

int FormatFixed2(float value, char* buffer) {
  // A float has 24 significant bits, so its product with 100 is exact in a double, and rounding
  // that to an integer, ties to even, is the rounding printf makes of the exact value.
  constexpr float kFastLimit = 1e15f;
  if (!(std::fabs(value) < kFastLimit)) return FormatFixed2(static_cast<double>(value), buffer);
  const auto cents =
      static_cast<uint64_t>(std::nearbyint(std::fabs(static_cast<double>(value) * 100)));
  char* p = buffer;
  if (std::signbit(value)) *p++ = '-';
  p += FormatUnsigned(cents / 100, p);
  *p++ = '.';
  *p++ = static_cast<char>('0' + cents / 10 % 10);
  *p++ = static_cast<char>('0' + cents % 10);
  *p = '\0';
  return static_cast<int>(p - buffer);
}

std::string FormatGrouped(uint64_t value) {
  char digits[21];
  const int count = FormatUnsigned(value, digits);
  std::string text;
  for (int at = 0; at < count; ++at) {
    if (at > 0 && (count - at) % 3 == 0) text += ',';
    text += digits[at];
  }
  return text;
}

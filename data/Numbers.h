#pragma once

#include <charconv>
#include <cstdint>
#include <string>

// atoi, atol and atof semantics that do not depend on the process locale: the viewer runs under
// the user's locale, where the C library would read "3.06" as 3.

/// strtol semantics in base 10 (leading white space, optional sign, digits up to the first other
/// character; no digits give 0), saturating at the 64-bit range as the C library does.
int64_t ReadLong(const char* text);

/// atoi: the low 32 bits of ReadLong, as the C library gives them.
inline int32_t ReadInt(const char* text) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ReadLong(text))));
}

/// strtod semantics in the "C" locale: decimal and hexadecimal forms, exponents, inf and nan.
double ReadDouble(const char* text);

/// ReadLong of the characters [first, last) in full: any form.
int64_t ReadLongOfAnyForm(const char* first, const char* last);
/// ReadLong of the characters [first, last), as if a NUL followed them. Inline for plain digits,
/// the common field: a line's parse reads several numbers.
inline int64_t ReadLong(const char* first, const char* last) {
  constexpr long kSafeDigits = 18;  // cannot overflow
  if (first == last) return 0;
  if (last - first <= kSafeDigits) {
    uint64_t value = 0;
    const char* p = first;
    while (p != last && static_cast<unsigned>(*p - '0') <= 9)
      value = value * 10 + static_cast<unsigned>(*p++ - '0');
    if (p == last) return static_cast<int64_t>(value);
  }
  return ReadLongOfAnyForm(first, last);
}
/// ReadInt of the characters [first, last).
inline int32_t ReadInt(const char* first, const char* last) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(ReadLong(first, last))));
}
/// ReadDouble of the characters [first, last).
double ReadDouble(const char* first, const char* last);

/// Formats `value` as printf("%.2f") does in the "C" locale. Returns the characters written;
/// `buffer` needs room for 330 characters.
int FormatFixed2(double value, char* buffer);

/// The same for a single-precision value (a record's Amount), without the general conversion
/// for the values a log holds.
int FormatFixed2(float value, char* buffer);

/// Writes the decimal digits of `value`; returns the characters written (at most 20).
/// Inline: reports and exports write millions of numbers.
inline int FormatUnsigned(uint64_t value, char* buffer) {
  const auto result = std::to_chars(buffer, buffer + 20, value);
  *result.ptr = '\0';
  return static_cast<int>(result.ptr - buffer);
}

/// The digits of `value` in groups of three ("1,234,567"), whatever the user's locale.
std::string FormatGrouped(uint64_t value);

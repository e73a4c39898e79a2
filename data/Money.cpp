/*
 * Converts amounts between decimal text and whole millionths in integer arithmetic, and reads the
 * limits records are held to. Reading checks every character and refuses the whole text on the
 * first misfit, so no partial value gets out. The two bound readers leave their output argument
 * untouched when they return false.
 */
#include "Money.h"

namespace {

constexpr int64_t kMaxWhole = 9'000'000'000'000;  // keeps whole * kMoneyUnit inside 63 bits

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

int64_t ReadMoney(std::string_view text) {
  const char* p = text.data();
  const char* last = p + text.size();
  const bool negative = p != last && *p == '-';
  if (negative) ++p;
  if (p == last || !IsDigit(*p)) return kAmountUnreadable;
  int64_t whole = 0;
  for (; p != last && IsDigit(*p); ++p) {
    whole = whole * 10 + (*p - '0');
    // Checked after each digit, so whole cannot overflow however long the text is.
    if (whole > kMaxWhole) return kAmountUnreadable;
  }
  int64_t fraction = 0;
  if (p != last) {
    if (*p != '.' || p + 1 == last) return kAmountUnreadable;
    ++p;
    int decimals = 0;
    for (; p != last && IsDigit(*p); ++p, ++decimals) {
      // Digits past the sixth decimal must be zeros: "1.5000000" is read, "1.0000001" is refused
      // rather than rounded.
      if (decimals < kMoneyDecimals)
        fraction = fraction * 10 + (*p - '0');
      else if (*p != '0')
        return kAmountUnreadable;
    }
    if (p != last) return kAmountUnreadable;
    // Scales a short fraction to millionths: "17.3" gives 3, then 300000, and 17300000 in all.
    for (; decimals < kMoneyDecimals; ++decimals) fraction *= 10;
  }
  const int64_t micros = whole * kMoneyUnit + fraction;
  return negative ? -micros : micros;
}

bool IsPlainDecimal(std::string_view text) {
  size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
  const size_t digits = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == digits) return false;
  if (i == text.size()) return true;
  if (text[i] != '.' || i + 1 == text.size()) return false;
  for (++i; i < text.size(); ++i)
    if (!IsDigit(text[i])) return false;
  return true;
}

int FormatMoney(MoneySum micros, char* buffer) {
  char* p = buffer;
  // Negating after the cast to unsigned also gives the lowest MoneySum a magnitude.
  unsigned __int128 magnitude =
      micros < 0 ? -static_cast<unsigned __int128>(micros) : static_cast<unsigned __int128>(micros);
  if (micros < 0) *p++ = '-';
  auto fraction = static_cast<uint32_t>(magnitude % kMoneyUnit);
  unsigned __int128 whole = magnitude / kMoneyUnit;
  char digits[40];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + static_cast<int>(whole % 10));
    whole /= 10;
  } while (whole != 0);
  while (count > 0) *p++ = digits[--count];
  *p++ = '.';
  int decimals = kMoneyDecimals;
  while (decimals > 2 && fraction % 10 == 0) {
    fraction /= 10;
    --decimals;
  }
  // Filling from the right keeps leading zeros: 50000 micros is cut to 5 with two decimals and
  // written "05".
  for (int k = decimals - 1; k >= 0; --k) {
    p[k] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  p += decimals;
  *p = '\0';
  return static_cast<int>(p - buffer);
}

std::string MoneyText(MoneySum micros) {
  char buffer[kMoneyTextSize];
  return std::string(buffer, static_cast<size_t>(FormatMoney(micros, buffer)));
}

bool ReadAmountBound(std::string_view text, int64_t& micros) {
  const int64_t value = ReadMoney(text);
  if (value == kAmountUnreadable || value < 0) return false;
  micros = value;
  return true;
}

bool ReadDurationBound(std::string_view text, uint32_t& seconds) {
  uint64_t parts[3] = {};
  int count = 0;
  bool digit = false;
  for (const char c : text) {
    if (IsDigit(c)) {
      parts[count] = parts[count] * 10 + static_cast<uint64_t>(c - '0');
      // Caps hours so that the seconds, at most 3600003599, fit 32 bits.
      if (parts[count] > 1'000'000) return false;
      digit = true;
    } else if (c == ':' && digit && count < 2) {
      ++count;
      digit = false;
    } else {
      return false;
    }
  }
  // Refuses empty text and a trailing colon; "1:30" gives 5400.
  if (!digit || (count > 0 && (parts[1] > 59 || parts[2] > 59))) return false;
  seconds = static_cast<uint32_t>(parts[0] * 3600 + parts[1] * 60 + parts[2]);
  return true;
}

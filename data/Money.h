#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Money is added exactly: an amount is read from its written text as a whole number of
// millionths, never through binary floating point, and sums are kept in 128 bits. The record's
// single-precision Amount is what the list shows; totals, checks and exports use this.

// Millionths of the currency unit: no billing system writes more decimals than this.
inline constexpr int kMoneyDecimals = 6;
inline constexpr int64_t kMoneyUnit = 1'000'000;
// The exact amount of a record whose amount text is no plain decimal number.
inline constexpr int64_t kAmountUnreadable = INT64_MIN;

__extension__ typedef __int128 MoneySum;

/// Reads a plain decimal amount ("17.30", "-0.5", "0", "1234567.89"): an optional "-", digits, and
/// an optional "." with digits after it, nothing else. Returns millionths, or kAmountUnreadable
/// for anything else ("", "abc", "1e999", "nan", "inf", "0x10", "+1", " 1", "1.") and for a value
/// that has non-zero digits past the sixth decimal or lies beyond 9 * 10^12 either way.
int64_t ReadMoney(std::string_view text);

/// True for the form ReadMoney reads ("-" digits "." digits), whatever its size and decimals.
bool IsPlainDecimal(std::string_view text);

/// Writes `micros` with at least two decimals and as many more as it needs ("1730000.00",
/// "0.125", "-3.50"). Returns the characters written; `buffer` needs kMoneyTextSize bytes.
int FormatMoney(MoneySum micros, char* buffer);
inline constexpr size_t kMoneyTextSize = 48;
std::string MoneyText(MoneySum micros);

// What a record's values must stay within to be plausible. An amount above the bound is a
// notice and counts 0 in every total, as an unreadable amount does.
struct PlausibleBounds {
  int64_t maxAmountMicros = 10'000 * kMoneyUnit;
  uint32_t maxDurationSeconds = 24 * 3600;
};

/// True when the exact amount counts in totals: readable and not above the bound either way.
inline bool IsCountedAmount(int64_t micros, const PlausibleBounds& bounds) {
  return micros != kAmountUnreadable && micros <= bounds.maxAmountMicros &&
         micros >= -bounds.maxAmountMicros;
}
/// The amount a total adds: the exact amount, or 0 when it does not count.
inline int64_t CountedAmount(int64_t micros, const PlausibleBounds& bounds) {
  return IsCountedAmount(micros, bounds) ? micros : 0;
}

/// Reads a bound given as a plain decimal amount ("10000", "2500.50"), not negative; false for
/// anything else.
bool ReadAmountBound(std::string_view text, int64_t& micros);
/// Reads a duration bound: hours ("24"), "h:mm" or "h:mm:ss"; false for anything else.
bool ReadDurationBound(std::string_view text, uint32_t& seconds);

/*
 * Checks the number readers and the two-decimal formatter against the behaviour of the C library.
 * Tables of texts drive the integer and floating-point readers, covering where reading stops, what
 * yields zero and what happens on overflow. The formatter is tested on chosen values first; then
 * its float overload is compared with its double overload over a wide sample of bit patterns.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Numbers.h"

namespace {

// One text is read at both widths. The 32-bit result is the low half of the 64-bit one: 4294967553
// is 2^32 + 257 and gives 257, the saturated INT64_MAX gives -1, and INT64_MIN gives 0.
struct IntCase {
  const char* name;
  const char* text;
  int64_t asLong;
  int32_t asInt;
};

void PrintTo(const IntCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadIntegerTest : public testing::TestWithParam<IntCase> {};

TEST_P(ReadIntegerTest, ReadsAsTheCLibraryDoes) {
  EXPECT_EQ(ReadLong(GetParam().text), GetParam().asLong);
  EXPECT_EQ(ReadInt(GetParam().text), GetParam().asInt);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ReadIntegerTest,
    testing::Values(IntCase{"plain", "257", 257, 257}, IntCase{"leading_zero", "0257", 257, 257},
                    IntCase{"plus_sign", "+257", 257, 257},
                    IntCase{"stops_at_letter", "257abc", 257, 257},
                    IntCase{"white_space_skipped", " \t\n\v\f\r12", 12, 12},
                    IntCase{"negative", "-1", -1, -1}, IntCase{"empty", "", 0, 0},
                    IntCase{"no_digits", "abc", 0, 0}, IntCase{"sign_alone", "-", 0, 0},
                    IntCase{"blank_after_sign", "- 5", 0, 0},
                    IntCase{"beyond_32_bits_keeps_low_bits", "4294967553", 4294967553, 257},
                    IntCase{"saturates_at_64_bits", "99999999999999999999", INT64_MAX, -1},
                    IntCase{"saturates_negative", "-99999999999999999999", INT64_MIN, 0},
                    IntCase{"int64_min_exactly", "-9223372036854775808", INT64_MIN, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct DoubleCase {
  const char* name;
  const char* text;
  // NAN here stands for any NaN result.
  double value;
};

void PrintTo(const DoubleCase& c, std::ostream* out) {
  *out << c.name;
}

class ReadDoubleTest : public testing::TestWithParam<DoubleCase> {};

TEST_P(ReadDoubleTest, ReadsAsStrtodInTheCLocale) {
  const double value = ReadDouble(GetParam().text);
  // NaN is unequal even to itself, so EXPECT_EQ could not confirm it.
  if (std::isnan(GetParam().value)) {
    EXPECT_TRUE(std::isnan(value));
  } else {
    EXPECT_EQ(value, GetParam().value);
    // -0.0 and 0.0 compare equal, so the sign needs its own check.
    EXPECT_EQ(std::signbit(value), std::signbit(GetParam().value));
  }
}

// The sign of a zero shows whether a number was found: "-0xg" reads the 0 before the x and gives
// -0.0, while "-x" has no digits and gives plain 0.0.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadDoubleTest,
    testing::Values(DoubleCase{"decimal_point_is_a_dot", "3.06", 3.06},
                    DoubleCase{"comma_ends_the_number", "3,06", 3.0},
                    DoubleCase{"leading_blank_and_plus", " +15.50", 15.5},
                    DoubleCase{"exponent", "1.5e3", 1500.0},
                    DoubleCase{"incomplete_exponent", "2e", 2.0},
                    DoubleCase{"trailing_text", "7.25THB", 7.25},
                    DoubleCase{"leading_dot", ".5", 0.5}, DoubleCase{"hexadecimal", "0x1p4", 16.0},
                    DoubleCase{"hex_prefix_without_digits", "0xg", 0.0},
                    DoubleCase{"negative_zero", "-0", -0.0},
                    DoubleCase{"sign_without_number_is_plain_zero", "-x", 0.0},
                    DoubleCase{"second_sign_is_no_number", "--1", 0.0},
                    DoubleCase{"plus_then_minus_is_no_number", "+-5", 0.0},
                    DoubleCase{"minus_zero_hex_prefix_without_digits", "-0xg", -0.0},
                    DoubleCase{"infinity", "-Infinity", -INFINITY}, DoubleCase{"nan", "nan", NAN},
                    DoubleCase{"empty", "", 0.0}, DoubleCase{"overflow", "1e999", INFINITY},
                    DoubleCase{"underflow", "1e-999", 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

// The two casts store the nearest float. Floats near 123456789 are 8 apart, hence 123456792. The
// double nearest to -1.005 lies slightly closer to zero, so it prints as -1.00 and is no tie.
TEST(FormatFixed2Test, RoundsAsPrintfDoes) {
  struct {
    double value;
    const char* text;
  } cases[] = {{5000.0, "5000.00"},
               {static_cast<float>(123456789.0), "123456792.00"},
               {static_cast<float>(1234.565), "1234.56"},  // held as 1234.56494140625
               {0.125, "0.12"},                            // a tie rounds to even, as printf
               {0.375, "0.38"},
               {-0.0, "-0.00"},
               {-1.005, "-1.00"},
               {INFINITY, "inf"},
               {-INFINITY, "-inf"}};
  // The largest double has 309 digits before the point; with sign, point, two decimals and the
  // terminator that makes 314 characters.
  char buffer[330];
  for (const auto& c : cases) {
    FormatFixed2(c.value, buffer);
    EXPECT_STREQ(buffer, c.text) << c.value;
  }
}

// The single-precision form against the general one: every float prints as its double does.
TEST(FormatFixed2Test, FloatPrintsAsItsDouble) {
  // Zeros, values at or near a rounding tie, 2^24, where floats stop holding every integer, both
  // sides of 1e15, the extremes and the non-finite values.
  std::vector<float> values = {0.0f, -0.0f, 0.005f, -0.005f, 0.015f, 0.125f, 0.375f, 1.005f,
                               2.675f, 30.0f, 37.5f, 1234.565f, 16777216.0f, 123456789.0f,
                               9.99999e14f, 1e15f, -1e15f, 3.4e38f, 1e-45f, INFINITY, -INFINITY,
                               NAN};
  // Every 4099th bit pattern: all exponents, signs and many fractions.
  for (uint64_t bits = 0; bits <= UINT32_MAX; bits += 4099) {
    float value;
    // The loop counter has 64 bits because a 32-bit one would wrap and never pass UINT32_MAX;
    // within the loop the value always fits in 32 bits.
    const auto pattern = static_cast<uint32_t>(bits);
    // Copying the bytes is the defined way to view an integer's bits as a float; a pointer cast
    // would break the aliasing rules.
    std::memcpy(&value, &pattern, sizeof value);
    values.push_back(value);
  }
  char fast[330];
  char general[330];
  for (const float value : values) {
    const int size = FormatFixed2(value, fast);
    // The cast selects the double overload; without it the float form would be compared with
    // itself. ASSERT ends the test at the first mismatch instead of reporting up to a million.
    ASSERT_EQ(size, FormatFixed2(static_cast<double>(value), general)) << general;
    // Comparing text also covers NaN and negative zero, which comparing numbers would not.
    ASSERT_STREQ(fast, general);
  }
}

}  // namespace

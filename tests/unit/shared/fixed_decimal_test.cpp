/*
 * Checks the nine-decimal writer in two ways: against literal strings for ties, signed zeros and
 * the longest output, and against snprintf for large sets of doubles. The sweeps feed their values
 * to a PrintfDifferential, which only collects differences while it runs. A sweep can therefore
 * fail only through the expectNoMismatch call that follows it, and a new one needs that call too.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "shared/fixed_decimal.h"
#include "unit/shared/printf_differential.h"

namespace {

using Differential = PrintfDifferential<9>;

// Puts a double together from its IEEE 754 fields. The mantissa is masked to 52 bits, so a caller
// may pass a whole random word. The exponent is not masked and must stay below 2048, or it would
// run into the sign bit. Sign 0, exponent 1023 and mantissa 0 give 1.0.
double fromBits(std::uint64_t sign, std::uint64_t biased_exponent, std::uint64_t mantissa) {
  return std::bit_cast<double>((sign << 63) | (biased_exponent << 52) | (mantissa & ((std::uint64_t{1} << 52) - 1)));
}

// Ties at the ninth decimal are exactly the odd multiples of 2^-10, so half-to-even shows here;
// printf agrees, but these strings do not depend on it.
TEST(FixedDecimal, RoundsExactTiesToEven) {
  // 1/1024 is 0.0009765625, a tie that goes down to the even 2, while 3/1024 is 0.0029296875 and
  // goes up to the even 8. Rows such as 0.5 and 125000.0 are not ties and pin the zero padding.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0 / 1024, "0.000976562"},       {3.0 / 1024, "0.002929688"},
      {5.0 / 1024, "0.004882812"},       {-1.0 / 1024, "-0.000976562"},
      {-3.0 / 1024, "-0.002929688"},     {12345.0 + 7.0 / 1024, "12345.006835938"},
      {1023.0 / 1024, "0.999023438"},    {4294967295.0 + 1.0 / 1024, "4294967295.000976562"},
      {0.5, "0.500000000"},              {0.000008, "0.000008000"},
      {-0.012345678, "-0.012345678"},    {125000.0, "125000.000000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(written<9>(c.value), c.text) << printed<9>(c.value);
}

TEST(FixedDecimal, KeepsTheSignOfZeroAndOfNegativesThatRoundToZero) {
  EXPECT_EQ(written<9>(0.0), "0.000000000");
  EXPECT_EQ(written<9>(-0.0), "-0.000000000");
  // Half of the last decimal is 5e-10. This value lies below it and rounds to zero but keeps its
  // minus, while -6e-10 further down lies above it and becomes -0.000000001.
  EXPECT_EQ(written<9>(-4e-10), "-0.000000000");
  EXPECT_EQ(written<9>(-std::numeric_limits<double>::denorm_min()), "-0.000000000");
  EXPECT_EQ(written<9>(-6e-10), "-0.000000001");
}

TEST(FixedDecimal, WritesNonFiniteValuesLikePrintf) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  Differential differential;
  // C libraries differ in how they print a NaN with its sign bit set, so the expected text comes
  // from snprintf and not from a literal.
  for (double value : {inf, -inf, nan, -nan}) differential.check(value);
  differential.expectNoMismatch();
  EXPECT_EQ(written<9>(-inf), "-inf");
}

TEST(FixedDecimal, LargestOutputFillsTheAdvertisedRoom) {
  // The lowest finite double takes a minus, 309 integer digits, the point and nine decimals, 320
  // characters in all. Testing for equality keeps the constant from being too small for this value
  // or larger than needed.
  EXPECT_EQ(written<9>(-std::numeric_limits<double>::max()).size(), kFixed9MaxChars);
}

TEST(FixedDecimal, MatchesPrintfOnHandPickedValues) {
  Differential differential;
  // Decimal-looking halves lie a little above or below the tie once stored in binary.
  for (double value : {0.0000000005, 0.0000000015, 2.5e-9, 4.5e-9, 0.0000000004999999, 1e-9, 9.5e-9,
                       0.1, 0.125, 0.9999999995, 0.99999999949999, 9.9999999995, 99.9999999995,
                       0.000008, 0.012345678, 1.0 / 3, 2.0 / 3})
    differential.checkBothSigns(value);
  for (int exponent = -30; exponent <= 308; ++exponent) differential.checkBothSigns(std::pow(10.0, exponent));
  // The doubles just below a power of two lie half as far apart as those just above it, so the
  // neighbours cover both spacings.
  for (int exponent = -40; exponent <= 70; ++exponent) differential.checkNeighbours(std::ldexp(1.0, exponent));
  for (double value : {9007199254740992.0, 9007199254740993.0, 1e15 + 0.5, 4294967296.0, 18446744073709551616.0,
                       static_cast<double>(std::numeric_limits<std::int64_t>::max()),
                       std::numeric_limits<double>::max(), std::numeric_limits<double>::min(),
                       std::numeric_limits<double>::denorm_min()})
    differential.checkBothSigns(value);
  // The general routine's 128-bit arithmetic covers magnitudes below 2^33; both sides of that
  // edge, and of 2^32 and 1e9.
  for (double edge : {8589934592.0, 4294967296.0, 1e9, 1.0}) {
    differential.checkNeighbours(edge);
    differential.checkNeighbours(-edge);
    differential.checkBothSigns(edge - 1.0 / 1024);
    // Next to the three large edges doubles are more than 1e-7 apart, so this subtraction gives
    // the edge back. Only for 1.0 does it give a new value, 0.9999999996, whose rounding carries
    // through all nine decimals to 1.000000000.
    differential.checkBothSigns(edge - 0.0000000004);
  }
  differential.expectNoMismatch();
}

TEST(FixedDecimal, MatchesPrintfOnShortBinaryFractions) {
  Differential differential;
  for (std::int64_t k = 0; k < 20000; ++k) {
    differential.checkBothSigns(static_cast<double>(k) / 1024);
    // An odd multiple of 1/1024 is a tie, but the doubles beside it are not: 1/1024 goes down to
    // 0.000976562, and the next double above it must go up to 0.000976563.
    differential.checkNeighbours(static_cast<double>(2 * k + 1) / 1024);
  }
  // k / 2^n for n around 30 to 40 has more than nine decimals, with remainders close to half.
  for (int n = 28; n <= 42; ++n)
    for (std::int64_t k = 1; k < 4000; ++k) differential.checkBothSigns(std::ldexp(static_cast<double>(k), -n));
  differential.expectNoMismatch();
}

TEST(FixedDecimal, MatchesPrintfOnDecimalGrids) {
  Differential differential;
  for (std::int64_t k = 0; k < 20000; ++k) {
    differential.checkBothSigns(static_cast<double>(k) * 1e-9);
    // Halfway between two grid points in decimal, but the stored double is usually slightly off,
    // and that error decides the direction of rounding.
    differential.checkBothSigns((static_cast<double>(k) + 0.5) * 1e-9);
    differential.checkBothSigns(static_cast<double>(k) / 62500.0);  // time stamps of a 62.5 kHz capture
  }
  differential.expectNoMismatch();
}

TEST(FixedDecimal, MatchesPrintfOnRandomBitPatterns) {
  std::mt19937_64 random(20240611);
  Differential differential;
  for (int i = 0; i < 60000; ++i) differential.check(std::bit_cast<double>(random()));
  differential.expectNoMismatch();
}

TEST(FixedDecimal, MatchesPrintfOnRandomMantissasOfEveryExponent) {
  std::mt19937_64 random(97);
  Differential differential;
  // Biased exponent 0 brings in zero and the subnormals; 2047 is left out because it encodes
  // infinities and NaNs.
  for (std::uint64_t exponent = 0; exponent < 2047; ++exponent)
    for (int i = 0; i < 40; ++i) differential.check(fromBits(random() & 1, exponent, random()));
  // Where the nine decimals carry information: from about 1e-10 up to 2^33, where the
  // general routine's 128-bit arithmetic ends.
  for (std::uint64_t exponent = 1023 - 36; exponent < 1023 + 34; ++exponent)
    for (int i = 0; i < 3000; ++i) differential.check(fromBits(random() & 1, exponent, random()));
  differential.expectNoMismatch();
}

}  // namespace

// writeFixed3 against printf's "%.3f": ties, signs, every exponent, the SVG's coordinate range.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "unit/shared/printf_differential.h"

namespace {

TEST(FixedDecimal3, MatchesPrintfOnTiesSignsAndSpecialValues) {
  PrintfDifferential<3> d;
  // Multiples of 1/16 and 1/1024: many lie exactly halfway between two thousandths.
  for (int k = -40000; k <= 40000; ++k) {
    d.check(k / 16.0);
    d.check(k / 1024.0);
  }
  for (double value : {0.0, -0.0, -0.0004, 0.0005, -0.0005, 0.0015, 1e-320, -1e-320, 2.5e-4, 999.9995, 8589934591.9995,
                       8589934592.0, 1e300, -1e300, std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()})
    d.check(value);
  d.expectNoMismatch();
}

TEST(FixedDecimal3, MatchesPrintfOnRandomValuesOfEveryExponent) {
  PrintfDifferential<3> d;
  std::mt19937_64 random(3);
  for (int biased_exponent = 0; biased_exponent < 2047; ++biased_exponent) {
    for (int i = 0; i < 40; ++i) {
      const uint64_t bits = (random() & ((uint64_t{1} << 52) - 1)) | (uint64_t(biased_exponent) << 52) |
                            (uint64_t(i % 2) << 63);
      d.check(std::bit_cast<double>(bits));
    }
  }
  // Coordinates as the SVG report computes them.
  std::uniform_real_distribution<double> coordinate(-100.0, 1500.0);
  for (int i = 0; i < 200000; ++i) d.check(coordinate(random));
  d.expectNoMismatch();
}

}  // namespace

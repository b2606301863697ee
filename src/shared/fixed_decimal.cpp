#include "shared/fixed_decimal.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

char* writeFallback(char* out, double value) {
  return std::to_chars(out, out + fixed9MaxChars, value, std::chars_format::fixed, 9).ptr;
}

}  // namespace

#if defined(__SIZEOF_INT128__)

namespace {

__extension__ typedef unsigned __int128 UInt128;

constexpr std::array<char, 200> makeDigitPairs() {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}

constexpr std::array<char, 200> digit_pairs = makeDigitPairs();

// Writes fraction (below 1e9) as nine digits with leading zeros: y holds fraction / 1e8 in fixed
// point with 57 bits after the point, and each multiplication by 100 lifts the next pair above it.
// Rounding the scale up errs by less than 1e9 units of 2^-57, below the 1.44e9 units of one step
// of the remaining digits, so every digit comes out exact.
char* writeNineDigits(char* out, std::uint32_t fraction) {
  constexpr int point = 57;
  constexpr std::uint64_t one = std::uint64_t{1} << point;
  constexpr std::uint64_t scale = (one + 100000000 - 1) / 100000000;
  std::uint64_t y = fraction * scale;
  out[0] = static_cast<char>('0' + (y >> point));
  for (int i = 0; i < 4; ++i) {
    y = (y & (one - 1)) * 100;
    std::memcpy(out + 1 + 2 * i, &digit_pairs[2 * (y >> point)], 2);
  }
  return out + 9;
}

}  // namespace

// Magnitudes below 2^33 scale by 1e9 into 64 bits, and the exact product of the 53-bit mantissa
// with 1e9 fits in 128, so the rounding needs no approximation at all.
char* writeFixed9(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  constexpr int fast_exponent_limit = 1023 + 33;
  if (biased_exponent >= fast_exponent_limit) return writeFallback(out, value);

  // The minus sign is written even for values that round to zero, as printf does.
  *out = '-';
  out += bits >> 63;
  std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
  int shift = 1074;  // the value is mantissa * 2^-shift
  if (biased_exponent != 0) {
    mantissa |= std::uint64_t{1} << 52;
    shift = 1075 - biased_exponent;  // at least 20 in the fast range
  }

  // mantissa * 1e9 < 2^83, so from a shift of 84 on it lies below half a unit and rounds to 0.
  const UInt128 product = static_cast<UInt128>(mantissa) * 1000000000u;
  std::uint64_t scaled = 0;
  if (shift < 64) {
    // The usual case, in 64-bit halves. rest is the part shifted out as a fraction of 2^64:
    // round up above one half, and at exactly one half when the truncated result is odd.
    const auto low = static_cast<std::uint64_t>(product);
    const auto high = static_cast<std::uint64_t>(product >> 64);
    scaled = (high << (64 - shift)) | (low >> shift);
    const std::uint64_t rest = low << (64 - shift);  // drops the bits that went into scaled
    constexpr std::uint64_t half = std::uint64_t{1} << 63;
    scaled += rest >= half + 1 - (scaled & 1);
  } else if (shift < 84) {
    // Values below 2^-11: the same rounding on the whole 128-bit product.
    const UInt128 odd = (product >> shift) & 1;
    const UInt128 almost_half = (UInt128{1} << (shift - 1)) - 1;
    scaled = static_cast<std::uint64_t>((product + almost_half + odd) >> shift);
  }

  const std::uint64_t integer_part = scaled / 1000000000u;
  if (integer_part < 10) {
    *out++ = static_cast<char>('0' + integer_part);
  } else {
    out = std::to_chars(out, out + 20, integer_part).ptr;
  }
  *out++ = '.';
  return writeNineDigits(out, static_cast<std::uint32_t>(scaled % 1000000000u));
}

#else

char* writeFixed9(char* out, double value) { return writeFallback(out, value); }

#endif

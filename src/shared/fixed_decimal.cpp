#include "shared/fixed_decimal.h"

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

char* writeFallback(char* out, double value) {
  return std::to_chars(out, out + kFixed9MaxChars, value, std::chars_format::fixed, 9).ptr;
}

char* writeFallback3(char* out, double value) {
  return std::to_chars(out, out + kFixed3MaxChars, value, std::chars_format::fixed, 3).ptr;
}

using fixed_decimal_detail::kDigitTriples;

}  // namespace

#if defined(__SIZEOF_INT128__)

namespace {

using fixed_decimal_detail::UInt128;

// A finite double as mantissa * 2^-shift; the minus sign goes to out even for values that round
// to zero, as printf does.
struct Split {
  std::uint64_t mantissa;
  int shift;
};

Split splitWithSign(char*& out, std::uint64_t bits, int biased_exponent) {
  *out = '-';
  out += bits >> 63;
  const std::uint64_t fraction_bits = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased_exponent == 0) return {fraction_bits, 1074};
  return {fraction_bits | (std::uint64_t{1} << 52), 1075 - biased_exponent};  // at least 20 in the fast range
}

// The digits before the point; small ones from the table.
char* writeWholePart(char* out, std::uint64_t value) {
  if (value < 10) {
    *out = static_cast<char>('0' + value);
    return out + 1;
  }
  if (value < 100) {
    std::memcpy(out, &kDigitTriples[4 * value + 1], 2);
    return out + 2;
  }
  if (value < 1000) {
    std::memcpy(out, &kDigitTriples[4 * value], 3);
    return out + 3;
  }
  return std::to_chars(out, out + 20, value).ptr;
}

}  // namespace

// Magnitudes below 2^33 split into their whole part and their binary fraction. The whole part
// comes straight from the mantissa, so where the text ends is known long before the
// nanoseconds are: the next value's text need not wait for this one's multiplications.
char* fixed_decimal_detail::writeFixed9General(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  constexpr int kFastExponentLimit = 1023 + 33;
  if (biased_exponent >= kFastExponentLimit) return writeFallback(out, value);

  const auto [mantissa, shift] = splitWithSign(out, bits, biased_exponent);

  std::uint64_t whole = 0;
  std::uint32_t nanos = 0;  // the nine decimals, rounded; 1e9 carries into the whole part
  if (shift < 64) {
    whole = mantissa >> shift;
    nanos = fixed_decimal_detail::roundedNanos(mantissa << (64 - shift));  // the fraction alone
  } else if (shift < 84) {
    // Values below 2^-11: the same rounding on the whole 128-bit product. mantissa * 1e9 < 2^83,
    // so from a shift of 84 on it lies below half a unit and rounds to 0.
    const UInt128 product = static_cast<UInt128>(mantissa) * 1000000000u;
    const UInt128 odd = (product >> shift) & 1;
    const UInt128 almost_half = (UInt128{1} << (shift - 1)) - 1;
    nanos = static_cast<std::uint32_t>((product + almost_half + odd) >> shift);
  }
  if (nanos == 1000000000u) [[unlikely]] {
    ++whole;
    nanos = 0;
  }

  return writePointAndNineDigits(writeWholePart(out, whole), nanos);
}

// Three decimals need no 128 bits: mantissa * 1000 < 2^63. Same rounding as above.
char* writeFixed3(char* out, double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased_exponent = static_cast<int>((bits >> 52) & 0x7ff);
  constexpr int kFastExponentLimit = 1023 + 33;
  if (biased_exponent >= kFastExponentLimit) return writeFallback3(out, value);

  const auto [mantissa, shift] = splitWithSign(out, bits, biased_exponent);
  const std::uint64_t product = mantissa * 1000u;
  std::uint64_t scaled = 0;
  if (shift < 64) {  // from 64 on, product / 2^shift < 1/2 rounds to 0
    scaled = product >> shift;
    const std::uint64_t rest = product << (64 - shift);
    constexpr std::uint64_t kHalf = std::uint64_t{1} << 63;
    scaled += rest >= kHalf + 1 - (scaled & 1);
  }

  const std::uint64_t integer_part = scaled / 1000u;
  const std::uint64_t fraction = scaled - integer_part * 1000u;
  out = writeWholePart(out, integer_part);
  *out = '.';
  std::memcpy(out + 1, &kDigitTriples[4 * fraction], 4);  // the spare byte lies within the room
  return out + 4;
}

#else

char* fixed_decimal_detail::writeFixed9General(char* out, double value) { return writeFallback(out, value); }
char* writeFixed3(char* out, double value) { return writeFallback3(out, value); }

#endif

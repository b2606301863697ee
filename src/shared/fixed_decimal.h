#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The most characters one writeFixed9 call writes: sign, the 309 integer digits of the largest
// double, the point and nine decimals.
inline constexpr std::size_t fixed9MaxChars = 320;

// Writes value as printf's "%.9f" does, byte for byte (the exact binary value rounded half to
// even at the ninth decimal, "-0.000000000" for negatives that round to zero, "inf", "-inf",
// "nan", "-nan"). Returns the end of the text; writes no terminator. out must have room for
// fixed9MaxChars characters. Defined below: its usual cases are written inline.
inline char* writeFixed9(char* out, double value);

// The most characters one writeFixed3 call writes: sign, 309 integer digits, point, three decimals.
inline constexpr std::size_t fixed3MaxChars = 314;

// Writes value as printf's "%.3f" does, byte for byte, under the same rules as writeFixed9.
// out must have room for fixed3MaxChars characters.
char* writeFixed3(char* out, double value);

namespace fixed_decimal_detail {

// "000" to "999", each in four bytes so that a group is stored with one four-byte copy.
constexpr std::array<char, 4000> makeDigitTriples() {
  std::array<char, 4000> triples{};
  for (int i = 0; i < 1000; ++i) {
    triples[4 * i] = static_cast<char>('0' + i / 100);
    triples[4 * i + 1] = static_cast<char>('0' + i / 10 % 10);
    triples[4 * i + 2] = static_cast<char>('0' + i % 10);
  }
  return triples;
}

inline constexpr std::array<char, 4000> digit_triples = makeDigitTriples();

}  // namespace fixed_decimal_detail

// The three digits of value (below 1000) followed by one spare byte, for four-byte copies.
inline const char* digitTriple(unsigned value) { return &fixed_decimal_detail::digit_triples[4 * value]; }

// Writes '.' and the nine digits of nanos (below 1e9). Each group of three digits comes from
// its own division, so none waits for another; the groups are stored four bytes at a time,
// each overwriting the spare byte of the one before, so out needs 11 bytes of room.
inline char* writePointAndNineDigits(char* out, std::uint32_t nanos) {
  const std::uint32_t millions = nanos / 1000000u;
  const std::uint32_t thousands = nanos / 1000u;
  *out = '.';
  std::memcpy(out + 1, digitTriple(millions), 4);
  std::memcpy(out + 4, digitTriple(thousands - millions * 1000u), 4);
  std::memcpy(out + 7, digitTriple(nanos - thousands * 1000u), 4);
  return out + 10;
}

namespace fixed_decimal_detail {

// Any double, the way writeFixed9 promises.
char* writeFixed9Exact(char* out, double value);

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 UInt128;

// fraction / 2^shift (shift 20 to 63) times 1e9, rounded half to even; 1e9 when it rounds up
// to a whole unit. The exact product fits in 128 bits, so the rounding needs no approximation.
// rest is the part shifted out as a fraction of 2^64: round up above one half, and at exactly
// one half when the truncated result is odd (a whole part times 1e9 is even, so the decimals
// alone decide).
inline std::uint32_t roundedNanos(std::uint64_t fraction, unsigned shift) {
  const UInt128 product = static_cast<UInt128>(fraction) * 1000000000u;  // below 2^(shift + 30)
  const auto low = static_cast<std::uint64_t>(product);
  const auto high = static_cast<std::uint64_t>(product >> 64);
  auto nanos = static_cast<std::uint32_t>((high << (64 - shift)) | (low >> shift));
  const std::uint64_t rest = low << (64 - shift);  // drops the bits that went into nanos
  return nanos + (rest >= (std::uint64_t{1} << 63) + 1 - (nanos & 1));
}
#endif

}  // namespace fixed_decimal_detail

// Measured volts and times mostly lie between 2^-11 and 2^9, and those are written here, in
// the writers' own loops: the mantissa splits into a whole part below 512 and a binary
// fraction. Everything else goes to the general routine.
inline char* writeFixed9(char* out, double value) {
#if defined(__SIZEOF_INT128__)
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased_exponent = static_cast<unsigned>((bits >> 52) & 0x7ff);
  constexpr unsigned lowest = 1023 - 11, count = 20;
  if (biased_exponent - lowest >= count) return fixed_decimal_detail::writeFixed9Exact(out, value);
  const unsigned shift = 1075 - biased_exponent;  // 44 to 63
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  std::uint64_t whole = mantissa >> shift;
  std::uint32_t nanos = fixed_decimal_detail::roundedNanos(mantissa & ((std::uint64_t{1} << shift) - 1), shift);
  if (nanos == 1000000000u) [[unlikely]] {
    ++whole;  // still at most 512
    nanos = 0;
  }
  *out = '-';
  out += bits >> 63;
  // One to three digits, copied as four bytes from the table; the point overwrites the spare.
  const auto skip = static_cast<unsigned>(whole < 10) + static_cast<unsigned>(whole < 100);
  std::memcpy(out, digitTriple(static_cast<unsigned>(whole)) + skip, 4);
  return writePointAndNineDigits(out + 3 - skip, nanos);
#else
  return fixed_decimal_detail::writeFixed9Exact(out, value);
#endif
}

#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The most characters one writeFixed9 call writes: sign, the 309 integer digits of the largest
// double, the point and nine decimals.
inline constexpr std::size_t kFixed9MaxChars = 320;

// Writes value as printf's "%.9f" does, byte for byte (the exact binary value rounded half to
// even at the ninth decimal, "-0.000000000" for negatives that round to zero, "inf", "-inf",
// "nan", "-nan"). Returns the end of the text; writes no terminator. out must have room for
// kFixed9MaxChars characters. Defined below: its usual cases are written inline.
inline char* writeFixed9(char* out, double value);

// The most characters one writeFixed3 call writes: sign, 309 integer digits, point, three decimals.
inline constexpr std::size_t kFixed3MaxChars = 314;

// Writes value as printf's "%.3f" does, byte for byte, under the same rules as writeFixed9.
// out must have room for kFixed3MaxChars characters.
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

inline constexpr std::array<char, 4000> kDigitTriples = makeDigitTriples();

}  // namespace fixed_decimal_detail

// The three digits of value (below 1000) followed by one spare byte, for four-byte copies.
inline const char* digitTriple(unsigned value) { return &fixed_decimal_detail::kDigitTriples[4 * value]; }

// Writes the nine digits of nanos (below 1e9). Each group of three digits comes from its own
// division, so none waits for another; the groups are stored four bytes at a time, each
// overwriting the spare byte of the one before, so out needs 10 bytes of room.
inline char* writeNineDigits(char* out, std::uint32_t nanos) {
  const std::uint32_t millions = nanos / 1000000u;
  const std::uint32_t thousands = nanos / 1000u;
  std::memcpy(out, digitTriple(millions), 4);
  std::memcpy(out + 3, digitTriple(thousands - millions * 1000u), 4);
  std::memcpy(out + 6, digitTriple(nanos - thousands * 1000u), 4);
  return out + 9;
}

// Writes '.' and the nine digits of nanos; out needs 11 bytes of room.
inline char* writePointAndNineDigits(char* out, std::uint32_t nanos) {
  *out = '.';
  return writeNineDigits(out + 1, nanos);
}

namespace fixed_decimal_detail {

// Any double, the way writeFixed9 promises.
char* writeFixed9General(char* out, double value);

#if defined(__SIZEOF_INT128__)
__extension__ typedef unsigned __int128 UInt128;

// fraction / 2^64 times 1e9, rounded half to even; 1e9 when it rounds up to a whole unit. The
// exact product fits in 128 bits, so the rounding needs no approximation: its low half is the
// part below a nanosecond, rounded up above one half, and at exactly one half when the
// truncated result is odd (a whole part times 1e9 is even, so the decimals alone decide).
inline std::uint32_t roundedNanos(std::uint64_t fraction) {
  const UInt128 product = static_cast<UInt128>(fraction) * 1000000000u;
  const auto nanos = static_cast<std::uint32_t>(product >> 64);
  const auto rest = static_cast<std::uint64_t>(product);
  return nanos + (rest >= (std::uint64_t{1} << 63) + 1 - (nanos & 1));
}
#endif

// The whole parts 0 to 512 with their point ("7.", "42.", "512."), in four bytes, and the
// length of that text.
struct WholePart {
  char text[4];
  std::uint8_t length;
};

constexpr std::array<WholePart, 513> makeWholeParts() {
  std::array<WholePart, 513> parts{};
  for (unsigned i = 0; i < parts.size(); ++i) {
    WholePart& part = parts[i];
    unsigned n = 0;
    if (i >= 100) part.text[n++] = static_cast<char>('0' + i / 100);
    if (i >= 10) part.text[n++] = static_cast<char>('0' + i / 10 % 10);
    part.text[n++] = static_cast<char>('0' + i % 10);
    part.text[n++] = '.';
    part.length = static_cast<std::uint8_t>(n);
  }
  return parts;
}

inline constexpr std::array<WholePart, 513> kWholeParts = makeWholeParts();

}  // namespace fixed_decimal_detail

// Measured volts and times mostly lie between 2^-11 and 2^9, and those are written here, in
// the writers' own loops: the mantissa splits into a whole part below 512 and a binary
// fraction. Everything else goes to the general routine.
inline char* writeFixed9(char* out, double value) {
#if defined(__SIZEOF_INT128__)
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto biased_exponent = static_cast<unsigned>((bits >> 52) & 0x7ff);
  constexpr unsigned kLowest = 1023 - 11, kCount = 20;
  if (biased_exponent - kLowest >= kCount) return fixed_decimal_detail::writeFixed9General(out, value);
  const unsigned shift = 1075 - biased_exponent;  // 44 to 63
  const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  std::uint64_t whole = mantissa >> shift;
  // The shift left drops the whole part and leaves the fraction in 64 binary places.
  std::uint32_t nanos = fixed_decimal_detail::roundedNanos(mantissa << (64 - shift));
  if (nanos == 1000000000u) [[unlikely]] {
    ++whole;  // still at most 512
    nanos = 0;
  }
  *out = '-';
  out += bits >> 63;
  const fixed_decimal_detail::WholePart& part = fixed_decimal_detail::kWholeParts[whole];
  std::memcpy(out, part.text, 4);
  return writeNineDigits(out + part.length, nanos);
#else
  return fixed_decimal_detail::writeFixed9General(out, value);
#endif
}

#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The most characters one writeFixed9 call writes: sign, the 309 integer digits of the largest
// double, the point and nine decimals.
inline constexpr std::size_t fixed9MaxChars = 320;

// Writes value as printf's "%.9f" does, byte for byte (the exact binary value rounded half to
// even at the ninth decimal, "-0.000000000" for negatives that round to zero, "inf", "-inf",
// "nan", "-nan"). Returns the end of the text; writes no terminator. out must have room for
// fixed9MaxChars characters.
char* writeFixed9(char* out, double value);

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

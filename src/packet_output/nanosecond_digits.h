#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The nine decimals of a time that grows by a fixed number of nanoseconds a row, counted up as
// digits, so that a row's time costs one decimal addition and no division. The last eight
// digits live one to a byte in one word, the last digit lowest, so that an ordinary addition
// carries from digit to digit; the first digit is kept on its own.
class NanosecondDigits {
 public:
  // start and step below 1e9.
  NanosecondDigits(uint32_t start, uint32_t step)
      : low_(lowDigits(start)), first_(start / 100000000u),
        step_low_(lowDigits(step) + kCarryBias), step_first_(step / 100000000u) {}

  // Adds the step; true when the sum reached a whole second, which the digits then leave out.
  bool advance() {
    // Each byte gets its digit plus 246 on top, so one that reaches ten overflows into the
    // next; the bytes that did not overflow still carry the 246, and lose it again here.
    const uint64_t sum = low_ + step_low_;
    const uint32_t carry = sum < low_ ? 1u : 0u;
    const uint64_t not_carried = (sum >> 7) & kByteOnes;
    low_ = sum - not_carried * 246u;
    const uint32_t first = first_ + step_first_ + carry;
    const bool second = first >= 10;
    first_ = second ? first - 10 : first;
    return second;
  }

  // Writes the nine digits, and stores no byte past them.
  static constexpr std::size_t kWriteRoom = 9;
  char* write(char* out) const {
    const uint64_t text = (std::endian::native == std::endian::little ? byteSwapped(low_) : low_) | kAsciiZeros;
    out[0] = static_cast<char>('0' + first_);
    std::memcpy(out + 1, &text, 8);
    return out + 9;
  }

 private:
  static constexpr uint64_t kByteOnes = 0x0101010101010101u;
  static constexpr uint64_t kCarryBias = 246 * kByteOnes;
  static constexpr uint64_t kAsciiZeros = '0' * kByteOnes;

  // The last eight decimal digits of value, the last one in the lowest byte.
  static uint64_t lowDigits(uint32_t value) {
    uint64_t digits = 0;
    for (unsigned i = 0; i < 8; ++i, value /= 10) digits |= uint64_t{value % 10} << (8 * i);
    return digits;
  }

  static uint64_t byteSwapped(uint64_t value) {
    uint64_t swapped = 0;
    for (unsigned i = 0; i < 8; ++i) swapped |= ((value >> (8 * i)) & 0xff) << (8 * (7 - i));
    return swapped;
  }

  uint64_t low_;
  uint32_t first_;
  uint64_t step_low_;
  uint32_t step_first_;
};

#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "packet_output/decimal_counter.h"
#include "packet_output/nanosecond_digits.h"

// n / frame_rate written with nine decimals, for n counting up from a start, when a frame
// period is a whole number of nanoseconds, so that a row's time costs no division. The quotient
// is then the double nearest a multiple of 1e-9 s, at most half a double's spacing away from
// it: below 2^23 s that is at most 2^-31 s, less than half a nanosecond, so writeFixed9 rounds
// it to exactly that multiple, and the text is the nanosecond count, counted up as digits.
// From 2^23 s on the spacing reaches 2^-29 s and the quotient's own rounding shows in the
// ninth decimal; the counter promises exactness only below 2^22 s, a power of two inside that.
class FrameTimeText {
 public:
  // The most text write() gives (the whole seconds, the point and nine decimals), and the most
  // bytes it stores: the seconds are copied as whole words.
  static constexpr std::size_t kMaxChars = DecimalCounter::kMaxChars + 9;
  static constexpr std::size_t kWriteRoom =
      std::max(DecimalCounter::kWriteRoom, DecimalCounter::kMaxChars + NanosecondDigits::kWriteRoom);

  FrameTimeText(uint64_t start, uint64_t step_ns)
      : seconds_(start * step_ns / 1000000000, '.'),
        decimals_(static_cast<uint32_t>(start * step_ns % 1000000000), static_cast<uint32_t>(step_ns % 1000000000)),
        step_seconds_(step_ns / 1000000000) {}

  // Whether every value from start up to end frames lies in the range where the text is exact.
  static bool exactUpTo(uint64_t end, uint64_t step_ns) {
    constexpr uint64_t kLimitNs = (uint64_t{1} << 22) * 1000000000;
    return step_ns != 0 && end <= kLimitNs / step_ns;
  }

  char* write(char* out) const { return decimals_.write(seconds_.write(out)); }

  void advance() {
    const bool carry = decimals_.advance();
    if (carry || step_seconds_ != 0) [[unlikely]] {
      for (uint64_t i = 0; i < step_seconds_ + (carry ? 1 : 0); ++i) seconds_.increment();
    }
  }

 private:
  DecimalCounter seconds_;
  NanosecondDigits decimals_;
  uint64_t step_seconds_;
};

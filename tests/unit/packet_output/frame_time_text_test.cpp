// The counted-up frame times against writeFixed9 of the quotient the CSV would otherwise
// divide, around the 2^22 s below which the counter promises exactness and around 2^23 s, where
// the quotient's own rounding first shows in the ninth decimal: the promise holds with a power
// of two to spare, and a conversion that went on counting past 2^23 s would write other times.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "packet_output/frame_time_text.h"
#include "shared/fixed_decimal.h"

namespace {

constexpr uint64_t kNsPerSecond = 1000000000;

std::string counted(const FrameTimeText& text) {
  std::array<char, FrameTimeText::kWriteRoom> out{};
  return std::string(out.data(), text.write(out.data()));
}

std::string divided(uint64_t frame, double frame_rate) {
  std::array<char, kFixed9MaxChars> out{};
  return std::string(out.data(), writeFixed9(out.data(), static_cast<double>(frame) / frame_rate));
}

// The first frame from start on, within rows frames, whose counted time differs from the
// divided one; rows when there is none.
uint64_t firstDifference(uint64_t start, uint64_t rows, uint64_t step_ns) {
  const double frame_rate = static_cast<double>(kNsPerSecond / step_ns);
  FrameTimeText text(start, step_ns);
  for (uint64_t frame = start; frame < start + rows; ++frame, text.advance())
    if (counted(text) != divided(frame, frame_rate)) return frame - start;
  return rows;
}

// The first frame at or after the given power of two of seconds.
uint64_t frameAt(unsigned power, uint64_t step_ns) {
  return ((uint64_t{1} << power) * kNsPerSecond + step_ns - 1) / step_ns;
}

TEST(FrameTimeText, ExactWhereItPromisesAndUntilTwoToTheTwentyThirdSecond) {
  struct Case {
    uint64_t step_ns;
    bool decimal_period;  // a period with no short binary form, whose quotients round
  };
  // 1 GHz, 2 MHz, 125 kHz, 62.5 kHz, 1 kHz; 512 Hz and 1 Hz, whose times are binary fractions.
  const Case cases[] = {{1, true},       {500, true},         {8000, true},           {16000, true},
                        {1000000, true}, {1953125, false},    {kNsPerSecond, false}};
  constexpr uint64_t rows = 20000;
  for (const Case& c : cases) {
    const uint64_t promised = frameAt(22, c.step_ns);  // the first frame not promised
    EXPECT_TRUE(FrameTimeText::exactUpTo(promised, c.step_ns)) << c.step_ns;
    EXPECT_FALSE(FrameTimeText::exactUpTo(promised + 1, c.step_ns)) << c.step_ns;
    EXPECT_EQ(firstDifference(promised - rows, 2 * rows, c.step_ns), 2 * rows)
        << "across 2^22 s, step " << c.step_ns << " ns";
    const uint64_t binade_end = frameAt(23, c.step_ns);
    EXPECT_EQ(firstDifference(binade_end - rows, rows, c.step_ns), rows) << "up to 2^23 s, step " << c.step_ns << " ns";
    const uint64_t past = firstDifference(binade_end, rows, c.step_ns);
    if (c.decimal_period) {
      EXPECT_LT(past, 100u) << "from 2^23 s, step " << c.step_ns << " ns";
    } else {
      EXPECT_EQ(past, rows) << "from 2^23 s, step " << c.step_ns << " ns";
    }
  }
}

// Times from zero across whole seconds, half seconds and seconds a row, and into a fifth digit
// of seconds.
TEST(FrameTimeText, CountsAcrossSecondsLikeTheQuotient) {
  for (const uint64_t step_ns : {uint64_t{16000}, uint64_t{500000000}, kNsPerSecond})
    EXPECT_EQ(firstDifference(0, 30000, step_ns), 30000u) << step_ns;
  EXPECT_EQ(firstDifference(10000 * kNsPerSecond / 16000 - 3, 30000, 16000), 30000u);
  EXPECT_EQ(firstDifference(10000 * kNsPerSecond - 3, 30000, 1), 30000u);
}

}  // namespace

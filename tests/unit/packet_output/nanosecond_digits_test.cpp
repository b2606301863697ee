// The counted-up decimals against printf's digits of the same nanosecond count, with the
// whole seconds they pass, for steps that carry through every digit.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "packet_output/nanosecond_digits.h"

namespace {

std::string textOf(const NanosecondDigits& digits) {
  std::array<char, 16> out{};
  return std::string(out.data(), digits.write(out.data()));
}

std::string expectedText(uint64_t nanos) {
  char text[16];
  return std::string(text, static_cast<std::size_t>(std::snprintf(text, sizeof text, "%09u", static_cast<unsigned>(nanos))));
}

void expectCountsLikePrintf(uint32_t start, uint32_t step, int rows) {
  NanosecondDigits digits(start, step);
  uint64_t nanos = start;
  for (int row = 0; row < rows; ++row) {
    ASSERT_EQ(textOf(digits), expectedText(nanos)) << "start " << start << ", step " << step << ", row " << row;
    nanos += step;
    const bool second = nanos >= 1000000000;
    if (second) nanos -= 1000000000;
    ASSERT_EQ(digits.advance(), second) << "start " << start << ", step " << step << ", row " << row;
  }
}

TEST(NanosecondDigits, CountsLikePrintfWithTheSecondsItPasses) {
  struct Case {
    uint32_t start, step;
    int rows;
  };
  const std::vector<Case> cases{
      {0, 1, 3000},                   // every carry of the last digits
      {999999990, 1, 30},             // into the whole second from all nines
      {0, 500, 5000},                 // 2 MHz frames
      {0, 1000, 3000},                // 1 MHz
      {0, 16000, 70000},              // 62.5 kHz, more than a second
      {123456789, 512, 5000},         // a step with digits of its own, an odd start
      {0, 999999999, 40},             // a carry in every digit at once
      {999999999, 999999999, 40},
      {500000000, 500000000, 40},     // half seconds: the first digit alone carries
      {0, 0, 3},
  };
  for (const Case& c : cases) expectCountsLikePrintf(c.start, c.step, c.rows);

  std::mt19937 random(3);
  std::uniform_int_distribution<uint32_t> nanos(0, 999999999);
  for (int i = 0; i < 200; ++i) expectCountsLikePrintf(nanos(random), nanos(random) >> (i % 30), 200);
}

}  // namespace

// The counted-up index text against the library's own conversion, across every change of
// length, including those where the text and its separator start to need a second and a
// third word.
#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "packet_output/decimal_counter.h"

namespace {

std::string textOf(const DecimalCounter& counter) {
  std::array<char, 32> out{};
  return std::string(out.data(), counter.write(out.data()));
}

std::string expectedText(uint64_t value) {
  std::array<char, 24> out{};
  return std::string(out.data(), std::to_chars(out.data(), out.data() + out.size(), value).ptr) + ";";
}

TEST(DecimalCounter, CountsLikeToCharsAcrossEveryLength) {
  std::vector<uint64_t> starts{0};
  for (uint64_t power = 10; power <= 10000000000000000000ull; power *= 10) {
    starts.push_back(power - 25);
    if (power > std::numeric_limits<uint64_t>::max() / 10) break;
  }
  starts.push_back(std::numeric_limits<uint64_t>::max() - 30);
  for (const uint64_t start : starts) {
    DecimalCounter counter(start, ';');
    for (uint64_t value = start;; ++value) {
      ASSERT_EQ(textOf(counter), expectedText(value)) << "counting up from " << start;
      if (value == std::numeric_limits<uint64_t>::max() || value - start == 50) break;
      counter.increment();
    }
  }
}

}  // namespace

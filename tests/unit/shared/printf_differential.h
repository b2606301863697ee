#pragma once

// writeFixed9 and writeFixed3 against printf's "%.9f" and "%.3f", byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "shared/fixed_decimal.h"

// The writer's text, written into exactly the room it promises, so an overrun trips the sanitizer.
template <int decimals>
std::string written(double value) {
  static_assert(decimals == 9 || decimals == 3);
  if constexpr (decimals == 9) {
    char text[kFixed9MaxChars];
    return std::string(text, writeFixed9(text, value));
  } else {
    char text[kFixed3MaxChars];
    return std::string(text, writeFixed3(text, value));
  }
}

template <int decimals>
std::string printed(double value) {
  char text[kFixed9MaxChars + 1];
  const int length = std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return std::string(text, static_cast<std::size_t>(length));
}

// Compares many values against printf and keeps the first few differences for the message.
template <int decimals>
class PrintfDifferential {
 public:
  void check(double value) {
    ++checked_;
    const std::string ours = written<decimals>(value);
    const std::string theirs = printed<decimals>(value);
    if (ours == theirs) return;
    if (mismatches_.size() < 10) {
      char bits[40];
      std::snprintf(bits, sizeof bits, "%a", value);
      mismatches_.push_back(std::string(bits) + ": \"" + ours + "\" instead of \"" + theirs + "\"");
    }
    ++mismatch_count_;
  }

  void checkBothSigns(double value) {
    check(value);
    check(-value);
  }

  void checkNeighbours(double value) {
    check(std::nextafter(value, -std::numeric_limits<double>::infinity()));
    check(value);
    check(std::nextafter(value, std::numeric_limits<double>::infinity()));
  }

  void expectNoMismatch() const {
    std::string report;
    for (const auto& line : mismatches_) report += line + "\n";
    EXPECT_EQ(mismatch_count_, 0u) << "of " << checked_ << " values, for example:\n" << report;
  }

 private:
  std::size_t checked_ = 0;
  std::size_t mismatch_count_ = 0;
  std::vector<std::string> mismatches_;
};

/*
 * Folds each closed window into running lengths, ranges and per-position sums, so a later reader
 * needs none of the windows themselves.
 */
#include "gate/gate_window_tally.h"

#include <algorithm>

GateWindowTally::GateWindowTally(std::uint32_t plot_windows) : plot_windows_(plot_windows) {}

void GateWindowTally::add(std::span<const double> ch1, std::span<const double> ch2) {
  const std::size_t length = std::min(ch1.size(), ch2.size());
  if (first_windows_.size() < plot_windows_)
    first_windows_.push_back(GateWindow{{ch1.begin(), ch1.begin() + length}, {ch2.begin(), ch2.begin() + length}});
  ++count_;
  min_length_ = std::min<std::uint64_t>(min_length_, length);
  total_length_ += length;
  // Windows of 3 and then 5 samples leave contributors_ at 2, 2, 2, 1, 1; the size of sum1_ also
  // serves as the greatest length.
  if (length > sum1_.size()) {
    sum1_.resize(length, 0.0);
    sum2_.resize(length, 0.0);
    contributors_.resize(length, 0);
  }
  for (std::size_t i = 0; i < length; ++i) {
    y_min_ = std::min({y_min_, ch1[i], ch2[i]});
    y_max_ = std::max({y_max_, ch1[i], ch2[i]});
    sum1_[i] += ch1[i];
    sum2_[i] += ch2[i];
    ++contributors_[i];
  }
}

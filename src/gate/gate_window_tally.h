#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "gate/gate_window.h"

// What the picture and the summary need of the windows, gathered as each one closes, so that
// no window is kept past its own: the first plot_windows windows whole, the range of every
// value, the lengths, and at each sample position the sums over the windows that reach it.
// The sums are taken in window order, as one pass over all the windows would take them.
class GateWindowTally {
 public:
  explicit GateWindowTally(std::uint32_t plot_windows);

  // Both channels of one length. Allocates only while it keeps the first windows and when a
  // window is longer than every earlier one.
  void add(std::span<const double> ch1, std::span<const double> ch2);

  std::uint64_t count() const { return count_; }
  // The largest unsigned value while no window is in.
  std::uint64_t minLength() const { return min_length_; }
  std::uint64_t maxLength() const { return sum1_.size(); }
  std::uint64_t totalLength() const { return total_length_; }
  // +infinity and -infinity while no value is in.
  double yMin() const { return y_min_; }
  double yMax() const { return y_max_; }
  const std::vector<GateWindow>& firstWindows() const { return first_windows_; }
  // Indexed by sample position, up to the longest window.
  const std::vector<double>& sum1() const { return sum1_; }
  const std::vector<double>& sum2() const { return sum2_; }
  const std::vector<std::uint64_t>& contributors() const { return contributors_; }

 private:
  std::uint32_t plot_windows_;
  std::uint64_t count_ = 0;
  std::uint64_t min_length_ = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t total_length_ = 0;
  double y_min_ = std::numeric_limits<double>::infinity();
  double y_max_ = -std::numeric_limits<double>::infinity();
  std::vector<GateWindow> first_windows_;
  std::vector<double> sum1_;
  std::vector<double> sum2_;
  std::vector<std::uint64_t> contributors_;
};

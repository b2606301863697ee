#pragma once

#include <cstdint>
#include <limits>
#include <vector>

namespace sim {

// A digital line as a repeating cycle of runs (level, length), shifted by `phase`
// seconds: run 0 begins at t = phase + n * period for every whole n.
struct DigitalPattern {
  struct Run {
    bool high = false;
    double seconds = 0.0;
  };
  std::vector<Run> runs{Run{false, std::numeric_limits<double>::infinity()}};
  double phase = 0.0;

  static DigitalPattern constant(bool high);
  bool isConstant() const { return runs.size() == 1; }
  double period() const;

  // Time in seconds of the first edge at or after t = 0 in the given direction;
  // infinity when the line never makes it.
  double firstEdgeAtOrAfterZero(bool rising) const;
  // Time in seconds of the latest rising edge at or before t, the cycles before t = 0
  // included; minus infinity when the line never rises.
  double lastRisingEdgeAtOrBefore(double t) const;
};

// Walks a pattern sample by sample on a tick grid (ticks_per_second) without per-sample
// divisions: edges are recomputed from the cycle number, so rounding never accumulates.
class PatternCursor {
 public:
  void reset(const DigitalPattern& pattern, double ticks_per_second, uint64_t tick);

  bool levelAt(uint64_t tick) {
    // A pattern much faster than the sampling would take many steps; jump instead.
    for (int steps = 0; static_cast<double>(tick) + kTolerance >= next_edge_tick_; ++steps) {
      if (steps == 16) {
        reset(*pattern_, ticks_per_second_, tick);
        break;
      }
      advance();
    }
    return level_;
  }

  // The first tick at which levelAt has an edge to pass: before it the level stays and the
  // cursor does not move, so asking there changes nothing.
  uint64_t steadyUntil() const;

 private:
  static constexpr double kTolerance = 1e-6;  // ticks; an edge that lands on a tick counts at that tick
  double edgeTick(int64_t cycle, std::size_t run) const;
  void advance();

  const DigitalPattern* pattern_ = nullptr;
  std::vector<double> run_starts_;  // seconds from the cycle start, one more than runs
  double ticks_per_second_ = 1.0;
  int64_t cycle_ = 0;
  std::size_t run_ = 0;
  bool level_ = false;
  double next_edge_tick_ = std::numeric_limits<double>::infinity();
};

}  // namespace sim

/*
 * Turns a cycle of timed levels into edge times in two ways. The pattern's own queries work in
 * seconds and search a few whole cycles around the time asked for. The cursor works in ticks:
 * reset finds the cycle and run that hold a tick, and after that each step computes one new edge.
 * The cursor keeps only the pattern's address, so reset must come first and the pattern must stay
 * alive and unchanged while the cursor is in use.
 */
#include "digital_pattern.h"

#include <cmath>

namespace sim {

DigitalPattern DigitalPattern::constant(bool high) {
  DigitalPattern pattern;
  // The period is infinite here, so the edge searches test isConstant before they divide by it.
  pattern.runs = {Run{high, std::numeric_limits<double>::infinity()}};
  return pattern;
}

double DigitalPattern::period() const {
  double total = 0.0;
  for (const Run& run : runs) total += run.seconds;
  return total;
}

double DigitalPattern::firstEdgeAtOrAfterZero(bool rising) const {
  if (isConstant()) return std::numeric_limits<double>::infinity();
  const double cycle_length = period();
  // Start one cycle before t = 0 so that an edge exactly at 0 is found.
  double cycle_start = phase + std::floor(-phase / cycle_length) * cycle_length - cycle_length;
  // With phase 5 ms and runs of 20 ms high and 30 ms low, the cycles tried start at -95, -45, 5
  // and 55 ms: the first rise is at 5 ms, the first fall at 25 ms.
  for (int cycle = 0; cycle < 4; ++cycle, cycle_start += cycle_length) {
    double run_start = cycle_start;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const bool previous = runs[(i + runs.size() - 1) % runs.size()].high;
      // Rounding can place an edge meant for 0 just below it; such an edge is accepted and
      // reported as 0.
      if (runs[i].high == rising && previous != rising && run_start >= -1e-12) return std::max(run_start, 0.0);
      run_start += runs[i].seconds;
    }
  }
  // Reached when all runs have the same level, so that no boundary is an edge.
  return std::numeric_limits<double>::infinity();
}

double DigitalPattern::lastRisingEdgeAtOrBefore(double t) const {
  if (isConstant()) return -std::numeric_limits<double>::infinity();
  const double cycle_length = period();
  // The cycle that holds t, then the one before it, for a t before its cycle's first rise
  // (or, by rounding, before the cycle's computed start).
  double cycle_start = phase + std::floor((t - phase) / cycle_length) * cycle_length;
  // For runs low 7 ms, high 0.3 ms, low 13 ms, high 0.2 ms and t = 3 ms, the cycle at 0 has no
  // rise yet; the one at -20.5 ms gives -0.2 ms.
  for (int cycle = 0; cycle < 2; ++cycle, cycle_start -= cycle_length) {
    double latest = -std::numeric_limits<double>::infinity();
    double run_start = cycle_start;
    for (std::size_t i = 0; i < runs.size() && run_start <= t; ++i) {
      if (runs[i].high && !runs[(i + runs.size() - 1) % runs.size()].high) latest = run_start;
      run_start += runs[i].seconds;
    }
    if (latest > -std::numeric_limits<double>::infinity()) return latest;
  }
  return -std::numeric_limits<double>::infinity();
}

void PatternCursor::reset(const DigitalPattern& pattern, double ticks_per_second, uint64_t tick) {
  pattern_ = &pattern;
  ticks_per_second_ = ticks_per_second;
  run_starts_.assign(1, 0.0);
  for (const DigitalPattern::Run& run : pattern.runs) run_starts_.push_back(run_starts_.back() + run.seconds);
  if (pattern.isConstant()) {
    level_ = pattern.runs[0].high;
    next_edge_tick_ = std::numeric_limits<double>::infinity();
    return;
  }
  const double cycle_length = pattern.period();
  const double t = static_cast<double>(tick) / ticks_per_second;
  cycle_ = static_cast<int64_t>(std::floor((t - pattern.phase) / cycle_length));
  // The division above is only an estimate. The loops settle cycle and run with the comparison
  // levelAt uses, so a jump and a walk agree on which side of an edge a tick lies.
  const double at = static_cast<double>(tick) + kTolerance;
  while (at < edgeTick(cycle_, 0)) --cycle_;
  while (at >= edgeTick(cycle_ + 1, 0)) ++cycle_;
  run_ = 0;
  while (run_ + 1 < pattern.runs.size() && at >= edgeTick(cycle_, run_ + 1)) ++run_;
  level_ = pattern.runs[run_].high;
  next_edge_tick_ = edgeTick(cycle_, run_ + 1);
}

double PatternCursor::edgeTick(int64_t cycle, std::size_t run) const {
  return (pattern_->phase + static_cast<double>(cycle) * (run_starts_.back()) + run_starts_[run]) * ticks_per_second_;
}

uint64_t PatternCursor::steadyUntil() const {
  // Beyond 2^62 ticks (and for a line without edges) nothing changes within any stream.
  if (!(next_edge_tick_ < 0x1p62)) return next_edge_tick_ == std::numeric_limits<double>::infinity()
                                             ? std::numeric_limits<uint64_t>::max()
                                             : uint64_t{1} << 61;
  // From the edge's own tick, corrected with levelAt's very comparison on either side.
  const double estimate = std::ceil(next_edge_tick_ - kTolerance);
  uint64_t tick = estimate > 0.0 ? static_cast<uint64_t>(estimate) : 0;
  while (tick > 0 && static_cast<double>(tick - 1) + kTolerance >= next_edge_tick_) --tick;
  while (static_cast<double>(tick) + kTolerance < next_edge_tick_) ++tick;
  return tick;
}

// Neighbouring runs of equal level are stepped through like the others, so the level may stay the
// same across a step.
void PatternCursor::advance() {
  ++run_;
  if (run_ == pattern_->runs.size()) {
    run_ = 0;
    ++cycle_;
  }
  level_ = pattern_->runs[run_].high;
  next_edge_tick_ = edgeTick(cycle_, run_ + 1);
}

}  // namespace sim

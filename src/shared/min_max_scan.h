#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

#include "shared/min_max_reduction.h"

// The scan behind the min/max reductions: each bucket's first smallest and largest sample,
// found in lanes that GCC vectorises. reduceMinMax uses it on one trace; the packet tool's
// reductions also run it over two channels and their magnitude in one pass.
namespace min_max_scan {

struct Extremes {
  uint64_t lowest;
  uint64_t highest;
};

// A bucket is scanned in rows of kLanes samples, each lane keeping its own extremes, so that the
// scan vectorises (above 16 lanes, or the lane loop is flattened). A row start + kLanes·k lies
// in the bucket; when the rows leave a rest, one more row ends at the bucket's end and overlaps
// the last whole row, which changes no extreme. So lane l holds the samples start + l + kLanes·k
// and, past the whole rows, end − kLanes + l, in increasing order.
inline constexpr uint64_t kLanes = 24;
static_assert(kLanes % 8 == 0, "extremeOf gathers the lanes eight at a time");
static_assert(kLanes <= 64, "a lane is a bit of a 64-bit word");

struct Lanes {
  double low[kLanes];
  double high[kLanes];
};

// Rows a sweep, each lane's extremes loaded and stored once for them all: about the most that
// GCC unrolls, which the lane loop around them needs in order to vectorise.
inline constexpr uint64_t kRowsASweep = 8;

// Hands the rows of [start, end) to sweep(rows, row starts), at most kMostRows at a time; rows is
// a std::integral_constant, so that each count of rows has a loop of its own.
template <uint64_t kRows, class Sweep>
void sweepCount(uint64_t count, const Sweep& sweep, const uint64_t* row_starts) {
  if constexpr (kRows > 1) {
    if (count < kRows) return sweepCount<kRows - 1>(count, sweep, row_starts);
  }
  sweep(std::integral_constant<uint64_t, kRows>{}, row_starts);
}

template <uint64_t kMostRows, class Sweep>
void sweepRows(uint64_t start, uint64_t end, const Sweep& sweep) {
  const uint64_t whole_rows = (end - start) / kLanes;
  const uint64_t rows = whole_rows + (start + whole_rows * kLanes != end ? 1 : 0);
  for (uint64_t row = 0; row < rows; row += kMostRows) {
    uint64_t row_starts[kMostRows];  // all set, those past the count to the last row
    for (uint64_t k = 0; k < kMostRows; ++k)
      row_starts[k] = row + k < whole_rows ? start + (row + k) * kLanes : end - kLanes;
    sweepCount<kMostRows>(std::min(kMostRows, rows - row), sweep, row_starts);
  }
}

// Each lane takes only strictly smaller (larger) values, so a NaN never replaces its extremes.
inline void take(double value, double& low, double& high) {
  low = value < low ? value : low;
  high = value > high ? value : high;
}

inline void startLanes(Lanes& lanes, double first) {
  std::fill(std::begin(lanes.low), std::end(lanes.low), first);
  std::fill(std::begin(lanes.high), std::end(lanes.high), first);
}

// sample(i) is the value at i. Every lane starts from the first sample, which must not be a NaN.
// The sweeps capture what they read by value, or the stores to the lanes may alias it.
template <class Sample>
void scanLanes(const Sample& sample, uint64_t start, uint64_t end, Lanes& lanes) {
  startLanes(lanes, sample(start));
  sweepRows<kRowsASweep>(start, end, [sample, &lanes](auto rows, const uint64_t* row_starts) {
    for (uint64_t lane = 0; lane < kLanes; ++lane) {
      double low = lanes.low[lane];
      double high = lanes.high[lane];
      for (uint64_t row = 0; row < rows(); ++row) take(sample(row_starts[row] + lane), low, high);
      lanes.low[lane] = low;
      lanes.high[lane] = high;
    }
  });
}

// The extremes over all lanes: eight running extremes, so that no comparison waits on a long
// chain of others; named locals, since an array would go through memory.
template <class Better>
double extremeOf(const double* lanes, const Better& better) {
  const auto pick = [&better](double x, double y) { return better(y, x) ? y : x; };
  double e0 = lanes[0], e1 = lanes[1], e2 = lanes[2], e3 = lanes[3];
  double e4 = lanes[4], e5 = lanes[5], e6 = lanes[6], e7 = lanes[7];
  for (uint64_t lane = 8; lane < kLanes; lane += 8) {
    e0 = pick(e0, lanes[lane]);
    e1 = pick(e1, lanes[lane + 1]);
    e2 = pick(e2, lanes[lane + 2]);
    e3 = pick(e3, lanes[lane + 3]);
    e4 = pick(e4, lanes[lane + 4]);
    e5 = pick(e5, lanes[lane + 5]);
    e6 = pick(e6, lanes[lane + 6]);
    e7 = pick(e7, lanes[lane + 7]);
  }
  return pick(pick(pick(e0, e1), pick(e2, e3)), pick(pick(e4, e5), pick(e6, e7)));
}

inline double lowest(const double* lanes) {
  return extremeOf(lanes, [](double x, double y) { return x < y; });
}

inline double highest(const double* lanes) {
  return extremeOf(lanes, [](double x, double y) { return x > y; });
}

// Bit l for lane l: a plain array and the bits picked by a condition, the one form in which the
// comparisons below vectorise.
struct LaneBits {
  uint64_t bit[kLanes];
  constexpr LaneBits() : bit() {
    for (uint64_t lane = 0; lane < kLanes; ++lane) bit[lane] = uint64_t{1} << lane;
  }
};
inline constexpr LaneBits kLaneBits;

// The lanes whose extreme is at most (at least) bound, as bits.
inline uint64_t lanesAtMost(const double* lanes, double bound) {
  uint64_t found = 0;
  for (uint64_t lane = 0; lane < kLanes; ++lane) found |= lanes[lane] <= bound ? kLaneBits.bit[lane] : 0;
  return found;
}

inline uint64_t lanesAtLeast(const double* lanes, double bound) {
  uint64_t found = 0;
  for (uint64_t lane = 0; lane < kLanes; ++lane) found |= lanes[lane] >= bound ? kLaneBits.bit[lane] : 0;
  return found;
}

// The first index in [start, end) that matches, looking only at the samples of the given lanes
// (bits), each lane's in increasing order. A lane that starts at or after the best index found
// so far cannot improve it, nor can any lane after it.
template <class Match>
uint64_t firstMatch(uint64_t start, uint64_t end, uint64_t lanes, const Match& match) {
  const uint64_t rows_end = start + (end - start) / kLanes * kLanes;
  uint64_t first = end;
  for (; lanes != 0; lanes &= lanes - 1) {
    const uint64_t lane = static_cast<uint64_t>(std::countr_zero(lanes));
    if (start + lane >= first) break;
    uint64_t i = start + lane;
    while (i < rows_end && i < first && !match(i)) i += kLanes;
    if (i < rows_end) {
      first = std::min(first, i);
    } else if (rows_end != end) {
      const uint64_t last = end - kLanes + lane;
      if (last < first && match(last)) first = last;
    }
  }
  return first;
}

// The first occurrences of the smallest and largest sample in [start, end), by the plain
// scan: candidates start at the first sample and are replaced only by strictly smaller (larger)
// ones, so a NaN first sample is both, and other NaNs never are.
template <class Sample>
Extremes scanExtremes(const Sample& sample, uint64_t start, uint64_t end) {
  Extremes found{start, start};
  for (uint64_t i = start + 1; i < end; ++i) {
    const double value = sample(i);
    if (value < sample(found.lowest)) found.lowest = i;
    if (value > sample(found.highest)) found.highest = i;
  }
  return found;
}

inline void widen(ValueSpan* span, double low, double high) {
  if (span == nullptr) return;
  if (low != low) {
    span->complete = false;
    return;
  }
  span->low = low < span->low ? low : span->low;
  span->high = high > span->high ? high : span->high;
}

// The first indices holding the extreme values the lanes found: only an equal sample can hold
// one, and no sample lies below the smallest, so "at most the smallest" finds it.
inline Extremes extremesFromLanes(const double* samples, uint64_t start, uint64_t end, const Lanes& lanes,
                                  ValueSpan* span) {
  const double low = lowest(lanes.low);
  const double high = highest(lanes.high);
  widen(span, low, high);
  return {firstMatch(start, end, lanesAtMost(lanes.low, low), [&](uint64_t i) { return samples[i] <= low; }),
          firstMatch(start, end, lanesAtLeast(lanes.high, high), [&](uint64_t i) { return samples[i] >= high; })};
}

// A bucket that begins with a NaN, or is shorter than a row, is scanned one sample at a time.
inline bool scannedInLanes(double first, uint64_t start, uint64_t end) {
  return first == first && end - start >= kLanes;
}

// Out of line: the packet tool's fused reduction calls it only for the rare bucket it cannot
// scan in lanes, and inlined it would crowd the fused scan.
[[gnu::noinline]] inline Extremes bucketExtremes(const double* samples, uint64_t start, uint64_t end,
                                                 ValueSpan* span) {
  const auto sample = [samples](uint64_t i) { return samples[i]; };
  if (!scannedInLanes(samples[start], start, end)) {
    const Extremes found = scanExtremes(sample, start, end);
    widen(span, samples[found.lowest], samples[found.highest]);
    return found;
  }
  Lanes lanes;
  scanLanes(sample, start, end, lanes);
  return extremesFromLanes(samples, start, end, lanes, span);
}

inline uint64_t bucketLength(uint64_t n, uint64_t bucket_count) {
  bucket_count = std::max<uint64_t>(bucket_count, 1);
  return std::max<uint64_t>((n + bucket_count - 1) / bucket_count, 1);
}

// One trace's points, bucket by bucket. Never more than n points, nor more than two a bucket and
// the final sample: sized up front and written by index, so the scan has no growth path in it.
class PointList {
 public:
  PointList(uint64_t n, uint64_t bucket_count)
      : points_(std::min(n, 2 * std::max<uint64_t>(bucket_count, 1) + 1)) {}

  // A bucket's extremes in index order, one point when they coincide; value(i) is the sample at i.
  template <class Value>
  void add(const Value& value, Extremes found) {
    if (found.highest < found.lowest) {
      points_[count_++] = {found.highest, value(found.highest)};
      points_[count_++] = {found.lowest, value(found.lowest)};
    } else {
      points_[count_++] = {found.lowest, value(found.lowest)};
      if (found.highest != found.lowest) points_[count_++] = {found.highest, value(found.highest)};
    }
  }

  // The final sample of n closes the list.
  template <class Value>
  std::vector<TracePoint> finish(const Value& value, uint64_t n) {
    if (points_[count_ - 1].frame != n - 1) points_[count_++] = {n - 1, value(n - 1)};
    points_.resize(count_);
    return std::move(points_);
  }

 private:
  std::vector<TracePoint> points_;
  std::size_t count_ = 0;
};

}  // namespace min_max_scan

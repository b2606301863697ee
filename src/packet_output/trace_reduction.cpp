#include "packet_output/trace_reduction.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace {

// One frame's magnitude. With a NaN in one channel it is that NaN; with NaNs in both, CH2's:
// which of two NaNs an addition keeps is the compiler's choice of operand order, so it is
// chosen here, once for the reductions and the whole trace alike.
double magnitudeOf(double a, double b) { return std::sqrt(b != b ? b * b : a * a + b * b); }

struct Extremes {
  uint64_t lowest;
  uint64_t highest;
};

// A bucket is scanned in rows of kLanes samples, each lane keeping its own extremes, so that the
// scan is elementwise over the lanes and GCC vectorises it; more than 16 lanes keep its unroller
// from flattening the lane loop, which would stop that. A row start + kLanes·k lies in the
// bucket; when the rows leave a rest, one more row ends at the bucket's end and overlaps the last
// whole row, which changes no extreme. So lane l holds the samples start + l + kLanes·k and, past
// the whole rows, end − kLanes + l, in increasing order.
constexpr uint64_t kLanes = 24;
static_assert(kLanes % 8 == 0, "extremeOf gathers the lanes eight at a time");
static_assert(kLanes <= 64, "a lane is a bit of a 64-bit word");

struct Lanes {
  double low[kLanes];
  double high[kLanes];
};

// Several rows are taken in one sweep over the lanes, so that a lane's extremes are loaded and
// stored once for them all. The loop over the rows must be unrolled for GCC to vectorise the loop
// over the lanes around it, and it unrolls at most about this many.
constexpr uint64_t kRowsASweep = 8;
constexpr uint64_t kPacketRowsASweep = 5;  // two channels and their squares a row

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
void take(double value, double& low, double& high) {
  low = value < low ? value : low;
  high = value > high ? value : high;
}

void startLanes(Lanes& lanes, double first) {
  std::fill(std::begin(lanes.low), std::end(lanes.low), first);
  std::fill(std::begin(lanes.high), std::end(lanes.high), first);
}

// sample(i) is the value at i. Every lane starts from the first sample, which must not be a NaN.
// The sweeps capture what they read by value: through a reference GCC cannot tell that the
// stores to the lanes leave it alone, and vectorises nothing.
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

struct PacketLanes {
  Lanes ch1;
  Lanes ch2;
  Lanes squares;
};

// Both channels and, when asked, the sums of their squares in one scan, so that each frame is
// read once. Neither first sample may be a NaN.
template <bool kSquares>
void scanPacketLanes(const double* a, const double* b, uint64_t start, uint64_t end, PacketLanes& lanes) {
  startLanes(lanes.ch1, a[start]);
  startLanes(lanes.ch2, b[start]);
  if (kSquares) startLanes(lanes.squares, a[start] * a[start] + b[start] * b[start]);
  constexpr uint64_t most_rows = kSquares ? kPacketRowsASweep : kRowsASweep;
  sweepRows<most_rows>(start, end, [a, b, &lanes](auto rows, const uint64_t* row_starts) {
    for (uint64_t lane = 0; lane < kLanes; ++lane) {
      double a_low = lanes.ch1.low[lane];
      double a_high = lanes.ch1.high[lane];
      double b_low = lanes.ch2.low[lane];
      double b_high = lanes.ch2.high[lane];
      double s_low = kSquares ? lanes.squares.low[lane] : 0.0;
      double s_high = kSquares ? lanes.squares.high[lane] : 0.0;
      for (uint64_t row = 0; row < rows(); ++row) {
        const double x = a[row_starts[row] + lane];
        const double y = b[row_starts[row] + lane];
        take(x, a_low, a_high);
        take(y, b_low, b_high);
        if (kSquares) take(x * x + y * y, s_low, s_high);
      }
      lanes.ch1.low[lane] = a_low;
      lanes.ch1.high[lane] = a_high;
      lanes.ch2.low[lane] = b_low;
      lanes.ch2.high[lane] = b_high;
      if (kSquares) {
        lanes.squares.low[lane] = s_low;
        lanes.squares.high[lane] = s_high;
      }
    }
  });
}

// The extremes over all lanes: eight running extremes, so that no comparison waits on a long
// chain of others. Named locals, not an array: GCC would pack an array's last steps into vectors
// through memory, and the loads would wait for the stores.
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

double lowest(const double* lanes) {
  return extremeOf(lanes, [](double x, double y) { return x < y; });
}

double highest(const double* lanes) {
  return extremeOf(lanes, [](double x, double y) { return x > y; });
}

// Bit l for lane l. A plain array, and the bits picked by a condition: GCC vectorises the
// comparisons below in this form only (not through std::array, nor with a mask of the truth).
struct LaneBits {
  uint64_t bit[kLanes];
  constexpr LaneBits() : bit() {
    for (uint64_t lane = 0; lane < kLanes; ++lane) bit[lane] = uint64_t{1} << lane;
  }
};
constexpr LaneBits kLaneBits;

// The lanes whose extreme is at most (at least) bound, as bits.
uint64_t lanesAtMost(const double* lanes, double bound) {
  uint64_t found = 0;
  for (uint64_t lane = 0; lane < kLanes; ++lane) found |= lanes[lane] <= bound ? kLaneBits.bit[lane] : 0;
  return found;
}

uint64_t lanesAtLeast(const double* lanes, double bound) {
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

void widen(ValueSpan* span, double low, double high) {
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
Extremes extremesFromLanes(const double* samples, uint64_t start, uint64_t end, const Lanes& lanes, ValueSpan* span) {
  const double low = lowest(lanes.low);
  const double high = highest(lanes.high);
  widen(span, low, high);
  return {firstMatch(start, end, lanesAtMost(lanes.low, low), [&](uint64_t i) { return samples[i] <= low; }),
          firstMatch(start, end, lanesAtLeast(lanes.high, high), [&](uint64_t i) { return samples[i] >= high; })};
}

// The same for the roots of the squares a² + b². sqrt is monotonic and correctly rounded, so the
// extreme roots are the roots of the extreme squares. Another square can share a root, and an
// earlier one would be the first occurrence; such a square lies within a few units in the last
// place of the extreme one (a factor 2^-48 covers them), so only lanes reaching that close are
// looked at, and only squares that close are rooted.
Extremes magnitudeExtremesFromLanes(const double* a, const double* b, uint64_t start, uint64_t end,
                                    const Lanes& lanes, ValueSpan* square_span) {
  const auto square = [a, b](uint64_t i) { return a[i] * a[i] + b[i] * b[i]; };
  const double least = lowest(lanes.low);
  const double most = highest(lanes.high);
  widen(square_span, least, most);
  const double low_root = std::sqrt(least);
  const double high_root = std::sqrt(most);
  const double low_bound = least * (1 + 0x1p-48);
  const double high_bound = most * (1 - 0x1p-48);
  return {firstMatch(start, end, lanesAtMost(lanes.low, low_bound),
                     [&](uint64_t i) {
                       const double s = square(i);
                       return s <= low_bound && std::sqrt(s) == low_root;
                     }),
          firstMatch(start, end, lanesAtLeast(lanes.high, high_bound),
                     [&](uint64_t i) {
                       const double s = square(i);
                       return s >= high_bound && std::sqrt(s) == high_root;
                     })};
}

// A bucket that begins with a NaN, or is shorter than a row, is scanned one sample at a time.
bool scannedInLanes(double first, uint64_t start, uint64_t end) { return first == first && end - start >= kLanes; }

Extremes bucketExtremes(const double* samples, uint64_t start, uint64_t end, ValueSpan* span) {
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

Extremes magnitudeExtremes(const double* a, const double* b, uint64_t start, uint64_t end, ValueSpan* square_span) {
  const auto square = [a, b](uint64_t i) { return a[i] * a[i] + b[i] * b[i]; };
  if (!scannedInLanes(square(start), start, end)) {
    const Extremes found = scanExtremes([&](uint64_t i) { return magnitudeOf(a[i], b[i]); }, start, end);
    widen(square_span, square(found.lowest), square(found.highest));
    return found;
  }
  Lanes lanes;
  scanLanes(square, start, end, lanes);
  return magnitudeExtremesFromLanes(a, b, start, end, lanes, square_span);
}

uint64_t bucketLength(uint64_t n, uint64_t bucket_count) {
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

}  // namespace

std::vector<TracePoint> reduceMinMax(const std::vector<double>& samples, uint64_t bucket_count, ValueSpan* span) {
  const uint64_t n = samples.size();
  if (n == 0) return {};
  PointList points(n, bucket_count);
  const uint64_t bucket = bucketLength(n, bucket_count);
  const auto value = [&samples](uint64_t i) { return samples[i]; };
  for (uint64_t start = 0; start < n; start += bucket)
    points.add(value, bucketExtremes(samples.data(), start, std::min(n, start + bucket), span));
  return points.finish(value, n);
}

std::vector<TracePoint> reduceMagnitudeMinMax(const Packet& packet, uint64_t bucket_count, ValueSpan* square_span) {
  if (packet.channel_count <= 1) return {};
  const uint64_t n = frameCount(packet);
  if (n == 0) return {};
  PointList points(n, bucket_count);
  const uint64_t bucket = bucketLength(n, bucket_count);
  const double* a = packet.ch1.data();
  const double* b = packet.ch2.data();
  const auto root = [a, b](uint64_t i) { return magnitudeOf(a[i], b[i]); };
  for (uint64_t start = 0; start < n; start += bucket)
    points.add(root, magnitudeExtremes(a, b, start, std::min(n, start + bucket), square_span));
  return points.finish(root, n);
}

PacketReduction reducePacket(const Packet& packet, uint64_t bucket_count, bool with_magnitude) {
  PacketReduction reduced;
  const bool two_channels = packet.channel_count > 1;
  const bool magnitude = two_channels && with_magnitude;
  const uint64_t n = frameCount(packet);
  if (!two_channels || n == 0 || packet.ch1.size() != n || packet.ch2.size() != n) {
    reduced.ch1 = reduceMinMax(packet.ch1, bucket_count, &reduced.ch1_span);
    if (two_channels) reduced.ch2 = reduceMinMax(packet.ch2, bucket_count, &reduced.ch2_span);
    if (magnitude) reduced.magnitude = reduceMagnitudeMinMax(packet, bucket_count, &reduced.square_span);
    return reduced;
  }
  // All three share the buckets, so one scan of a bucket's frames serves them all.
  const double* a = packet.ch1.data();
  const double* b = packet.ch2.data();
  const auto ch1 = [a](uint64_t i) { return a[i]; };
  const auto ch2 = [b](uint64_t i) { return b[i]; };
  const auto root = [a, b](uint64_t i) { return magnitudeOf(a[i], b[i]); };
  PointList ch1_points(n, bucket_count);
  PointList ch2_points(n, bucket_count);
  PointList magnitude_points(magnitude ? n : 0, bucket_count);
  const uint64_t bucket = bucketLength(n, bucket_count);
  PacketLanes lanes;
  for (uint64_t start = 0; start < n; start += bucket) {
    const uint64_t end = std::min(n, start + bucket);
    if (!scannedInLanes(a[start], start, end) || !scannedInLanes(b[start], start, end)) {
      ch1_points.add(ch1, bucketExtremes(a, start, end, &reduced.ch1_span));
      ch2_points.add(ch2, bucketExtremes(b, start, end, &reduced.ch2_span));
      if (magnitude) magnitude_points.add(root, magnitudeExtremes(a, b, start, end, &reduced.square_span));
      continue;
    }
    if (magnitude) {
      scanPacketLanes<true>(a, b, start, end, lanes);
    } else {
      scanPacketLanes<false>(a, b, start, end, lanes);
    }
    ch1_points.add(ch1, extremesFromLanes(a, start, end, lanes.ch1, &reduced.ch1_span));
    ch2_points.add(ch2, extremesFromLanes(b, start, end, lanes.ch2, &reduced.ch2_span));
    if (magnitude)
      magnitude_points.add(root, magnitudeExtremesFromLanes(a, b, start, end, lanes.squares, &reduced.square_span));
  }
  reduced.ch1 = ch1_points.finish(ch1, n);
  reduced.ch2 = ch2_points.finish(ch2, n);
  if (magnitude) reduced.magnitude = magnitude_points.finish(root, n);
  return reduced;
}

std::vector<double> magnitudeTrace(const Packet& packet) {
  std::vector<double> magnitude;
  if (packet.channel_count <= 1) return magnitude;
  const uint64_t frames = frameCount(packet);
  magnitude.resize(frames);
  for (uint64_t i = 0; i < frames; ++i) magnitude[i] = magnitudeOf(packet.ch1[i], packet.ch2[i]);
  return magnitude;
}

std::vector<TracePoint> di1StepPoints(const std::vector<uint8_t>& levels) {
  std::vector<TracePoint> points;
  const uint64_t n = levels.size();
  if (n == 0) return points;
  points.reserve(std::min<uint64_t>(2 * n, 16384));
  points.push_back({0, static_cast<double>(levels[0])});
  // Runs of one level are skipped eight levels at a time.
  uint64_t i = 1;
  while (i < n) {
    const uint8_t level = levels[i - 1];
    const uint64_t run = level * uint64_t{0x0101010101010101};
    for (uint64_t word; i + 8 <= n; i += 8) {
      std::memcpy(&word, &levels[i], 8);
      if (word != run) break;
    }
    while (i < n && levels[i] == level) ++i;
    if (i == n) break;
    points.push_back({i - 1, static_cast<double>(level)});
    points.push_back({i, static_cast<double>(levels[i])});
    ++i;
  }
  if (points.back().frame != n - 1) points.push_back({n - 1, static_cast<double>(levels[n - 1])});
  return points;
}

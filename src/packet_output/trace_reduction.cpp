#include "packet_output/trace_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "shared/min_max_scan.h"

namespace {

using namespace min_max_scan;

// One frame's magnitude. With a NaN in one channel it is that NaN; with NaNs in both, CH2's:
// which of two NaNs an addition keeps is the compiler's choice of operand order, so it is
// chosen here, once for the reductions and the whole trace alike.
double magnitudeOf(double a, double b) { return std::sqrt(b != b ? b * b : a * a + b * b); }

constexpr uint64_t kPacketRowsASweep = 5;  // two channels and their squares a row, against kRowsASweep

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
  constexpr uint64_t kMostRows = kSquares ? kPacketRowsASweep : kRowsASweep;
  sweepRows<kMostRows>(start, end, [a, b, &lanes](auto rows, const uint64_t* row_starts) {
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

}  // namespace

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

#include "packet_output/trace_reduction.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct Extremes {
  uint64_t lowest;
  uint64_t highest;
};

constexpr int kLanes = 4;

// The smallest and largest value in [start, end) under the rule of a single scan that starts at
// the first sample and takes only strictly smaller (larger) values: so NaNs never win, and a NaN
// first sample stays. The scan runs in four interleaved lanes, so that each comparison waits
// only on the one four samples back: lane l takes the samples start + 1 + l + 4k, lane 0 also
// the few left over at the end, and every lane starts from the first sample. The order does
// not change the extreme values.
struct ExtremeValues {
  double low;
  double high;
  double lane_low[kLanes];
  double lane_high[kLanes];
};

ExtremeValues extremeValues(const double* samples, uint64_t start, uint64_t end) {
  ExtremeValues found{};
  double low[kLanes], high[kLanes];
  for (int lane = 0; lane < kLanes; ++lane) low[lane] = high[lane] = samples[start];
  uint64_t i = start + 1;
  for (; i + kLanes <= end; i += kLanes) {
    for (int lane = 0; lane < kLanes; ++lane) {
      const double sample = samples[i + static_cast<uint64_t>(lane)];
      low[lane] = sample < low[lane] ? sample : low[lane];
      high[lane] = sample > high[lane] ? sample : high[lane];
    }
  }
  for (; i < end; ++i) {
    low[0] = samples[i] < low[0] ? samples[i] : low[0];
    high[0] = samples[i] > high[0] ? samples[i] : high[0];
  }
  found.low = low[0];
  found.high = high[0];
  for (int lane = 0; lane < kLanes; ++lane) {
    found.lane_low[lane] = low[lane];
    found.lane_high[lane] = high[lane];
    found.low = low[lane] < found.low ? low[lane] : found.low;
    found.high = high[lane] > found.high ? high[lane] : found.high;
  }
  return found;
}

// The first index in [start, end) holding value, an extreme found by extremeValues: only the
// lanes whose own extreme it is can hold it, so only their samples are looked at.
uint64_t firstHolding(const double* samples, uint64_t start, uint64_t end, const double* lane_values, double value) {
  if (samples[start] == value) return start;
  const uint64_t lanes_end = start + 1 + (end - start - 1) / kLanes * kLanes;
  uint64_t first = end;
  for (int lane = 0; lane < kLanes; ++lane) {
    if (lane_values[lane] != value) continue;
    for (uint64_t i = start + 1 + static_cast<uint64_t>(lane); i < lanes_end && i < first; i += kLanes) {
      if (samples[i] == value) {
        first = i;
        break;
      }
    }
  }
  if (first == end && lane_values[0] == value) {
    for (uint64_t i = lanes_end; i < end; ++i) {
      if (samples[i] == value) return i;
    }
  }
  return first;
}

void widen(ValueSpan* span, const ExtremeValues& values) {
  if (span == nullptr) return;
  if (values.low != values.low) {
    span->complete = false;
    return;
  }
  span->low = values.low < span->low ? values.low : span->low;
  span->high = values.high > span->high ? values.high : span->high;
}

// First occurrences of the smallest and largest value in [start, end): the extreme values first,
// then the first index holding each, which is the one a single scan would have kept.
Extremes bucketExtremes(const double* samples, uint64_t start, uint64_t end, ValueSpan* span) {
  const ExtremeValues values = extremeValues(samples, start, end);
  widen(span, values);
  if (values.low != values.low) return {start, start};
  return {firstHolding(samples, start, end, values.lane_low, values.low),
          firstHolding(samples, start, end, values.lane_high, values.high)};
}

// Emits one bucket's points: its extremes in index order, one point when they coincide.
void emitBucket(std::vector<TracePoint>& points, std::size_t& count, const double* values, uint64_t offset,
                Extremes found) {
  const auto point = [&](uint64_t i) { return TracePoint{offset + i, values[i]}; };
  if (found.highest < found.lowest) {
    points[count++] = point(found.highest);
    points[count++] = point(found.lowest);
  } else {
    points[count++] = point(found.lowest);
    if (found.highest != found.lowest) points[count++] = point(found.highest);
  }
}

uint64_t bucketLength(uint64_t n, uint64_t bucket_count) {
  bucket_count = std::max<uint64_t>(bucket_count, 1);
  return std::max<uint64_t>((n + bucket_count - 1) / bucket_count, 1);
}

// Never more than n points, nor more than two a bucket and the final sample. Sized up front and
// written by index, so the scan has no growth path in it.
std::vector<TracePoint> pointRoom(uint64_t n, uint64_t bucket_count) {
  return std::vector<TracePoint>(std::min(n, 2 * std::max<uint64_t>(bucket_count, 1) + 1));
}

}  // namespace

uint64_t frameCount(const Packet& packet) {
  uint64_t frames = packet.ch1.size();
  if (packet.channel_count > 1) frames = std::min<uint64_t>(frames, packet.ch2.size());
  if (packet.has_di1_trace && !packet.di1.empty()) frames = std::min<uint64_t>(frames, packet.di1.size());
  return frames;
}

std::vector<TracePoint> reduceMinMax(const std::vector<double>& samples, uint64_t bucket_count, ValueSpan* span) {
  const uint64_t n = samples.size();
  if (n == 0) return {};
  std::vector<TracePoint> points = pointRoom(n, bucket_count);
  std::size_t count = 0;
  const uint64_t bucket = bucketLength(n, bucket_count);
  for (uint64_t start = 0; start < n; start += bucket)
    emitBucket(points, count, samples.data(), 0,
               bucketExtremes(samples.data(), start, std::min(n, start + bucket), span));
  if (points[count - 1].frame != n - 1) points[count++] = {n - 1, samples[n - 1]};
  points.resize(count);
  return points;
}

std::vector<TracePoint> reduceMagnitudeMinMax(const Packet& packet, uint64_t bucket_count, ValueSpan* square_span) {
  if (packet.channel_count <= 1) return {};
  const uint64_t n = frameCount(packet);
  if (n == 0) return {};
  std::vector<TracePoint> points = pointRoom(n, bucket_count);
  std::size_t count = 0;
  const uint64_t bucket = bucketLength(n, bucket_count);
  std::vector<double> squares(std::min(bucket, n));  // one bucket at a time
  for (uint64_t start = 0; start < n; start += bucket) {
    const uint64_t length = std::min(n, start + bucket) - start;
    for (uint64_t i = 0; i < length; ++i) {
      const double a = packet.ch1[start + i];
      const double b = packet.ch2[start + i];
      squares[i] = a * a + b * b;
    }
    // sqrt is monotonic, so the extreme roots are the roots of the extreme squares and only two
    // roots need taking. Another square can share a root, and an earlier one would be the first
    // occurrence; such a square lies within a few units in the last place of the extreme one
    // (a factor 2^-48 covers them), so only squares that close are rooted in the search.
    const ExtremeValues extremes = extremeValues(squares.data(), 0, length);
    widen(square_span, extremes);
    const double least = extremes.low;
    const double most = extremes.high;
    Extremes found{0, 0};
    if (least == least) {
      const double low_root = std::sqrt(least);
      const double high_root = std::sqrt(most);
      const double low_bound = least * (1 + 0x1p-48);
      const double high_bound = most * (1 - 0x1p-48);
      while (!(squares[found.lowest] <= low_bound && std::sqrt(squares[found.lowest]) == low_root)) ++found.lowest;
      while (!(squares[found.highest] >= high_bound && std::sqrt(squares[found.highest]) == high_root)) ++found.highest;
    }
    squares[found.lowest] = std::sqrt(squares[found.lowest]);
    if (found.highest != found.lowest) squares[found.highest] = std::sqrt(squares[found.highest]);
    emitBucket(points, count, squares.data(), start, found);
  }
  if (points[count - 1].frame != n - 1) {
    const double a = packet.ch1[n - 1];
    const double b = packet.ch2[n - 1];
    points[count++] = {n - 1, std::sqrt(a * a + b * b)};
  }
  points.resize(count);
  return points;
}

std::vector<double> magnitudeTrace(const Packet& packet) {
  std::vector<double> magnitude;
  if (packet.channel_count <= 1) return magnitude;
  const uint64_t frames = frameCount(packet);
  magnitude.resize(frames);
  for (uint64_t i = 0; i < frames; ++i)
    magnitude[i] = std::sqrt(packet.ch1[i] * packet.ch1[i] + packet.ch2[i] * packet.ch2[i]);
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

#include "packet_output/trace_reduction.h"

#include <algorithm>
#include <cmath>

namespace {

struct Extremes {
  uint64_t lowest;
  uint64_t highest;
};

// First occurrences of the smallest and largest value in [start, end). The extreme values come
// first, in a pass without branches; then the first index holding each. A value is replaced only
// by a strictly smaller (larger) one, so the first index equal to the extreme is the one a single
// scan with the same rule would keep. A NaN first sample is never replaced.
Extremes bucketExtremes(const double* samples, uint64_t start, uint64_t end) {
  // Four running extremes, so that each comparison waits only on the one four samples back.
  double low[4], high[4];
  for (int lane = 0; lane < 4; ++lane) low[lane] = high[lane] = samples[start];
  uint64_t i = start + 1;
  for (; i + 4 <= end; i += 4) {
    for (int lane = 0; lane < 4; ++lane) {
      const double sample = samples[i + static_cast<uint64_t>(lane)];
      low[lane] = sample < low[lane] ? sample : low[lane];
      high[lane] = sample > high[lane] ? sample : high[lane];
    }
  }
  for (; i < end; ++i) {
    low[0] = samples[i] < low[0] ? samples[i] : low[0];
    high[0] = samples[i] > high[0] ? samples[i] : high[0];
  }
  for (int lane = 1; lane < 4; ++lane) {
    low[0] = low[lane] < low[0] ? low[lane] : low[0];
    high[0] = high[lane] > high[0] ? high[lane] : high[0];
  }
  if (low[0] != low[0]) return {start, start};
  Extremes found{start, start};
  while (samples[found.lowest] != low[0]) ++found.lowest;
  while (samples[found.highest] != high[0]) ++found.highest;
  return found;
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

std::vector<TracePoint> reduceMinMax(const std::vector<double>& samples, uint64_t bucket_count) {
  const uint64_t n = samples.size();
  if (n == 0) return {};
  std::vector<TracePoint> points = pointRoom(n, bucket_count);
  std::size_t count = 0;
  const uint64_t bucket = bucketLength(n, bucket_count);
  for (uint64_t start = 0; start < n; start += bucket)
    emitBucket(points, count, samples.data(), 0, bucketExtremes(samples.data(), start, std::min(n, start + bucket)));
  if (points[count - 1].frame != n - 1) points[count++] = {n - 1, samples[n - 1]};
  points.resize(count);
  return points;
}

std::vector<TracePoint> reduceMagnitudeMinMax(const Packet& packet, uint64_t bucket_count) {
  if (packet.channel_count <= 1) return {};
  const uint64_t n = frameCount(packet);
  if (n == 0) return {};
  std::vector<TracePoint> points = pointRoom(n, bucket_count);
  std::size_t count = 0;
  const uint64_t bucket = bucketLength(n, bucket_count);
  std::vector<double> magnitude(std::min(bucket, n));  // one bucket of the trace at a time
  for (uint64_t start = 0; start < n; start += bucket) {
    const uint64_t length = std::min(n, start + bucket) - start;
    for (uint64_t i = 0; i < length; ++i) {
      const double a = packet.ch1[start + i];
      const double b = packet.ch2[start + i];
      magnitude[i] = std::sqrt(a * a + b * b);
    }
    emitBucket(points, count, magnitude.data(), start, bucketExtremes(magnitude.data(), 0, length));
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
  for (uint64_t i = 1; i < n; ++i) {
    if (levels[i] == levels[i - 1]) continue;
    points.push_back({i - 1, static_cast<double>(levels[i - 1])});
    points.push_back({i, static_cast<double>(levels[i])});
  }
  if (points.back().frame != n - 1) points.push_back({n - 1, static_cast<double>(levels[n - 1])});
  return points;
}

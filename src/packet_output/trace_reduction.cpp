#include "packet_output/trace_reduction.h"

#include <algorithm>
#include <cmath>

namespace {

struct Extremes {
  uint64_t lowest;
  uint64_t highest;
};

// First occurrences of the smallest and largest value in [start, end); kept apart so that the
// running extremes stay in registers.
Extremes bucketExtremes(const double* samples, uint64_t start, uint64_t end) {
  Extremes found{start, start};
  double low = samples[start];
  double high = low;
  for (uint64_t i = start + 1; i < end; ++i) {
    const double sample = samples[i];
    if (sample < low) {
      low = sample;
      found.lowest = i;
    }
    if (sample > high) {
      high = sample;
      found.highest = i;
    }
  }
  return found;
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
  bucket_count = std::max<uint64_t>(bucket_count, 1);
  // Never more than n points, nor more than two a bucket and the final sample. Sized up front
  // and written by index, so the scan has no growth path in it.
  std::vector<TracePoint> points(std::min(n, 2 * bucket_count + 1));
  std::size_t count = 0;
  const uint64_t bucket = std::max<uint64_t>((n + bucket_count - 1) / bucket_count, 1);
  for (uint64_t start = 0; start < n; start += bucket) {
    const auto [lowest, highest] = bucketExtremes(samples.data(), start, std::min(n, start + bucket));
    if (highest < lowest) {
      points[count++] = {highest, samples[highest]};
      points[count++] = {lowest, samples[lowest]};
    } else {
      points[count++] = {lowest, samples[lowest]};
      if (highest != lowest) points[count++] = {highest, samples[highest]};
    }
  }
  if (points[count - 1].frame != n - 1) points[count++] = {n - 1, samples[n - 1]};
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

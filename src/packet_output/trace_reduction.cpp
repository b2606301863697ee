#include "packet_output/trace_reduction.h"

#include <algorithm>
#include <cmath>

uint64_t frameCount(const Packet& packet) {
  uint64_t frames = packet.ch1.size();
  if (packet.channel_count > 1) frames = std::min<uint64_t>(frames, packet.ch2.size());
  if (packet.has_di1_trace && !packet.di1.empty()) frames = std::min<uint64_t>(frames, packet.di1.size());
  return frames;
}

std::vector<TracePoint> reduceMinMax(const std::vector<double>& samples, uint64_t bucket_count) {
  std::vector<TracePoint> points;
  const uint64_t n = samples.size();
  if (n == 0) return points;
  bucket_count = std::max<uint64_t>(bucket_count, 1);
  // Never more than n points, nor more than two a bucket and the final sample.
  points.reserve(std::min(n, 2 * bucket_count + 1));
  const uint64_t bucket = std::max<uint64_t>((n + bucket_count - 1) / bucket_count, 1);
  for (uint64_t start = 0; start < n; start += bucket) {
    const uint64_t end = std::min(n, start + bucket);
    uint64_t lowest = start;
    uint64_t highest = start;
    for (uint64_t i = start + 1; i < end; ++i) {
      if (samples[i] < samples[lowest]) lowest = i;
      if (samples[i] > samples[highest]) highest = i;
    }
    if (highest < lowest) {
      points.push_back({highest, samples[highest]});
      points.push_back({lowest, samples[lowest]});
    } else {
      points.push_back({lowest, samples[lowest]});
      if (highest != lowest) points.push_back({highest, samples[highest]});
    }
  }
  if (points.back().frame != n - 1) points.push_back({n - 1, samples[n - 1]});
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

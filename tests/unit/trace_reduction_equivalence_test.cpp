// The min/max reduction against a plain one-pass scan of the documented rule, and the fused
// magnitude reduction against reducing the whole magnitude trace, on data full of ties,
// signed zeros and NaNs.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "packet_output/trace_reduction.h"

namespace {

// The rule as written: candidates start at the bucket's first sample and are replaced only by a
// strictly smaller (larger) value; the extremes in index order; the final sample appended.
std::vector<TracePoint> scanReference(const std::vector<double>& samples, uint64_t bucket_count) {
  std::vector<TracePoint> points;
  const uint64_t n = samples.size();
  if (n == 0) return points;
  const uint64_t bucket = std::max<uint64_t>((n + bucket_count - 1) / bucket_count, 1);
  for (uint64_t start = 0; start < n; start += bucket) {
    uint64_t lowest = start, highest = start;
    for (uint64_t i = start + 1; i < std::min(n, start + bucket); ++i) {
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

// Equal frames and bit-identical values (so -0.0 and 0.0, and NaNs, are told apart).
void expectSamePoints(const std::vector<TracePoint>& ours, const std::vector<TracePoint>& expected) {
  ASSERT_EQ(ours.size(), expected.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].frame, expected[i].frame) << "point " << i;
    EXPECT_EQ(std::bit_cast<uint64_t>(ours[i].value), std::bit_cast<uint64_t>(expected[i].value)) << "point " << i;
  }
}

// Few distinct values, so that ties are everywhere; zeros of both signs; now and then a NaN.
std::vector<double> awkwardSamples(std::mt19937_64& random, std::size_t n, bool with_nans) {
  const double values[] = {-1.5, -0.0, 0.0, 0.25, 2.0, 3.0};
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> rare(0, 40);
  std::vector<double> samples(n);
  for (double& sample : samples)
    sample = with_nans && rare(random) == 0 ? std::numeric_limits<double>::quiet_NaN() : values[pick(random)];
  return samples;
}

TEST(TraceReductionEquivalence, MinMaxFollowsTheScanRule) {
  std::mt19937_64 random(21);
  for (std::size_t n : {1, 2, 7, 800, 1601, 5000}) {
    for (uint64_t buckets : {1, 3, 800, 1200}) {
      for (bool nans : {false, true}) {
        const std::vector<double> samples = awkwardSamples(random, n, nans);
        SCOPED_TRACE(testing::Message() << "n=" << n << " buckets=" << buckets << " nans=" << nans);
        expectSamePoints(reduceMinMax(samples, buckets), scanReference(samples, buckets));
      }
    }
  }
}

TEST(TraceReductionEquivalence, FusedMagnitudeEqualsReducingTheWholeTrace) {
  std::mt19937_64 random(22);
  for (std::size_t n : {1, 2, 9, 1000, 4321}) {
    for (uint64_t buckets : {1, 7, 800}) {
      Packet packet;
      packet.channel_count = 2;
      packet.ch1 = awkwardSamples(random, n, true);
      packet.ch2 = awkwardSamples(random, n + 3, true);  // the longer channel is cut to the frame count
      SCOPED_TRACE(testing::Message() << "n=" << n << " buckets=" << buckets);
      expectSamePoints(reduceMagnitudeMinMax(packet, buckets), reduceMinMax(magnitudeTrace(packet), buckets));
    }
  }
  // Values a few thousand units in the last place apart: many squares differ but share a root,
  // so the first index of the smallest root is often not that of the smallest square.
  for (double scale : {1.0, 1.7, 1e-150, 1e150}) {
    std::uniform_real_distribution<double> narrow(scale, scale * (1 + 2e-15));
    Packet packet;
    packet.channel_count = 2;
    for (int i = 0; i < 6000; ++i) {  // both channels, so that the squares are sums, whose roots can coincide
      packet.ch1.push_back(narrow(random));
      packet.ch2.push_back(narrow(random));
    }
    SCOPED_TRACE(testing::Message() << "scale=" << scale);
    for (uint64_t buckets : {1, 5, 800}) {
      expectSamePoints(reduceMagnitudeMinMax(packet, buckets), reduceMinMax(magnitudeTrace(packet), buckets));
    }
  }
  Packet one_channel;
  one_channel.ch1 = {1.0, 2.0};
  EXPECT_TRUE(reduceMagnitudeMinMax(one_channel, 800).empty());
}

// The step corners as documented, one level at a time.
std::vector<TracePoint> stepReference(const std::vector<uint8_t>& levels) {
  std::vector<TracePoint> points;
  if (levels.empty()) return points;
  points.push_back({0, static_cast<double>(levels[0])});
  for (uint64_t i = 1; i < levels.size(); ++i) {
    if (levels[i] == levels[i - 1]) continue;
    points.push_back({i - 1, static_cast<double>(levels[i - 1])});
    points.push_back({i, static_cast<double>(levels[i])});
  }
  if (points.back().frame != levels.size() - 1) points.push_back({levels.size() - 1, static_cast<double>(levels.back())});
  return points;
}

TEST(TraceReductionEquivalence, StepPointsFollowTheLevelsAcrossLongAndShortRuns) {
  std::mt19937_64 random(23);
  std::uniform_int_distribution<int> run_length(1, 40);
  std::uniform_int_distribution<int> byte(0, 3);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> levels;
    const int total = trial % 50;  // short traces too, down to none
    while (static_cast<int>(levels.size()) < total * 7) {
      const auto level = static_cast<uint8_t>(trial % 2 ? byte(random) : byte(random) % 2);
      levels.insert(levels.end(), static_cast<std::size_t>(run_length(random)), level);
    }
    SCOPED_TRACE(testing::Message() << "trial " << trial << ", " << levels.size() << " levels");
    expectSamePoints(di1StepPoints(levels), stepReference(levels));
  }
}

}  // namespace

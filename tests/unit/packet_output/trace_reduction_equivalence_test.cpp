// The min/max reduction against a plain one-pass scan of the rule, and the fused
// magnitude and packet reductions against reducing the whole traces, on data full of ties,
// signed zeros and NaNs, with bucket lengths on and around the row sizes of a lane-wise scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <utility>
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

// The spans the reductions report: per bucket, nothing but an incomplete mark when it begins
// with a NaN, else the extremes of its samples that are not NaNs.
ValueSpan spanReference(const std::vector<double>& samples, uint64_t bucket_count) {
  ValueSpan span;
  const uint64_t n = samples.size();
  const uint64_t bucket = std::max<uint64_t>((n + bucket_count - 1) / bucket_count, 1);
  for (uint64_t start = 0; start < n; start += bucket) {
    if (std::isnan(samples[start])) {
      span.complete = false;
      continue;
    }
    for (uint64_t i = start; i < std::min(n, start + bucket); ++i) {
      if (std::isnan(samples[i])) continue;
      span.low = std::min(span.low, samples[i]);
      span.high = std::max(span.high, samples[i]);
    }
  }
  return span;
}

// Equal frames and bit-identical values (so -0.0 and 0.0, and NaNs of either sign, are told apart).
void expectSamePoints(const std::vector<TracePoint>& ours, const std::vector<TracePoint>& expected) {
  ASSERT_EQ(ours.size(), expected.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    EXPECT_EQ(ours[i].frame, expected[i].frame) << "point " << i;
    EXPECT_EQ(std::bit_cast<uint64_t>(ours[i].value), std::bit_cast<uint64_t>(expected[i].value)) << "point " << i;
  }
}

// Zeros of either sign are one value to the comparisons, so either may stand for it.
void expectSameSpan(const ValueSpan& ours, const ValueSpan& expected) {
  EXPECT_EQ(ours.complete, expected.complete);
  if (!expected.complete) return;  // what an incomplete span holds is not used
  EXPECT_EQ(ours.low, expected.low);
  EXPECT_EQ(ours.high, expected.high);
}

enum class Fill { ties, ties_and_nans, noise, noise_and_nans };

// Few distinct values, so that ties are everywhere, zeros of both signs and now and then a NaN
// of either sign; or values that hardly ever repeat, so the extremes fall anywhere.
std::vector<double> samplesOf(std::mt19937_64& random, std::size_t n, Fill fill) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double values[] = {-1.5, -0.0, 0.0, 0.25, 2.0, 3.0};
  std::uniform_int_distribution<int> pick(0, 5);
  std::uniform_int_distribution<int> rare(0, 40);
  std::normal_distribution<double> noise(0.0, 1.0);
  const bool nans = fill == Fill::ties_and_nans || fill == Fill::noise_and_nans;
  const bool ties = fill == Fill::ties || fill == Fill::ties_and_nans;
  std::vector<double> samples(n);
  for (double& sample : samples) {
    const int roll = rare(random);
    if (nans && roll < 2) {
      sample = roll == 0 ? nan : -nan;
    } else {
      sample = ties ? values[pick(random)] : noise(random);
    }
  }
  return samples;
}

// Bucket lengths around the sizes a scan in rows might take whole, and the totals that leave a
// short last bucket.
std::vector<std::pair<std::size_t, uint64_t>> lengthsAndBuckets() {
  std::vector<std::pair<std::size_t, uint64_t>> cases;
  std::vector<std::size_t> bucket_lengths;
  for (std::size_t length = 1; length <= 200; ++length) bucket_lengths.push_back(length);
  for (std::size_t length : {250, 255, 256, 257, 300, 384, 385, 513}) bucket_lengths.push_back(length);
  for (std::size_t length : bucket_lengths) {
    cases.push_back({length, 1});            // one bucket
    cases.push_back({3 * length, 3});        // three whole buckets
    cases.push_back({3 * length - 1, 3});    // the last one a sample short, or b = length - 1 ...
    cases.push_back({5 * length + 1, 5});    // ... or a last bucket of a few samples
  }
  for (std::size_t n : {1, 2, 7, 800, 1601, 5000}) {
    for (uint64_t buckets : {1, 3, 800, 1200}) cases.push_back({n, buckets});
  }
  return cases;
}

TEST(TraceReductionEquivalence, MinMaxFollowsTheScanRule) {
  std::mt19937_64 random(21);
  for (const auto& [n, buckets] : lengthsAndBuckets()) {
    for (const Fill fill : {Fill::ties, Fill::ties_and_nans, Fill::noise, Fill::noise_and_nans}) {
      const std::vector<double> samples = samplesOf(random, n, fill);
      SCOPED_TRACE(testing::Message() << "n=" << n << " buckets=" << buckets << " fill=" << static_cast<int>(fill));
      ValueSpan span;
      expectSamePoints(reduceMinMax(samples, buckets, &span), scanReference(samples, buckets));
      expectSameSpan(span, spanReference(samples, buckets));
    }
  }
}

// One extreme alone at every position of a bucket; two equal ones, or a NaN and the extreme,
// at every pair of positions.
TEST(TraceReductionEquivalence, ExtremesAndNansAtEveryPosition) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t length : {31, 33, 64, 97}) {
    for (double extreme : {-2.0, 2.0}) {
      for (double partner : {extreme, nan}) {
        std::vector<double> samples(length, 0.5);
        for (std::size_t p = 0; p < length; ++p) {
          samples[p] = extreme;
          expectSamePoints(reduceMinMax(samples, 1), scanReference(samples, 1));
          for (std::size_t q = 0; q < length; ++q) {
            if (q == p) continue;
            samples[q] = partner;
            SCOPED_TRACE(testing::Message() << "length=" << length << " extreme=" << extreme << " at " << p
                                            << ", " << partner << " at " << q);
            expectSamePoints(reduceMinMax(samples, 1), scanReference(samples, 1));
            samples[q] = 0.5;
          }
          samples[p] = 0.5;
        }
      }
    }
  }
}

// Reduction of the whole magnitude trace by the plain scan.
std::vector<TracePoint> magnitudeReference(const Packet& packet, uint64_t buckets) {
  return scanReference(magnitudeTrace(packet), buckets);
}

TEST(TraceReductionEquivalence, FusedMagnitudeEqualsReducingTheWholeTrace) {
  std::mt19937_64 random(22);
  for (const auto& [n, buckets] : lengthsAndBuckets()) {
    for (const Fill fill : {Fill::ties_and_nans, Fill::noise, Fill::noise_and_nans}) {
      Packet packet;
      packet.channel_count = 2;
      packet.ch1 = samplesOf(random, n, fill);
      packet.ch2 = samplesOf(random, n + 3, fill);  // the longer channel is cut to the frame count
      SCOPED_TRACE(testing::Message() << "n=" << n << " buckets=" << buckets << " fill=" << static_cast<int>(fill));
      ValueSpan squares;
      expectSamePoints(reduceMagnitudeMinMax(packet, buckets, &squares), magnitudeReference(packet, buckets));
      std::vector<double> sums;
      for (std::size_t i = 0; i < n; ++i) sums.push_back(packet.ch1[i] * packet.ch1[i] + packet.ch2[i] * packet.ch2[i]);
      const ValueSpan expected = spanReference(sums, buckets);
      EXPECT_EQ(squares.complete, expected.complete);
      if (expected.complete) {  // sums with the same roots may stand for the extremes
        EXPECT_EQ(std::sqrt(squares.low), std::sqrt(expected.low));
        EXPECT_EQ(std::sqrt(squares.high), std::sqrt(expected.high));
      }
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
    for (uint64_t buckets : {1, 5, 200, 800}) {
      expectSamePoints(reduceMagnitudeMinMax(packet, buckets), magnitudeReference(packet, buckets));
    }
  }
  Packet one_channel;
  one_channel.ch1 = {1.0, 2.0};
  EXPECT_TRUE(reduceMagnitudeMinMax(one_channel, 800).empty());
}

// A NaN in both channels of a frame: the magnitude carries CH2's, in the whole trace and in
// every reduction of it.
TEST(TraceReductionEquivalence, MagnitudeOfTwoNansIsTheSecondChannels) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& [a, b] : {std::pair{nan, -nan}, std::pair{-nan, nan}}) {
    for (std::size_t at : {std::size_t{0}, std::size_t{40}, std::size_t{99}}) {
      Packet packet;
      packet.channel_count = 2;
      packet.ch1.assign(100, 1.0);
      packet.ch2.assign(100, 2.0);
      packet.ch1[at] = a;
      packet.ch2[at] = b;
      EXPECT_EQ(std::signbit(magnitudeTrace(packet)[at]), std::signbit(b));
      for (uint64_t buckets : {1, 2, 100}) {
        SCOPED_TRACE(testing::Message() << "NaNs at " << at << " buckets=" << buckets);
        expectSamePoints(reduceMagnitudeMinMax(packet, buckets), magnitudeReference(packet, buckets));
        expectSamePoints(reducePacket(packet, buckets, true).magnitude, magnitudeReference(packet, buckets));
      }
    }
  }
}

// The packet's reductions in one pass give what the single reductions give, on packets whose
// lists fit the frame count and on packets whose lists do not.
TEST(TraceReductionEquivalence, PacketReductionEqualsTheSingleOnes) {
  std::mt19937_64 random(24);
  for (const auto& [n, buckets] : lengthsAndBuckets()) {
    for (int shape = 0; shape < 5; ++shape) {
      Packet packet;
      packet.channel_count = shape == 4 ? 1 : 2;
      packet.ch1 = samplesOf(random, n, Fill::ties_and_nans);
      packet.ch2 = samplesOf(random, shape == 1 ? n + 2 : shape == 2 ? n / 2 : n, Fill::noise_and_nans);
      packet.has_di1_trace = shape == 3;
      if (packet.has_di1_trace) packet.di1.assign(n - n / 3, 0);  // a shorter trace lowers the frame count
      for (bool magnitude : {true, false}) {
        SCOPED_TRACE(testing::Message() << "n=" << n << " buckets=" << buckets << " shape=" << shape
                                        << " magnitude=" << magnitude);
        const PacketReduction reduced = reducePacket(packet, buckets, magnitude);
        ValueSpan ch1, ch2, squares;
        expectSamePoints(reduced.ch1, reduceMinMax(packet.ch1, buckets, &ch1));
        expectSameSpan(reduced.ch1_span, ch1);
        if (packet.channel_count > 1) {
          expectSamePoints(reduced.ch2, reduceMinMax(packet.ch2, buckets, &ch2));
          expectSameSpan(reduced.ch2_span, ch2);
        } else {
          EXPECT_TRUE(reduced.ch2.empty());
        }
        if (magnitude) {
          expectSamePoints(reduced.magnitude, reduceMagnitudeMinMax(packet, buckets, &squares));
          expectSameSpan(reduced.square_span, squares);
        } else {
          EXPECT_TRUE(reduced.magnitude.empty());
        }
      }
    }
  }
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

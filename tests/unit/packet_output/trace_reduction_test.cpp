/*
 * Checks the trace reductions point by point on small inputs worked out by hand, and long
 * irregular data against extremes found with the standard library. Results are converted to frame
 * and value pairs, so that whole lists can be compared in order. The magnitude and frame count
 * tests use packets whose lists differ in length, to show which ones limit the result.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "packet_output/trace_reduction.h"

namespace {

using Points = std::vector<std::pair<uint64_t, double>>;

Points plain(const std::vector<TracePoint>& points) {
  Points result;
  for (const auto& point : points) result.emplace_back(point.frame, point.value);
  return result;
}

TEST(ReduceMinMax, SmallCases) {
  struct Case {
    const char* name;
    std::vector<double> samples;
    uint64_t buckets;
    Points expected;
  };
  // In the last row 7 / 3 rounds up to buckets of three: frames 0 to 2, 3 to 5, and 6 alone. Frame
  // 6 is its bucket's only extreme and also the final sample, yet appears once.
  const std::vector<Case> cases = {
      {"empty", {}, 800, {}},
      {"one sample a bucket keeps every sample", {0.5, -1, 2, 2, 7}, 800, {{0, 0.5}, {1, -1}, {2, 2}, {3, 2}, {4, 7}}},
      {"first occurrences of the extremes, then the final sample", {1, 5, -3, 5, -3}, 1, {{1, 5}, {2, -3}, {4, -3}}},
      {"minimum before maximum", {2, -3, 4, 4}, 1, {{1, -3}, {2, 4}, {3, 4}}},
      {"first sample only when it is an extreme", {2, 1, 3}, 1, {{1, 1}, {2, 3}}},
      {"first sample kept as the maximum", {9, 1, 3}, 1, {{0, 9}, {1, 1}, {2, 3}}},
      {"constant, one sample a bucket", std::vector<double>(10, 0.25), 800,
       {{0, 0.25}, {1, 0.25}, {2, 0.25}, {3, 0.25}, {4, 0.25}, {5, 0.25}, {6, 0.25}, {7, 0.25}, {8, 0.25}, {9, 0.25}}},
      {"constant, two buckets of five", std::vector<double>(10, 0.25), 2, {{0, 0.25}, {5, 0.25}, {9, 0.25}}},
      {"short last bucket", {0, 1, 2, 3, 4, 5, 6}, 3, {{0, 0}, {2, 2}, {3, 3}, {5, 5}, {6, 6}}},
  };
  for (const auto& c : cases) EXPECT_EQ(plain(reduceMinMax(c.samples, c.buckets)), c.expected) << c.name;
}

TEST(ReduceMinMax, ThousandSamplesUseBucketsOfTwo) {
  std::vector<double> ramp(1000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<double>(i);
  // The ramp's final sample is already the last bucket's maximum, so no extra point makes it 1001.
  EXPECT_EQ(reduceMinMax(ramp, 800).size(), 1000u);  // 500 buckets, both samples of each
  std::vector<double> flat(1000, 1.0);
  const auto points = reduceMinMax(flat, 800);
  ASSERT_EQ(points.size(), 501u);  // first sample of each bucket plus the final one
  EXPECT_EQ(points[1].frame, 2u);
  EXPECT_EQ(points.back().frame, 999u);
}

// On irregular data every bucket's extremes must survive, in order, within the bound.
TEST(ReduceMinMax, KeepsEveryBucketsExtremesOnLongTraces) {
  std::vector<double> samples(100003);
  uint32_t state = 12345;
  for (auto& sample : samples) {
    // Unsigned arithmetic wraps modulo 2^32, so every run sees the same samples; the top 24 bits
    // divided by 2^24, less 0.5, land in [-0.5, 0.5).
    state = state * 1664525u + 1013904223u;
    sample = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
  }
  const uint64_t buckets = 800;
  const auto points = reduceMinMax(samples, buckets);
  ASSERT_LE(points.size(), 2 * buckets + 1);
  for (std::size_t i = 1; i < points.size(); ++i) ASSERT_LT(points[i - 1].frame, points[i].frame);
  EXPECT_EQ(points.back().frame, samples.size() - 1);
  // 100003 / 800 rounds up to 126, giving 794 buckets. The length must match the reduction's own,
  // or the ranges searched below would straddle its buckets.
  const uint64_t bucket = (samples.size() + buckets - 1) / buckets;
  for (uint64_t start = 0; start < samples.size(); start += bucket) {
    const auto first = samples.begin() + static_cast<std::ptrdiff_t>(start);
    const auto last = samples.begin() + static_cast<std::ptrdiff_t>(std::min<uint64_t>(start + bucket, samples.size()));
    // minmax_element returns the last of equal maxima while the reduction keeps the first, so the
    // check needs data in which no bucket's maximum repeats.
    const auto [low, high] = std::minmax_element(first, last);
    for (const auto extreme : {low, high}) {
      const auto frame = static_cast<uint64_t>(extreme - samples.begin());
      EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                              [&](const TracePoint& p) { return p.frame == frame && p.value == *extreme; }))
          << "bucket at " << start;
    }
  }
}

TEST(Di1StepPoints, CornersOfEachStep) {
  struct Case {
    std::vector<uint8_t> levels;
    Points expected;
  };
  // A change adds the frame before it and the frame after it, so {0, 1, 0} reports frames 0 and 1
  // twice: frames may repeat here, unlike in the min/max points.
  const std::vector<Case> cases = {
      {{}, {}},
      {{1}, {{0, 1}}},
      {{0, 0, 0, 0}, {{0, 0}, {3, 0}}},
      {{1, 1}, {{0, 1}, {1, 1}}},
      {{0, 0, 1, 1, 1, 0}, {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 0}}},
      {{0, 1, 0}, {{0, 0}, {0, 0}, {1, 1}, {1, 1}, {2, 0}}},
      {{1, 0, 0, 0}, {{0, 1}, {0, 1}, {1, 0}, {3, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(plain(di1StepPoints(c.levels)), c.expected) << ::testing::PrintToString(c.levels);
}

Packet twoChannels(std::vector<double> ch1, std::vector<double> ch2) {
  Packet packet;
  packet.index = 1;
  packet.channel_count = 2;
  packet.ch1 = std::move(ch1);
  packet.ch2 = std::move(ch2);
  return packet;
}

TEST(MagnitudeTrace, RootOfSquaresOverTheFrameCount) {
  EXPECT_EQ(magnitudeTrace(twoChannels({3}, {-4})), std::vector<double>{5});
  EXPECT_EQ(magnitudeTrace(twoChannels({3, 0, 1}, {4, -2})), (std::vector<double>{5, 2}));
  EXPECT_TRUE(magnitudeTrace(twoChannels({}, {})).empty());
  Packet single;
  single.ch1 = {3, 4};
  single.ch2 = {4, 3};  // ignored with one channel
  EXPECT_TRUE(magnitudeTrace(single).empty());
}

// Each expectation builds on the packet as the lines before left it, so their order matters;
// has_di1_trace stays true after the clear.
TEST(FrameCount, ShortestOfTheListsThatCount) {
  Packet packet = twoChannels({1, 2, 3, 4}, {1, 2, 3});
  EXPECT_EQ(frameCount(packet), 3u);
  packet.di1 = {0, 1};
  EXPECT_EQ(frameCount(packet), 3u);  // di1 counts only in trace mode
  packet.has_di1_trace = true;
  EXPECT_EQ(frameCount(packet), 2u);
  packet.di1.clear();
  EXPECT_EQ(frameCount(packet), 3u);  // an empty trace does not count
  packet.channel_count = 1;
  EXPECT_EQ(frameCount(packet), 4u);  // ch2 does not count with one channel
}

}  // namespace

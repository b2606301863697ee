// The pairing queue: its rings keep order across wrap-around and growth, and it pairs the ADC
// values and DIN words of blocks of any sizes oldest with oldest, stops where its consumer does,
// and hands a block over where it lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "shared/pairing_queue.h"
#include "shared/sample_queue.h"

namespace {

std::vector<uint32_t> drain(SampleQueue<uint32_t>& queue, std::size_t count) {
  std::vector<uint32_t> taken;
  for (std::size_t i = 0; i < count && !queue.empty(); ++i) {
    taken.push_back(queue.front());
    queue.popFront();
  }
  return taken;
}

TEST(SampleQueue, WrapsAroundInOrder) {
  SampleQueue<uint32_t> queue(4);
  queue.append(std::vector<uint32_t>{1, 2, 3});
  EXPECT_EQ(drain(queue, 2), (std::vector<uint32_t>{1, 2}));
  queue.append(std::vector<uint32_t>{4, 5, 6});  // wraps past the end of the storage
  EXPECT_EQ(queue.size(), 4u);
  EXPECT_EQ(drain(queue, 10), (std::vector<uint32_t>{3, 4, 5, 6}));
  EXPECT_TRUE(queue.empty());
}

TEST(SampleQueue, GrowsWithoutLosingOrder) {
  SampleQueue<uint32_t> queue(4);
  queue.append(std::vector<uint32_t>{1, 2, 3});
  drain(queue, 2);
  queue.append(std::vector<uint32_t>{4, 5, 6, 7, 8, 9, 10});  // more than fits, starting mid-ring
  EXPECT_EQ(queue.size(), 8u);
  queue.append(std::vector<uint32_t>{});
  EXPECT_EQ(drain(queue, 3), (std::vector<uint32_t>{3, 4, 5}));
  queue.append(std::vector<uint32_t>{11, 12, 13});
  EXPECT_EQ(drain(queue, 20), (std::vector<uint32_t>{6, 7, 8, 9, 10, 11, 12, 13}));
}

// A consumer that records every group with its word and takes at most `budget` groups in all;
// once it has stopped short it must not be handed anything more in the same call.
struct Recorder {
  Recorder(std::size_t group_width, std::size_t most_groups) : width(group_width), budget(most_groups) {}

  std::size_t width;
  std::size_t budget;
  std::vector<double> values;
  std::vector<uint32_t> words;
  bool stopped_in_call = false;

  std::size_t operator()(const double* group_values, const uint32_t* group_words, std::size_t count) {
    EXPECT_GT(count, 0u);
    EXPECT_FALSE(stopped_in_call) << "handed pairs after it stopped";
    const std::size_t taken = std::min(count, budget);
    values.insert(values.end(), group_values, group_values + taken * width);
    words.insert(words.end(), group_words, group_words + taken);
    budget -= taken;
    stopped_in_call = taken < count;
    return taken;
  }
};

std::size_t randomBlock(std::mt19937& random, std::size_t most) {
  return std::uniform_int_distribution<std::size_t>(0, most)(random);
}

// Value i is i and word i is i, so a recorded pair shows where each half came from. Blocks of
// random sizes, either side often empty, against budgets that end the pairing anywhere.
template <std::size_t width>
void pairsOldestWithOldest(std::mt19937& random) {
  for (int trial = 0; trial < 500; ++trial) {
    const std::size_t values = std::uniform_int_distribution<std::size_t>(0, 400)(random);
    const std::size_t words = std::uniform_int_distribution<std::size_t>(0, 400 / width)(random);
    std::vector<double> adc(values);
    std::vector<uint32_t> din(words);
    for (std::size_t i = 0; i < values; ++i) adc[i] = static_cast<double>(i);
    for (std::size_t i = 0; i < words; ++i) din[i] = static_cast<uint32_t>(i);
    const std::size_t most = std::uniform_int_distribution<std::size_t>(1, 40)(random);
    const std::size_t budget = trial % 3 == 0 ? std::uniform_int_distribution<std::size_t>(0, 200)(random) : 1000;
    SCOPED_TRACE(testing::Message() << "width " << width << ", trial " << trial << ": " << values << " values, "
                                    << words << " words, blocks of up to " << most << ", budget " << budget);

    PairingQueue<width> queue(2);
    Recorder take(width, budget);
    std::size_t adc_at = 0, din_at = 0;
    while (adc_at < values || din_at < words) {
      const std::size_t adc_size = std::min(values - adc_at, randomBlock(random, most * width));
      const std::size_t din_size = std::min(words - din_at, randomBlock(random, most));
      take.stopped_in_call = false;
      queue.pair(std::span(adc).subspan(adc_at, adc_size), std::span(din).subspan(din_at, din_size), take);
      adc_at += adc_size;
      din_at += din_size;
    }

    const std::size_t paired = std::min({values / width, words, budget});
    ASSERT_EQ(take.words.size(), paired);
    for (std::size_t k = 0; k < paired; ++k) {
      ASSERT_EQ(take.words[k], k);
      for (std::size_t v = 0; v < width; ++v) ASSERT_EQ(take.values[k * width + v], static_cast<double>(k * width + v));
    }
    EXPECT_EQ(queue.queuedAdc(), values - paired * width);
    EXPECT_EQ(queue.queuedDin(), words - paired);
  }
}

TEST(PairingQueue, PairsOldestWithOldestAcrossBlocksOfAnySize) {
  std::mt19937 random(77);
  pairsOldestWithOldest<1>(random);
  pairsOldestWithOldest<2>(random);
}

// Nothing queued: the block is handed over where it lies. A value left over from a group waits,
// and the next block's first value completes the group in the queue, the rest again in place.
TEST(PairingQueue, HandsTheBlockOverFromTheDecodeBuffers) {
  struct Run {
    const double* values;
    const uint32_t* words;
    std::size_t count;
  };
  std::vector<Run> runs;
  auto take = [&](const double* values, const uint32_t* words, std::size_t count) {
    runs.push_back({values, words, count});
    return count;
  };

  PairingQueue<2> queue(4);
  const std::vector<double> first_adc{1, 2, 3, 4, 5};
  const std::vector<uint32_t> first_din{10, 20, 30};
  queue.pair(first_adc, first_din, take);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].values, first_adc.data());
  EXPECT_EQ(runs[0].words, first_din.data());
  EXPECT_EQ(runs[0].count, 2u);
  EXPECT_EQ(queue.queuedAdc(), 1u);
  EXPECT_EQ(queue.queuedDin(), 1u);

  const std::vector<double> second_adc{6, 7, 8, 9, 10};
  const std::vector<uint32_t> second_din{40, 50};
  runs.clear();
  queue.pair(second_adc, second_din, take);
  ASSERT_EQ(runs.size(), 2u);
  // The group of 5 and 6 with the queued word 30, from the queue.
  EXPECT_EQ(runs[0].values[0], 5.0);
  EXPECT_EQ(runs[0].values[1], 6.0);
  EXPECT_EQ(runs[0].words[0], 30u);
  EXPECT_EQ(runs[0].count, 1u);
  EXPECT_EQ(runs[1].values, second_adc.data() + 1);
  EXPECT_EQ(runs[1].words, second_din.data());
  EXPECT_EQ(runs[1].count, 2u);
  EXPECT_TRUE(queue.empty());
}

// What the backlog limits are measured in: DIN words, and the groups their ADC values make,
// with the queued values and the block's together.
TEST(PairingQueue, BacklogCountsWholeGroupsOnceTheBlockIsIn) {
  auto ignore = [](const double*, const uint32_t*, std::size_t) { return std::size_t{0}; };
  PairingQueue<2> frames(4);
  frames.pair(std::vector<double>{1, 2, 3}, {}, ignore);  // a frame and a lone CH1 value
  EXPECT_EQ(frames.groupsCompletedBy(0), 0u);
  EXPECT_EQ(frames.groupsCompletedBy(1), 1u);
  EXPECT_EQ(frames.groupsCompletedBy(4), 2u);
  EXPECT_FALSE(frames.wouldExceed(2, 2, 2));  // 5 values make 2 frames
  EXPECT_TRUE(frames.wouldExceed(2, 3, 0));
  EXPECT_TRUE(frames.wouldExceed(2, 0, 3));

  PairingQueue<1> samples(4);
  samples.pair({}, std::vector<uint32_t>{1, 2}, ignore);
  EXPECT_FALSE(samples.wouldExceed(3, 3, 1));
  EXPECT_TRUE(samples.wouldExceed(3, 4, 0));
  EXPECT_TRUE(samples.wouldExceed(3, 0, 2));
}

}  // namespace

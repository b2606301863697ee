// The window assembler fed whole blocks against the same values fed one at a time, which
// takes every frame and every level through the queues and the general gate step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "gate/gate_window_assembler.h"
#include "unit/gate/gate_fixtures.h"

namespace {

struct Stream {
  std::vector<double> adc;
  std::vector<uint32_t> din;
};

// START_IN holds its level for runs of random length around a mean that differs from stream
// to stream (a mean of 1 flips it on consecutive frames, from the second frame on); the other
// DIN bits change at random, stay at one random value, or stay clear. CH1 and CH2 of frame i
// are i + 1 and -(i + 1), so a stored sample names its frame and its channel. The DIN stream
// may run a few words ahead or behind.
Stream randomStream(std::mt19937& random, std::size_t frames) {
  const double means[] = {1.0, 2.0, 6.0, 40.0, 400.0};
  const double mean = means[std::uniform_int_distribution<int>(0, 4)(random)];
  auto run_length = [&] { return std::geometric_distribution<std::size_t>(1.0 / mean)(random) + 1; };
  const int surplus = std::uniform_int_distribution<int>(-3, 3)(random);
  const std::size_t words = static_cast<std::size_t>(std::max<int>(0, static_cast<int>(frames) + surplus));

  Stream stream;
  for (std::size_t i = 0; i < frames; ++i) {
    stream.adc.push_back(static_cast<double>(i + 1));
    stream.adc.push_back(-static_cast<double>(i + 1));
  }
  // An odd count leaves the last CH1 value waiting for a partner that never comes.
  if (random() % 4 == 0) stream.adc.push_back(0.5);
  const int other_bits = std::uniform_int_distribution<int>(0, 2)(random);
  const uint32_t fixed_bits = other_bits == 1 ? static_cast<uint32_t>(random()) : 0u;
  bool level = random() % 2 != 0;
  std::size_t left = run_length();
  for (std::size_t i = 0; i < words; ++i) {
    if (left-- == 0) {
      level = !level;
      left = run_length() - 1;
    }
    const uint32_t others = other_bits == 0 ? static_cast<uint32_t>(random()) : fixed_bits;
    stream.din.push_back((others & ~0x8000u) | (level ? 0x8000u : 0u));
  }
  return stream;
}

struct BlockShape {
  std::size_t adc;
  std::size_t din;
};

std::size_t randomSize(std::mt19937& random, std::size_t most) {
  return std::uniform_int_distribution<std::size_t>(0, most)(random);
}

// The module's raw order (CH1, DIN, CH2 of each frame, then whatever one stream has over)
// cut into receives of random sizes, so that a block ends anywhere in a frame.
std::vector<BlockShape> rawCuts(std::mt19937& random, const Stream& stream, std::size_t most) {
  std::vector<bool> is_din;
  std::size_t adc = 0, din = 0;
  while (adc < stream.adc.size() || din < stream.din.size()) {
    const bool din_turn = adc % 2 == 1 && din < stream.din.size() && din <= adc / 2;
    if (din_turn || adc == stream.adc.size()) {
      is_din.push_back(true);
      ++din;
    } else {
      is_din.push_back(false);
      ++adc;
    }
  }
  std::vector<BlockShape> blocks;
  for (std::size_t at = 0; at < is_din.size();) {
    const std::size_t size = std::min(is_din.size() - at, randomSize(random, most));
    const auto cut = is_din.begin() + static_cast<std::ptrdiff_t>(at);
    const auto words = static_cast<std::size_t>(std::count(cut, cut + static_cast<std::ptrdiff_t>(size), true));
    blocks.push_back({size - words, words});
    at += size;
  }
  return blocks;
}

// ADC values and DIN words cut with no relation between the two, so either may be missing.
std::vector<BlockShape> independentCuts(std::mt19937& random, const Stream& stream, std::size_t most) {
  std::vector<BlockShape> blocks;
  for (std::size_t adc = 0, din = 0; adc < stream.adc.size() || din < stream.din.size();) {
    const std::size_t adc_size = std::min(stream.adc.size() - adc, randomSize(random, 2 * most));
    const std::size_t din_size = std::min(stream.din.size() - din, randomSize(random, most));
    blocks.push_back({adc_size, din_size});
    adc += adc_size;
    din += din_size;
  }
  return blocks;
}

// Each store reads the next tick of its own, so last_progress also counts the stores.
struct CountedRun {
  CountedRun(uint32_t target, BuildVariant variant)
      : assembler(target, 1000, variant, [this] { return ++stores; },
                  [this](std::span<const double> ch1, std::span<const double> ch2) {
                    stored(ch1, ch2);
                    starts.push_back(assembler.windowStartFrame());
                  }) {}
  CountedRun(const CountedRun&) = delete;
  CountedRun& operator=(const CountedRun&) = delete;

  uint64_t stores = 0;
  CollectedWindows stored;
  std::vector<uint64_t> starts;
  GateWindowAssembler assembler;
};

void expectSameProgress(const GateWindowAssembler& ours, const GateWindowAssembler& expected) {
  EXPECT_EQ(ours.windowCount(), expected.windowCount());
  EXPECT_EQ(ours.isComplete(), expected.isComplete());
  EXPECT_EQ(ours.processedFrames(), expected.processedFrames());
  EXPECT_EQ(ours.dinSamples(), expected.dinSamples());
  EXPECT_EQ(ours.gateEdges(), expected.gateEdges());
  EXPECT_EQ(ours.initialized(), expected.initialized());
  EXPECT_EQ(ours.previousLevel(), expected.previousLevel());
  EXPECT_EQ(ours.inWindow(), expected.inWindow());
  EXPECT_EQ(ours.lastDinActivity(), expected.lastDinActivity());
  EXPECT_EQ(ours.lastGateEdge(), expected.lastGateEdge());
  EXPECT_EQ(ours.lastProgress(), expected.lastProgress());
}

TEST(GateWindowAssemblerEquivalence, BlocksStoreWhatSingleValuesStore) {
  std::mt19937 random(4242);
  const uint32_t targets[] = {1, 2, 3, 7, 1000};
  const std::size_t largest[] = {1, 3, 17, 100, 100000};
  for (int trial = 0; trial < 2000; ++trial) {
    const BuildVariant variant = trial % 2 == 0 ? BuildVariant::full : BuildVariant::basic;
    const uint32_t target = targets[std::uniform_int_distribution<int>(0, 4)(random)];
    const std::size_t frames = randomSize(random, trial % 10 == 0 ? 3000 : 300);
    const Stream stream = randomStream(random, frames);
    const std::size_t most = largest[std::uniform_int_distribution<int>(0, 4)(random)];
    const bool raw = random() % 3 != 0;
    const std::vector<BlockShape> blocks =
        raw ? rawCuts(random, stream, most) : independentCuts(random, stream, most);
    SCOPED_TRACE(testing::Message() << "trial " << trial << ": "
                                    << (variant == BuildVariant::full ? "full" : "basic") << " target=" << target
                                    << " adc=" << stream.adc.size() << " din=" << stream.din.size()
                                    << (raw ? " raw" : " independent") << " cuts of up to " << most);

    CountedRun whole(target, variant);
    CountedRun single(target, variant);
    std::size_t adc_at = 0, din_at = 0;
    uint64_t now = 2000;
    for (const BlockShape& block : blocks) {
      const auto adc = std::span(stream.adc).subspan(adc_at, block.adc);
      const auto din = std::span(stream.din).subspan(din_at, block.din);
      whole.assembler.addBlock(adc, din, now);
      for (std::size_t i = 0; i < std::max(adc.size(), din.size()); ++i) {
        if (i < adc.size()) single.assembler.addBlock(adc.subspan(i, 1), {}, now);
        if (i < din.size()) single.assembler.addBlock({}, din.subspan(i, 1), now);
      }
      expectSameProgress(whole.assembler, single.assembler);
      if (testing::Test::HasFailure()) return;
      adc_at += block.adc;
      din_at += block.din;
      now += 1 + random() % 3;
    }

    const std::vector<GateWindow>& ours = whole.stored.windows;
    const std::vector<GateWindow>& expected = single.stored.windows;
    ASSERT_EQ(ours.size(), expected.size());
    for (std::size_t w = 0; w < ours.size(); ++w) {
      EXPECT_EQ(ours[w].ch1, expected[w].ch1) << "window " << w;
      EXPECT_EQ(ours[w].ch2, expected[w].ch2) << "window " << w;
    }
    EXPECT_EQ(whole.starts, single.starts);
    if (testing::Test::HasFailure()) return;
  }
}

}  // namespace

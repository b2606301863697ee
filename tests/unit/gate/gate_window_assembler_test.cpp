#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "gate/gate_window_assembler.h"
#include "unit/gate/gate_fixtures.h"

namespace {

std::vector<std::size_t> lengthsOf(const AssemblerFixture& fixture) {
  std::vector<std::size_t> lengths;
  for (const GateWindow& window : fixture.windows()) lengths.push_back(window.ch1.size());
  return lengths;
}

struct PatternCase {
  const char* name;
  std::string levels;
  std::vector<std::size_t> lengths;
  int first_window_start;  // frame of the first window's rising edge
  uint64_t edges;
};

class GateWindowPattern : public testing::TestWithParam<PatternCase> {};

TEST_P(GateWindowPattern, StoresEveryCompleteHighStretch) {
  const PatternCase& c = GetParam();
  AssemblerFixture fixture(100);
  fixture.add(gateBlock(c.levels), 5000);
  GateWindowAssembler& assembler = fixture.assembler;

  EXPECT_EQ(lengthsOf(fixture), c.lengths);
  EXPECT_EQ(assembler.windowCount(), c.lengths.size());
  ASSERT_FALSE(fixture.windows().empty());
  EXPECT_EQ(assembler.firstWindowLength(), c.lengths[0]);
  EXPECT_TRUE(holdsFrames(fixture.windows()[0], c.first_window_start, static_cast<int>(c.lengths[0])));
  // CH1 names the frame it came from: each window began where its first value was taken.
  ASSERT_EQ(fixture.starts.size(), fixture.windows().size());
  for (std::size_t w = 0; w < fixture.starts.size(); ++w)
    EXPECT_EQ(static_cast<double>(fixture.starts[w]), fixture.windows()[w].ch1[0]) << "window " << w;
  EXPECT_EQ(assembler.gateEdges(), c.edges);
  EXPECT_EQ(assembler.processedFrames(), c.levels.size());
  EXPECT_EQ(assembler.dinSamples(), c.levels.size());
  EXPECT_FALSE(assembler.isComplete());
}

std::string highs(std::size_t n) { return std::string(n, '1'); }

INSTANTIATE_TEST_SUITE_P(
    Fixtures, GateWindowPattern,
    testing::Values(
        PatternCase{"LowAtStart", "0011100111000", {3, 3}, 2, 4},
        // The first high stretch is only half seen: its fall is an edge but stores nothing.
        PatternCase{"HighAtStartSkippedToItsFall", "1110011000", {2}, 5, 3},
        PatternCase{"OneFrameWindow", "0100", {1}, 1, 2},
        PatternCase{"WindowsOfDifferentLengths", "0" + highs(24) + "00" + highs(25) + "0" + highs(26) + "0",
                    {24, 25, 26}, 1, 6},
        // A rise with no fall yet is open, not stored.
        PatternCase{"OpenWindowNotStored", "010011", {1}, 1, 3}),
    [](const testing::TestParamInfo<PatternCase>& case_info) { return std::string(case_info.param.name); });

TEST(GateWindowAssembler, GateHighThroughoutStoresNothing) {
  AssemblerFixture fixture(10);
  fixture.add(gateBlock("11111111"), 5000);
  EXPECT_EQ(fixture.assembler.windowCount(), 0u);
  EXPECT_TRUE(fixture.assembler.initialized());
  EXPECT_TRUE(fixture.assembler.previousLevel());
  EXPECT_EQ(fixture.assembler.gateEdges(), 0u);
  EXPECT_FALSE(fixture.assembler.inWindow());
}

TEST(GateWindowAssembler, OddAdcCountCarriesTheCh1ValueIntoTheNextBlock) {
  AssemblerFixture fixture(10);
  const DecodedBlock whole = gateBlock("0111100");
  // Three ADC values: frame 0 and the CH1 half of frame 1; all DIN words come at once.
  DecodedBlock first{{whole.adc.begin(), whole.adc.begin() + 3}, whole.din};
  DecodedBlock second{{whole.adc.begin() + 3, whole.adc.end()}, {}};

  fixture.add(first, 5000);
  EXPECT_EQ(fixture.assembler.processedFrames(), 1u);
  fixture.add(second, 5010);
  EXPECT_EQ(fixture.assembler.processedFrames(), 7u);
  ASSERT_EQ(fixture.assembler.windowCount(), 1u);
  EXPECT_TRUE(holdsFrames(fixture.windows()[0], 1, 4));
}

TEST(GateWindowAssembler, AdcWithoutDinQueuesFramesUntilTheLevelsArrive) {
  AssemblerFixture fixture(10);
  const DecodedBlock whole = gateBlock("0011000");
  fixture.add({whole.adc, {}}, 5000);
  EXPECT_FALSE(fixture.assembler.initialized());
  EXPECT_EQ(fixture.assembler.processedFrames(), 7u);
  EXPECT_EQ(fixture.assembler.dinSamples(), 0u);
  EXPECT_EQ(fixture.assembler.lastDinActivity(), 1000u);
  EXPECT_EQ(fixture.assembler.lastGateEdge(), 1000u);

  fixture.add({{}, whole.din}, 6000);
  EXPECT_EQ(fixture.assembler.lastDinActivity(), 6000u);
  ASSERT_EQ(fixture.assembler.windowCount(), 1u);
  EXPECT_TRUE(holdsFrames(fixture.windows()[0], 2, 2));
}

TEST(GateWindowAssembler, LevelsLaggingOverManyBlocksStillPairInOrder) {
  // Every block brings 7 frames but only 3 levels, then the levels catch up: the frame
  // queue is consumed and compacted many times and must still hand frames out in order.
  const std::string levels = "0" + highs(40) + "0000" + highs(13) + "0" + highs(30) + "00";
  const DecodedBlock whole = gateBlock(levels);
  AssemblerFixture fixture(10);
  std::size_t next_frame = 0, next_level = 0;
  uint64_t now = 2000;
  while (next_level < levels.size()) {
    DecodedBlock block;
    for (int i = 0; i < 7 && next_frame < levels.size(); ++i, ++next_frame) {
      block.adc.push_back(whole.adc[2 * next_frame]);
      block.adc.push_back(whole.adc[2 * next_frame + 1]);
    }
    const std::size_t level_count = next_frame == levels.size() ? 20 : 3;
    for (std::size_t i = 0; i < level_count && next_level < levels.size(); ++i, ++next_level)
      block.din.push_back(whole.din[next_level]);
    fixture.add(block, now++);
  }
  EXPECT_EQ(lengthsOf(fixture), (std::vector<std::size_t>{40, 13, 30}));
  EXPECT_TRUE(holdsFrames(fixture.windows()[0], 1, 40));
  EXPECT_TRUE(holdsFrames(fixture.windows()[1], 45, 13));
  EXPECT_TRUE(holdsFrames(fixture.windows()[2], 59, 30));
  // Where each began in the stream, counted over every block, whichever way they were cut.
  EXPECT_EQ(fixture.starts, (std::vector<uint64_t>{1, 45, 59}));
}

TEST(GateWindowAssembler, TargetOfOneEndsAtTheFirstFallAndIgnoresTheRest) {
  AssemblerFixture fixture(1);
  fixture.add(gateBlock("0110111001"), 5000);
  EXPECT_TRUE(fixture.assembler.isComplete());
  ASSERT_EQ(fixture.assembler.windowCount(), 1u);
  EXPECT_TRUE(holdsFrames(fixture.windows()[0], 1, 2));
  // Only the rise and the fall of the first window were stepped through.
  EXPECT_EQ(fixture.assembler.gateEdges(), 2u);
  EXPECT_FALSE(fixture.assembler.inWindow());

  fixture.add(gateBlock("0110", 100), 5100);
  EXPECT_EQ(fixture.assembler.windowCount(), 1u);
  EXPECT_EQ(fixture.assembler.gateEdges(), 2u);
}

TEST(GateWindowAssembler, TimesComeFromTheBlockTickAndTheStoreTick) {
  AssemblerFixture fixture(10);
  EXPECT_EQ(fixture.assembler.lastProgress(), 1000u);

  fixture.add(gateBlock("000"), 2000);  // first sample: the gate's first reading
  EXPECT_EQ(fixture.assembler.lastGateEdge(), 2000u);
  EXPECT_EQ(fixture.assembler.lastDinActivity(), 2000u);
  fixture.add(gateBlock("000"), 3000);  // no change
  EXPECT_EQ(fixture.assembler.lastGateEdge(), 2000u);
  EXPECT_EQ(fixture.assembler.lastDinActivity(), 3000u);
  EXPECT_EQ(fixture.assembler.lastProgress(), 1000u);

  fixture.store_tick = 4321;  // the store reads its own tick, not the block's
  fixture.add(gateBlock("110"), 4000);
  EXPECT_EQ(fixture.assembler.lastGateEdge(), 4000u);
  EXPECT_EQ(fixture.assembler.lastProgress(), 4321u);
}

// Frames alone, no DIN word: only the frame queue grows.
void addFramesOnly(AssemblerFixture& fixture, std::size_t frames) {
  fixture.assembler.addBlock(std::vector<double>(2 * frames, 0.5), {}, 5000);
}

void addLevelsOnly(AssemblerFixture& fixture, std::size_t levels) {
  fixture.assembler.addBlock({}, std::vector<uint32_t>(levels, 0), 5000);
}

const char* const backlog_message =
    "Internal backlog grew too large while waiting for gate windows. ADC frames and DIN samples are not lining up as "
    "expected.";

TEST(GateWindowAssembler, BacklogOfAMillionPassesAndOneMoreFails) {
  {
    AssemblerFixture fixture(10);
    EXPECT_NO_THROW(addFramesOnly(fixture, 1000000));
    try {
      addFramesOnly(fixture, 1);
      FAIL() << "a frame queue of 1000001 was accepted";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), backlog_message);
    }
  }
  {
    AssemblerFixture fixture(10);
    EXPECT_NO_THROW(addLevelsOnly(fixture, 1000000));
    EXPECT_THROW(addLevelsOnly(fixture, 1), std::runtime_error);
  }
  {
    // The test runs before pairing: a block that would pair down below the limit still fails.
    AssemblerFixture fixture(10);
    addFramesOnly(fixture, 1000001 - 5);
    EXPECT_THROW(fixture.add(gateBlock("00000"), 5000), std::runtime_error);
  }
}

TEST(GateWindowAssembler, BasicBuildHasNoBacklogLimitAndNoCounters) {
  AssemblerFixture basic(10, BuildVariant::basic);
  EXPECT_NO_THROW(addFramesOnly(basic, 1000001));
  EXPECT_NO_THROW(addLevelsOnly(basic, 1000001 + 10));

  // The same windows as the full build, with every counter and tick left alone.
  const DecodedBlock block = gateBlock("1100111000110");
  AssemblerFixture full(10, BuildVariant::full);
  AssemblerFixture lean(10, BuildVariant::basic);
  lean.store_tick = full.store_tick = 7777;
  full.add(block, 5000);
  lean.add(block, 5000);
  ASSERT_EQ(lean.assembler.windowCount(), 2u);
  EXPECT_TRUE(holdsFrames(lean.windows()[0], 4, 3));
  EXPECT_TRUE(holdsFrames(lean.windows()[1], 10, 2));
  EXPECT_EQ(lengthsOf(lean), lengthsOf(full));
  EXPECT_EQ(lean.assembler.lastProgress(), 7777u);
  EXPECT_EQ(lean.assembler.processedFrames(), 0u);
  EXPECT_EQ(lean.assembler.dinSamples(), 0u);
  EXPECT_EQ(lean.assembler.gateEdges(), 0u);
  EXPECT_EQ(full.assembler.gateEdges(), 5u);
}

TEST(GateWindowAssembler, WindowBoundIsSixtyFourTimesTheExpectedFramesAndAtLeastAMillion) {
  const std::vector<std::pair<double, std::size_t>> cases = {
      {0, 1000000},      {25, 1000000},       {15625, 1000000}, {15625.5, 1000032},
      {20000, 1280000},  {20000.01, 1280000}, {2.5e5, 16000000},
      {1e300, 1000000000000000000},  // a gate_hz near 0: no bound that a run could reach
  };
  for (const auto& [expected, bound] : cases)
    EXPECT_EQ(GateWindowAssembler::maxWindowFrames(expected), bound) << expected;
}

struct BoundCase {
  double expected_frames;
  std::size_t bound;
  const char* message;
};

class GateWindowBound : public testing::TestWithParam<BuildVariant> {};

// A window may reach the bound and be stored; one frame more ends the run, whether it comes in
// a steady run of highs or alone. The windows stored before stay counted for the outputs.
TEST_P(GateWindowBound, AWindowOfTheBoundIsStoredAndOneFrameMoreEndsTheRun) {
  const std::vector<BoundCase> cases = {
      {25, 1000000, "START_IN stayed high for more than 1000000 frames (expected 25 per window)"},
      {20000, 1280000, "START_IN stayed high for more than 1280000 frames (expected 20000 per window)"},
  };
  for (const BoundCase& c : cases) {
    // In blocks of 65536 frames, as a receive hands them over, frame k of the levels being first + k.
    const auto feed = [](AssemblerFixture& fixture, const std::string& levels, std::size_t first) {
      for (std::size_t at = 0; at < levels.size(); at += 65536)
        fixture.add(gateBlock(levels.substr(at, 65536), static_cast<int>(first + at)), 5000);
    };
    const auto endsTheRun = [&](AssemblerFixture& fixture, const std::string& levels, std::size_t first) {
      try {
        feed(fixture, levels, first);
        ADD_FAILURE() << "a window past " << c.bound << " frames was accepted";
      } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), c.message);
      }
    };
    {
      AssemblerFixture fixture(10, GetParam(), c.expected_frames);
      feed(fixture, "0" + highs(c.bound) + "0", 0);
      ASSERT_EQ(lengthsOf(fixture), std::vector<std::size_t>{c.bound});
      EXPECT_TRUE(holdsFrames(fixture.windows()[0], 1, static_cast<int>(c.bound)));
      endsTheRun(fixture, "01" + highs(c.bound) + "0", c.bound + 2);
      EXPECT_EQ(fixture.assembler.windowCount(), 1u);
    }
    {
      AssemblerFixture fixture(10, GetParam(), c.expected_frames);
      feed(fixture, "0" + highs(c.bound), 0);
      EXPECT_EQ(fixture.assembler.windowCount(), 0u);
      endsTheRun(fixture, "1", c.bound + 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, GateWindowBound, testing::Values(BuildVariant::full, BuildVariant::basic),
                         [](const testing::TestParamInfo<BuildVariant>& variant) {
                           return variant.param == BuildVariant::full ? "full" : "basic";
                         });

}  // namespace

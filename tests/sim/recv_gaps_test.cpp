// The record of the gaps between receives that E502_SIM_RECV_GAPS asks for.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <sstream>
#include <thread>
#include <vector>

#include "sim_fixture.h"

namespace {

// The parsed record. The maxima start at -1, so one whose line is absent fails the lower-bound
// checks in the tests.
struct GapFile {
  uint64_t gaps = 0;
  double max_ms = -1;
  double entry_to_entry_max_ms = -1;
  std::vector<uint64_t> bounds_ms;  // of the buckets, in file order
  std::vector<uint64_t> counts;

  // Adds up the buckets whose upper bound lies above ms. The answer is exact only if ms is itself
  // a bucket bound: for 2 it takes the buckets up to 4, 8 and so on, but for 3 the bucket up to 4
  // could also hold a gap of 2.5 ms.
  uint64_t countAbove(uint64_t ms) const {
    uint64_t n = 0;
    for (std::size_t b = 0; b < bounds_ms.size(); ++b)
      if (bounds_ms[b] > ms) n += counts[b];
    return n;
  }
};

GapFile readGapFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("no gap file at " + path);
  GapFile file;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "gaps") {
      fields >> file.gaps;
    } else if (key == "max_ms") {
      fields >> file.max_ms;
    } else if (key == "entry_to_entry_max_ms") {
      fields >> file.entry_to_entry_max_ms;
    } else if (key.starts_with("<=") && key.ends_with("ms")) {
      // Cuts two characters from each end: "<=16ms" has six characters, so substr(2, 2) leaves
      // "16".
      file.bounds_ms.push_back(std::stoull(key.substr(2, key.size() - 4)));
      uint64_t count = 0;
      fields >> count;
      file.counts.push_back(count);
    } else {
      // Unknown keys are errors, so a change in the file's format shows up here and is not
      // silently skipped.
      throw std::runtime_error("unexpected line in the gap file: " + line);
    }
    // Catches a known key whose number is missing or malformed.
    if (fields.fail()) throw std::runtime_error("unreadable line in the gap file: " + line);
  }
  return file;
}

class SimRecvGaps : public SimFixture {
 protected:
  // dir_ belongs to the base class, which is constructed first, so the path can be built from it
  // here. The variable is set before a test opens its module.
  SimRecvGaps() : gaps_path_(dir_ + "/gaps.txt") {
    setenv("E502_SIM_RECV_GAPS", gaps_path_.c_str(), 1);
    useScenario("pacing as_fast_as_read\n");
  }
  // The environment belongs to the whole process, so the variable would otherwise stay set for
  // tests that run later.
  ~SimRecvGaps() override { unsetenv("E502_SIM_RECV_GAPS"); }

  // One receive, then each pause followed by another.
  void receiveWithPauses(X502Handle h, const std::vector<int>& pauses_ms) {
    // One more receive than pauses, so the number of gaps equals the number of pauses.
    uint32_t raw[64];
    ASSERT_EQ(api_.X502_Recv(h, raw, 64, 10), 64);
    for (int pause : pauses_ms) {
      std::this_thread::sleep_for(std::chrono::milliseconds(pause));
      ASSERT_EQ(api_.X502_Recv(h, raw, 64, 10), 64);
    }
  }

  std::string gaps_path_;
};

TEST_F(SimRecvGaps, StopWritesAHistogramOfThePausesBetweenReceives) {
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  receiveWithPauses(h, {0, 3, 12, 0, 5});
  EXPECT_FALSE(std::filesystem::exists(gaps_path_)) << "written before the stream stopped";
  ASSERT_EQ(api_.X502_StreamsStop(h), 0);

  const GapFile file = readGapFile(gaps_path_);
  EXPECT_EQ(file.gaps, 5u);
  EXPECT_EQ(std::accumulate(file.counts.begin(), file.counts.end(), uint64_t{0}), file.gaps);
  // Power-of-two buckets from 1 ms, up to the one that holds the longest gap.
  ASSERT_FALSE(file.bounds_ms.empty());
  // The bounds run 1, 2, 4, 8 and so on without holes, even where a bucket in between is empty.
  for (std::size_t b = 0; b < file.bounds_ms.size(); ++b) EXPECT_EQ(file.bounds_ms[b], uint64_t{1} << b);
  EXPECT_GT(file.counts.back(), 0u);
  EXPECT_LE(file.max_ms, static_cast<double>(file.bounds_ms.back()));
  if (file.bounds_ms.size() > 1) {
    // The longest gap must lie in the upper half of the last bucket's range: if it is 12 ms, the
    // last bound is 16 and the gap is above 8. With a single bucket there is no lower neighbour to
    // compare with.
    EXPECT_GT(file.max_ms, static_cast<double>(file.bounds_ms.back() / 2));
  }
  // A sleep lasts at least as long as asked: three pauses above 2 ms, one above 8 ms.
  EXPECT_GE(file.max_ms, 12.0);
  // The pauses of 3, 12 and 5 ms count here, and the 12 ms one again below. Only lower limits are
  // checked because a sleep may last longer than asked.
  EXPECT_GE(file.countAbove(2), 3u);
  EXPECT_GE(file.countAbove(8), 1u);
  // From entry to entry a gap also holds the receive itself.
  EXPECT_GE(file.entry_to_entry_max_ms, file.max_ms);
}

TEST_F(SimRecvGaps, EveryStreamOfAModuleCountsOnlyTheGapsWithinIt) {
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  receiveWithPauses(h, {0, 0});
  ASSERT_EQ(api_.X502_StreamsStop(h), 0);
  EXPECT_EQ(readGapFile(gaps_path_).gaps, 2u);

  // Long enough to stand out as the maximum if the time between the two streams were taken for a
  // gap.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  ASSERT_EQ(api_.X502_StreamsStart(h), 0);
  receiveWithPauses(h, {0, 0});
  // A receive on stopped streams fails and is no gap of any stream.
  ASSERT_EQ(api_.X502_StreamsStop(h), 0);
  uint32_t raw[4];
  EXPECT_EQ(api_.X502_Recv(h, raw, 4, 0), -7);
  // Removes what the stops wrote, so the file read below can only come from freeing the module.
  std::filesystem::remove(gaps_path_);

  // Freeing the module writes the record once more, with both streams' gaps.
  freeModule();
  const GapFile file = readGapFile(gaps_path_);
  // Two gaps from each stream. Neither the pause between them nor the failed receive adds one.
  EXPECT_EQ(file.gaps, 4u);
  EXPECT_LT(file.max_ms, 150.0) << "the pause between the streams was counted";
}

TEST_F(SimRecvGaps, AModuleThatNeverStreamedLeavesTheFileAlone) {
  X502Handle streamed = openModule();
  startStream(api_, streamed, StreamSetup{});
  receiveWithPauses(streamed, {0});
  ASSERT_EQ(api_.X502_StreamsStop(streamed), 0);
  ASSERT_EQ(api_.X502_Free(streamed), 0);
  // The module was freed through api_ directly, so the fixture's handle is cleared to keep it from
  // being freed a second time.
  handle_ = nullptr;

  X502Handle idle = openModule();
  // Stopping without a start succeeds, and neither this nor the free below may replace the first
  // module's record.
  ASSERT_EQ(api_.X502_StreamsStop(idle), 0);
  freeModule();
  // The single gap of the first module is still there; an idle module writing its own record would
  // have left 0.
  EXPECT_EQ(readGapFile(gaps_path_).gaps, 1u);
}

TEST_F(SimRecvGaps, AFileThatCannotBeWrittenIsReportedOnStandardError) {
  // The directory "missing" is never created, so the file cannot be opened. This path takes the
  // place of the one set by the constructor.
  const std::string unwritable = dir_ + "/missing/gaps.txt";
  setenv("E502_SIM_RECV_GAPS", unwritable.c_str(), 1);
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  receiveWithPauses(h, {0});
  // Capturing starts just before the stop, so only its output is compared. The stop itself still
  // returns 0: failing to write the record does not make the call fail.
  testing::internal::CaptureStderr();
  EXPECT_EQ(api_.X502_StreamsStop(h), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Simulated E-502: cannot write the receive gaps to " + unwritable + "\n");
}

}  // namespace

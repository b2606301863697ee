// tessira's HDF5 file when the run ends otherwise than at its target: a stop by the user and a
// stream failure write the stored windows to it as to the CSV, with the outcome; a file that
// cannot be written ends the run with its error and leaves no file under its name, no ".part",
// and an earlier file as it was; a stop before any window leaves none.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "fault/fault_run.h"
#include "fault/gate_fault_run.h"
#include "fault/stopped_run.h"
#include "support/expected_texts.h"
#include "support/hdf5_contents.h"

namespace {

// Test names in GoogleTest may hold only letters, digits and underscores, so "tessira-basic"
// cannot serve as a suffix itself. Every string other than exactly "tessira" gives "basic".
const char* buildName(const std::string& tool) { return tool == "tessira" ? "full" : "basic"; }

// The windows the run's CSV holds, by their lengths.
std::vector<std::string> csvWindowLengths(const std::string& csv) {
  // A window's length is the number of consecutive rows that start with the same number: rows
  // starting 1, 1, 1, 2, 2 give "3" and "2". The lengths are kept as text because the HDF5 values
  // they are compared with are read as strings.
  std::vector<std::string> lengths;
  std::size_t count = 0;
  const std::vector<std::string> lines = linesOf(csv);
  for (std::size_t row = 1; row < lines.size(); ++row) {
    // std::stoul stops at the first character that is not a digit, so only the leading number of
    // each row counts. Row 0 is the header and is never parsed; stoul would throw on a line
    // without a leading number.
    if (row > 1 && std::stoul(lines[row]) != std::stoul(lines[row - 1])) {
      lengths.push_back(std::to_string(count));
      count = 0;
    }
    ++count;
  }
  // No later row closes the last window, so it is added here. A CSV with a header alone gives an
  // empty list.
  if (count > 0) lengths.push_back(std::to_string(count));
  return lengths;
}

class GateHdf5Ends : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!h5pyAvailable()) GTEST_SKIP() << kNoH5py;
  }
};

TEST_P(GateHdf5Ends, AStopByTheUserWritesTheStoredWindows) {
  // At 200 windows a second a million windows would take 5000 seconds, so the signal ends the run
  // and not the target. Both formats are asked for so that the CSV can check the HDF5 file.
  const FaultRun run = stoppedAfterStart(
      faultInvocation(GetParam(), {"clock_hz:200000", "gate_hz:200", "windows:1000000", "format:both"},
                      scenarioText("gate_slow_windows.txt")),
      SIGINT, 500);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::size_t stored = capturedWindows(run.result.out);
  ASSERT_GT(stored, 0u) << run.result.out;
  EXPECT_NE(run.result.out.find("HDF5: tessira.h5\n"), std::string::npos) << run.result.out;
  EXPECT_FALSE(fileExists(run.path("tessira.h5.part")));
  const std::optional<JsonValue> h5 = hdf5Contents(run.path("tessira.h5"));
  ASSERT_TRUE(h5);
  EXPECT_EQ((*h5)["attrs"]["outcome"].text, "stopped by user");
  const std::vector<std::string> lengths = (*h5)["datasets"]["window_length"]["values"].strings();
  EXPECT_EQ(lengths.size(), stored);
  // Equal counts could still hide windows cut at other rows; this compares each length in order.
  EXPECT_EQ(lengths, csvWindowLengths(readFile(run.path("tessira.csv"))));
}

TEST_P(GateHdf5Ends, AStreamFailureWritesTheStoredWindowsWithTheError) {
  const FaultRun run = runFault(faultInvocation(GetParam(), {"windows:1000", "clock_wait_ms:300", "format:hdf5"},
                                                scenarioText("gate_windows_then_clock_stops.txt")));
  ASSERT_EQ(run.result.exit_code, 1) << run.result.err;
  const std::string error = "External ADC clock stalled before capture completed.";
  // Only the end of the error text is compared, so a warning printed earlier does not matter.
  EXPECT_TRUE(run.result.err.ends_with("Error: " + error + "\n")) << run.result.err;
  const std::size_t stored = capturedWindows(run.result.out);
  ASSERT_GT(stored, 0u) << run.result.out;
  EXPECT_FALSE(fileExists(run.path("tessira.csv")));
  const std::optional<JsonValue> h5 = hdf5Contents(run.path("tessira.h5"));
  ASSERT_TRUE(h5);
  EXPECT_EQ((*h5)["attrs"]["outcome"].text, "failed: " + error);
  EXPECT_EQ((*h5)["datasets"]["window_length"]["values"].items.size(), stored);
}

TEST_P(GateHdf5Ends, AStopBeforeAnyWindowLeavesNoFileAndAnEarlierOneAsItWas) {
  for (const bool earlier : {false, true}) {
    // The long window wait and the large buffer keep a timeout or an overrun from ending the run
    // before the signal does.
    const ToolInvocation invocation =
        faultInvocation(GetParam(), {"windows:10", "window_wait_ms:60000", "buffer_words:4194304", "format:hdf5"},
                        scenarioText("gate_stuck_low.txt"));
    if (earlier) writeText(invocation.working_dir + "/tessira.h5", "an earlier run's file\n");
    const FaultRun run = stoppedAfterStart(invocation, SIGINT, 300);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    EXPECT_TRUE(run.result.out.ends_with("Capture stopped by user after 0 of 10 windows\n")) << run.result.out;
    // Without an earlier file none may appear; with one it must still be there.
    EXPECT_EQ(fileExists(run.path("tessira.h5")), earlier);
    if (earlier) {
      EXPECT_EQ(readFile(run.path("tessira.h5")), "an earlier run's file\n");
    }
    EXPECT_FALSE(fileExists(run.path("tessira.h5.part")));
  }
}

// Windows of 400 bytes a channel: the file passes the limit within the first 300 windows.
TEST_P(GateHdf5Ends, AFileSizeLimitEndsTheRunWithTheFilesError) {
  // 102400 bytes hold 256 windows of one channel at 400 bytes each, far fewer than the 2000 asked
  // for.
  constexpr uint64_t limit = 100 * 1024;
  for (const bool earlier : {false, true}) {
    ToolInvocation invocation =
        faultInvocation(GetParam(), {"windows:2000", "format:hdf5"},
                        scenarioText("gate_defaults.txt", "pacing as_fast_as_read\n"));
    if (earlier) writeText(invocation.working_dir + "/tessira.h5", "an earlier run's file\n");
    const FaultRun run = runFault(withFileSizeLimit(invocation, limit));
    // Passing a file size limit raises SIGXFSZ, which by default kills the process. The write
    // returns "File too large" only if that signal is ignored or handled.
    ASSERT_EQ(run.result.signal, 0) << "the tool was ended by a signal";
    EXPECT_EQ(run.result.exit_code, 1);
    EXPECT_EQ(run.result.err, kGateReferenceWarning + "Error: Cannot write HDF5 file: tessira.h5 (File too large)\n");
    EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
    EXPECT_EQ(fileExists(run.path("tessira.h5")), earlier);
    if (earlier) {
      EXPECT_EQ(readFile(run.path("tessira.h5")), "an earlier run's file\n");
    }
    EXPECT_FALSE(fileExists(run.path("tessira.h5.part")));
    EXPECT_FALSE(fileExists(run.path("tessira.csv")));
    EXPECT_FALSE(fileExists(run.path("tessira.svg")));
    // The run's record is still written after the failure and carries the same error as stderr.
    EXPECT_NE(readFile(run.path("tessira.run.json")).find("\"error\": \"Cannot write HDF5 file: tessira.h5 (File too large)\""),
              std::string::npos);
    expectModuleReleased(run, true);
  }
}

// Each test above runs once for each tool, with the suffix "full" or "basic".
INSTANTIATE_TEST_SUITE_P(BothBuilds, GateHdf5Ends, testing::Values("tessira", "tessira-basic"),
                         [](const testing::TestParamInfo<std::string>& case_info) {
                           return std::string(buildName(case_info.param));
                         });

}  // namespace

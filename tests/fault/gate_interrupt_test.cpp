// Ctrl+C (and the other stop signals) once tessira captures: the run ends at its next check with
// the windows stored so far written as a normal end of that many windows writes them, after a
// line that says so; with none stored, that line alone, and no file is written or changed.
#include <gtest/gtest.h>

#include <csignal>

#include "fault/fault_run.h"
#include "fault/gate_fault_run.h"
#include "fault/stopped_run.h"
#include "support/expected_texts.h"

namespace {

// 200 windows a second, each of 250 frames: a capture that long never ends by itself in a test.
const std::vector<std::string> kSlowGate = {"clock_hz:200000", "gate_hz:200"};

std::vector<std::string> withWindows(std::vector<std::string> args, const char* windows) {
  args.push_back(std::string("windows:") + windows);
  return args;
}

struct StopCase {
  const char* tool;
  int signal_number;
};

void PrintTo(const StopCase& c, std::ostream* os) { *os << c.tool << " " << c.signal_number; }

class GateInterrupt : public testing::TestWithParam<StopCase> {};

TEST_P(GateInterrupt, WritesTheStoredWindowsAndEndsNormally) {
  const StopCase& c = GetParam();
  const std::string scenario = scenarioText("gate_slow_windows.txt");
  const FaultRun run =
      stoppedAfterStart(faultInvocation(c.tool, withWindows(kSlowGate, "1000000"), scenario), c.signal_number, 500);
  ASSERT_EQ(run.result.exit_code, 0) << "signal " << run.result.signal << "\n" << run.result.err;
  EXPECT_EQ(run.result.err, "");

  const std::size_t stored = capturedWindows(run.result.out);
  ASSERT_GT(stored, 0u) << run.result.out;
  const std::string count = std::to_string(stored);
  EXPECT_NE(run.result.out.find("  target windows: 1000000\nCapture stopped by user after " + count +
                                " of 1000000 windows\nCaptured windows: " + count + "\n"),
            std::string::npos)
      << run.result.out;
  // Windows are cut from the stream as it comes, so the first ones of a longer run are these.
  expectOutputsOfTheStoredWindows(run, undisturbedGateRun(c.tool, scenario, kSlowGate, stored));
  expectModuleReleased(run, true);
}

INSTANTIATE_TEST_SUITE_P(Signals, GateInterrupt,
                         testing::Values(StopCase{"tessira", SIGINT}, StopCase{"tessira-basic", SIGINT},
                                         StopCase{"tessira", SIGTERM}, StopCase{"tessira-basic", SIGHUP}),
                         [](const testing::TestParamInfo<StopCase>& case_info) {
                           const int number = case_info.param.signal_number;
                           return std::string(case_info.param.tool[7] == '-' ? "Basic" : "Full") +
                                  (number == SIGINT ? "Int" : number == SIGTERM ? "Term" : "Hup");
                         });

// A gate that never rises: nothing is stored when the stop comes.
struct NothingStoredCase {
  const char* name;
  const char* tool;
  bool earlier_outputs;
};

void PrintTo(const NothingStoredCase& c, std::ostream* os) { *os << c.name; }

class GateInterruptBeforeAnyWindow : public testing::TestWithParam<NothingStoredCase> {};

TEST_P(GateInterruptBeforeAnyWindow, PrintsTheLineAloneAndLeavesTheFolderAsItWas) {
  const NothingStoredCase& c = GetParam();
  // At the default 2 MHz clock the default buffer lasts 65 ms, which a sanitizer build on a
  // busy machine can overrun before the stop; a second of buffer keeps this about the stop.
  const ToolInvocation invocation =
      faultInvocation(c.tool, {"windows:10", "window_wait_ms:60000", "buffer_words:4194304"},
                      scenarioText("gate_stuck_low.txt"));
  if (c.earlier_outputs) {
    writeText(invocation.working_dir + "/tessira.csv", "an earlier run's windows\n");
    writeText(invocation.working_dir + "/tessira.svg", "an earlier run's picture\n");
  }
  const std::map<std::string, std::string> before = folderContents(invocation.working_dir);
  const FaultRun run = stoppedAfterStart(invocation, SIGINT, 300);
  ASSERT_EQ(run.result.exit_code, 0) << "signal " << run.result.signal << "\n" << run.result.err;
  EXPECT_EQ(run.result.err, kGateReferenceWarning);
  EXPECT_TRUE(run.result.out.ends_with("  target windows: 10\nCapture stopped by user after 0 of 10 windows\n"))
      << run.result.out;
  std::map<std::string, std::string> after = folderContents(run.dir);
  after.erase("sim-trace.txt");
  // The run's record alone says that it ran (see run_record_test.cpp).
  EXPECT_NE(after["tessira.run.json"].find("\n  \"outcome\": \"stopped by user\",\n"), std::string::npos);
  after.erase("tessira.run.json");
  EXPECT_EQ(after, before);
  expectModuleReleased(run, true);
}

INSTANTIATE_TEST_SUITE_P(Runs, GateInterruptBeforeAnyWindow,
                         testing::Values(NothingStoredCase{"FirstRun_full", "tessira", false},
                                         NothingStoredCase{"FirstRun_basic", "tessira-basic", false},
                                         NothingStoredCase{"BesideEarlierOutputs_full", "tessira", true}),
                         [](const testing::TestParamInfo<NothingStoredCase>& case_info) {
                           return std::string(case_info.param.name);
                         });

}  // namespace

// tessira under faults: the module failing mid-run, the tool stalled longer than the module's
// buffer holds, Ctrl+C (no handler: the process ends at once), and outputs that cannot be
// opened. A failure during the capture writes no output; a failed output leaves the ones
// before it complete and nothing else changed.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "fault/fault_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kEarlierRun = "left by an earlier run\n";
const std::string kReferenceWarning =
    "Warning: X502_SetExtRefFreqValue(2e+06) failed, continuing with nominal timing only: err=-8 (External reference "
    "frequency out of range)\n";

// A capture far longer than any test, so every fault meets it under way.
const std::vector<std::string> kLongCapture = {"windows:1000000"};

void expectNothingWritten(const FaultRun& run) {
  EXPECT_FALSE(fs::exists(run.path("tessira.csv")));
  EXPECT_FALSE(fs::exists(run.path("tessira.svg")));
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
}

struct StreamFault {
  const char* name;
  std::string scenario_extra;
  std::string message;
};

void PrintTo(const StreamFault& c, std::ostream* os) { *os << c.name; }

class GateStreamFault : public testing::TestWithParam<StreamFault> {};

TEST_P(GateStreamFault, EndsWithItsMessageAndWritesNothing) {
  const StreamFault& c = GetParam();
  // As fast as the tool reads: at the real 4 million words/s a loaded machine overflows first.
  const FaultRun run = runFault(faultInvocation(
      "tessira", kLongCapture, scenarioText("gate_defaults.txt", "pacing as_fast_as_read\n" + c.scenario_extra)));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kReferenceWarning + "Error: " + c.message + "\n");
  expectNothingWritten(run);
  expectModuleReleased(run, true);
}

INSTANTIATE_TEST_SUITE_P(
    MidRun, GateStreamFault,
    testing::Values(
        // Half a second of stream: ten thousand windows are held when the transfer fails.
        StreamFault{"TransferFails", "recv_fail_after 2000000\n", "X502_Recv failed: err=-12 (Data transfer failed)"},
        StreamFault{"ModuleGoneAway", "recv_fail_after 1000001 -3\n", "X502_Recv failed: err=-3 (Module is not open)"},
        StreamFault{"InvalidRawWord", "force X502_ProcessData -10 after=40\n",
                    "Process ADC+DIN data: err=-10 (Invalid word in the raw data)"},
        StreamFault{"BufferOverflowReported", "overflow_after 1500000\n",
                    "Process ADC+DIN data: err=-11 (Input stream buffer overflow)"}),
    [](const testing::TestParamInfo<StreamFault>& case_info) { return std::string(case_info.param.name); });

// A 200 kHz clock gives 400000 words/s, which a sanitizer build on a loaded machine still keeps
// up with; the 262144 words of buffer then last 0.65 s. Stopped for 1.5 s, the tool must meet
// the overflow, not a silent gap between two windows.
TEST(GateStall, LongerThanTheBufferGivesTheOverflowMessage) {
  const ToolInvocation invocation = faultInvocation(
      "tessira", {"windows:1000000", "clock_hz:200000", "gate_hz:2000"},
      scenarioText("gate_defaults.txt", "clock_hz 200kHz\nstart_in square freq=2kHz duty=0.5 phase=10us\n"));
  RunningTool tool(invocation);
  ASSERT_TRUE(waitForStreamStart(invocation.working_dir, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tool.sendSignal(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  tool.sendSignal(SIGCONT);
  const FaultRun run{finishWithin(tool, 30000), invocation.working_dir};
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Process ADC+DIN data: err=-11 (Input stream buffer overflow)\n");
  expectNothingWritten(run);
  expectModuleReleased(run, true);
}

TEST(GateInterrupt, EndsAtOnceAndWritesNothing) {
  const ToolInvocation invocation = faultInvocation("tessira", kLongCapture, scenarioText("gate_defaults.txt"));
  RunningTool tool(invocation);
  ASSERT_TRUE(waitForStreamStart(invocation.working_dir, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tool.sendSignal(SIGINT);
  const FaultRun run{finishWithin(tool, 30000), invocation.working_dir};
  EXPECT_EQ(run.result.signal, SIGINT);
  expectNothingWritten(run);
}

struct PathFault {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const std::string& dir)> prepare;
  std::string message;
  bool csv_written;
};

void PrintTo(const PathFault& c, std::ostream* os) { *os << c.name; }

class GatePathFault : public testing::TestWithParam<std::tuple<const char*, PathFault>> {};

TEST_P(GatePathFault, EndsWithItsMessageAfterTheCapture) {
  const auto& [tool, c] = GetParam();
  std::vector<std::string> args = c.args;
  args.push_back("windows:20");
  const ToolInvocation invocation = faultInvocation(tool, args, scenarioText("gate_defaults.txt"));
  const std::string dir = invocation.working_dir;
  // An earlier run's picture must survive a failed CSV.
  if (!c.csv_written) writeText(dir + "/tessira.svg", kEarlierRun);
  if (c.prepare) c.prepare(dir);
  const FaultRun run = runFault(invocation);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kReferenceWarning + "Error: " + c.message + "\n");
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
  expectModuleReleased(run, true);
  if (c.csv_written) {
    EXPECT_EQ(linesOf(readFile(run.path("tessira.csv"))).size(), 1u + 20u * 25u);
  } else {
    EXPECT_EQ(readFile(run.path("tessira.svg")), kEarlierRun);
  }
}

// The disk fills while an output is written: the windows exist only in memory, so a cut file
// must end the run with an error, not with a summary that reports success.
TEST(GateDiskFull, CsvThatDoesNotFitEndsWithAnError) {
  const FaultRun run = runFault(
      withFileSizeLimit(faultInvocation("tessira", {"windows:200"}, scenarioText("gate_defaults.txt")), 100 * 1024));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kReferenceWarning + "Error: Cannot write CSV: tessira.csv\n");
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
  EXPECT_FALSE(fs::exists(run.path("tessira.svg")));
  expectModuleReleased(run, true);
}

TEST(GateDiskFull, SvgThatDoesNotFitEndsWithAnErrorAfterTheCsv) {
  // Twenty windows of CSV take about 21 kB; their picture takes over 30 kB.
  const FaultRun run = runFault(withFileSizeLimit(
      faultInvocation("tessira", {"windows:20", "plot_windows:20"}, scenarioText("gate_defaults.txt")), 28 * 1024));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kReferenceWarning + "Error: Cannot write SVG: tessira.svg\n");
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
  EXPECT_EQ(linesOf(readFile(run.path("tessira.csv"))).size(), 1u + 20u * 25u);
  expectModuleReleased(run, true);
}

void makeFolder(const std::string& path) { fs::create_directory(path); }

INSTANTIATE_TEST_SUITE_P(
    Outputs, GatePathFault,
    testing::Combine(
        testing::Values("tessira", "tessira-basic"),
        testing::Values(
            PathFault{"CsvIsAFolder", {}, [](const std::string& dir) { makeFolder(dir + "/tessira.csv"); },
                      "Cannot open CSV for writing: tessira.csv", false},
            PathFault{"CsvBelowAFile", {"csv:plain/out.csv"},
                      [](const std::string& dir) { writeText(dir + "/plain", "a file, not a folder\n"); },
                      "Cannot open CSV for writing: plain/out.csv", false},
            PathFault{"CsvPathEmpty", {"csv:"}, nullptr, "Cannot open CSV for writing: ", false},
            PathFault{"SvgIsAFolder", {}, [](const std::string& dir) { makeFolder(dir + "/tessira.svg"); },
                      "Cannot open SVG for writing: tessira.svg", true},
            PathFault{"SvgPathEmpty", {"svg:"}, nullptr, "Cannot open SVG for writing: ", true})),
    [](const testing::TestParamInfo<std::tuple<const char*, PathFault>>& case_info) {
      return std::string(std::get<1>(case_info.param).name) +
             (std::string(std::get<0>(case_info.param)) == "tessira" ? "_full" : "_basic");
    });

}  // namespace

// tessira under faults: the module failing mid-run, the tool stalled longer than the module's
// buffer holds, a second run over the same files, and outputs that cannot be written. A
// failure during the capture still writes the windows stored until then; outputs that cannot
// be opened are found before the module is opened; a failed output leaves the ones before it
// complete and nothing else changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "fault/fault_run.h"
#include "fault/gate_fault_run.h"
#include "support/expected_texts.h"

namespace fs = std::filesystem;

namespace {

const std::string kEarlierRun = "left by an earlier run\n";

// A capture far longer than any test, so every fault meets it under way.
const std::vector<std::string> kLongCapture = {"windows:1000000"};

struct StreamFault {
  const char* name;
  std::string scenario_extra;
  std::string message;
};

void PrintTo(const StreamFault& c, std::ostream* os) { *os << c.name; }

class GateStreamFault : public testing::TestWithParam<StreamFault> {};

TEST_P(GateStreamFault, WritesTheStoredWindowsThenEndsWithItsMessage) {
  const StreamFault& c = GetParam();
  // As fast as the tool reads: at the real 4 million words/s a loaded machine overflows first.
  const std::string scenario = scenarioText("gate_defaults.txt", "pacing as_fast_as_read\n");
  const FaultRun run = runFault(faultInvocation("tessira", kLongCapture, scenario + c.scenario_extra));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kGateReferenceWarning + "Error: " + c.message + "\n");
  const std::size_t stored = capturedWindows(run.result.out);
  ASSERT_GT(stored, 0u) << run.result.out;
  expectOutputsOfTheStoredWindows(run, undisturbedGateRun("tessira", scenario, {}, stored));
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
// the overflow, not a silent gap between two windows; the windows before it are whole.
TEST(GateStall, LongerThanTheBufferGivesTheOverflowMessage) {
  const std::vector<std::string> args = {"clock_hz:200000", "gate_hz:2000"};
  const std::string scenario =
      scenarioText("gate_defaults.txt", "clock_hz 200kHz\nstart_in square freq=2kHz duty=0.5 phase=10us\n");
  std::vector<std::string> long_capture = args;
  long_capture.push_back("windows:1000000");
  const ToolInvocation invocation = faultInvocation("tessira", long_capture, scenario);
  RunningTool tool(invocation);
  ASSERT_TRUE(waitForStreamStart(invocation.working_dir, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  tool.sendSignal(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  tool.sendSignal(SIGCONT);
  const FaultRun run{finishWithin(tool, 30000), invocation.working_dir};
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Process ADC+DIN data: err=-11 (Input stream buffer overflow)\n");
  const std::size_t stored = capturedWindows(run.result.out);
  ASSERT_GT(stored, 0u) << run.result.out;
  expectOutputsOfTheStoredWindows(run, undisturbedGateRun("tessira", scenario, args, stored));
  expectModuleReleased(run, true);
}

// A second run over the same files while the first captures: refused before it touches the
// module or any file, and the first goes on as if nothing happened.
class GateSecondRun : public testing::TestWithParam<const char*> {};

TEST_P(GateSecondRun, FindsTheCsvHeldAndTouchesNothing) {
  // 300 windows of the slow gate take 1.5 s.
  const std::vector<std::string> args = {"clock_hz:200000", "gate_hz:200", "windows:300"};
  const std::string scenario = scenarioText("gate_slow_windows.txt");
  const ToolInvocation first = faultInvocation("tessira", args, scenario);
  const std::string dir = first.working_dir;
  writeText(dir + "/tessira.svg", kEarlierRun);
  RunningTool running(first);
  ASSERT_TRUE(waitForStreamStart(dir, 20000));
  ASSERT_TRUE(waitForRunningRecord(dir + "/tessira.run.json", 20000));

  std::map<std::string, std::string> before = folderContents(dir);
  ToolInvocation second = first;
  second.executable = toolPath(GetParam());
  second.program_name = GetParam();
  second.env["E502_SIM_TRACE"] = dir + "/second-trace.txt";
  const ToolResult refused = runTool(second);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "Error: Output file is in use by another capture: tessira.csv\n");
  EXPECT_EQ(refused.out, "");
  std::map<std::string, std::string> after = folderContents(dir);
  // The first run's trace and CSV grow meanwhile, the CSV by whole pieces of its lines; the
  // refused run may neither empty the CSV nor touch anything else.
  before.erase("sim-trace.txt");
  after.erase("sim-trace.txt");
  ASSERT_TRUE(before.contains("tessira.csv") && after.contains("tessira.csv"));
  EXPECT_TRUE(after["tessira.csv"].starts_with(before["tessira.csv"]))
      << "the CSV lost text: " << before["tessira.csv"].size() << " bytes before, " << after["tessira.csv"].size()
      << " after";
  before.erase("tessira.csv");
  after.erase("tessira.csv");
  EXPECT_EQ(after, before);
  // Streams stopped once so far (before the configuration): the first was still capturing.
  const std::vector<std::string> calls = setupCalls(readFile(dir + "/sim-trace.txt"));
  ASSERT_EQ(std::count(calls.begin(), calls.end(), "X502_StreamsStop -> 0"), 1)
      << "the first run ended before the second was refused, so its files prove nothing";

  const FaultRun run{finishWithin(running, 30000), dir};
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  expectOutputsOfTheStoredWindows(run, undisturbedGateRun("tessira", scenario, args, 300));
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, GateSecondRun, testing::Values("tessira", "tessira-basic"),
                         [](const testing::TestParamInfo<const char*>& case_info) {
                           return std::string(case_info.param) == "tessira" ? "full" : "basic";
                         });

struct PathFault {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const std::string& dir)> prepare;
  std::string message;
};

void PrintTo(const PathFault& c, std::ostream* os) { *os << c.name; }

class GatePathFault : public testing::TestWithParam<std::tuple<const char*, PathFault>> {};

TEST_P(GatePathFault, IsFoundBeforeTheModuleOpensAndTouchesNothing) {
  const auto& [tool, c] = GetParam();
  std::vector<std::string> args = c.args;
  args.push_back("windows:20");
  const ToolInvocation invocation = faultInvocation(tool, args, scenarioText("gate_defaults.txt"));
  const std::string dir = invocation.working_dir;
  if (c.prepare) c.prepare(dir);
  const std::map<std::string, std::string> before = folderContents(dir);
  const FaultRun run = runFault(invocation);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: " + c.message + "\n");
  EXPECT_EQ(run.result.out, "");
  // No trace either: the module was not even created.
  EXPECT_EQ(folderContents(dir), before);
}

// The disk fills while an output is written: the windows exist only in memory, so a cut file
// must end the run with an error, not with a summary that reports success.
TEST(GateDiskFull, CsvThatDoesNotFitEndsWithAnError) {
  const FaultRun run = runFault(
      withFileSizeLimit(faultInvocation("tessira", {"windows:200"}, scenarioText("gate_defaults.txt")), 100 * 1024));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kGateReferenceWarning + "Error: Cannot write CSV: tessira.csv (File too large)\n");
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
  EXPECT_FALSE(fs::exists(run.path("tessira.svg")));
  expectModuleReleased(run, true);
}

TEST(GateDiskFull, SvgThatDoesNotFitEndsWithAnErrorAfterTheCsv) {
  // Twenty windows of CSV take about 21 kB; their picture takes over 30 kB.
  const FaultRun run = runFault(withFileSizeLimit(
      faultInvocation("tessira", {"windows:20", "plot_windows:20"}, scenarioText("gate_defaults.txt")), 28 * 1024));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kGateReferenceWarning + "Error: Cannot write SVG: tessira.svg (File too large)\n");
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
  EXPECT_EQ(linesOf(readFile(run.path("tessira.csv"))).size(), 1u + 20u * 25u);
  expectModuleReleased(run, true);
}

// The CSV takes each window's lines as the window closes, so a disk that fills during the
// capture ends the run there, not at the stream failure the scenario holds for much later; what
// was written is the start of what the same stream gives undisturbed.
TEST(GateDiskFull, CsvThatFillsDuringTheCaptureEndsItThere) {
  const std::string scenario = scenarioText("gate_defaults.txt", "pacing as_fast_as_read\n");
  constexpr uint64_t limit = 256 * 1024;
  const FaultRun run = runFault(withFileSizeLimit(
      faultInvocation("tessira", kLongCapture, scenario + "recv_fail_after 2000000\n"), limit));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kGateReferenceWarning + "Error: Cannot write CSV: tessira.csv (File too large)\n");
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
  EXPECT_FALSE(fs::exists(run.path("tessira.svg")));
  const std::string csv = readFile(run.path("tessira.csv"));
  EXPECT_GT(csv.size(), 0u);
  EXPECT_LE(csv.size(), limit);
  const FaultRun undisturbed = undisturbedGateRun("tessira", scenario, {}, 1000);
  EXPECT_TRUE(readFile(undisturbed.path("tessira.csv")).starts_with(csv));
  expectModuleReleased(run, true);
}

// The stream fails after twenty windows and an output then does not fit: the stream's failure
// stays the error line, the output's error is a warning before it, and the outputs before the
// one that failed are those of the same run with room for them.
struct LateOutputFault {
  const char* name;
  uint64_t limit;
  std::string warning;
};

void PrintTo(const LateOutputFault& c, std::ostream* os) { *os << c.name; }

class GateStreamFaultOutputs : public testing::TestWithParam<LateOutputFault> {};

TEST_P(GateStreamFaultOutputs, TellTheirFailureBeforeTheStreamsMessage) {
  const LateOutputFault& c = GetParam();
  // Twenty windows of CSV take about 21 kB, less than one piece of the writer; their picture
  // over 30 kB.
  const std::string scenario = scenarioText("gate_defaults.txt", "pacing as_fast_as_read\nrecv_fail_after 3000\n");
  const std::vector<std::string> args = {"windows:1000000", "plot_windows:20"};
  const std::string stream_error = "Error: X502_Recv failed: err=-12 (Data transfer failed)\n";
  const FaultRun roomy = runFault(faultInvocation("tessira", args, scenario));
  ASSERT_EQ(roomy.result.err, kGateReferenceWarning + stream_error);
  ASSERT_EQ(capturedWindows(roomy.result.out), 20u) << roomy.result.out;

  const FaultRun run = runFault(withFileSizeLimit(faultInvocation("tessira", args, scenario), c.limit));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, kGateReferenceWarning + "Warning: " + c.warning + "\n" + stream_error);
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
  if (c.warning.starts_with("Cannot write SVG"))
    EXPECT_TRUE(readFile(run.path("tessira.csv")) == readFile(roomy.path("tessira.csv")));
  else
    EXPECT_FALSE(fs::exists(run.path("tessira.svg")));
  expectModuleReleased(run, true);
}

INSTANTIATE_TEST_SUITE_P(DoNotFit, GateStreamFaultOutputs,
                         testing::Values(
                             LateOutputFault{"Csv", 16 * 1024, "Cannot write CSV: tessira.csv (File too large)"},
                             LateOutputFault{"Svg", 28 * 1024, "Cannot write SVG: tessira.svg (File too large)"}),
                         [](const testing::TestParamInfo<LateOutputFault>& case_info) {
                           return std::string(case_info.param.name);
                         });

// The stop at the end fails once every window is in: as after any failure with windows stored,
// their outputs are finished first (the CSV holds most of their lines already).
TEST(GateStopFails, AfterTheLastWindowStillFinishesTheOutputs) {
  const std::string scenario = scenarioText("gate_defaults.txt", "pacing as_fast_as_read\n");
  // The first stop is the one before the configuration.
  const FaultRun run = runFault(
      faultInvocation("tessira", {"windows:3000"}, scenario + "force X502_StreamsStop -13 after=1\n"));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err,
            kGateReferenceWarning + "Error: Stop streams: err=-13 (Internal error of the simulated module)\n");
  EXPECT_EQ(capturedWindows(run.result.out), 3000u) << run.result.out;
  expectOutputsOfTheStoredWindows(run, undisturbedGateRun("tessira", scenario, {}, 3000));
}

void makeFolder(const std::string& path) { fs::create_directory(path); }

// An earlier run's output beside the one that cannot be written must stay as it is.
void earlierCsv(const std::string& dir) { writeText(dir + "/tessira.csv", kEarlierRun); }
void earlierSvg(const std::string& dir) { writeText(dir + "/tessira.svg", kEarlierRun); }

INSTANTIATE_TEST_SUITE_P(
    Outputs, GatePathFault,
    testing::Combine(
        testing::Values("tessira", "tessira-basic"),
        testing::Values(
            PathFault{"CsvIsAFolder", {},
                      [](const std::string& dir) {
                        makeFolder(dir + "/tessira.csv");
                        earlierSvg(dir);
                      },
                      "Not a regular file: tessira.csv"},
            PathFault{"CsvBelowAFile", {"csv:plain/out.csv"},
                      [](const std::string& dir) { writeText(dir + "/plain", "a file, not a folder\n"); },
                      "Cannot open CSV for writing: plain/out.csv (Not a directory)"},
            PathFault{"CsvPathEmpty", {"csv:"}, earlierSvg, "No file name given for csv:"},
            PathFault{"SvgIsAFolder", {},
                      [](const std::string& dir) {
                        makeFolder(dir + "/tessira.svg");
                        earlierCsv(dir);
                      },
                      "Not a regular file: tessira.svg"},
            PathFault{"SvgBelowAFile", {"svg:plain/out.svg"},
                      [](const std::string& dir) { writeText(dir + "/plain", "a file, not a folder\n"); },
                      "Cannot open SVG for writing: plain/out.svg (Not a directory)"},
            PathFault{"SvgPathEmpty", {"svg:"}, earlierCsv, "No file name given for svg:"})),
    [](const testing::TestParamInfo<std::tuple<const char*, PathFault>>& case_info) {
      return std::string(std::get<1>(case_info.param).name) +
             (std::string(std::get<0>(case_info.param)) == "tessira" ? "_full" : "_basic");
    });

}  // namespace

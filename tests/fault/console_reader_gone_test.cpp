// The program reading a tool's console goes away while the tool runs: `tool | head -n 3`, and
// `tool | tee log.txt` ended with Ctrl+C, which reaches tee too; or there is no console from the
// start. The tool's console lines go nowhere and nothing else changes: the run ends as it would
// have ended, writes the same files as a run whose console went to a file, and exits with the
// same status.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>

#include "fault/fault_run.h"
#include "support/expected_texts.h"

namespace {

struct ToolFiles {
  std::string csv, svg;
};

ToolFiles filesOf(const std::string& tool) {
  if (tool.starts_with("tessira")) return {"tessira.csv", "tessira.svg"};
  return {"capture.csv", "capture.svg"};
}

// The names in a tool's folder, without what the reader wrote there.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
  names.erase("reader-out");
  names.erase("log.txt");
  return names;
}

// The same files, byte for byte, and no file more or less.
void expectSameFiles(const std::string& tool, const std::string& dir, const FaultRun& reference) {
  const ToolFiles files = filesOf(tool);
  EXPECT_EQ(namesIn(dir), namesIn(reference.dir));
  const std::string csv = readFile(dir + "/" + files.csv);
  EXPECT_FALSE(csv.empty());
  EXPECT_TRUE(csv == readFile(reference.path(files.csv))) << "CSV of " << csv.size() << " bytes differs";
  EXPECT_TRUE(readFile(dir + "/" + files.svg) == readFile(reference.path(files.svg))) << "SVG differs";
}

// The scenario streamed as fast as the tool reads, its console in files.
FaultRun referenceRun(const std::string& tool, const std::vector<std::string>& args, const std::string& scenario) {
  return runFault(faultInvocation(tool, args, scenario + "\npacing as_fast_as_read\n"));
}

struct ClosedPipeCase {
  const char* name;
  const char* tool;
  std::string scenario;
  std::vector<std::string> args;
  bool errors_too;  // 2>&1 into the pipe as well
  int exit_code;
};

void PrintTo(const ClosedPipeCase& c, std::ostream* os) { *os << c.name; }

class ClosedPipe : public testing::TestWithParam<ClosedPipeCase> {};

TEST_P(ClosedPipe, RunEndsAsWithItsConsoleInAFile) {
  const ClosedPipeCase& c = GetParam();
  const std::string scenario = c.scenario + "\npacing as_fast_as_read\n";
  ToolPipeline pipeline(faultInvocation(c.tool, c.args, scenario), {"/usr/bin/head", "-n", "3"}, c.errors_too);
  const ToolResult head = pipeline.waitForReader();
  const ToolResult run = pipeline.waitForTool();
  ASSERT_EQ(run.signal, 0) << "the tool was ended by a signal";
  EXPECT_EQ(head.exit_code, 0);
  EXPECT_EQ(head.out, linesOf(kModuleIdentity)[0] + "\n" + linesOf(kModuleIdentity)[1] + "\n" +
                          linesOf(kModuleIdentity)[2] + "\n");

  const FaultRun reference = referenceRun(c.tool, c.args, c.scenario);
  ASSERT_EQ(reference.result.exit_code, c.exit_code) << reference.result.err;
  EXPECT_EQ(run.exit_code, c.exit_code);
  if (!c.errors_too) {
    EXPECT_EQ(run.err, reference.result.err);
  }
  expectSameFiles(c.tool, run.working_dir, reference);
}

// A transfer that fails after some packets or windows, whose error line goes into the pipe too.
const std::string kTransferFails = "recv_fail_after 400000\n";

const auto kConsoleCases = testing::Values(
        ClosedPipeCase{"PacketLimit_full", "corvane", scenarioText("packet_defaults.txt"), {"packet_limit:50"}, false, 0},
        ClosedPipeCase{"PacketLimit_basic", "corvane-basic", scenarioText("packet_defaults.txt"), {"packet_limit:50"},
                       false, 0},
        ClosedPipeCase{"StreamFails_full", "corvane", scenarioText("packet_defaults.txt", kTransferFails),
                       {"stats_period_ms:0"}, true, 1},
        ClosedPipeCase{"Windows_full", "tessira", scenarioText("gate_defaults.txt"), {"windows:2000"}, false, 0},
        ClosedPipeCase{"Windows_basic", "tessira-basic", scenarioText("gate_defaults.txt"), {"windows:2000"}, false, 0},
        ClosedPipeCase{"StreamFails_tessira", "tessira", scenarioText("gate_defaults.txt", kTransferFails),
                       {"windows:1000000"}, true, 1});

std::string caseName(const testing::TestParamInfo<ClosedPipeCase>& case_info) { return case_info.param.name; }

INSTANTIATE_TEST_SUITE_P(HeadTakesThreeLines, ClosedPipe, kConsoleCases, caseName);

// Started with standard output and error closed (`>&- 2>&-`): the files the tool opens must
// not take the streams' numbers and their lines. Without the simulator's trace, which would
// take them first.
class ClosedStandardStreams : public testing::TestWithParam<ClosedPipeCase> {};

ToolInvocation withoutTrace(ToolInvocation invocation) {
  invocation.env["E502_SIM_TRACE"] = "";
  return invocation;
}

TEST_P(ClosedStandardStreams, RunEndsAsWithItsConsoleInAFile) {
  const ClosedPipeCase& c = GetParam();
  const std::string scenario = c.scenario + "\npacing as_fast_as_read\n";
  ToolInvocation invocation = withoutTrace(faultInvocation(c.tool, c.args, scenario));
  invocation.args.insert(invocation.args.begin(), {"-c", "exec \"$0\" \"$@\" >&- 2>&-", invocation.executable});
  invocation.executable = "/bin/sh";
  invocation.program_name.clear();
  const FaultRun run = runFault(invocation);
  ASSERT_EQ(run.result.signal, 0) << "the tool was ended by a signal";
  EXPECT_EQ(run.result.out + run.result.err, "");
  EXPECT_EQ(run.result.exit_code, c.exit_code);
  const FaultRun reference = runFault(withoutTrace(faultInvocation(c.tool, c.args, scenario)));
  ASSERT_EQ(reference.result.exit_code, c.exit_code) << reference.result.err;
  expectSameFiles(c.tool, run.dir, reference);
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedStandardStreams, kConsoleCases, caseName);

struct CtrlCCase {
  const char* name;
  const char* tool;
  std::string scenario;
  std::vector<std::string> args;
  std::string ready;    // what the log shows before Ctrl+C comes, once the streams run
  int settle_ms;        // and how long after that
  std::string limit;    // the key of the target, for the reference run
  std::string the_end;  // what the run prints after the stop
};

void PrintTo(const CtrlCCase& c, std::ostream* os) { *os << c.name; }

class CtrlCIntoTee : public testing::TestWithParam<CtrlCCase> {};

// tee ends at once; the tool sees the stop at its next check and prints its end into the pipe
// that no one reads any more.
TEST_P(CtrlCIntoTee, EndsAsAfterCtrlCWithItsConsoleInAFile) {
  const CtrlCCase& c = GetParam();
  const ToolInvocation invocation = faultInvocation(c.tool, c.args, c.scenario);
  ToolPipeline pipeline(invocation, {"/usr/bin/tee", "log.txt"}, false);
  const std::string log = invocation.working_dir + "/log.txt";
  ASSERT_TRUE(waitForStreamStart(invocation.working_dir, 20000)) << "the streams did not start";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (readFile(log).find(c.ready) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_NE(readFile(log).find(c.ready), std::string::npos) << readFile(log);
  std::this_thread::sleep_for(std::chrono::milliseconds(c.settle_ms));
  pipeline.signalGroup(SIGINT);

  EXPECT_EQ(pipeline.waitForReader().signal, SIGINT);
  const ToolResult run = pipeline.waitForTool();
  ASSERT_EQ(run.signal, 0) << "the tool was ended by a signal";
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(readFile(log).find(c.the_end), std::string::npos) << "tee was still reading at the end";

  // Stopped with every stored packet or window whole, the run wrote what a run ending at that
  // count writes.
  const std::size_t stored = csvPacketRows(readFile(invocation.working_dir + "/" + filesOf(c.tool).csv)).size();
  ASSERT_GT(stored, 0u);
  std::vector<std::string> args = c.args;
  args.push_back(c.limit + std::to_string(stored));
  const FaultRun reference = referenceRun(c.tool, args, c.scenario);
  ASSERT_EQ(reference.result.exit_code, 0) << reference.result.err;
  EXPECT_EQ(run.err, reference.result.err);
  expectSameFiles(c.tool, run.working_dir, reference);
}

// 20 ms packets a second apart: Ctrl+C right after a packet's line meets no packet open.
const std::string kSparsePackets =
    scenarioText("packet_defaults.txt", "di_syn2 square period=1s duty=0.02 phase=5ms\npacing real_time\n");
// 200 windows a second.
const std::string kSlowWindows = scenarioText("gate_slow_windows.txt");
const std::vector<std::string> kSlowGate = {"clock_hz:200000", "gate_hz:200", "windows:1000000"};

INSTANTIATE_TEST_SUITE_P(
    Tools, CtrlCIntoTee,
    testing::Values(
        CtrlCCase{"corvane", "corvane", kSparsePackets, {}, "\nPacket 2: ", 0, "packet_limit:", "\nCaptured "},
        CtrlCCase{"corvane_basic", "corvane-basic", kSparsePackets, {}, "\nPacket 2: ", 0, "packet_limit:",
                  "\nCaptured "},
        CtrlCCase{"tessira", "tessira", kSlowWindows, kSlowGate, "", 400, "windows:", "Capture stopped by user"},
        CtrlCCase{"tessira_basic", "tessira-basic", kSlowWindows, kSlowGate, "", 400, "windows:",
                  "Capture stopped by user"}),
    [](const testing::TestParamInfo<CtrlCCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

// The tools' console lines reach a pipe as they are printed, as `corvane | tee log` shows them:
// each line is read while the tool is still at the step after it, not when a buffer fills up
// or the process ends. The live snapshot, rewritten after every packet, tells how far the run
// had got when a line arrived.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "support/tool_runner.h"

namespace {

// Far beyond the second a line may take, so that a loaded machine does not fail the test;
// lines held back in a buffer never come while the tool waits.
constexpr int kLineDeadlineMs = 8000;

ToolInvocation invocationWith(const std::string& tool, const std::vector<std::string>& args,
                              const std::string& scenario_text) {
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.program_name = tool;
  invocation.args = args;
  invocation.working_dir = makeTempDir();
  const std::string scenario = invocation.working_dir + "/sim-scenario.txt";
  std::FILE* file = std::fopen(scenario.c_str(), "wb");
  std::fputs(scenario_text.c_str(), file);
  std::fclose(file);
  invocation.env["E502_SIM_SCENARIO"] = scenario;
  return invocation;
}

// The packet the live snapshot shows; 0 while it still waits for the first.
uint64_t snapshotPacket(const std::string& dir) {
  const std::string snapshot = readFile(dir + "/live_plot.json");
  const std::size_t at = snapshot.find("\n  \"packetIndex\": ");
  return at == std::string::npos ? 0 : std::stoull(snapshot.substr(at + 18));
}

class CorvaneConsoleLines : public testing::TestWithParam<const char*> {};

// No packet for the first 1.3 s of the stream, then one every 1.5 s: the identity and the
// settings arrive before the first packet, an "Online stats:" line too, and each packet's lines
// before the snapshot of the packet after next.
TEST_P(CorvaneConsoleLines, ArriveWhileTheCaptureRuns) {
  const std::string scenario =
      readFile(scenarioPath("packet_defaults.txt")) + "\ndi_syn2 runs low 1300ms high 200ms\n";
  PipedTool tool(invocationWith(GetParam(), {"stats_period_ms:300", "live_update_period_ms:0"}, scenario));
  const std::string& dir = tool.workingDir();

  std::vector<std::string> head;
  while (head.empty() || head.back() != "  SVG history packets kept in RAM: 50") {
    const std::optional<std::string> line = tool.nextLine(kLineDeadlineMs);
    ASSERT_TRUE(line.has_value()) << "after " << head.size() << " lines";
    head.push_back(*line);
  }
  EXPECT_TRUE(tool.running());
  EXPECT_EQ(snapshotPacket(dir), 0u);
  ASSERT_GE(head.size(), 8u);
  EXPECT_EQ(head[0], "Device: E502");
  EXPECT_EQ(head[5], "MCU firmware: 16908800");
  EXPECT_EQ(head[6], "Capture settings:");

  // "Online stats:" lines come while the stream runs, as a rule before the first packet; a run
  // starved by a loaded machine may take the first 1.4 s of stream in one burst and print the
  // packet first, so only their arrival is required.
  uint64_t packets = 0;
  bool stats_arrived = false;
  while (packets < 3) {
    const std::optional<std::string> line = tool.nextLine(kLineDeadlineMs);
    ASSERT_TRUE(line.has_value()) << "after packet " << packets;
    if (line->starts_with("Online stats: MB/s=")) {
      stats_arrived = true;
      continue;
    }
    ASSERT_TRUE(line->starts_with("Packet " + std::to_string(packets + 1) + ": frames/ch=6250,")) << *line;
    ++packets;
    EXPECT_LE(snapshotPacket(dir), packets + 1) << *line;
    const std::optional<std::string> rate = tool.nextLine(kLineDeadlineMs);
    ASSERT_TRUE(rate.has_value());
    EXPECT_TRUE(rate->starts_with("  packets/s(avg)=")) << *rate;
    EXPECT_LE(snapshotPacket(dir), packets + 1) << *rate;
  }
  EXPECT_TRUE(stats_arrived);
  EXPECT_TRUE(tool.running());

  tool.sendSignal(SIGINT);
  const ToolResult result = tool.wait();
  ASSERT_EQ(result.exit_code, 0) << result.err << " signal " << result.signal;
  EXPECT_EQ(result.err, "");
  const std::vector<std::string> lines = linesOf(result.out);
  uint64_t printed = 0;
  for (const std::string& line : lines) printed += line.starts_with("Packet ") ? 1 : 0;
  EXPECT_NE(result.out.find("\nCaptured " + std::to_string(printed) + " packet(s), "), std::string::npos);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "SVG: capture.svg");
  EXPECT_TRUE(result.out.ends_with("\n"));
}

INSTANTIATE_TEST_SUITE_P(Builds, CorvaneConsoleLines, testing::Values("corvane", "corvane-basic"),
                         [](const testing::TestParamInfo<const char*>& case_info) {
                           return std::string(case_info.param) == "corvane" ? "Full" : "Basic";
                         });

class TessiraConsoleLines : public testing::TestWithParam<const char*> {};

// A window every 400 ms, so the thousand windows asked for keep the run going for minutes:
// the identity and the settings arrive while it waits for them.
TEST_P(TessiraConsoleLines, ArriveWhileItWaitsForWindows) {
  PipedTool tool(invocationWith(GetParam(), {"windows:1000"}, readFile(scenarioPath("gate_slow_gate.txt"))));
  std::vector<std::string> head;
  while (head.empty() || head.back() != "  target windows: 1000") {
    const std::optional<std::string> line = tool.nextLine(kLineDeadlineMs);
    ASSERT_TRUE(line.has_value()) << "after " << head.size() << " lines";
    head.push_back(*line);
  }
  EXPECT_TRUE(tool.running());
  ASSERT_EQ(head.size(), 18u);
  EXPECT_EQ(head[0], "Device: E502");
  EXPECT_EQ(head[6], "Capture settings:");
  EXPECT_EQ(head[7], "  clock source: di_syn1_rise");
  tool.sendSignal(SIGKILL);
  const ToolResult result = tool.wait();
  EXPECT_EQ(result.signal, SIGKILL);
  EXPECT_EQ(linesOf(result.out), head);
}

INSTANTIATE_TEST_SUITE_P(Builds, TessiraConsoleLines, testing::Values("tessira", "tessira-basic"),
                         [](const testing::TestParamInfo<const char*>& case_info) {
                           return std::string(case_info.param) == "tessira" ? "Full" : "Basic";
                         });

}  // namespace

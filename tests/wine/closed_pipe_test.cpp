// The Windows builds piped into `head -n 3`, their errors too: once head has gone, a write to
// the pipe fails as a write (Windows raises nothing for it), and the run ends as the Linux
// build's run with its console in a file ends, with the same status and the same files.
#include <gtest/gtest.h>

#include "wine/wine_runner.h"

namespace {

struct ClosedPipeCase {
  const char* name;
  const char* tool;
  const char* scenario;  // file in sim/scenarios
  std::vector<std::string> args;
  int exit_code;
  std::vector<std::string> files;  // what both runs must write alike
};

void PrintTo(const ClosedPipeCase& c, std::ostream* os) { *os << c.name; }

class WindowsClosedPipe : public testing::TestWithParam<ClosedPipeCase> {};

TEST_P(WindowsClosedPipe, RunEndsAsOnLinuxWithItsConsoleInAFile) {
  const ClosedPipeCase& c = GetParam();
  const BothBuilds runs = onBothBuilds(c.tool, c.args, c.scenario);
  ToolPipeline pipeline(runs.windows_run, {"/usr/bin/head", "-n", "3"}, true);
  const ToolResult head = pipeline.waitForReader();
  const ToolResult on_windows = pipeline.waitForTool();
  const ToolResult on_linux = runTool(runs.linux_run);

  EXPECT_EQ(withLineFeeds(head.out), "Device: E502\nSerial: SIM00001\nFPGA version: 1.5\n");
  EXPECT_EQ(on_linux.exit_code, c.exit_code) << on_linux.err;
  EXPECT_EQ(on_windows.exit_code, c.exit_code);
  for (const std::string& name : c.files) {
    const std::string linux_file = readFile(on_linux.working_dir + "/" + name);
    EXPECT_FALSE(linux_file.empty()) << name;
    EXPECT_TRUE(readFile(on_windows.working_dir + "/" + name) == linux_file) << name << " differs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    WindowsBuilds, WindowsClosedPipe,
    testing::Values(ClosedPipeCase{"corvane_packet_limit", "corvane", "packet_defaults.txt",
                                   {"packet_limit:30", "stats_period_ms:0"}, 0, {"capture.csv", "capture.svg"}},
                    ClosedPipeCase{"tessira_windows", "tessira", "gate_defaults.txt", {"windows:2000"}, 0,
                                   {"tessira.csv", "tessira.svg"}},
                    ClosedPipeCase{"tessira_basic_transfer_fails", "tessira-basic", "gate_recv_error.txt",
                                   {"windows:1000000"}, 1, {"tessira.csv", "tessira.svg"}}),
    [](const testing::TestParamInfo<ClosedPipeCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

// The command that README shows for recovering a spool, pasted into the shell as it stands in
// the folder a failed run left: it finds the run's record beside the spool and gives the CSV
// that the run would have written.
#include <gtest/gtest.h>

#include <cstdlib>

#include "fault/fault_run.h"

namespace {

// The line of the first code block after the paragraph's heading.
std::string readmeCommand(const std::string& readme, const std::string& heading) {
  const std::size_t paragraph = readme.find(heading);
  if (paragraph == std::string::npos) return "";
  const std::size_t block = readme.find("\n```\n", paragraph);
  if (block == std::string::npos) return "";
  const std::size_t start = block + 5;
  return readme.substr(start, readme.find('\n', start) - start);
}

TEST(ReadmeRecovery, ConvertsTheSpoolThatAFailedRunLeft) {
  const std::string command = readmeCommand(readFile(std::string(TEST_SOURCE_DIR) + "/../README.md"), "**Recovering a spool.**");
  ASSERT_TRUE(command.starts_with("corvane-recover ")) << command;

  // The stop at the end fails, after the packets and before their conversion: the spool stays.
  const std::vector<std::string> args = {"packet_limit:3", "stats_period_ms:0"};
  const FaultRun run = runFault(faultInvocation(
      "corvane", args, scenarioText("packet_defaults.txt", "pacing as_fast_as_read\nforce X502_StreamsStop -13 after=1\n")));
  ASSERT_EQ(run.result.exit_code, 1) << run.result.err;
  ASSERT_TRUE(fileExists(run.path("capture.capture_spool.bin")));
  ASSERT_TRUE(fileExists(run.path("capture.run.json")));
  ASSERT_FALSE(fileExists(run.path("capture.csv")));

  ToolInvocation shell;
  shell.executable = "/bin/sh";
  shell.args = {"-c", command};
  shell.working_dir = run.dir;
  const char* path = std::getenv("PATH");
  shell.env["PATH"] = std::string(TOOL_DIR) + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  const ToolResult recovered = runTool(shell);
  EXPECT_EQ(recovered.exit_code, 0) << recovered.err;
  EXPECT_EQ(recovered.err, "");
  EXPECT_EQ(recovered.out, "Recovered 3 packet(s), 3750 frames per channel\nCSV: capture.csv\n");
  EXPECT_TRUE(readFile(run.path("capture.csv")) ==
              readFile(undisturbedRun(scenarioText("packet_defaults.txt"), args, 3).path("capture.csv")))
      << "the recovered CSV differs from the undisturbed run's";
}

}  // namespace

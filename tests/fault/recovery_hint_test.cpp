// The command that a failed corvane run prints for its spool is pasted into the shell as it
// stands: paths with blanks, quotes and the shell's own characters are quoted, plain ones are
// left as they are, and the command gives the CSV an undisturbed run writes.
#include <gtest/gtest.h>

#include <filesystem>

#include "fault/fault_run.h"

namespace {

struct HintCase {
  const char* name;
  std::string csv;      // the run's csv: path, below its folder
  std::string command;  // the command as printed; empty: only its effect is checked
};

void PrintTo(const HintCase& c, std::ostream* os) { *os << c.name; }

class RecoveryHint : public testing::TestWithParam<HintCase> {};

TEST_P(RecoveryHint, PastedIntoTheShellConvertsTheSpool) {
  const HintCase& c = GetParam();
  const std::vector<std::string> args = {"stats_period_ms:0"};
  std::vector<std::string> words = args;
  words.push_back("packet_limit:3");
  words.push_back("csv:" + c.csv);
  // The stop at the end fails, after the packets and before their conversion: the spool stays.
  const ToolInvocation invocation = faultInvocation(
      "corvane", words,
      scenarioText("packet_defaults.txt", "pacing as_fast_as_read\nforce X502_StreamsStop -13 after=1\n"));
  std::filesystem::create_directories(std::filesystem::path(invocation.working_dir + "/" + c.csv).parent_path());
  const FaultRun run = runFault(invocation);
  ASSERT_EQ(run.result.exit_code, 1) << run.result.err;
  const std::string spool = c.csv.substr(0, c.csv.size() - 4) + ".capture_spool.bin";
  const std::string hint_start = "Error: Stop streams: err=-13 (Internal error of the simulated module)\n"
                                 "Completed packets are kept in " + spool + "; convert them with: corvane-recover ";
  EXPECT_TRUE(run.result.err.starts_with(hint_start)) << run.result.err;
  if (!c.command.empty()) {
    EXPECT_EQ(run.result.err, hint_start + c.command + "\n");
  }

  const ToolResult recovered = runRecoveryHint(run);
  EXPECT_EQ(recovered.exit_code, 0) << recovered.err;
  const std::string csv = readFile(run.path(c.csv));
  EXPECT_EQ(csvPacketRows(csv).size(), 3u);
  EXPECT_TRUE(csv == readFile(undisturbedRun(scenarioText("packet_defaults.txt"), args, 3).path("capture.csv")))
      << "the recovered CSV differs from the undisturbed run's";
}

INSTANTIATE_TEST_SUITE_P(
    Paths, RecoveryHint,
    testing::Values(
        HintCase{"Plain", "runs/take-1.csv",
                 "spool:runs/take-1.capture_spool.bin csv:runs/take-1.csv"},
        HintCase{"BlankAndQuote", "it's a run/take 1.csv",
                 "spool:'it'\\''s a run/take 1.capture_spool.bin' csv:'it'\\''s a run/take 1.csv'"},
        HintCase{"ShellCharacters", "$HOME `id` \"x\" & (y);z|w/*?[a]~#!.csv", ""}),
    [](const testing::TestParamInfo<HintCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

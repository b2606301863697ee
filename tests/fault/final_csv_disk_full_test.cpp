// The disk fills while the final CSV is written, by corvane at the end of its run or by
// corvane-recover: the error names the CSV, the CSV cut short is gone rather than passing for a
// result, and the spool, still the only whole copy of the packets, is kept byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "fault/fault_run.h"

namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kArgs = {"packet_limit:5", "stats_period_ms:0"};
// Five records and the live files fit; the rows of five packets take over 370 kB.
constexpr uint64_t kLimit = 200 * 1024;

TEST(FinalCsvDiskFull, CorvaneRemovesTheCsvAndKeepsTheSpool) {
  const FaultRun run =
      runFault(withFileSizeLimit(faultInvocation("corvane", kArgs, scenarioText("packet_defaults.txt")), kLimit));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Cannot write final CSV: capture.csv (File too large)\n" + keptSpoolHint());
  EXPECT_FALSE(fs::exists(run.path("capture.csv")));
  EXPECT_EQ(readFile(run.path("capture.capture_spool.bin")), referenceSpool(scenarioText("packet_defaults.txt"), kArgs, 5));
}

TEST(FinalCsvDiskFull, RecoverRemovesTheCsvAndKeepsTheSpool) {
  const std::string spool = referenceSpool(scenarioText("packet_defaults.txt"), kArgs, 5);
  const ToolInvocation invocation = recoverInvocation(makeTempDir(), {"spool:run.capture_spool.bin", "frame_rate:62500"});
  writeText(invocation.working_dir + "/run.capture_spool.bin", spool);
  const ToolResult result = runTool(withFileSizeLimit(invocation, kLimit));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Error: Cannot write final CSV: run.csv (File too large)\n");
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(fs::exists(invocation.working_dir + "/run.csv"));
  EXPECT_EQ(readFile(invocation.working_dir + "/run.capture_spool.bin"), spool);

  // With room enough, the same spool converts.
  const ToolResult retried = runTool(invocation);
  EXPECT_EQ(retried.exit_code, 0) << retried.err;
  EXPECT_EQ(csvPacketRows(readFile(invocation.working_dir + "/run.csv")), spoolLayout(spool).frames);
}

}  // namespace

// corvane killed outright at a random moment of a continuous capture: whatever the moment, the
// spool holds the records of an undisturbed run of the same scenario, byte for byte, and at most
// the last of them cut short, which the tool's own conversion reads up to that record; the next
// run refuses to replace it.
#include <gtest/gtest.h>

#include <csignal>

#include "fault/fault_run.h"
#include "fault/stopped_run.h"

namespace {

class PacketKill : public testing::TestWithParam<KillCase> {};

TEST_P(PacketKill, LeavesARecordPrefixOfAnUndisturbedRun) {
  const KillCase& c = GetParam();
  const std::string scenario = packetDefaultsPaced(c.real_time);
  std::vector<std::string> args = c.args;
  args.push_back("stats_period_ms:0");
  // Every packet's snapshot is written after its record, so it tells which records must be there.
  args.push_back("live_update_period_ms:0");
  const int delay_ms = killDelayMs(c.seed, c.real_time);

  const ToolInvocation invocation = faultInvocation("corvane", args, scenario);
  const ToolResult result = stoppedAfterStart(invocation, SIGKILL, delay_ms).result;
  ASSERT_EQ(result.signal, SIGKILL) << "killed after " << delay_ms << " ms; exit " << result.exit_code;

  const std::string killed = readFile(invocation.working_dir + "/capture.capture_spool.bin");
  ASSERT_GE(killed.size(), 16u);
  EXPECT_EQ(readFile(invocation.working_dir + "/capture.csv"), "");
  const SpoolLayout layout = spoolLayout(killed);
  // A snapshot written whole names a packet whose record was complete before it was written.
  const std::string snapshot = readFile(invocation.working_dir + "/live_plot.json");
  const std::size_t index_at = snapshot.find("\n  \"packetIndex\": ");
  if (snapshot.ends_with("\n}\n") && index_at != std::string::npos) {
    EXPECT_GE(layout.complete_records, std::stoull(snapshot.substr(index_at + 18))) << snapshot.substr(0, 80);
  }

  const std::string reference = referenceSpool(scenarioText("packet_defaults.txt"), args,
                                               static_cast<uint32_t>(layout.complete_records + 1));
  ASSERT_LE(killed.size(), reference.size());
  EXPECT_TRUE(reference.compare(0, killed.size(), killed) == 0)
      << "the spool of the run killed after " << delay_ms << " ms is not a prefix of the undisturbed run's";

  // The tool's conversion reads every complete record; a cut inside a data block of the last
  // one ends with that block's message, a cut inside its header is a normal end.
  const Conversion converted = convertSpool(killed, 62500.0);
  EXPECT_TRUE(converted.error == "" || converted.error == "Cannot read CH1 data from CSV spool: " ||
              converted.error == "Cannot read CH2 data from CSV spool: ")
      << converted.error;
  if (!converted.error.empty()) {
    EXPECT_TRUE(layout.cut);
  }
  const Conversion complete = convertSpool(killed.substr(0, layout.complete_bytes), 62500.0);
  const Conversion whole = convertSpool(reference, 62500.0);
  ASSERT_EQ(complete.error, "");
  ASSERT_EQ(whole.error, "");
  EXPECT_EQ(csvPacketRows(complete.csv), layout.frames);
  EXPECT_TRUE(whole.csv.starts_with(complete.csv));
  std::cout << "killed after " << delay_ms << " ms: " << layout.complete_records << " complete records"
            << (layout.cut ? " and a cut one" : "") << "\n";

  // The next run in the folder refuses a spool with packets in it and leaves it as it was.
  if (layout.complete_records == 0) return;
  ToolInvocation next = faultInvocation("corvane", args, scenario, invocation.working_dir);
  next.env["E502_SIM_TRACE"] = invocation.working_dir + "/sim-trace-next.txt";
  const ToolResult refused = runTool(next);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "Error: Leftover CSV spool of an earlier run: capture.capture_spool.bin (convert it with "
                         "corvane-recover, or delete it)\n");
  EXPECT_TRUE(readFile(invocation.working_dir + "/capture.capture_spool.bin") == killed);
  EXPECT_FALSE(fileExists(next.env["E502_SIM_TRACE"]));
}

INSTANTIATE_TEST_SUITE_P(Seeds, PacketKill,
                         testing::Values(KillCase{"RealTime1", 1, true, {}}, KillCase{"RealTime2", 2, true, {}},
                                         KillCase{"RealTime3", 3, true, {}}, KillCase{"Fast4", 4, false, {}},
                                         KillCase{"Fast5", 5, false, {}}, KillCase{"Fast6", 6, false, {}},
                                         KillCase{"FastLongPackets7", 7, false, kLongPackets},
                                         KillCase{"FastLongPackets8", 8, false, kLongPackets},
                                         KillCase{"FastLongPackets9", 9, false, kLongPackets}),
                         [](const testing::TestParamInfo<KillCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

// corvane-recover on what a run that never wrote its CSV leaves: a run killed outright at a
// random moment, and a run that ended with an error after its last packet. The CSV it makes
// from the spool is the CSV an undisturbed run of the same settings writes, up to the last
// whole record; a record the kill cut short is named on standard error.
#include <gtest/gtest.h>

#include <csignal>
#include <numeric>

#include "fault/fault_run.h"
#include "fault/stopped_run.h"
#include "record/spool_format.h"
#include "support/expected_texts.h"

namespace {

// The rate the run printed in its settings, as the user reads it there.
std::string printedFrameRate(const std::string& out) {
  const std::string label = "  per-channel frame rate: ";
  const std::size_t at = out.find(label);
  if (at == std::string::npos) return "(no frame rate printed)";
  return out.substr(at + label.size(), out.find(" Hz\n", at) - at - label.size());
}

// The CSV of an undisturbed run of `packets` packets, and the frame rate it printed.
struct Undisturbed {
  std::string csv;
  std::string frame_rate;
};
Undisturbed undisturbedRun(const std::vector<std::string>& args, uint32_t packets) {
  std::vector<std::string> words = args;
  words.push_back("packet_limit:" + std::to_string(packets));
  const FaultRun run =
      runFault(faultInvocation("corvane", words, scenarioText("packet_defaults.txt", "pacing as_fast_as_read\n")));
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  return {readFile(run.path("capture.csv")), printedFrameRate(run.result.out)};
}

// The first `rows` rows of a CSV and its column header.
std::string firstRows(const std::string& csv, uint64_t rows) {
  std::size_t end = 0;
  for (uint64_t line = 0; line <= rows && end != std::string::npos; ++line) {
    end = csv.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  return end == std::string::npos ? csv : csv.substr(0, end);
}

uint64_t lastCompleteIndex(const std::string& spool, const SpoolLayout& layout) {
  uint64_t index = 0;
  std::size_t at = SpoolFileHeader::kSize;
  for (uint64_t frames : layout.frames) {
    const SpoolRecordHeader header = SpoolRecordHeader::decode(spool.data() + at);
    index = header.index;
    at += SpoolRecordHeader::kSize + frames * header.frameBytes();
  }
  return index;
}

// What corvane-recover must print and write for a spool, against the undisturbed run.
void expectRecovered(const std::string& dir, const std::string& spool, const std::vector<std::string>& args) {
  const SpoolLayout layout = spoolLayout(spool);
  const uint64_t packets = layout.complete_records;
  const Undisturbed undisturbed = undisturbedRun(args, static_cast<uint32_t>(packets + 1));
  const ToolResult result = runTool(recoverInvocation(dir, {"frame_rate:" + undisturbed.frame_rate}));

  EXPECT_EQ(result.exit_code, 0) << result.err;
  const uint64_t frames = std::accumulate(layout.frames.begin(), layout.frames.end(), uint64_t{0});
  EXPECT_EQ(result.out, "Recovered " + std::to_string(packets) + " packet(s), " + std::to_string(frames) +
                            " frames per channel\nCSV: capture.csv\n");
  if (layout.cut) {
    EXPECT_EQ(result.err, cutRecordWarning(spool.size() - layout.complete_bytes, lastCompleteIndex(spool, layout)));
  } else {
    EXPECT_EQ(result.err, "");
  }
  EXPECT_EQ(readFile(dir + "/capture.capture_spool.bin"), spool) << "the spool was changed";

  const std::string recovered = readFile(dir + "/capture.csv");
  EXPECT_EQ(csvPacketRows(recovered), layout.frames);
  EXPECT_TRUE(undisturbed.csv.starts_with(recovered)) << "not a row prefix of the undisturbed run's CSV";
  EXPECT_TRUE(recovered == firstRows(undisturbed.csv, frames))
      << "differs from the undisturbed run's first " << packets << " packets";
}

class RecoverKilledRun : public testing::TestWithParam<KillCase> {};

TEST_P(RecoverKilledRun, GivesTheUndisturbedRunsCsvUpToTheLastWholeRecord) {
  const KillCase& c = GetParam();
  std::vector<std::string> args = c.args;
  args.push_back("stats_period_ms:0");
  const int delay_ms = killDelayMs(c.seed, c.real_time);

  const ToolInvocation invocation = faultInvocation("corvane", args, packetDefaultsPaced(c.real_time));
  ASSERT_EQ(stoppedAfterStart(invocation, SIGKILL, delay_ms).result.signal, SIGKILL) << "killed after " << delay_ms << " ms";

  // Recovered where the run left its files, over the empty CSV it prepared.
  const std::string spool = readFile(invocation.working_dir + "/capture.capture_spool.bin");
  ASSERT_EQ(readFile(invocation.working_dir + "/capture.csv"), "");
  expectRecovered(invocation.working_dir, spool, args);
  const SpoolLayout layout = spoolLayout(spool);
  std::cout << "killed after " << delay_ms << " ms: " << layout.complete_records << " complete records"
            << (layout.cut ? " and a cut one" : "") << "\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, RecoverKilledRun,
                         testing::Values(KillCase{"RealTime11", 11, true, {}}, KillCase{"RealTime12", 12, true, {}},
                                         KillCase{"Fast13", 13, false, {}}, KillCase{"Fast14", 14, false, {}},
                                         KillCase{"FastLongPackets15", 15, false, kLongPackets},
                                         KillCase{"FastLongPackets16", 16, false, kLongPackets},
                                         KillCase{"FastLongPackets17", 17, false, kLongPackets}),
                         [](const testing::TestParamInfo<KillCase>& case_info) { return std::string(case_info.param.name); });

// A disk that filled while the spool grew cut the record that did not fit, as a kill may.
TEST(RecoverSpoolCutByAFullDisk, GivesEveryWholeRecordAndNamesTheCut) {
  const std::vector<std::string> args = {"stats_period_ms:0"};
  const uint64_t record = 32 + 1250 * 16;
  const FaultRun run = runFault(
      withFileSizeLimit(faultInvocation("corvane", args, scenarioText("packet_defaults.txt")), 16 + 10 * record + 5000));
  ASSERT_EQ(run.result.err,
            "Error: Cannot append packet to CSV spool: capture.capture_spool.bin (File too large)\n" + keptSpoolHint());
  const std::string spool = readFile(run.path("capture.capture_spool.bin"));
  ASSERT_TRUE(spoolLayout(spool).cut);
  expectRecovered(run.dir, spool, args);
}

// A run that ends with an error after its packets leaves its whole spool: the recovered CSV is
// the undisturbed run's, byte for byte, whatever the columns.
class RecoverFailedRun : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(RecoverFailedRun, GivesTheUndisturbedRunsCsv) {
  std::vector<std::string> args = GetParam();
  args.push_back("stats_period_ms:0");
  const std::string spool = referenceSpool(scenarioText("packet_defaults.txt"), args, 4);
  const std::string dir = makeTempDir();
  writeText(dir + "/capture.capture_spool.bin", spool);
  ASSERT_EQ(spoolLayout(spool).complete_records, 4u);
  expectRecovered(dir, spool, args);
}

INSTANTIATE_TEST_SUITE_P(Settings, RecoverFailedRun,
                         testing::Values(std::vector<std::string>{}, std::vector<std::string>{"di1:trace"},
                                         std::vector<std::string>{"channels:1", "di1:trace"},
                                         std::vector<std::string>{"channels:1", "sample_clock_hz:44100"}));

}  // namespace

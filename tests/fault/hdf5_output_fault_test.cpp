// corvane's HDF5 file when its run goes wrong: a write that fails on a full disk leaves no
// file under its name and no ".part", an earlier file as it was, and the spool with its packet
// table for the command printed; a run killed while it writes the file leaves nothing under its
// name, and corvane-recover then writes the file a completed run of the same capture wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "fault/fault_run.h"
#include "fault/hdf5_values.h"
#include "support/json_value.h"

namespace {

namespace fs = std::filesystem;

const std::string kHint =
    "Completed packets are kept in capture.capture_spool.bin; convert them with: corvane-recover "
    "spool:capture.capture_spool.bin format:hdf5 hdf5:capture.h5\n";

std::string fastScenario() { return scenarioText("packet_defaults.txt", "pacing as_fast_as_read\n"); }

TEST(Hdf5OutputFault, AFullDiskLeavesNoFileUnderItsNameAndTheEarlierOneAsItWas) {
  const std::vector<std::string> args = {"packet_limit:5", "stats_period_ms:0", "format:hdf5"};
  ToolInvocation invocation = faultInvocation("corvane", args, fastScenario());
  const std::string earlier = "an earlier file under the HDF5 name\n";
  writeText(invocation.working_dir + "/capture.h5", earlier);
  // Five records, their table and the live files fit; the HDF5 file's first chunk does not.
  const FaultRun run = runFault(withFileSizeLimit(invocation, 300 * 1024));
  ASSERT_EQ(run.result.signal, 0);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Cannot write HDF5 file: capture.h5 (File too large)\n" + kHint);
  EXPECT_EQ(readFile(run.path("capture.h5")), earlier);
  EXPECT_FALSE(fs::exists(run.path("capture.h5.part")));
  EXPECT_FALSE(fs::exists(run.path("capture.csv")));
  EXPECT_EQ(fs::file_size(run.path("capture.capture_packets.bin")), 24u + 5 * 32);
  ASSERT_EQ(spoolLayout(readFile(run.path("capture.capture_spool.bin"))).complete_records, 5u);

  // The command as printed never writes over a file that holds anything.
  const ToolResult refused = runRecoveryHint(run);
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "Error: HDF5 file exists and is not empty: capture.h5\n");
  EXPECT_EQ(readFile(run.path("capture.h5")), earlier);

  fs::remove(run.path("capture.h5"));
  const ToolResult recovered = runRecoveryHint(run);
  ASSERT_EQ(recovered.exit_code, 0) << recovered.err;
  EXPECT_EQ(recovered.out, "Recovered 5 packet(s), 6250 frames per channel\nHDF5: capture.h5\n");
  const FaultRun roomy = runFault(faultInvocation("corvane", args, fastScenario()));
  ASSERT_EQ(roomy.result.exit_code, 0) << roomy.result.err;
  EXPECT_EQ(hdf5Values(run.path("capture.h5")).datasets, hdf5Values(roomy.path("capture.h5")).datasets);
}

// A run that fails after its packets names format: and hdf5: in its hint, the path quoted for
// the shell; pasted in, the command writes both files as an undisturbed run does.
TEST(Hdf5OutputFault, TheHintOfAFailedRunWritesBothFiles) {
  const std::vector<std::string> args = {"stats_period_ms:0", "format:both", "hdf5:my run/take 1.h5"};
  std::vector<std::string> words = args;
  words.push_back("packet_limit:3");
  const ToolInvocation invocation = faultInvocation(
      "corvane", words,
      scenarioText("packet_defaults.txt", "pacing as_fast_as_read\nforce X502_StreamsStop -13 after=1\n"));
  fs::create_directories(invocation.working_dir + "/my run");
  const FaultRun run = runFault(invocation);
  ASSERT_EQ(run.result.exit_code, 1) << run.result.err;
  EXPECT_EQ(run.result.err,
            "Error: Stop streams: err=-13 (Internal error of the simulated module)\n"
            "Completed packets are kept in capture.capture_spool.bin; convert them with: corvane-recover "
            "spool:capture.capture_spool.bin csv:capture.csv format:both hdf5:'my run/take 1.h5'\n");
  EXPECT_FALSE(fs::exists(run.path("my run/take 1.h5")));
  EXPECT_FALSE(fs::exists(run.path("my run/take 1.h5.part")));

  const ToolResult recovered = runRecoveryHint(run);
  ASSERT_EQ(recovered.exit_code, 0) << recovered.err;
  EXPECT_EQ(recovered.out, "Recovered 3 packet(s), 3750 frames per channel\nCSV: capture.csv\nHDF5: my run/take 1.h5\n");
  const ToolInvocation again = faultInvocation("corvane", words, fastScenario());
  fs::create_directories(again.working_dir + "/my run");
  const FaultRun undisturbed = runFault(again);
  ASSERT_EQ(undisturbed.result.exit_code, 0) << undisturbed.result.err;
  EXPECT_TRUE(readFile(run.path("capture.csv")) == readFile(undisturbed.path("capture.csv")));
  const Hdf5Values made = hdf5Values(run.path("my run/take 1.h5"));
  EXPECT_EQ(made.datasets, hdf5Values(undisturbed.path("my run/take 1.h5")).datasets);
  EXPECT_EQ(made.attributes.at("outcome"), textAttributeValue("failed: Stop streams: err=-13 (Internal error of the simulated module)"));
}

// Polls until the ".part" holds bytes: the run has captured everything and writes the file.
bool waitForHdf5Write(const std::string& part, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    std::error_code unknown;
    if (fs::file_size(part, unknown) > 0 && !unknown) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

TEST(Hdf5OutputFault, AKillDuringTheWriteLeavesWhatCorvaneRecoverCompletes) {
  // 1000 packets of 1250 frames: a spool of 20 MB, whose HDF5 file takes a while to write.
  const std::vector<std::string> args = {"packet_limit:1000", "stats_period_ms:0", "format:hdf5"};
  const ToolInvocation invocation = faultInvocation("corvane", args, fastScenario());
  const std::string dir = invocation.working_dir;
  {
    RunningTool tool(invocation);
    ASSERT_TRUE(waitForHdf5Write(dir + "/capture.h5.part", 60000)) << "the HDF5 file was never written";
    tool.sendSignal(SIGKILL);
    ASSERT_EQ(tool.wait().signal, SIGKILL);
  }
  ASSERT_FALSE(fs::exists(dir + "/capture.h5")) << "the kill came after the file was whole";
  const std::optional<JsonValue> record = parseJson(readFile(dir + "/capture.run.json"));
  ASSERT_TRUE(record);
  EXPECT_EQ((*record)["outcome"].text, "running");

  ToolInvocation recover = recoverInvocation(dir, {"format:hdf5"});
  const ToolResult recovered = runTool(recover);
  ASSERT_EQ(recovered.exit_code, 0) << recovered.err;
  EXPECT_EQ(recovered.err, "");
  EXPECT_EQ(recovered.out, "Recovered 1000 packet(s), 1250000 frames per channel\nHDF5: capture.h5\n");
  EXPECT_FALSE(fs::exists(dir + "/capture.h5.part"));

  const FaultRun completed = runFault(faultInvocation("corvane", args, fastScenario()));
  ASSERT_EQ(completed.result.exit_code, 0) << completed.result.err;
  const Hdf5Values written = hdf5Values(completed.path("capture.h5"));
  Hdf5Values made = hdf5Values(dir + "/capture.h5");
  EXPECT_EQ(made.datasets, written.datasets);
  // The killed run's record tells no end: the file says so; its start is that run's own.
  EXPECT_EQ(made.attributes.at("outcome"), textAttributeValue("running"));
  EXPECT_EQ(made.attributes.at("end_time_utc"), textAttributeValue(""));
  EXPECT_EQ(made.attributes.at("start_time_utc"), textAttributeValue((*record)["startTimeUtc"].text));
  Hdf5Values expected = written;
  for (const char* name : {"outcome", "end_time_utc", "start_time_utc"}) {
    made.attributes.erase(name);
    expected.attributes.erase(name);
  }
  EXPECT_EQ(made.attributes, expected.attributes);

  // A table the kill cut short: the packets past it have no row, and one line says how many. The
  // record lies beside the HDF5 file a format:hdf5 run named, so here there is none.
  const std::string table = dir + "/capture.capture_packets.bin";
  fs::resize_file(table, fs::file_size(table) - 40);
  const ToolResult cut = runTool(recoverInvocation(dir, {"format:hdf5", "hdf5:cut.h5", "frame_rate:62500"}));
  ASSERT_EQ(cut.exit_code, 0) << cut.err;
  EXPECT_EQ(cut.err,
            "Warning: packet table capture.capture_packets.bin has no row for 2 packet(s); their close reason is "
            "\"unknown\", zeroed 0 and start time NaN\n");
  const Hdf5Values cut_contents = hdf5Values(dir + "/cut.h5");
  EXPECT_EQ(cut_contents.datasets.at("ch1_v"), written.datasets.at("ch1_v"));
  EXPECT_NE(cut_contents.datasets.at("packet_close_reason"), written.datasets.at("packet_close_reason"));
}

}  // namespace

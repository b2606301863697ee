// The run's record read back for the HDF5 file's root: what runRecordJson wrote, escapes and
// all, and the record a kill left ("running", no end time).
#include <gtest/gtest.h>

#include <fstream>

#include "recover/recorded_run.h"
#include "support/scratch_dir.h"

namespace {

TEST(RecordedRun, ReadsBackWhatTheRunWrote) {
  RunRecord record;
  record.tool = "corvane-basic";
  record.command_line = {"corvane", "csv:a \"b\"\\c.csv", "hdf5:\u00b5/\U0001F600.h5", "tab\there"};
  record.start_time_utc = "2027-01-02T03:04:05.000006Z";
  record.end_time_utc = "2027-01-02T03:04:07.000008Z";
  record.outcome = RunOutcome::failed;
  record.error = "Cannot write final CSV: a.csv (No space left on device)";
  record.frame_rate_hz = 62500.5;
  record.adc_rate_hz = 125001;
  record.channel_count = 2;
  record.adc_range_v = 0.2;
  record.settings = {"Capture settings:", "  line\nwith a break"};
  record.device = {"Device: E502"};
  record.files = {{"a.csv", 12}};
  const ScratchDir dir;
  const std::string path = dir.file("a.run.json");
  std::ofstream(path, std::ios::binary) << runRecordJson(record);

  const std::optional<RunRecord> read = readRecordedRun(path);
  ASSERT_TRUE(read);
  const RunRecord& r = *read;
  EXPECT_EQ(r.tool, record.tool);
  EXPECT_EQ(r.command_line, record.command_line);
  EXPECT_EQ(r.start_time_utc, record.start_time_utc);
  EXPECT_EQ(r.end_time_utc, record.end_time_utc);
  EXPECT_EQ(r.outcome, RunOutcome::failed);
  EXPECT_EQ(r.error, record.error);
  EXPECT_EQ(r.frame_rate_hz, record.frame_rate_hz);
  EXPECT_EQ(r.adc_rate_hz, record.adc_rate_hz);
  EXPECT_EQ(r.channel_count, 2u);
  EXPECT_EQ(r.adc_range_v, 0.2);
  EXPECT_EQ(r.settings, record.settings);
  EXPECT_EQ(r.device, record.device);
}

TEST(RecordedRun, AKilledRunsRecordIsStillRunning) {
  RunRecord record;
  record.tool = "corvane";
  record.start_time_utc = "2027-01-02T03:04:05.000006Z";
  const ScratchDir dir;
  const std::string path = dir.file("a.run.json");
  std::ofstream(path, std::ios::binary) << runRecordJson(record);
  const std::optional<RunRecord> read = readRecordedRun(path);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->outcome, RunOutcome::running);
  EXPECT_FALSE(read->end_time_utc);
  EXPECT_FALSE(read->error);
  EXPECT_EQ(read->tool, "corvane");
}

TEST(RecordedRun, NoFileOrNoObjectIsNone) {
  const ScratchDir dir;
  EXPECT_FALSE(readRecordedRun(dir.file("missing.run.json")));
  std::ofstream(dir.file("cut.run.json"), std::ios::binary) << "{\n  \"tool\": \"corv";
  EXPECT_FALSE(readRecordedRun(dir.file("cut.run.json")));
}

}  // namespace

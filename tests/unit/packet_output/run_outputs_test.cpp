// The run's outputs on files in a scratch folder: what becomes of each finished packet, how the
// live files keep their pace, and what the run's end, or its failure, leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet_output/run_outputs.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"

namespace {

OutputFiles filesIn(const ScratchDir& dir) {
  return {dir.file("capture.csv"), dir.file("capture.svg"), dir.file("live_plot.html"), dir.file("live_plot.json")};
}

RunOutputSettings settings(uint32_t live_update_period_ms, uint32_t svg_history_packets = 0) {
  RunOutputSettings s;
  s.live_update_period_ms = live_update_period_ms;
  s.svg_history_packets = svg_history_packets;
  return s;
}

// One channel, one frame, whose sample is the packet's index.
Packet packetNumber(uint64_t index) {
  Packet packet;
  packet.index = index;
  packet.ch1 = {static_cast<double>(index)};
  return packet;
}

PacketFacts factsAt(uint64_t index, uint64_t emitted_ms) { return {index, 0.5, "duration limit", 0, 1, emitted_ms}; }

// Whether the snapshot holds this member line, as any member but the last is written.
bool shows(const std::string& json, const std::string& member) {
  return json.find("\n  " + member + ",\n") != std::string::npos;
}

std::size_t linesIn(const std::string& text) { return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')); }

struct PaceCase {
  const char* name;
  uint32_t period_ms;
  std::vector<uint64_t> ticks;  // at which packets 1, 2, ... are taken
  std::vector<uint64_t> shown;  // the packet the live files show after each
};

// The first packet is always shown; then at most one a period, counted from the last one shown.
TEST(RunOutputs, LiveFilesShowAPacketAtMostOncePerPeriod) {
  const PaceCase cases[] = {
      {"period of 1 s", 1000, {10, 500, 1009, 1010, 2500}, {1, 1, 1, 4, 5}},
      {"every packet", 0, {10, 10, 11}, {1, 2, 3}},
  };
  for (const PaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScratchDir dir;
    const OutputFiles files = filesIn(dir);
    RunOutputs outputs(files, settings(c.period_ms));
    outputs.start(1000, 2000);
    for (std::size_t i = 0; i < c.ticks.size(); ++i) {
      outputs.takePacket(packetNumber(i + 1), factsAt(i + 1, c.ticks[i]));
      const std::string json = readText(files.live_json_path);
      EXPECT_TRUE(shows(json, "\"updatedAt\": \"packet " + std::to_string(c.shown[i]) + "\""))
          << "after packet " << i + 1 << ":\n" << json;
      EXPECT_TRUE(shows(json, "\"packetsSeen\": " + std::to_string(c.shown[i])));
    }
    EXPECT_FALSE(outputs.packetWriteFailed());
  }
}

// The packet that leaves the history comes back, lists and all, for the next packet to reuse.
TEST(RunOutputs, HandsBackThePacketThatLeavesTheHistory) {
  const ScratchDir dir;
  RunOutputs outputs(filesIn(dir), settings(0, 1));
  outputs.start(1000, 2000);
  EXPECT_TRUE(outputs.takePacket(packetNumber(1), factsAt(1, 0)).ch1.empty());
  const Packet spare = outputs.takePacket(packetNumber(2), factsAt(2, 0));
  EXPECT_EQ(spare.index, 1u);
  EXPECT_EQ(spare.ch1, std::vector<double>{1.0});
}

// A run of six packets, of which the live files showed 1 and 4 while it went on, and whose
// history keeps the newest alone.
class RunOutputsAfterSixPackets : public testing::Test {
 protected:
  RunOutputsAfterSixPackets() {
    outputs.emplace(files, settings(1000, 1));
    outputs->start(1000, 2000);
    const uint64_t ticks[] = {10, 500, 1009, 1010, 1500};
    for (uint64_t i = 0; i < 5; ++i) outputs->takePacket(packetNumber(i + 1), factsAt(i + 1, ticks[i]));
    outputs->takePacket(packetNumber(6), {6, 3.75, "user stop", 1, 1, 1600});
  }

  std::string json() const { return readText(files.live_json_path); }

  // The newest packet with its own facts, at the run's end.
  void expectNewestPacketShown(const std::string& updated_at) const {
    const std::string text = json();
    EXPECT_TRUE(shows(text, "\"updatedAt\": \"" + updated_at + "\"")) << text;
    EXPECT_TRUE(shows(text, "\"packetIndex\": 6"));
    EXPECT_TRUE(shows(text, "\"packetsSeen\": 6"));
    EXPECT_TRUE(shows(text, "\"packetsPerSecond\": 3.750000000"));
    EXPECT_TRUE(shows(text, "\"closeReason\": \"user stop\""));
    EXPECT_TRUE(shows(text, "\"zeroedSamples\": 1"));
    EXPECT_TRUE(shows(text, "\"storedSamples\": 1"));
    EXPECT_TRUE(shows(text, "\"runEnded\": true"));
  }

  const ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  std::optional<RunOutputs> outputs;
};

// The run's end shows the newest packet with its own facts, also when the pace held its snapshot
// back and the history keeps that packet alone; then the CSV replaces the spool and the SVG
// draws what the history kept.
TEST_F(RunOutputsAfterSixPackets, FinishShowsTheNewestPacketThenWritesTheCsvAndTheSvg) {
  ASSERT_TRUE(shows(json(), "\"updatedAt\": \"packet 4\""));
  const std::vector<Packet> retained = outputs->finish(nullptr);
  expectNewestPacketShown("run ended after packet 6");
  EXPECT_EQ(json().find("\"error\""), std::string::npos);
  ASSERT_EQ(retained.size(), 1u);
  EXPECT_EQ(retained[0].index, 6u);
  EXPECT_EQ(linesIn(readText(files.csv_path)), 7u);  // the column line and one frame a packet
  EXPECT_FALSE(std::filesystem::exists(SpoolFile::pathFor(files)));
  EXPECT_TRUE(readText(files.svg_path).ends_with("</svg>\n"));
  EXPECT_FALSE(outputs->keepsRecords());
}

// A run that fails with nothing more to write names its error in the live files and keeps its
// spool, with the command that converts it; the CSV and SVG it never wrote go with the outputs.
TEST_F(RunOutputsAfterSixPackets, EndWithErrorKeepsTheSpoolForRecovery) {
  outputs->endWithError("X502_Recv failed");
  expectNewestPacketShown("run ended with an error after packet 6");
  EXPECT_TRUE(shows(json(), "\"error\": \"X502_Recv failed\""));
  ASSERT_TRUE(outputs->keepsRecords());
  const std::string spool = SpoolFile::pathFor(files);
  EXPECT_EQ(outputs->recoveryHint(), "Completed packets are kept in " + spool +
                                         "; convert them with: corvane-recover spool:" + spool +
                                         " frame_rate:1000 csv:" + files.csv_path);
  outputs.reset();
  EXPECT_TRUE(std::filesystem::exists(spool));
  EXPECT_FALSE(std::filesystem::exists(files.csv_path));
  EXPECT_FALSE(std::filesystem::exists(files.svg_path));
}

const std::string kEndedBeforeAnyPacket =
    "{\n  \"status\": \"ended\",\n  \"message\": \"run ended before any packet\",\n  \"runEnded\": true\n}\n";

// Without a packet the run's end says so, and the CSV is its column line alone.
TEST(RunOutputs, RunEndBeforeAnyPacket) {
  const ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  RunOutputs outputs(files, settings(1000));
  outputs.start(1000, 2000);
  EXPECT_TRUE(outputs.finish(nullptr).empty());
  EXPECT_EQ(readText(files.live_json_path), kEndedBeforeAnyPacket);
  EXPECT_EQ(linesIn(readText(files.csv_path)), 1u);
  EXPECT_FALSE(std::filesystem::exists(SpoolFile::pathFor(files)));
}

// A failure that reached no other end of the run is told to a page that waits for its first
// packet, and only to one: before start() there is no page, after an end the first word stays.
TEST(RunOutputs, EndWaitingPageTellsOnlyAPageThatWaits) {
  const ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  {
    RunOutputs outputs(files, settings(1000));
    outputs.endWaitingPage("Cannot open CSV spool for writing");
  }
  EXPECT_FALSE(std::filesystem::exists(files.live_json_path));

  const std::string error_member = "  \"error\": \"Start streams: err=-6\",\n";
  std::string failed = kEndedBeforeAnyPacket;
  failed.insert(failed.find("  \"runEnded\""), error_member);
  RunOutputs outputs(files, settings(1000));
  outputs.start(1000, 2000);
  outputs.endWaitingPage("Start streams: err=-6");
  EXPECT_EQ(readText(files.live_json_path), failed);
  outputs.endWaitingPage("out of memory");
  EXPECT_EQ(readText(files.live_json_path), failed);
}

// A record that the spool cannot take ends the run as the outputs' failure, not the stream's.
TEST(RunOutputs, RecordThatDoesNotFitIsTheOutputsFailure) {
  const ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  RunOutputs outputs(files, settings(0));
  std::ostringstream err;
  std::streambuf* const standard_error = std::cerr.rdbuf(err.rdbuf());
  std::string error;
  {
    // The spool's header fits, a record's header does not; the live files warn once.
    const FileSizeLimit limit(40);
    ASSERT_TRUE(limit.set());
    outputs.start(1000, 2000);
    try {
      outputs.takePacket(packetNumber(1), factsAt(1, 0));
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
  }
  std::cerr.rdbuf(standard_error);
  EXPECT_EQ(error, "Cannot append packet to CSV spool: " + SpoolFile::pathFor(files) + " (File too large)");
  EXPECT_TRUE(outputs.packetWriteFailed());
  EXPECT_FALSE(outputs.keepsRecords());
  EXPECT_EQ(err.str(), "Warning: Cannot write file: " + files.live_json_path + " (File too large)\n");
}

// Every output is held before anything is written, the CSV first; one that cannot be held ends
// the run there, and what was created for it goes again.
TEST(RunOutputs, HoldsEveryOutputFirstInTheCheckOrder) {
  const ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  {
    const RunOutputs first(files, settings(0));
    try {
      const RunOutputs second(files, settings(0));
      ADD_FAILURE() << "a second run over the same files was let in";
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Output file is in use by another capture: " + files.csv_path);
    }
  }
  OutputFiles missing = files;
  missing.svg_path = dir.file("missing/capture.svg");
  try {
    const RunOutputs outputs(missing, settings(0));
    ADD_FAILURE() << "an SVG in a missing folder was let in";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "Cannot open SVG for writing: " + missing.svg_path + " (No such file or directory)");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("")));
}

}  // namespace

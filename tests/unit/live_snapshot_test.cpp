/*
 * Checks the JSON snapshot and the script copy of it that the live page loads, from the waiting
 * text through packet updates to the run's end. Each test writes into a scratch folder through the
 * same calls a run would make, then reads the files back. Some compare whole files byte for byte;
 * others pick out single members with small text helpers that rely on the snapshot's layout of one
 * member per line. Both build variants are covered, since the basic one leaves out the rss member.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet_output/live_snapshot.h"
#include "packet_output/trace_reduction.h"
#include "scratch_dir.h"

namespace {

const std::string kWaiting =
    "{\n  \"status\": \"waiting\",\n  \"message\": \"Waiting for first packet...\"\n}\n";

// The values are given by position, so their order must match the fields of OutputFiles. The
// script's path is not among them; it follows from the JSON path.
OutputFiles filesIn(const ScratchDir& dir, const std::string& json_name = "live_plot.json") {
  return {dir.file("capture.csv"), dir.file("capture.svg"), dir.file("live_plot.html"), dir.file(json_name)};
}

// The JSON keeps its own final line break, so a script made from a snapshot ends with the brace, a
// line break, then the semicolon on its own line.
std::string script(const std::string& json) { return "window.e502LiveData = " + json + ";\n"; }

// The member names of a snapshot, in order.
std::vector<std::string> memberNames(const std::string& json) {
  std::vector<std::string> names;
  // A member starts with a line break, two spaces and a quote, four characters in all, which is
  // why the name begins at at + 4. Anything indented deeper would not match.
  for (std::size_t at = json.find("\n  \""); at != std::string::npos; at = json.find("\n  \"", at + 1)) {
    const std::size_t start = at + 4;
    names.push_back(json.substr(start, json.find('"', start) - start));
  }
  return names;
}

// Returns the value as raw text, so strings keep their quotes: a line holding "closeReason": "user
// stop", gives "user stop" with them. The value must sit on one line that ends in a line break;
// the comma is cut off if there is one, as the last member has none.
std::string member(const std::string& json, const std::string& name) {
  const std::string opening = "\n  \"" + name + "\": ";
  const std::size_t start = json.find(opening);
  if (start == std::string::npos) return "(absent)";
  const std::size_t value = start + opening.size();
  std::size_t end = json.find('\n', value);
  if (json[end - 1] == ',') --end;
  return json.substr(value, end - value);
}

TEST(LiveFiles, WaitingSnapshotInBothFilesAndThePage) {
  for (const auto variant : {BuildVariant::full, BuildVariant::basic}) {
    ScratchDir dir;
    const OutputFiles files = filesIn(dir);
    initLiveFiles(files, variant);
    // Guards the expected text itself against an accidental edit.
    EXPECT_EQ(kWaiting.size(), 70u);
    EXPECT_EQ(readText(files.live_json_path), kWaiting);
    EXPECT_EQ(readText(dir.file("live_plot.js")), script(kWaiting));
    EXPECT_FALSE(readText(files.live_html_path).empty());
  }
}

TEST(LiveSnapshot, OneChannelPacketByteForByte) {
  Packet packet;
  packet.index = 7;
  packet.channel_count = 1;
  packet.ch1 = {0.5, -0.25, 1};
  // The derived figures: 3 frames at 125000 Hz last 0.024 ms, neighbouring points are 1/125000 s =
  // 0.000008 s apart, and 1 zeroed sample of 3 stored is 33.333333333 percent.
  const std::string head =
      "{\n"
      "  \"status\": \"packet\",\n"
      "  \"packetIndex\": 7,\n"
      "  \"channelCount\": 1,\n"
      "  \"packetsSeen\": 3,\n"
      "  \"packetsPerSecond\": 1.500000000,\n"
      "  \"framesPerChannel\": 3,\n"
      "  \"frameFreqHz\": 125000.000000000,\n"
      "  \"durationMs\": 0.024000000,\n"
      "  \"closeReason\": \"duration limit\",\n"
      "  \"zeroedSamples\": 1,\n"
      "  \"storedSamples\": 3,\n"
      "  \"zeroedPercent\": 33.333333333,\n"
      "  \"hasDi1Trace\": false,\n"
      "  \"di1Frames\": 0,\n"
      "  \"updatedAt\": \"packet 7\",\n"
      "  \"ch1\": [[0.000000000,0.500000000],[0.000008000,-0.250000000],[0.000016000,1.000000000]],\n"
      "  \"ch2\": [],\n";
  // Split from the head because the full build puts rss between ch2 and di1. With one channel that
  // member is still present, as an empty array.
  const std::string tail = "  \"di1\": []\n}\n";
  struct Case {
    BuildVariant variant;
    std::string expected;
  };
  for (const auto& c : {Case{BuildVariant::full, head + "  \"rss\": [],\n" + tail},
                        Case{BuildVariant::basic, head + tail}}) {
    ScratchDir dir;
    const OutputFiles files = filesIn(dir);
    writeLiveSnapshot(files, packet, 3, 1.5, 125000, "duration limit", 1, 3, c.variant);
    EXPECT_EQ(readText(files.live_json_path), c.expected);
    EXPECT_EQ(readText(dir.file("live_plot.js")), script(c.expected));

    // At the run's end the same snapshot says so in its time, and nowhere else.
    std::string ended = c.expected;
    const std::string updated = "\"updatedAt\": \"packet 7\"";
    ended.replace(ended.find(updated), updated.size(), "\"updatedAt\": \"run ended after packet 7\"");
    // Writes over the files of the call above with the same arguments, so the update time is the
    // one difference expected.
    writeRunEndSnapshot(files, packet, 3, 1.5, 125000, "duration limit", 1, 3, c.variant);
    EXPECT_EQ(readText(files.live_json_path), ended);
    EXPECT_EQ(readText(dir.file("live_plot.js")), script(ended));
  }
}

TEST(LiveSnapshot, TwoChannelTracePacketMembersPerBuild) {
  Packet packet;
  packet.index = 12;
  packet.channel_count = 2;
  packet.has_di1_trace = true;
  packet.ch1 = {3, 0, 1};
  packet.ch2 = {-4, 2};  // frame count 2, but ch2 and ch1 are reduced whole
  packet.di1 = {0, 1, 1};
  // The order matters as well as the names, since memberNames returns them as they appear in the
  // text.
  const std::vector<std::string> full = {
      "status",        "packetIndex",   "channelCount",  "packetsSeen", "packetsPerSecond",
      "framesPerChannel", "frameFreqHz", "durationMs",   "closeReason", "zeroedSamples",
      "storedSamples", "zeroedPercent", "hasDi1Trace",   "di1Frames",   "updatedAt",
      "ch1",           "ch2",           "rss",           "di1"};
  std::vector<std::string> basic = full;
  std::erase(basic, "rss");

  for (const auto variant : {BuildVariant::full, BuildVariant::basic}) {
    ScratchDir dir;
    const OutputFiles files = filesIn(dir);
    writeLiveSnapshot(files, packet, 12, 0, 1000, "DI_SYN2 edge", 0, 0, variant);
    const std::string json = readText(files.live_json_path);
    EXPECT_EQ(memberNames(json), variant == BuildVariant::full ? full : basic);
    EXPECT_EQ(member(json, "channelCount"), "2");
    EXPECT_EQ(member(json, "framesPerChannel"), "2");
    // The shorter channel sets the frame count: 2 frames at 1000 Hz make 2 ms, though ch1 holds 3
    // values.
    EXPECT_EQ(member(json, "durationMs"), "2.000000000");
    // Zero of zero stored samples must print as 0, not as the result of a division by zero.
    EXPECT_EQ(member(json, "zeroedPercent"), "0.000000000");
    EXPECT_EQ(member(json, "packetsPerSecond"), "0.000000000");
    EXPECT_EQ(member(json, "hasDi1Trace"), "true");
    EXPECT_EQ(member(json, "di1Frames"), "3");
    EXPECT_EQ(member(json, "updatedAt"), "\"packet 12\"");
    EXPECT_EQ(member(json, "ch1"), "[[0.000000000,3.000000000],[0.001000000,0.000000000],[0.002000000,1.000000000]]");
    EXPECT_EQ(member(json, "ch2"), "[[0.000000000,-4.000000000],[0.001000000,2.000000000]]");
    // Frame 0 gives sqrt(3^2 + 4^2) = 5 and frame 1 gives sqrt(0 + 2^2) = 2. The third ch1 value
    // has no ch2 partner and yields no point.
    EXPECT_EQ(member(json, "rss"), variant == BuildVariant::full
                                       ? "[[0.000000000,5.000000000],[0.001000000,2.000000000]]"
                                       : "(absent)");
    // Three frames give four points, with frame 0 listed twice ahead of the change to 1, so
    // di1Frames is not the length of this array.
    EXPECT_EQ(member(json, "di1"),
              "[[0.000000000,0.000000000],[0.000000000,0.000000000],[0.001000000,1.000000000],"
              "[0.002000000,1.000000000]]");
  }
}

TEST(LiveSnapshot, TraceModeWithAnEmptyTrace) {
  Packet packet;
  packet.index = 1;
  // The packet's flag alone is not enough: with no di1 values the snapshot reports that there is
  // no trace.
  packet.has_di1_trace = true;
  packet.ch1 = {0.1};
  ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  writeLiveSnapshot(files, packet, 1, 0, 1000, "user stop", 0, 1, BuildVariant::full);
  const std::string json = readText(files.live_json_path);
  EXPECT_EQ(member(json, "hasDi1Trace"), "false");
  EXPECT_EQ(member(json, "di1Frames"), "0");
  EXPECT_EQ(member(json, "di1"), "[]");
  EXPECT_EQ(member(json, "closeReason"), "\"user stop\"");
}

TEST(LiveSnapshot, LongPacketsStayBounded) {
  Packet packet;
  packet.index = 1;
  packet.channel_count = 2;
  for (int i = 0; i < 200000; ++i) {
    packet.ch1.push_back(i % 7 - 3.0);
    packet.ch2.push_back(i % 11 - 5.0);
  }
  ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  writeLiveSnapshot(files, packet, 1, 0, 125000, "duration limit", 0, 400000, BuildVariant::full);
  const std::string json = readText(files.live_json_path);
  for (const char* name : {"ch1", "ch2", "rss"}) {
    const std::string points = member(json, name);
    // Each point opens one bracket and the array itself one more, hence the minus 1.
    const auto count = std::count(points.begin(), points.end(), '[') - 1;
    EXPECT_GT(count, 800) << name;
    // 1601 is twice the 800 handed to reduceMinMax below, plus one. The lower bound catches a
    // trace thinned too far.
    EXPECT_LE(count, 1601) << name;
  }
  // 200000 frames at 125000 Hz are 1.6 s; the duration comes from the whole packet, not from the
  // reduced points.
  EXPECT_EQ(member(json, "durationMs"), "1600.000000000");
  // Every point as printf writes it, across the whole array.
  const auto printed = [](const std::vector<TracePoint>& points) {
    std::string text = "[";
    char number[96];
    for (const TracePoint& point : points) {
      // The text holds just the opening bracket before the first point, so a comma is put in front
      // from the second point on.
      std::snprintf(number, sizeof number, "%s[%.9f,%.9f]", text.size() > 1 ? "," : "",
                    static_cast<double>(point.frame) / 125000, point.value);
      text += number;
    }
    return text + "]";
  };
  // The expected points come from the same reduction, so this checks the limit of 800 and the
  // number format, not the reduction itself.
  EXPECT_EQ(member(json, "ch1"), printed(reduceMinMax(packet.ch1, 800)));
  // The magnitude is taken over the whole packet first and reduced afterwards, not worked out from
  // the reduced channels.
  EXPECT_EQ(member(json, "rss"), printed(reduceMinMax(magnitudeTrace(packet), 800)));
}

TEST(LiveFiles, DataScriptPathFollowsTheJsonPath) {
  struct Case {
    std::string json_name;
    std::string script_name;
  };
  // Only the last extension is replaced, and a name without one gains .js.
  for (const auto& c : {Case{"live", "live.js"}, Case{"view.data.json", "view.data.js"}}) {
    ScratchDir dir;
    const OutputFiles files = filesIn(dir, c.json_name);
    initLiveFiles(files, BuildVariant::full);
    EXPECT_EQ(readText(files.live_json_path), kWaiting) << c.json_name;
    EXPECT_EQ(readText(dir.file(c.script_name)), script(kWaiting)) << c.json_name;
  }
  // One file for both: the script, written last, is what it holds.
  ScratchDir dir;
  const OutputFiles files = filesIn(dir, "live.js");
  initLiveFiles(files, BuildVariant::full);
  EXPECT_EQ(readText(files.live_json_path), script(kWaiting));
  Packet packet;
  packet.index = 1;
  packet.ch1 = {0};
  writeLiveSnapshot(files, packet, 1, 0, 1000, "user stop", 0, 1, BuildVariant::full);
  const std::string text = readText(files.live_json_path);
  // rfind with position 0 can match at the start alone, so this is a test for the beginning of the
  // text.
  EXPECT_EQ(text.rfind("window.e502LiveData = {\n  \"status\": \"packet\",\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 4), "}\n;\n");
  // Counting the folder's entries shows that no third file, such as a temporary one, is left
  // behind.
  const auto entries = std::distance(std::filesystem::directory_iterator(dir.file("")), {});
  EXPECT_EQ(entries, 2);  // live.js and the page
}

TEST(LiveFiles, UnwritablePathNamesTheFile) {
  ScratchDir dir;
  const std::string path = dir.file("missing/live_plot.json");
  try {
    writeWholeFile(path, "x");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file for writing: " + path);
  }
  // The other paths stay writable, so the error must come from the JSON file.
  OutputFiles files = filesIn(dir);
  files.live_json_path = path;
  EXPECT_THROW(initLiveFiles(files, BuildVariant::full), std::runtime_error);
}

TEST(LiveFiles, RewritesTruncateInBinaryMode) {
  ScratchDir dir;
  const std::string path = dir.file("text");
  writeWholeFile(path, std::string(100, 'a'));
  // Four bytes over a hundred: without truncation 96 old letters would follow the new text.
  writeWholeFile(path, "b\nc\n");
  EXPECT_EQ(readText(path), "b\nc\n");
  // The path is used as given here, with no change of extension.
  writeDataScript(path, "{}");
  EXPECT_EQ(readText(path), "window.e502LiveData = {};\n");
}

}  // namespace

/*
 * Tests the files behind the live page: the JSON snapshot and the script that assigns the same
 * JSON to a window variable. Most tests write into a scratch directory through initLiveFiles,
 * writeLiveSnapshot or one of the run-end writers, then read the files back. Some compare whole
 * files byte for byte, others pick out single members with the text helpers below, which rely on
 * the snapshot's line layout instead of a JSON parser. The last tests cover how the script's path
 * follows from the JSON path, and failed and repeated writes.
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
#include "support/scratch_dir.h"

namespace {

const std::string kWaiting =
    "{\n  \"status\": \"waiting\",\n  \"message\": \"Waiting for first packet...\"\n}\n";

// The script's path is not among these four: it is derived from the JSON path, so the tests name
// the expected script file themselves.
OutputFiles filesIn(const ScratchDir& dir, const std::string& json_name = "live_plot.json") {
  return {dir.file("capture.csv"), dir.file("capture.svg"), dir.file("live_plot.html"), dir.file(json_name)};
}

// A snapshot ends with a newline, so the semicolon lands on a line of its own, as "}\n;\n".
std::string script(const std::string& json) { return "window.e502LiveData = " + json + ";\n"; }

// The member names of a snapshot, in order.
std::vector<std::string> memberNames(const std::string& json) {
  // Finds names by layout: a line break, two spaces and a quote open a member, and the 4 added
  // below skips exactly those characters. A nested object with deeper indentation would not be
  // picked up.
  std::vector<std::string> names;
  for (std::size_t at = json.find("\n  \""); at != std::string::npos; at = json.find("\n  \"", at + 1)) {
    const std::size_t start = at + 4;
    names.push_back(json.substr(start, json.find('"', start) - start));
  }
  return names;
}

std::string member(const std::string& json, const std::string& name) {
  // Returns the value as raw text up to the end of its line, less a trailing comma, so strings
  // keep their quotes and escapes. This needs each value to sit on one line, which holds for the
  // point arrays and for strings whose line breaks are escaped. "(absent)" has no quotes and so
  // cannot be confused with a string value.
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
  // The derived numbers: 3 frames at 125000 Hz last 0.024 ms, 1 zeroed sample of 3 stored is
  // 33.333333333 percent, and frame 2 lies at 2 / 125000 = 0.000016 s.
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
      "  \"updatePeriodMs\": 250,\n"
      "  \"runEnded\": false,\n"
      "  \"ch1\": [[0.000000000,0.500000000],[0.000008000,-0.250000000],[0.000016000,1.000000000]],\n"
      "  \"ch2\": [],\n";
  // The variants differ in the "rss" member alone. With one channel the full build still writes
  // it, as an empty array.
  const std::string tail = "  \"di1\": []\n}\n";
  struct Case {
    BuildVariant variant;
    std::string expected;
  };
  for (const auto& c : {Case{BuildVariant::full, head + "  \"rss\": [],\n" + tail},
                        Case{BuildVariant::basic, head + tail}}) {
    ScratchDir dir;
    const OutputFiles files = filesIn(dir);
    const LiveSnapshotSettings settings{125000, 250, c.variant};
    // The braces give, in order, packets seen, packets per second, close reason, zeroed samples
    // and stored samples.
    writeLiveSnapshot(files, settings, packet, {3, 1.5, "duration limit", 1, 3});
    EXPECT_EQ(readText(files.live_json_path), c.expected);
    EXPECT_EQ(readText(dir.file("live_plot.js")), script(c.expected));

    // At the run's end the same snapshot says so in its time and in "runEnded", and after an
    // error names it too; nothing else changes.
    const auto ended = [&](const std::string& updated_at, const std::string& error_member) {
      std::string text = c.expected;
      const std::string live = "\"updatedAt\": \"packet 7\",\n  \"updatePeriodMs\": 250,\n  \"runEnded\": false,\n";
      // If the live text were not found, replace would throw std::out_of_range at npos, so an
      // expectation that no longer matches head cannot pass unnoticed.
      text.replace(text.find(live), live.size(),
                   "\"updatedAt\": \"" + updated_at + "\",\n  \"updatePeriodMs\": 250,\n  \"runEnded\": true,\n" +
                       error_member);
      return text;
    };
    // A null error means the run ended without one, and the "error" member is then left out
    // instead of written empty.
    writeRunEndSnapshot(files, settings, packet, {3, 1.5, "duration limit", 1, 3}, nullptr);
    EXPECT_EQ(readText(files.live_json_path), ended("run ended after packet 7", ""));
    EXPECT_EQ(readText(dir.file("live_plot.js")), script(ended("run ended after packet 7", "")));
    writeRunEndSnapshot(files, settings, packet, {3, 1.5, "duration limit", 1, 3},
                        "X502_Recv failed: err=-12 (Data transfer failed)");
    const std::string failed = ended("run ended with an error after packet 7",
                                     "  \"error\": \"X502_Recv failed: err=-12 (Data transfer failed)\",\n");
    EXPECT_EQ(readText(files.live_json_path), failed);
    EXPECT_EQ(readText(dir.file("live_plot.js")), script(failed));
  }
}

TEST(LiveSnapshot, TwoChannelTracePacketMembersPerBuild) {
  Packet packet;
  packet.index = 12;
  packet.channel_count = 2;
  packet.has_di1_trace = true;
  // The channels differ in length on purpose: framesPerChannel and durationMs follow the shorter
  // one (2 frames at 1000 Hz, 2 ms), while "ch1" still lists its 3 points. "rss" covers the 2
  // common frames: sqrt(9 + 16) = 5 and sqrt(0 + 4) = 2.
  packet.ch1 = {3, 0, 1};
  packet.ch2 = {-4, 2};  // frame count 2, but ch2 and ch1 are reduced whole
  packet.di1 = {0, 1, 1};
  const std::vector<std::string> full = {
      "status",        "packetIndex",   "channelCount",  "packetsSeen", "packetsPerSecond",
      "framesPerChannel", "frameFreqHz", "durationMs",   "closeReason", "zeroedSamples",
      "storedSamples", "zeroedPercent", "hasDi1Trace",   "di1Frames",   "updatedAt",
      "updatePeriodMs", "runEnded",     "ch1",           "ch2",         "rss",
      "di1"};
  std::vector<std::string> basic = full;
  std::erase(basic, "rss");

  for (const auto variant : {BuildVariant::full, BuildVariant::basic}) {
    ScratchDir dir;
    const OutputFiles files = filesIn(dir);
    writeLiveSnapshot(files, {1000, 0, variant}, packet, {12, 0, "DI_SYN2 edge", 0, 0});
    const std::string json = readText(files.live_json_path);
    EXPECT_EQ(memberNames(json), variant == BuildVariant::full ? full : basic);
    std::vector<std::string> failed = variant == BuildVariant::full ? full : basic;
    // The error stands between "runEnded" and "ch1", ahead of the long arrays.
    failed.insert(std::find(failed.begin(), failed.end(), "ch1"), "error");
    writeRunEndSnapshot(files, {1000, 0, variant}, packet, {12, 0, "DI_SYN2 edge", 0, 0}, "Stop streams: err=-13");
    EXPECT_EQ(memberNames(readText(files.live_json_path)), failed);
    EXPECT_EQ(member(json, "channelCount"), "2");
    EXPECT_EQ(member(json, "framesPerChannel"), "2");
    EXPECT_EQ(member(json, "durationMs"), "2.000000000");
    // No samples were stored here, so the percentage must come out as 0 and not as the result of 0
    // / 0.
    EXPECT_EQ(member(json, "zeroedPercent"), "0.000000000");
    EXPECT_EQ(member(json, "packetsPerSecond"), "0.000000000");
    EXPECT_EQ(member(json, "hasDi1Trace"), "true");
    EXPECT_EQ(member(json, "di1Frames"), "3");
    EXPECT_EQ(member(json, "updatedAt"), "\"packet 12\"");
    EXPECT_EQ(member(json, "ch1"), "[[0.000000000,3.000000000],[0.001000000,0.000000000],[0.002000000,1.000000000]]");
    EXPECT_EQ(member(json, "ch2"), "[[0.000000000,-4.000000000],[0.001000000,2.000000000]]");
    EXPECT_EQ(member(json, "rss"), variant == BuildVariant::full
                                       ? "[[0.000000000,5.000000000],[0.001000000,2.000000000]]"
                                       : "(absent)");
    // Three frames give four points, as frame 0 appears twice; the array's length is therefore not
    // the frame count, which "di1Frames" holds.
    EXPECT_EQ(member(json, "di1"),
              "[[0.000000000,0.000000000],[0.000000000,0.000000000],[0.001000000,1.000000000],"
              "[0.002000000,1.000000000]]");
  }
}

TEST(LiveSnapshot, TraceModeWithAnEmptyTrace) {
  Packet packet;
  packet.index = 1;
  // The flag alone is not enough: with an empty trace the snapshot must report "hasDi1Trace" as
  // false.
  packet.has_di1_trace = true;
  packet.ch1 = {0.1};
  ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  writeLiveSnapshot(files, {1000, 0, BuildVariant::full}, packet, {1, 0, "user stop", 0, 1});
  const std::string json = readText(files.live_json_path);
  EXPECT_EQ(member(json, "hasDi1Trace"), "false");
  EXPECT_EQ(member(json, "di1Frames"), "0");
  EXPECT_EQ(member(json, "di1"), "[]");
  EXPECT_EQ(member(json, "closeReason"), "\"user stop\"");
}

// A run that ended before any packet replaces the waiting snapshot with one that says so.
TEST(LiveSnapshot, RunEndBeforeAnyPacketByteForByte) {
  ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  // Puts the waiting snapshot in place first, so that the run-end writer has something to replace.
  initLiveFiles(files, BuildVariant::full);
  writeRunEndBeforeAnyPacket(files, nullptr);
  const std::string stopped =
      "{\n  \"status\": \"ended\",\n  \"message\": \"run ended before any packet\",\n  \"runEnded\": true\n}\n";
  EXPECT_EQ(readText(files.live_json_path), stopped);
  EXPECT_EQ(readText(dir.file("live_plot.js")), script(stopped));

  writeRunEndBeforeAnyPacket(files, "Start streams: err=-6 (Not allowed while the streams run)");
  // Here the error comes before "runEnded", whereas a packet snapshot has it after.
  const std::string failed =
      "{\n  \"status\": \"ended\",\n  \"message\": \"run ended before any packet\",\n"
      "  \"error\": \"Start streams: err=-6 (Not allowed while the streams run)\",\n  \"runEnded\": true\n}\n";
  EXPECT_EQ(readText(files.live_json_path), failed);
  EXPECT_EQ(readText(dir.file("live_plot.js")), script(failed));
}

// An error line can carry a path from the command line: whatever bytes it holds, the snapshot
// stays JSON (and a script), and what is valid UTF-8 reaches the page as it was.
TEST(LiveSnapshot, ErrorLinesAreEscaped) {
  struct Case {
    const char* name;
    std::string error;
    std::string written;
  };
  const Case cases[] = {
      {"plain", "Timeout before first ADC data.", "Timeout before first ADC data."},
      {"quotes", "Cannot open \"a\".csv", "Cannot open \\\"a\\\".csv"},
      {"Windows path", "C:\\data\\run 1\\live.json", "C:\\\\data\\\\run 1\\\\live.json"},
      {"line breaks and tab", "a\nb\r\nc\td", "a\\nb\\r\\nc\\td"},
      {"other controls", std::string("\x01\x08\x0c\x1f", 4) + "x", "\\u0001\\u0008\\u000c\\u001fx"},
      {"delete and script end", "\x7f</script>", "\x7f</script>"},
      {"UTF-8 kept", "d\xC3\xA9j\xC3\xA0 \xD0\xB6 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "d\xC3\xA9j\xC3\xA0 \xD0\xB6 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"code page byte", "f\xFCr.csv", "f\\ufffdr.csv"},
      {"lone continuation", "\x80x", "\\ufffdx"},
      {"cut sequence", "\xE2\x82x", "\\ufffd\\ufffdx"},
      {"cut at the end", "x\xF0\x9F\x98", "x\\ufffd\\ufffd\\ufffd"},
      {"overlong", "\xC0\xAF\xE0\x80\xAF", "\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"surrogate", "\xED\xA0\x80", "\\ufffd\\ufffd\\ufffd"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80\xF5", "\\ufffd\\ufffd\\ufffd\\ufffd\\ufffd"},
      {"highest code points", "\xED\x9F\xBF\xF4\x8F\xBF\xBF", "\xED\x9F\xBF\xF4\x8F\xBF\xBF"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    const OutputFiles files = filesIn(dir);
    // No initLiveFiles call comes first: the writer creates the files itself.
    writeRunEndBeforeAnyPacket(files, c.error.c_str());
    EXPECT_EQ(member(readText(files.live_json_path), "error"), "\"" + c.written + "\"") << c.name;
  }
  // The close reason goes through the same escaping.
  Packet packet;
  packet.index = 2;
  packet.ch1 = {0};
  ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  writeRunEndSnapshot(files, {1000, 0, BuildVariant::basic}, packet, {2, 0, "say \"stop\"", 0, 1}, "back\\slash");
  const std::string json = readText(files.live_json_path);
  EXPECT_EQ(member(json, "closeReason"), "\"say \\\"stop\\\"\"");
  EXPECT_EQ(member(json, "error"), "\"back\\\\slash\"");
}

TEST(LiveSnapshot, LongPacketsStayBounded) {
  Packet packet;
  packet.index = 1;
  packet.channel_count = 2;
  // The two channels repeat after 7 and 11 frames, covering -3 to 3 and -5 to 5. At 125000 Hz the
  // 200000 frames last 1600 ms.
  for (int i = 0; i < 200000; ++i) {
    packet.ch1.push_back(i % 7 - 3.0);
    packet.ch2.push_back(i % 11 - 5.0);
  }
  ScratchDir dir;
  const OutputFiles files = filesIn(dir);
  writeLiveSnapshot(files, {125000, 0, BuildVariant::full}, packet, {1, 0, "duration limit", 0, 400000});
  const std::string json = readText(files.live_json_path);
  for (const char* name : {"ch1", "ch2", "rss"}) {
    const std::string points = member(json, name);
    // Each point opens one bracket; the 1 taken off is the bracket of the array itself.
    const auto count = std::count(points.begin(), points.end(), '[') - 1;
    EXPECT_GT(count, 800) << name;
    // The bound is twice the 800 passed to reduceMinMax below, plus one.
    EXPECT_LE(count, 1601) << name;
  }
  EXPECT_EQ(member(json, "durationMs"), "1600.000000000");
  // Every point as printf writes it, across the whole array.
  const auto printed = [](const std::vector<TracePoint>& points) {
    // Builds the expected text with printf's own formatting, as a check independent of the
    // snapshot's number writer. While the text holds just the opening bracket its size is 1, which
    // keeps the comma off the first point.
    std::string text = "[";
    char number[96];
    for (const TracePoint& point : points) {
      std::snprintf(number, sizeof number, "%s[%.9f,%.9f]", text.size() > 1 ? "," : "",
                    static_cast<double>(point.frame) / 125000, point.value);
      text += number;
    }
    return text + "]";
  };
  // The reduction is run again here, so these lines check that the snapshot writes its points
  // unaltered, not that the reduction chooses the right ones.
  EXPECT_EQ(member(json, "ch1"), printed(reduceMinMax(packet.ch1, 800)));
  EXPECT_EQ(member(json, "rss"), printed(reduceMinMax(magnitudeTrace(packet), 800)));
}

TEST(LiveFiles, DataScriptPathFollowsTheJsonPath) {
  struct Case {
    std::string json_name;
    std::string script_name;
  };
  // The last extension alone is replaced, so "view.data.json" gives "view.data.js"; a name without
  // one gets ".js" added.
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
  writeLiveSnapshot(files, {1000, 0, BuildVariant::full}, packet, {1, 0, "user stop", 0, 1});
  const std::string text = readText(files.live_json_path);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix.
  EXPECT_EQ(text.rfind("window.e502LiveData = {\n  \"status\": \"packet\",\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 4), "}\n;\n");
  // The empty braces become a default directory_iterator, which is the end iterator. Two entries
  // also mean that the writes left no temporary file behind.
  const auto entries = std::distance(std::filesystem::directory_iterator(dir.file("")), {});
  EXPECT_EQ(entries, 2);  // live.js and the page
}

TEST(LiveFiles, UnwritablePathNamesTheFile) {
  ScratchDir dir;
  const std::string path = dir.file("missing/live_plot.json");
  try {
    // The directory is missing, so the open must fail. FAIL ends the test if nothing is thrown,
    // and an exception of another type would pass the catch and be reported by the test framework.
    writeWholeFile(path, "x");
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open file for writing: " + path);
  }
  OutputFiles files = filesIn(dir);
  // The script's path follows this one into the same missing directory, while the page's path
  // stays writable.
  files.live_json_path = path;
  EXPECT_THROW(initLiveFiles(files, BuildVariant::full), std::runtime_error);
}

TEST(LiveFiles, RewritesTruncateInBinaryMode) {
  ScratchDir dir;
  const std::string path = dir.file("text");
  writeWholeFile(path, std::string(100, 'a'));
  // The second text is shorter than the first, so an open without truncation would leave a's
  // behind it. The exact comparison also shows that line breaks stay single bytes.
  writeWholeFile(path, "b\nc\n");
  EXPECT_EQ(readText(path), "b\nc\n");
  writeDataScript(path, "{}");
  EXPECT_EQ(readText(path), "window.e502LiveData = {};\n");
}

}  // namespace

// The record beside a run's CSV, read as another program reads it once the run has ended, however
// it ended: one whole JSON object, its keys in their order, that says what the console said
// (the module's lines, the settings block, the rates, what was counted, the error line) and
// names every file the run left with the run's text, with its size. A killed run leaves the
// record of its start; a run that fails before its streams start leaves an earlier record as it
// was.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <thread>

#include "support/expected_texts.h"
#include "support/json_value.h"
#include "fault/fault_run.h"
#include "fault/gate_fault_run.h"
#include "fault/stopped_run.h"

namespace {

namespace fs = std::filesystem;

// The wall clock in the record's form, formatted here on its own.
std::string utcNow() {
  // Time from the epoch is cut down to whole microseconds, never rounded up, so a later call
  // cannot give an earlier text unless the clock itself is set back.
  const auto now = std::chrono::system_clock::now();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  // strftime writes 19 characters and snprintf adds a point, six digits and Z: 27 in all, well
  // inside the buffer. 42 microseconds past the second become ".000042Z"; the leading zeros keep
  // the width fixed, and the test needs that because it compares times as strings.
  char text[40];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
  std::snprintf(text + length, sizeof text - length, ".%06lldZ", static_cast<long long>(micros % 1000000));
  return text;
}

// Used with regex_match, so the whole text must fit, with exactly six fraction digits. Texts of
// this form sort as strings in the order of their times.
const std::regex kTimestamp(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)");

// The prefix covers both tessira and tessira-basic. Any other name counts as a packet tool.
bool isGate(const std::string& tool) { return tool.starts_with("tessira"); }

// corvane's record also has the ADC range, which tessira's module setup does not give.
std::vector<std::string> keysOf(const std::string& tool) {
  // The order matters: the test compares this list with the record's keys as a sequence, so a key
  // that moved fails just as a missing one does.
  std::vector<std::string> keys = {"tool",       "version", "commandLine", "startTimeUtc", "endTimeUtc",
                                   "outcome",    "error",   "frameRateHz", "adcRateHz",    "channelCount"};
  // Pushed here and not at the end, because the key stands between channelCount and settings in
  // the record.
  if (!isGate(tool)) keys.push_back("adcRangeV");
  for (const char* key : {"settings", "device"}) keys.push_back(key);
  keys.push_back(isGate(tool) ? "windows" : "packets");
  keys.push_back("framesPerChannel");
  keys.push_back("files");
  return keys;
}

// The version part of what `tool --version` prints.
std::string versionOf(const std::string& tool) {
  // The expected version comes from the tool itself, so it need not be changed here at a new
  // release.
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.args = {"--version"};
  const std::string line = runTool(invocation).out;
  EXPECT_TRUE(line.starts_with(tool + " ")) << line;
  // For "corvane 1.2.0" and a newline, the tool's name is 7 long and the newline is at 13: the
  // text from 8, 13 - 7 - 1 = 5 characters long, is "1.2.0".
  return line.substr(tool.size() + 1, line.find('\n') - tool.size() - 1);
}

// The "Capture settings:" block as the console showed it: the header, its indented lines and
// the line a hardware start adds.
std::vector<std::string> printedSettings(const std::string& out) {
  // The header switches collecting on and is itself pushed by the line at the end of the loop. The
  // first later line that is neither indented nor the hardware start line ends the block. Output
  // without the header gives an empty block.
  std::vector<std::string> block;
  bool inside = false;
  for (const std::string& line : linesOf(out)) {
    if (line == "Capture settings:") {
      inside = true;
    } else if (inside && !line.starts_with("  ") && !line.starts_with("Hardware start: ")) {
      break;
    }
    if (inside) block.push_back(line);
  }
  return block;
}

// The number on the settings line that starts with `label`.
double printedNumber(const std::string& out, const std::string& label) {
  // The newline before the label ties it to the start of a line, so the same words further along a
  // line do not match. A label on the very first line of the output would not be found either.
  const std::size_t at = out.find("\n" + label);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no line " << label;
    return -1;
  }
  // The 1 skips that newline. stod reads as far as the number goes and ignores what follows, such
  // as a unit; a sign like "+/-" in front of the number has to be part of the label.
  return std::stod(out.substr(at + 1 + label.size()));
}

// Counts newlines, so a last line without one is not counted.
std::uint64_t lineCount(const std::string& text) { return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')); }

// How a run ends decides both how runToItsEnd drives it and which of the record's fields the test
// expects to be filled.
enum class End { completed, stopped, failed, killed };

// One run and what its record must say. The two members with defaults stand last so that most
// cases can leave them out.
struct RecordCase {
  const char* name;
  const char* tool;
  // Used twice: as the tool's arguments, and after the tool's name as the expected commandLine.
  std::vector<std::string> args;
  std::string scenario;
  End end;
  std::string error;               // the error line of a failed run
  // For a gate run that captured windows the CSV must come first, because the test opens the first
  // entry to count its rows.
  std::vector<std::string> files;  // what the record lists, in its order
  std::string record = "";         // its name; empty: beside the default CSV
  std::optional<uint64_t> file_size_limit = std::nullopt;
};

// Without this, GoogleTest would print a failing case as the raw bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }

// The record's name is needed only for a run to be killed, where the record has to appear before
// the signal is sent.
FaultRun runToItsEnd(const RecordCase& c, const std::string& record) {
  ToolInvocation invocation = faultInvocation(c.tool, c.args, c.scenario);
  invocation.file_size_limit = c.file_size_limit;
  // An interrupt 300 ms after the streams started. The scenarios used for this do not end by
  // themselves in that time, so the signal is what ends the run.
  if (c.end == End::stopped) return stoppedAfterStart(invocation, SIGINT, 300);
  if (c.end != End::killed) return runFault(invocation);
  RunningTool tool(invocation);
  // SIGKILL leaves the tool no chance to write anything more, so the record of the start must be
  // there first; waiting for the streams alone would not show that. The check does not leave the
  // function when it fails, so the tool is killed even then.
  EXPECT_TRUE(waitForRunningRecord(invocation.working_dir + "/" + record, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tool.sendSignal(SIGKILL);
  return FaultRun{finishWithin(tool, 30000), invocation.working_dir};
}

// "running" for a killed run is what the record of its start says, since nothing could replace it
// afterwards. The return below the switch is reached only by a value outside the enum.
const char* outcomeOf(End end) {
  switch (end) {
    case End::completed: return "completed";
    case End::stopped: return "stopped by user";
    case End::failed: return "failed";
    case End::killed: return "running";
  }
  return "";
}

class RunRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(RunRecord, SaysWhatTheConsoleSaidAndNamesTheFilesLeft) {
  const RecordCase& c = GetParam();
  const bool gate = isGate(c.tool);
  // A name given by the case wins; otherwise it follows the tool's default CSV. With csv:gate.txt
  // the case gives gate.run.json: the extension is replaced, not added to.
  const std::string record_name = !c.record.empty() ? c.record : gate ? "tessira.run.json" : "capture.run.json";
  // Taken around the whole run, the two clock readings enclose the times in the record: before <=
  // start <= end <= after.
  const std::string before = utcNow();
  const FaultRun run = runToItsEnd(c, record_name);
  const std::string after = utcNow();
  const std::string& out = run.result.out;
  // A killed process has a signal and no exit code of its own. A run stopped by the user counts as
  // a success and ends with 0.
  if (c.end == End::killed) {
    EXPECT_EQ(run.result.signal, SIGKILL);
  } else {
    EXPECT_EQ(run.result.exit_code, c.end == End::failed ? 1 : 0) << run.result.err;
  }

  const std::string text = readFile(run.path(record_name));
  const std::optional<JsonValue> parsed = parseJson(text);
  // Fatal, because everything below reads through the parsed value.
  ASSERT_TRUE(parsed && parsed->kind == JsonValue::Kind::object) << "not one JSON object:\n" << text;
  const JsonValue& record = *parsed;
  EXPECT_EQ(record.keys(), keysOf(c.tool));
  // This holds for a killed run as well, which cannot tidy up after itself: no such file may be
  // lying there at the moment of the kill.
  EXPECT_FALSE(fs::exists(run.path(record_name + ".part")));

  EXPECT_EQ(record["tool"].text, c.tool);
  EXPECT_EQ(record["version"].text, versionOf(c.tool));
  // The first word is the tool's bare name, although the test starts it by another path.
  std::vector<std::string> command_line = {c.tool};
  command_line.insert(command_line.end(), c.args.begin(), c.args.end());
  EXPECT_EQ(record["commandLine"].strings(), command_line);

  const std::string start = record["startTimeUtc"].text;
  EXPECT_TRUE(std::regex_match(start, kTimestamp)) << start;
  EXPECT_LE(before, start);
  if (c.end == End::killed) {
    EXPECT_TRUE(record["endTimeUtc"].isNull());
  } else {
    const std::string end = record["endTimeUtc"].text;
    EXPECT_TRUE(std::regex_match(end, kTimestamp)) << end;
    // Plain string comparison, which is right only because both texts have just matched the
    // fixed-width form.
    EXPECT_LE(start, end);
    EXPECT_LE(end, after);
  }
  EXPECT_EQ(record["outcome"].text, outcomeOf(c.end));
  if (c.end == End::failed) {
    // The record holds the message without the "Error: " that the console puts before it. The
    // console text is searched, not compared as a whole, since other lines may follow, such as the
    // hint about a kept spool.
    EXPECT_EQ(record["error"].text, c.error);
    EXPECT_NE(run.result.err.find("Error: " + c.error + "\n"), std::string::npos) << run.result.err;
  } else {
    EXPECT_TRUE(record["error"].isNull()) << record["error"].text;
  }

  // Compared without a tolerance: the console and the record must give enough digits for both to
  // be read as the very same double.
  EXPECT_EQ(record["frameRateHz"].number(), printedNumber(out, "  per-channel frame rate: "));
  EXPECT_EQ(record["adcRateHz"].number(), printedNumber(out, "  sample clock: "));
  // A gate run is expected to have two channels whatever its settings, so no console line is read
  // for it.
  EXPECT_EQ(record["channelCount"].integer(), gate ? 2u : printedNumber(out, "  ADC logical channels: "));
  if (!gate) {
    EXPECT_EQ(record["adcRangeV"].number(), printedNumber(out, "  ADC range: +/-"));
  }
  EXPECT_EQ(record["settings"].strings(), printedSettings(out));
  // Two empty lists would pass the comparison above; the lower bound makes sure that a settings
  // block was really printed and recorded.
  EXPECT_GE(record["settings"].items.size(), 12u);
  EXPECT_TRUE(out.starts_with(kModuleIdentity)) << out;
  EXPECT_EQ(record["device"].strings(), linesOf(kModuleIdentity));

  // The counts stay zero even if packets or windows came before the kill, because the record dates
  // from the start of the run.
  if (c.end == End::killed) {
    EXPECT_EQ(record[gate ? "windows" : "packets"].integer(), 0u);
    EXPECT_EQ(record["framesPerChannel"].integer(), 0u);
  } else if (gate) {
    const std::uint64_t windows = capturedWindows(out);
    EXPECT_EQ(record["windows"].integer(), windows);
    // With no window there is no CSV to open and the case's file list may be empty, so the count
    // is set to 1, as if only the header were there, and 1 - 1 gives 0 frames. Otherwise each line
    // after the header is one frame.
    const std::uint64_t csv_lines = windows == 0 ? 1 : lineCount(readFile(run.path(c.files.front())));
    EXPECT_EQ(record["framesPerChannel"].integer(), csv_lines - 1);
  } else {
    // One entry for each packet: its size is the packet count and its sum the frames per channel.
    // Three packets of 1250 frames give 3 and 3750.
    const std::vector<uint64_t> frames = printedFrames(out);
    EXPECT_EQ(record["packets"].integer(), frames.size());
    std::uint64_t total = 0;
    for (uint64_t packet : frames) total += packet;
    EXPECT_EQ(record["framesPerChannel"].integer(), total);
    // Not every way of ending prints this summary, so it is checked only where it appears.
    if (out.find("\nCaptured ") != std::string::npos) {
      EXPECT_NE(out.find("\nCaptured " + std::to_string(frames.size()) + " packet(s), "), std::string::npos);
    }
  }

  std::vector<std::string> paths;
  for (const JsonValue& file : record["files"].items) {
    paths.push_back(file["path"].text);
    // With an error code file_size does not throw for a missing file. It returns the largest value
    // and sets the code, so both checks report the path and the loop goes on to the next file.
    std::error_code missing;
    EXPECT_EQ(file["sizeBytes"].integer(), fs::file_size(run.path(file["path"].text), missing)) << file["path"].text;
    EXPECT_FALSE(missing) << file["path"].text << " is not there";
  }
  // Compared as a sequence: a file too many, one too few or a changed order all fail.
  EXPECT_EQ(paths, c.files);
}

const std::vector<std::string> kLiveFiles = {"live_plot.html", "live_plot.json", "live_plot.js"};

// Takes its list by value and adds to that copy, so the live files come after the run's own files,
// as the record lists them.
std::vector<std::string> plusLiveFiles(std::vector<std::string> files) {
  files.insert(files.end(), kLiveFiles.begin(), kLiveFiles.end());
  return files;
}

// Ends with a newline so that a case can append further scenario lines to it directly.
const std::string kFast = "pacing as_fast_as_read\n";

// CorvaneFinalCsvTooLarge relies on sizes. With records of 32 + 1250 * 16 = 20032 bytes, as
// recover_kill_test.cpp counts them, five packets make a spool of 16 + 5 * 20032 = 100176 bytes.
// That is under the limit of 200 * 1024 = 204800, so the spool is whole and the CSV is the file
// that hits the limit. A change to the packet count or the limit has to keep the two on either
// side of it.
INSTANTIATE_TEST_SUITE_P(
    Ends, RunRecord,
    testing::Values(
        RecordCase{"CorvaneCompleted", "corvane", {"packet_limit:3", "stats_period_ms:0"},
                   scenarioText("packet_defaults.txt", kFast), End::completed, "",
                   plusLiveFiles({"capture.csv", "capture.svg"})},
        // The record takes the CSV's name, and the files their names as given.
        RecordCase{"CorvaneBasicCompletedUnderOtherNames", "corvane-basic",
                   {"channels:1", "packet_limit:2", "csv:take 2.data", "svg:pic.svg", "live_json:live"},
                   scenarioText("packet_defaults.txt", kFast), End::completed, "",
                   {"take 2.data", "pic.svg", "live_plot.html", "live", "live.js"}, "take 2.run.json"},
        RecordCase{"CorvaneHardwareStart", "corvane", {"start:start_in", "packet_limit:5"},
                   scenarioText("packet_defaults.txt", "start_in runs low 10ms high 10ms\n" + kFast), End::completed,
                   "", plusLiveFiles({"capture.csv", "capture.svg"})},
        RecordCase{"CorvaneStopped", "corvane", {"stats_period_ms:0"},
                   scenarioText("packet_defaults.txt", "pacing real_time\n"), End::stopped, "",
                   plusLiveFiles({"capture.csv", "capture.svg"})},
        // The final outputs are written after a stream failure, and the run still failed.
        RecordCase{"CorvaneStreamFails", "corvane", {"stats_period_ms:0"},
                   scenarioText("packet_defaults.txt", kFast + "recv_fail_after 200000\n"), End::failed,
                   "X502_Recv failed: err=-12 (Data transfer failed)",
                   plusLiveFiles({"capture.csv", "capture.svg"})},
        // The spool kept for corvane-recover is listed; no CSV or SVG was written.
        RecordCase{"CorvaneKeepsTheSpool", "corvane", {"packet_limit:3", "stats_period_ms:0"},
                   scenarioText("packet_defaults.txt", kFast + "force X502_StreamsStop -13 after=1\n"), End::failed,
                   "Stop streams: err=-13 (Internal error of the simulated module)",
                   plusLiveFiles({"capture.capture_spool.bin", "capture.capture_packets.bin"})},
        // The final CSV cut by the limit goes before the record is written, and is not listed.
        RecordCase{"CorvaneFinalCsvTooLarge", "corvane-basic", {"packet_limit:5", "stats_period_ms:0"},
                   scenarioText("packet_defaults.txt", kFast), End::failed,
                   "Cannot write final CSV: capture.csv (File too large)",
                   plusLiveFiles({"capture.capture_spool.bin", "capture.capture_packets.bin"}), "", 200 * 1024},
        RecordCase{"CorvaneKilled", "corvane", {"stats_period_ms:0"},
                   scenarioText("packet_defaults.txt", "pacing real_time\n"), End::killed, "", {}},
        RecordCase{"TessiraCompleted", "tessira", {"windows:20"}, scenarioText("gate_defaults.txt", kFast),
                   End::completed, "", {"tessira.csv", "tessira.svg"}},
        RecordCase{"TessiraBasicCompleted", "tessira-basic", {"windows:7", "csv:gate.txt"},
                   scenarioText("gate_defaults.txt", kFast), End::completed, "", {"gate.txt", "tessira.svg"},
                   "gate.run.json"},
        RecordCase{"TessiraStopped", "tessira", {"clock_hz:200000", "gate_hz:200", "windows:1000000"},
                   scenarioText("gate_slow_windows.txt"), End::stopped, "", {"tessira.csv", "tessira.svg"}},
        // Stopped before any window: no file of the run but the record.
        RecordCase{"TessiraStoppedBeforeAnyWindow", "tessira-basic", {"windows:10", "window_wait_ms:60000",
                   "buffer_words:4194304"}, scenarioText("gate_stuck_low.txt"), End::stopped, "", {}},
        RecordCase{"TessiraStreamFails", "tessira", {}, scenarioText("gate_recv_error.txt"), End::failed,
                   "X502_Recv failed: err=-12 (Data transfer failed)", {"tessira.csv", "tessira.svg"}},
        RecordCase{"TessiraKilled", "tessira", {"clock_hz:200000", "gate_hz:200", "windows:1000000"},
                   scenarioText("gate_slow_windows.txt"), End::killed, "", {}}),
    [](const testing::TestParamInfo<RecordCase>& case_info) { return std::string(case_info.param.name); });

// A run that ends before its streams start writes no record: one an earlier run left stays as
// it was, and none is made where there was none.
struct EarlyFailure {
  const char* name;
  const char* tool;
  std::string scenario;
  // True puts a record in the folder before the run, which must survive; false expects that none
  // appears.
  bool earlier_record;
};

void PrintTo(const EarlyFailure& c, std::ostream* os) { *os << c.name; }

class RunRecordOfAnEarlyFailure : public testing::TestWithParam<EarlyFailure> {};

TEST_P(RunRecordOfAnEarlyFailure, IsNotWritten) {
  const EarlyFailure& c = GetParam();
  // The invocation comes first because it provides the working folder, where the earlier record
  // has to lie before the tool starts.
  const ToolInvocation invocation = faultInvocation(c.tool, {}, c.scenario);
  const std::string record = invocation.working_dir + (isGate(c.tool) ? "/tessira.run.json" : "/capture.run.json");
  // A text that no run of the tools would produce, so any rewriting shows in the comparison, even
  // one with the same settings.
  const std::string earlier = "{\"tool\": \"an earlier run\"}\n";
  if (c.earlier_record) writeText(record, earlier);
  const FaultRun run = runFault(invocation);
  EXPECT_EQ(run.result.exit_code, 1);
  if (c.earlier_record) {
    EXPECT_EQ(readFile(record), earlier);
  } else {
    EXPECT_FALSE(fs::exists(record));
  }
  // Checked in both cases, so an attempt that was begun and then given up would show too.
  EXPECT_FALSE(fs::exists(record + ".part"));
}

// The failures come at opening, at configuration and at the start of the streams. The last is the
// tightest: everything before it succeeded, so a record written just before the start call would
// be caught here.
INSTANTIATE_TEST_SUITE_P(
    Failures, RunRecordOfAnEarlyFailure,
    testing::Values(EarlyFailure{"CorvaneOpenFails", "corvane", scenarioText("open_fails.txt"), true},
                    EarlyFailure{"CorvaneStartFails", "corvane",
                                 scenarioText("packet_defaults.txt", "force X502_StreamsStart -6\n"), true},
                    EarlyFailure{"CorvaneStartFailsWithNoRecord", "corvane-basic",
                                 scenarioText("packet_defaults.txt", "force X502_StreamsStart -6\n"), false},
                    EarlyFailure{"TessiraStartFails", "tessira",
                                 scenarioText("gate_defaults.txt", "force X502_StreamsStart -6\n"), true},
                    EarlyFailure{"TessiraConfigurationFails", "tessira-basic",
                                 scenarioText("gate_defaults.txt", "force X502_SetSyncMode -2\n"), false}),
    [](const testing::TestParamInfo<EarlyFailure>& case_info) { return std::string(case_info.param.name); });

}  // namespace

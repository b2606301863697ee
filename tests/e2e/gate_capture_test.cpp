// tessira and tessira-basic against the simulated module, as a user runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/expected_texts.h"
#include "support/tool_runner.h"

namespace {

// What remains of a finished run: the exit status and output, and the folder the tool worked in,
// from which the tests read the CSV, the SVG and the trace.
struct GateRun {
  ToolResult result;
  std::string dir;
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// scenario: a file of sim/scenarios, or empty for the simulator's built-in default; dir:
// empty for a fresh folder.
GateRun runGate(const std::string& tool, const std::string& scenario, const std::vector<std::string>& args,
                const std::string& dir = "") {
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.args = args;
  invocation.working_dir = dir.empty() ? makeTempDir() : dir;
  // A scenario of sim/scenarios by its name, or one the test wrote by its whole path.
  invocation.env["E502_SIM_SCENARIO"] =
      scenario.empty() ? "" : scenario.starts_with('/') ? scenario : scenarioPath(scenario);
  invocation.env["E502_SIM_TRACE"] = invocation.working_dir + "/trace.txt";
  GateRun run{runTool(invocation), invocation.working_dir};
  return run;
}

// The count on the summary's first line; 0 without a summary.
std::size_t capturedWindows(const std::string& out) {
  // 18 is the length of "Captured windows: ", so the number starts right behind it, and std::stoul
  // stops at the line end: "Captured windows: 30\n" gives 30.
  const std::size_t at = out.find("Captured windows: ");
  return at == std::string::npos ? 0 : std::stoul(out.substr(at + 18));
}

// Every name in the folder with its text: what a run that touches nothing leaves unchanged.
std::map<std::string, std::string> folderContents(const std::string& dir) {
  // The map sorts by name, so two listings compare equal whatever order the directory iterator
  // delivers. A symbolic link is listed under its own name, even when its target does not exist
  // yet, and a file the tool creates shows up as an extra key. Subfolders are not descended into.
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    contents[entry.path().filename().string()] = readFile(entry.path().string());
  return contents;
}

// The temporary stream is closed at the end of the statement, so the text is in the file before
// the tool starts. Binary mode keeps line ends as given.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The search moves on by one character after a hit, so overlapping hits count separately. The
// parts searched for in this file cannot overlap themselves, and the result is the plain number of
// occurrences.
std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

std::string windowLengthWarning(std::size_t samples, const std::string& expected) {
  return "Warning: windows hold " + std::to_string(samples) + " samples, expected " + expected +
         " from clock_hz and gate_hz; time_us follows clock_hz\n";
}

// The CH1 and CH2 averages of the windows in the rows of a tessira CSV, sample by sample.
std::vector<std::vector<double>> averageWindow(const std::vector<std::string>& csv, std::size_t length) {
  // Adds up the rows by their sample number k, then divides. `sums[0]` belongs to CH1 and
  // `sums[1]` to CH2; one `counts` serves both because a row carries a value of each channel.
  std::vector<std::vector<double>> sums(2, std::vector<double>(length, 0.0));
  std::vector<double> counts(length, 0.0);
  // Row 0 holds the column names and is skipped; std::stoul would throw on them.
  for (std::size_t row = 1; row < csv.size(); ++row) {
    std::istringstream fields(csv[row]);
    std::string window, k, time, ch1, ch2;
    std::getline(fields, window, ',');
    std::getline(fields, k, ',');
    // The time is read just to get past it to the voltages; samples are matched by k alone.
    std::getline(fields, time, ',');
    std::getline(fields, ch1, ',');
    std::getline(fields, ch2, ',');
    const std::size_t sample = std::stoul(k);
    // Windows may be longer than the caller asks for; the samples beyond `length` are left out
    // instead of being written past the end of the vectors.
    if (sample >= length) continue;
    sums[0][sample] += std::stod(ch1);
    sums[1][sample] += std::stod(ch2);
    counts[sample] += 1;
  }
  // A sample number without a row gives 0/0, which is NaN and fails the EXPECT_NEAR on it, so
  // missing samples do not pass as zero volts.
  for (auto& sum : sums)
    for (std::size_t i = 0; i < length; ++i) sum[i] /= counts[i];
  return sums;
}

// The builds that must behave alike. GateCapture and GateOutputsRefused run their tests on both;
// the failure tables further down name the tool in the row, because there the builds differ in
// part.
const std::vector<std::string> builds = {"tessira", "tessira-basic"};

// Turns the tool into a test name suffix without a dash, which GoogleTest would refuse.
std::string buildName(const testing::TestParamInfo<std::string>& tool) {
  return tool.param == "tessira" ? "full" : "basic";
}

// The parameter is the tool's name. The tests below hold no branch on it, so the two builds have
// to give the same output, files and vendor calls.
class GateCapture : public testing::TestWithParam<std::string> {};

// The expected figures follow from one another: a 2 MHz sample clock shared by two channels gives
// 1 MHz frames, and a gate that is high for 25 us then holds 25 frames. At a gate frequency of 20
// kHz the windows start 50 us apart.
TEST_P(GateCapture, DefaultsCaptureAHundredWindowsOfTwentyFiveFrames) {
  const GateRun run = runGate(GetParam(), "gate_defaults.txt", {"windows:100"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  // The refused reference frequency is a warning, not an error: the run goes on to exit status 0,
  // and the warning is the whole of standard error.
  EXPECT_EQ(run.result.err, kGateReferenceWarning);
  EXPECT_EQ(run.result.out, kModuleIdentity +
                                "Capture settings:\n"
                                "  clock source: di_syn1_rise\n"
                                "  gate source: start_in (read from synchronous DIN)\n"
                                "  sample clock: 2e+06 Hz\n"
                                "  per-channel frame rate: 1e+06 Hz\n"
                                "  gate frequency: 20000 Hz\n"
                                "  expected high window: 25 us\n"
                                "  expected frames per window: 25\n"
                                "  channel 1: X3-Y3\n"
                                "  channel 2: X4-Y4\n"
                                "  ADC range: +/-5 V\n"
                                "  target windows: 100\n"
                                "Captured windows: 100\n"
                                "Samples per window: min=25, avg=25, max=25\n"
                                "CSV: tessira.csv\n"
                                "SVG: tessira.svg\n");

  const std::vector<std::string> csv = linesOf(readFile(run.path("tessira.csv")));
  // An ASSERT, because the loop below indexes up to row 2500: one line of column names and 100
  // windows of 25 rows.
  ASSERT_EQ(csv.size(), 1u + 100u * 25u);
  EXPECT_EQ(csv[0], kGateCsvColumns);
  for (std::size_t row = 0; row < 100 * 25; ++row) {
    const std::size_t window = row / 25, k = row % 25;
    // Row 60 after the column names must begin "2,10,10.000000000,": window 60 / 25 = 2, sample 60
    // % 25 = 10. The time equals the sample number because frames are 1 us apart and the time
    // starts again from 0 in each window.
    const std::string prefix = std::to_string(window) + "," + std::to_string(k) + "," + std::to_string(k) + ".000000000,";
    ASSERT_TRUE(csv[row + 1].starts_with(prefix)) << "row " << row + 1 << ": " << csv[row + 1];
  }
  // Every window begins at a rising edge of the gate, where the ring on CH1 begins; CH2 is
  // taken 0.5 us after CH1 and rings 4 us after the edge. Averaged over the windows, the
  // noise of 30 mV shrinks to 3 mV.
  const std::vector<std::vector<double>> average = averageWindow(csv, 25);
  // The simulated signal in volts, `us` microseconds after its start: a sine with a period of 10
  // us that decays by a factor of e in 8 us. For CH1 sample 2 it gives 2 * exp(-0.25) * sin(0.4
  // pi), about 1.48 V.
  auto ring = [](double amp, double us) { return amp * std::exp(-us / 8) * std::sin(2 * M_PI * 0.1 * us); };
  // The tolerance of 0.015 V is five times the noise left after averaging. It is still far below
  // the change between neighbouring early samples, so a window that starts one frame off fails
  // here.
  for (const int k : {0, 1, 2, 5, 10, 24}) EXPECT_NEAR(average[0][k], ring(2, k), 0.015) << "CH1 sample " << k;
  // Sample 3 of CH2 is taken at 3.5 us, half a microsecond before its ring begins, so the channel
  // is still flat there.
  for (const int k : {0, 2, 3}) EXPECT_NEAR(average[1][k], 0, 0.015) << "CH2 sample " << k;
  // The argument is the time since the ring on CH2 began: sample 4 is taken at 4.5 us and so lies
  // 0.5 us into it. Reading CH2 as if it were taken together with CH1 would shift this curve by
  // half a frame.
  for (const int k : {4, 6, 12, 24}) EXPECT_NEAR(average[1][k], ring(1, k + 0.5 - 4), 0.015) << "CH2 sample " << k;

  const std::string svg = readFile(run.path("tessira.svg"));
  EXPECT_TRUE(svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1500\" height=\"980\""));
  EXPECT_NE(svg.find("X3-Y3, X4-Y4, clock=2e+06 Hz, gate=20000 Hz, windows=100</text>"), std::string::npos);
  // Although 100 windows are captured, 50 are drawn for each channel when plot_windows is not
  // given. The faint lines are the single windows; the two wide ones counted next come once per
  // channel.
  EXPECT_EQ(countOf(svg, "stroke-opacity=\"0.20\""), 2u * 50u);
  EXPECT_EQ(countOf(svg, "stroke-width=\"2.4\""), 2u);
  EXPECT_EQ(countOf(svg, " 1460.000,"), 2u * 50u + 2u);  // every line reaches the right edge
  // Probes for xmllint first, so that a machine without it gets this message and not a failure
  // that looks like a malformed SVG.
  ASSERT_EQ(std::system("xmllint --version > /dev/null 2>&1"), 0) << "xmllint is needed (Debian libxml2-utils)";
  EXPECT_EQ(std::system(("xmllint --noout " + run.path("tessira.svg")).c_str()), 0);
}

// Runs without a scenario file. A window cut short at the start of the stream would pull min below
// 25, so equal min, avg and max show that whole windows alone were stored.
TEST_P(GateCapture, BuiltInDefaultScenarioSkipsTheGateHighAtStart) {
  const GateRun run = runGate(GetParam(), "", {"windows:30", "plot_windows:5"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("Captured windows: 30\nSamples per window: min=25, avg=25, max=25\n"),
            std::string::npos);
  EXPECT_EQ(linesOf(readFile(run.path("tessira.csv"))).size(), 1u + 30u * 25u);
  // plot_windows limits the drawing, not the capture: the CSV holds all 30 windows while the SVG
  // shows 5 for each of the two channels.
  EXPECT_EQ(countOf(readFile(run.path("tessira.svg")), "stroke-opacity=\"0.20\""), 2u * 5u);
}

TEST_P(GateCapture, VendorCallsFollowTheFixedSetup) {
  const GateRun run =
      runGate(GetParam(), "gate_defaults.txt",
              {"windows:5", "serial:SIM00001", "ch1:5", "ch2:0", "range:2", "clock:di_syn1_fall", "clock_hz:1e6",
               "buffer_words:65536", "step_words:1024", "recv_block:4096", "recv_timeout_ms:20", "pullup_syn1",
               "pulldown_start_in", "csv:w.csv", "svg:w.svg"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  // A 1 MHz reference is accepted, but the wired clock runs at 2 MHz: 25 frames a window, not 12.5.
  EXPECT_EQ(run.result.err, windowLengthWarning(25, "12.5"));
  EXPECT_EQ(setupCalls(readFile(run.path("trace.txt"))),
            (std::vector<std::string>{
                "X502_Create -> ok",
                "E502_OpenUsb \"SIM00001\" -> 0",
                "X502_GetDevInfo2 680 -> 0",
                "X502_SetMode 0 -> 0",
                "X502_StreamsStop -> 0",
                "X502_StreamsDisable 115 -> 0",
                "X502_SetSyncMode 3 -> 0",
                "X502_SetSyncStartMode 0 -> 0",
                "X502_SetExtRefFreqValue 1000000 -> 0",
                "X502_SetLChannelCount 2 -> 0",
                "X502_SetLChannel 0 5 1 2 1 -> 0",
                "X502_SetLChannel 1 0 1 2 1 -> 0",
                "X502_SetAdcFreqDivider 1 -> 0",
                "X502_SetAdcInterframeDelay 0 -> 0",
                "X502_SetDinFreqDivider 2 -> 0",
                "X502_SetStreamBufSize 0 65536 -> 0",
                "X502_SetStreamStep 0 1024 -> 0",
                "X502_SetDigInPullup 36 -> 0",
                "X502_Configure 0 -> 0",
                "X502_StreamsEnable 3 -> 0",
                "X502_StreamsStart -> 0",
                "X502_StreamsStop -> 0",
                "X502_Close -> 0",
                "X502_Free -> 0",
            }));
  const std::vector<std::string> trace = linesOf(readFile(run.path("trace.txt")));
  EXPECT_NE(std::find(trace.begin(), trace.end(), "X502_Recv 4096 20 -> 4096"), trace.end());
  EXPECT_NE(run.result.out.find("  clock source: di_syn1_fall\n"), std::string::npos);
  EXPECT_NE(run.result.out.find("  channel 1: X6-Y6\n  channel 2: X1-Y1\n  ADC range: +/-2 V\n"), std::string::npos);
  // time_us follows clock_hz: 500 kHz frames, 2 us apart.
  EXPECT_NE(readFile(run.path("w.csv")).find("\n0,1,2.000000000,"), std::string::npos);
  EXPECT_TRUE(fileExists(run.path("w.svg")));
}

// The wired clock gives 250-frame windows (a 200 kHz clock and a 200 Hz gate); a clock_hz that
// says otherwise is told once, at the first window, and time_us still follows it.
TEST_P(GateCapture, WarnsOnceWhenTheWindowsDoNotMatchClockHzAndGateHz) {
  const GateRun mismatched = runGate(GetParam(), "gate_slow_windows.txt", {"windows:20", "gate_hz:200"});
  ASSERT_EQ(mismatched.result.exit_code, 0) << mismatched.result.err;
  EXPECT_EQ(mismatched.result.err, kGateReferenceWarning + windowLengthWarning(250, "2500"));
  EXPECT_NE(mismatched.result.out.find("  expected frames per window: 2500\n"), std::string::npos);
  EXPECT_NE(mismatched.result.out.find("Samples per window: min=250, avg=250, max=250\n"), std::string::npos);
  EXPECT_NE(readFile(mismatched.path("tessira.csv")).find("\n0,1,1.000000000,"), std::string::npos);

  const GateRun matched = runGate(GetParam(), "gate_slow_windows.txt", {"windows:20", "gate_hz:200", "clock_hz:200000"});
  ASSERT_EQ(matched.result.exit_code, 0) << matched.result.err;
  EXPECT_EQ(matched.result.err, "");
  EXPECT_NE(readFile(matched.path("tessira.csv")).find("\n0,1,10.000000000,"), std::string::npos);
}

// Windows of 200 000 samples (200 ms high at 1 MHz): every sample in the CSV, and in the picture
// lines of at most one point a column of the 1365-wide panels, each still reaching its end.
// Delivered as fast as the tool reads, so that a loaded machine cannot overflow the module's
// buffer during the 1.2 s of stream these windows take in real time.
TEST_P(GateCapture, LongWindowsArePicturedWithinThePanelsColumns) {
  const std::string dir = makeTempDir();
  std::ifstream slow(scenarioPath("gate_slow_gate.txt"), std::ios::binary);
  writeText(dir + "/fast_slow_gate.txt",
            std::string(std::istreambuf_iterator<char>(slow), {}) + "pacing as_fast_as_read\n");
  const GateRun run = runGate(GetParam(), dir + "/fast_slow_gate.txt", {"windows:2", "gate_hz:2.5"}, dir);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err, kGateReferenceWarning);
  EXPECT_NE(run.result.out.find("Samples per window: min=200000, avg=200000, max=200000\n"), std::string::npos);
  EXPECT_EQ(linesOf(readFile(run.path("tessira.csv"))).size(), 1u + 2u * 200000u);

  const std::string svg = readFile(run.path("tessira.svg"));
  std::size_t lines = 0;
  for (const std::string& line : linesOf(svg)) {
    if (line.find("<polyline") == std::string::npos) continue;
    ++lines;
    EXPECT_LE(countOf(line, ","), 1365u);
    EXPECT_NE(line.find(" 1460.000,"), std::string::npos);
  }
  EXPECT_EQ(lines, 2u * 2u + 2u);
  EXPECT_LT(svg.size(), 200000u);
  ASSERT_EQ(std::system("xmllint --version > /dev/null 2>&1"), 0) << "xmllint is needed (Debian libxml2-utils)";
  EXPECT_EQ(std::system(("xmllint --noout " + run.path("tessira.svg")).c_str()), 0);
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, GateCapture, testing::ValuesIn(builds), buildName);

// Outputs that the run could not keep, found before the module is opened: one error line, and
// the folder as it was (no trace either, since the module is not even created).
struct RefusedCase {
  const char* name;
  std::vector<std::string> args;
  // Fills the folder before the tool starts; null when the case needs nothing there, which is why
  // the test checks it before the call.
  std::function<void(const std::string& dir)> prepare;
  std::string error;
};

// Found by GoogleTest through the type's namespace. Without it a failing case would be shown as
// the raw bytes of the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The parameter pairs a build with a case, so a case is written once and run on both builds.
class GateOutputsRefused : public testing::TestWithParam<std::tuple<std::string, RefusedCase>> {};

TEST_P(GateOutputsRefused, BeforeTheModuleOpensTouchingNothing) {
  const auto& [tool, c] = GetParam();
  // Made here and not in runGate, because the folder has to be prepared and listed before the tool
  // runs in it.
  const std::string dir = makeTempDir();
  if (c.prepare) c.prepare(dir);
  // Listed after `prepare`, so the files and links it made belong to the state that must survive.
  const std::map<std::string, std::string> before = folderContents(dir);
  const GateRun run = runGate(tool, "gate_defaults.txt", c.args, dir);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: " + c.error + "\n");
  EXPECT_EQ(run.result.out, "");
  // Compares names and texts. An output created and left behind, an earlier CSV cut to nothing or
  // a trace.txt from an opened module would each show up as a difference.
  EXPECT_EQ(folderContents(dir), before);
}

// The wording does not matter; it merely has to be something the tool would not write itself, so
// that an overwritten file can be told from an untouched one.
const std::string earlier_csv = "an earlier run's windows\n";

INSTANTIATE_TEST_SUITE_P(
    Outputs, GateOutputsRefused,
    testing::Combine(
        testing::ValuesIn(builds),
        testing::Values(
            RefusedCase{"OnePathForBoth", {"csv:x", "svg:x"}, nullptr,
                        "Output paths must differ: csv: and svg: name the same file x"},
            RefusedCase{"OneFileSpelledTwice", {"csv:a.csv", "svg:./a.csv"}, nullptr,
                        "Output paths must differ: csv: and svg: name the same file ./a.csv"},
            RefusedCase{"SvgLinkedToTheCsv", {"csv:data.csv", "svg:pic.svg"},
                        [](const std::string& dir) {
                          writeText(dir + "/data.csv", earlier_csv);
                          std::filesystem::create_symlink("data.csv", dir + "/pic.svg");
                        },
                        "Output paths must differ: csv: and svg: name the same file pic.svg"},
            RefusedCase{"SvgLinkedToACsvNotThereYet", {"csv:data.csv", "svg:pic.svg"},
                        [](const std::string& dir) { std::filesystem::create_symlink("data.csv", dir + "/pic.svg"); },
                        "Output paths must differ: csv: and svg: name the same file pic.svg"},
            RefusedCase{"SvgAtTheRecord", {"csv:g.csv", "svg:g.run.json"},
                        [](const std::string& dir) { writeText(dir + "/g.run.json", earlier_csv); },
                        "Output paths must differ: svg: and run record name the same file g.run.json"},
            RefusedCase{"CsvFolderMissing", {"csv:missing/out.csv"}, nullptr,
                        "Cannot open CSV for writing: missing/out.csv (No such file or directory)"},
            // The hold has opened the CSV by then: a new one goes again, an earlier one stays.
            RefusedCase{"SvgFolderMissing", {"svg:missing/out.svg"}, nullptr,
                        "Cannot open SVG for writing: missing/out.svg (No such file or directory)"},
            RefusedCase{"SvgFolderMissingBesideAnEarlierCsv", {"svg:missing/out.svg"},
                        [](const std::string& dir) { writeText(dir + "/tessira.csv", earlier_csv); },
                        "Cannot open SVG for writing: missing/out.svg (No such file or directory)"})),
    [](const testing::TestParamInfo<std::tuple<std::string, RefusedCase>>& case_info) {
      return std::string(std::get<1>(case_info.param).name) +
             (std::get<0>(case_info.param) == "tessira" ? "_full" : "_basic");
    });

// Failures before any window is stored: exit status 1, the error as the last line of standard
// error, no output file.
struct FailureCase {
  // Used as the whole test name, so it carries the build's suffix itself and must be unique in the
  // table.
  const char* name;
  const char* tool;
  const char* scenario;
  std::vector<std::string> args;
  std::string error_start;     // the error line begins so
  std::string error_contains;  // and holds this (the progress report's cause)
};

class GateCaptureFailure : public testing::TestWithParam<FailureCase> {};

// The error is checked by its start and by a part of it, not as a whole, because the progress
// report also holds figures of the run that these rows do not fix.
TEST_P(GateCaptureFailure, EndsWithItsMessageAndWritesNothing) {
  const FailureCase& c = GetParam();
  const GateRun run = runGate(c.tool, c.scenario, c.args);
  EXPECT_EQ(run.result.exit_code, 1);
  const std::vector<std::string> err = linesOf(run.result.err);
  // Stops here on empty output, since back() on an empty vector is undefined.
  ASSERT_FALSE(err.empty());
  // Warnings may come before the error, so the test looks at the last line for its text and counts
  // "Error: " to make sure it is reported once.
  EXPECT_EQ(countOf(run.result.err, "Error: "), 1u) << run.result.err;
  EXPECT_TRUE(err.back().starts_with("Error: " + c.error_start)) << err.back();
  EXPECT_NE(err.back().find(c.error_contains), std::string::npos) << err.back();
  EXPECT_TRUE(run.result.err.ends_with("\n"));
  // The settings were printed, so the run got past its options; the missing summary shows that it
  // did not reach a normal end.
  EXPECT_NE(run.result.out.find("Capture settings:\n"), std::string::npos);
  EXPECT_EQ(run.result.out.find("Captured windows"), std::string::npos);
  // The default names, since no row of this table sets csv: or svg:.
  EXPECT_FALSE(fileExists(run.path("tessira.csv")));
  EXPECT_FALSE(fileExists(run.path("tessira.svg")));
  // Stopped, closed and freed by the teardown on the way out.
  const std::vector<std::string> calls = setupCalls(readFile(run.path("trace.txt")));
  // Guards the subtractions below: size() is unsigned, and with fewer than three calls the index
  // would wrap around to a huge one.
  ASSERT_GE(calls.size(), 3u);
  // The result of the stop is left open, whereas close and free must succeed.
  EXPECT_TRUE(calls[calls.size() - 3].starts_with("X502_StreamsStop -> "));
  EXPECT_EQ(calls[calls.size() - 2], "X502_Close -> 0");
  EXPECT_EQ(calls.back(), "X502_Free -> 0");
}

std::vector<std::string> waits(const char* clock_wait_ms, const char* window_wait_ms,
                               std::vector<std::string> more = {}) {
  // `more` is a copy to which the two limits are added: waits("2000", "300", {"windows:1"}) gives
  // windows:1, clock_wait_ms:2000, window_wait_ms:300. The rows give the limit that should expire
  // 300 ms and the other one 2000 ms, so it is plain which of them ended the run.
  more.push_back(std::string("clock_wait_ms:") + clock_wait_ms);
  more.push_back(std::string("window_wait_ms:") + window_wait_ms);
  return more;
}

const std::string no_clock =
    "Timeout waiting for external ADC clock on DI_SYN1. Streams start immediately in this program, so a timeout here "
    "usually means there is no valid clock on DI_SYN1.";
const std::string stalled = "External ADC clock stalled before capture completed.";
const std::string report_start = "ADC clock is present, but no complete START_IN windows were captured within 300 ms. ";
const std::string basic_no_window =
    "ADC clock is present, but no complete START_IN gate window was observed. The program waits for a clean "
    "low->high->low cycle on START_IN and ignores a gate that is already high when streaming begins.";
const std::string basic_stalled = "Capture stalled waiting for the next START_IN window.";
const std::string stuck_high = "START_IN stayed high for more than 1000000 frames (expected 25 per window)";
const std::string check_wiring = "Check START_IN wiring, common DGND with the generator, and signal level around 0/3.3 V. ";

INSTANTIATE_TEST_SUITE_P(
    Runs, GateCaptureFailure,
    testing::Values(
        FailureCase{"NoClock_full", "tessira", "no_clock.txt", waits("300", "2000"), no_clock, ""},
        FailureCase{"NoClock_basic", "tessira-basic", "no_clock.txt", waits("300", "2000"), no_clock, ""},
        // While data flows only the full build watches the window wait.
        FailureCase{"StuckLow_full", "tessira", "gate_stuck_low.txt", waits("2000", "300"), report_start,
                    ", gate edges=0. START_IN appears stuck LOW. " + check_wiring + "Gate progress: last DIN activity "},
        FailureCase{"StuckHigh_full", "tessira", "gate_stuck_high.txt", waits("2000", "300"), report_start,
                    ", gate edges=0. START_IN appears stuck HIGH. " + check_wiring},
        FailureCase{"RisesNeverFalls_full", "tessira", "gate_rises_never_falls.txt", waits("2000", "300"),
                    report_start,
                    ", gate edges=1. START_IN produced a rising edge, but no matching falling edge closed the window. "},
        FailureCase{"FallsOnceStaysLow_full", "tessira", "gate_falls_once.txt", waits("2000", "300"), report_start,
                    ", gate edges=1. START_IN toggled, but no complete low->high->low window was accepted. "},
        FailureCase{"SlowGate_full", "tessira", "gate_slow_gate.txt",
                    waits("2000", "300", {"clock_hz:200000", "windows:1", "recv_block:2048", "step_words:2048"}),
                    report_start, "Processed frames="},
        // Once the clock stops, the empty receives let both builds see the window wait.
        FailureCase{"StuckLowThenSilent_full", "tessira", "gate_stuck_low_clock_stops.txt", waits("2000", "300"),
                    report_start, ", gate edges=0. START_IN appears stuck LOW. "},
        FailureCase{"StuckLowThenSilent_basic", "tessira-basic", "gate_stuck_low_clock_stops.txt",
                    waits("2000", "300"), basic_no_window, ""},
        // A window that never closes ends the run once it holds a million frames, a second
        // here, before the full build's window wait of 5 s; the basic build has no other end.
        FailureCase{"RisesNeverFallsPastTheBound_full", "tessira", "gate_rises_never_falls.txt", {}, stuck_high, ""},
        FailureCase{"RisesNeverFallsPastTheBound_basic", "tessira-basic", "gate_rises_never_falls.txt", {},
                    stuck_high, ""}),
    [](const testing::TestParamInfo<FailureCase>& case_info) { return std::string(case_info.param.name); });

// Failures after some windows were stored: the windows are written as a normal end of that
// many windows would write them, summary included, and only then the run ends with its error.
struct MidRunCase {
  // Also the full test name, suffix included, as in the table above.
  const char* name;
  const char* tool;
  const char* scenario;
  std::vector<std::string> args;
  std::string error_start;
  const char* undisturbed;  // a scenario with the same stream up to the failure, or more of it
};

// Keeps a failing row readable in the test output by showing its name.
void PrintTo(const MidRunCase& c, std::ostream* os) { *os << c.name; }

class GateCaptureMidRunFailure : public testing::TestWithParam<MidRunCase> {};

// Needs no fixed window count. It reads from the summary how many windows the failed run stored,
// has a second run capture exactly that many from an undisturbed stream, and requires the same
// summary and the same files from both.
TEST_P(GateCaptureMidRunFailure, WritesTheStoredWindowsThenEndsWithItsMessage) {
  const MidRunCase& c = GetParam();
  const GateRun run = runGate(c.tool, c.scenario, c.args);
  EXPECT_EQ(run.result.exit_code, 1);
  const std::vector<std::string> err = linesOf(run.result.err);
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(countOf(run.result.err, "Error: "), 1u) << run.result.err;
  EXPECT_TRUE(err.back().starts_with("Error: " + c.error_start)) << err.back();
  const std::size_t stored = capturedWindows(run.result.out);
  // Without a stored window there is nothing to compare, and the second run would be asked for
  // windows:0.
  ASSERT_GT(stored, 0u) << run.result.out;
  // An error must not be reported as an interruption by the user, though both end a run early.
  EXPECT_EQ(run.result.out.find("Capture stopped by user"), std::string::npos);

  std::vector<std::string> args = c.args;
  // No row sets windows: itself, so this is the one target the second run gets. If the failed run
  // stored 40 windows, the second one is started with windows:40.
  args.push_back("windows:" + std::to_string(stored));
  // Runs in a fresh folder, so the files of the failed run are still there for the comparison.
  const GateRun undisturbed = runGate(c.tool, c.undisturbed, args);
  ASSERT_EQ(undisturbed.result.exit_code, 0) << undisturbed.result.err;
  // Cut from the first summary line to the end, because the settings before it differ: their
  // "target windows" line shows the stored count in one run and the default in the other.
  const std::string summary = undisturbed.result.out.substr(undisturbed.result.out.find("Captured windows: "));
  EXPECT_TRUE(run.result.out.ends_with(summary)) << run.result.out;
  // Compared as a bool, so a mismatch does not print two whole files.
  EXPECT_TRUE(readFile(run.path("tessira.csv")) == readFile(undisturbed.path("tessira.csv")));
  EXPECT_TRUE(readFile(run.path("tessira.svg")) == readFile(undisturbed.path("tessira.svg")));

  // Stopped before the writers ran, then closed and freed.
  const std::vector<std::string> calls = setupCalls(readFile(run.path("trace.txt")));
  ASSERT_GE(calls.size(), 3u);
  // The same teardown as for a failure without windows: writing the files adds no vendor call
  // after the stop.
  EXPECT_TRUE(calls[calls.size() - 3].starts_with("X502_StreamsStop -> ")) << calls[calls.size() - 3];
  EXPECT_EQ(calls[calls.size() - 2], "X502_Close -> 0");
  EXPECT_EQ(calls.back(), "X502_Free -> 0");
}

INSTANTIATE_TEST_SUITE_P(
    Runs, GateCaptureMidRunFailure,
    testing::Values(
        MidRunCase{"ClockStalls_full", "tessira", "stalled_clock.txt", waits("300", "2000"), stalled,
                   "stalled_clock.txt"},
        MidRunCase{"ClockStalls_basic", "tessira-basic", "stalled_clock.txt", waits("300", "2000"), stalled,
                   "stalled_clock.txt"},
        MidRunCase{"WindowsThenSilent_full", "tessira", "gate_windows_then_clock_stops.txt", waits("2000", "300"),
                   report_start, "gate_defaults.txt"},
        MidRunCase{"WindowsThenSilent_basic", "tessira-basic", "gate_windows_then_clock_stops.txt",
                   waits("2000", "300"), basic_stalled, "gate_defaults.txt"},
        MidRunCase{"DecodeError_full", "tessira", "gate_decode_error.txt", {},
                   "Process ADC+DIN data: err=-10 (Invalid word in the raw data)", "gate_defaults.txt"},
        MidRunCase{"DecodeError_basic", "tessira-basic", "gate_decode_error.txt", {},
                   "Process ADC+DIN data: err=-10 (Invalid word in the raw data)", "gate_defaults.txt"},
        MidRunCase{"RecvError_full", "tessira", "gate_recv_error.txt", {},
                   "X502_Recv failed: err=-12 (Data transfer failed)", "gate_defaults.txt"},
        MidRunCase{"RecvError_basic", "tessira-basic", "gate_recv_error.txt", {},
                   "X502_Recv failed: err=-12 (Data transfer failed)", "gate_defaults.txt"},
        MidRunCase{"HighAfterWindows_full", "tessira", "gate_high_after_windows.txt", {}, stuck_high,
                   "gate_high_after_windows.txt"},
        MidRunCase{"HighAfterWindows_basic", "tessira-basic", "gate_high_after_windows.txt", {}, stuck_high,
                   "gate_high_after_windows.txt"}),
    [](const testing::TestParamInfo<MidRunCase>& case_info) { return std::string(case_info.param.name); });

TEST(GateCaptureBasic, IgnoresTheWindowWaitWhileDataFlows) {
  // The full build gives up on the same run (SlowGate_full above).
  const GateRun run = runGate("tessira-basic", "gate_slow_gate.txt",
                              waits("2000", "300", {"clock_hz:200000", "windows:1", "recv_block:2048", "step_words:2048"}));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err, windowLengthWarning(20000, "2.5"));
  // 200 ms high at a 100 kHz frame rate.
  EXPECT_NE(run.result.out.find("Captured windows: 1\nSamples per window: min=20000, avg=20000, max=20000\n"),
            std::string::npos)
      << run.result.out;
}

}  // namespace

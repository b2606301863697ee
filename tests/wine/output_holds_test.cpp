// The Windows builds hold their outputs through share modes: while one run has its files, any
// other run over one of them stops before it opens the module or leaves a file, a reader that
// shares writing (as a browser does) still reads them, and the holder ends as if it were alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <map>
#include <set>
#include <thread>

#include "support/json_value.h"
#include "support/spool_bytes.h"
#include "wine/wine_runner.h"

namespace {

struct Intruder {
  const char* tool;
  std::vector<std::string> args;
  std::string error_line;
};

std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& file : folderContents(dir)) names.insert(file.first);
  return names;
}

// Runs each intruder in `dir` while its files are held there: refused with its one line, no
// module opened, no file left or taken away.
void expectRefused(const std::vector<Intruder>& intruders, const std::string& dir) {
  const std::set<std::string> names = namesIn(dir);
  for (const Intruder& intruder : intruders) {
    SCOPED_TRACE(intruder.error_line);
    ToolInvocation invocation =
        wineInvocation(windowsToolPath(intruder.tool), boundedRun(intruder.tool, intruder.args), WINDOWS_SIM_DIR);
    invocation.working_dir = dir;
    const std::string trace = makeTempDir() + "/sim-trace.txt";
    invocation.env["E502_SIM_TRACE"] = windowsPath(trace);
    const ToolResult result = runTool(invocation);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(withLineFeeds(result.err), "Error: " + intruder.error_line + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fileExists(trace)) << "the module was opened";
    EXPECT_EQ(namesIn(dir), names);
  }
}

std::string packetSpool(uint64_t packets, std::size_t frames) {
  std::string spool = spool_bytes::fileHeader(2, 0);
  std::vector<double> ch1(frames), ch2(frames);
  for (std::size_t j = 0; j < frames; ++j) {
    ch1[j] = 1e-3 * static_cast<double>(j % 1000);
    ch2[j] = -2e-3 * static_cast<double>(j % 500);
  }
  for (uint64_t packet = 1; packet <= packets; ++packet) spool += spool_bytes::record(packet, ch1, ch2);
  return spool;
}

std::size_t packetLines(const std::string& out) {
  std::size_t count = 0;
  for (const std::string& line : linesOf(withLineFeeds(out)))
    if (line.starts_with("Packet ")) ++count;
  return count;
}

// The same packets captured by the Linux build with nothing in its way.
ToolResult undisturbedLinuxRun(const std::string& tool, std::size_t packets) {
  const std::string scenario = makeTempDir() + "/scenario.txt";
  std::ofstream(scenario) << readFile(scenarioPath("packet_defaults.txt")) << "pacing as_fast_as_read\n";
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.args = {"packet_limit:" + std::to_string(packets), "stats_period_ms:0"};
  invocation.env = {{"E502_SIM_SCENARIO", scenario}, {"E502_SIM_TRACE", ""}, {"LD_LIBRARY_PATH", ""}};
  return runTool(invocation);
}

class WindowsCaptureHolds : public testing::TestWithParam<const char*> {};

TEST_P(WindowsCaptureHolds, RefusesEveryOtherRunAndLetsReadersIn) {
  const std::string tool = GetParam();
  const std::string dir = makeTempDir();
  std::ofstream(dir + "/earlier.capture_spool.bin", std::ios::binary) << packetSpool(1, 100);
  // The run's record is renamed over this one once the streams start, and again at the end.
  std::ofstream(dir + "/capture.run.json", std::ios::binary) << "an earlier run's record\n";
  ToolInvocation invocation =
      wineInvocation(windowsToolPath(tool), {"packet_limit:0", "stats_period_ms:0"}, WINDOWS_SIM_DIR);
  invocation.working_dir = dir;
  invocation.env["E502_SIM_SCENARIO"] = windowsPath(scenarioPath("packet_defaults.txt"));
  RunningTool running(invocation);
  ASSERT_TRUE(running.waitForOutput("Packet 1:", 20000));

  // Each of the run's holds in the order they are taken, by the tools that write such a file;
  // the rows from capture.svg on name the outputs checked before it elsewhere.
  const std::string in_use = "Output file is in use by another capture: ";
  const std::vector<std::string> elsewhere = {"csv:other.csv", "svg:other.svg", "live_html:other.html"};
  expectRefused(
      {{tool.c_str(), {"stats_period_ms:0"}, in_use + "capture.csv"},
       // Another CSV whose spool takes the same name.
       {"corvane", {"csv:capture.dat"}, in_use + "capture.capture_spool.bin"},
       {"tessira", {"csv:capture.csv"}, in_use + "capture.csv"},
       {"corvane-recover", {"spool:earlier.capture_spool.bin", "csv:capture.csv", "frame_rate:62500"},
        in_use + "capture.csv"},
       {"corvane", {elsewhere[0]}, in_use + "capture.svg"},
       {"corvane", {elsewhere[0], elsewhere[1]}, in_use + "live_plot.html"},
       {"corvane", {elsewhere[0], elsewhere[1], elsewhere[2]}, in_use + "live_plot.json"},
       {"corvane", {elsewhere[0], elsewhere[1], elsewhere[2], "live_json:live_plot.js"}, in_use + "live_plot.js"},
       {"corvane-recover", {"spool:capture.capture_spool.bin", "csv:recovered.csv", "frame_rate:62500"},
        "Spool is in use by a running capture: capture.capture_spool.bin"},
       // Another CSV name with the same stem shares the record alone.
       {"tessira", {"csv:capture.txt", "svg:other.svg"}, in_use + "capture.run.json"}},
      dir);

  const std::map<std::string, std::string> live_beginnings = {
      {"live_plot.html", "<!DOCTYPE html>"}, {"live_plot.json", "{\n  \"status\": "},
      {"live_plot.js", "window.e502LiveData = {\n"}};
  for (const auto& [file, beginning] : live_beginnings) {
    ToolInvocation reader = wineInvocation(windowsFixtureProgram("shared_reader"), {file}, "");
    reader.working_dir = dir;
    const ToolResult read = runTool(reader);
    EXPECT_EQ(read.exit_code, 0) << file << ": " << read.err;
    EXPECT_TRUE(read.out.starts_with(beginning)) << file << ": " << read.out.substr(0, 100);
  }

  running.sendSignal(SIGINT);
  const ToolResult result = running.wait();
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const ToolResult alone = undisturbedLinuxRun(tool, packetLines(result.out));
  ASSERT_EQ(alone.exit_code, 0) << alone.err;
  for (const char* file : {"capture.csv", "capture.svg"}) {
    const std::string windows_text = readFile(dir + "/" + file);
    const std::string linux_text = readFile(alone.working_dir + "/" + file);
    EXPECT_EQ(windows_text.size(), linux_text.size()) << file;
    EXPECT_TRUE(windows_text == linux_text) << file << " differs from the undisturbed run's";
  }
  EXPECT_FALSE(fileExists(dir + "/capture.capture_spool.bin"));

  const std::string record_text = readFile(dir + "/capture.run.json");
  const std::optional<JsonValue> record = parseJson(record_text);
  ASSERT_TRUE(record) << record_text;
  EXPECT_EQ((*record)["tool"].text, tool);
  EXPECT_EQ((*record)["outcome"].text, "stopped by user");
  EXPECT_EQ((*record)["packets"].integer(), packetLines(result.out));
  std::vector<std::string> paths;
  for (const JsonValue& file : (*record)["files"].items) {
    paths.push_back(file["path"].text);
    EXPECT_EQ(file["sizeBytes"].integer(), readFile(dir + "/" + file["path"].text).size()) << file["path"].text;
  }
  EXPECT_EQ(paths, (std::vector<std::string>{"capture.csv", "capture.svg", "live_plot.html", "live_plot.json",
                                             "live_plot.js"}));
  EXPECT_FALSE(fileExists(dir + "/capture.run.json.part"));
}

INSTANTIATE_TEST_SUITE_P(WindowsBuilds, WindowsCaptureHolds, testing::Values("corvane", "corvane-basic"),
                         [](const testing::TestParamInfo<const char*>& case_info) {
                           std::string name = case_info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// Converting a spool holds it against any run that would write it, and holds the new CSV.
TEST(WindowsRecoveryHolds, RefusesACaptureOverTheSpoolBeingConverted) {
  const std::string dir = makeTempDir();
  const std::string spool = packetSpool(10, 100000);  // long enough a conversion to be caught in it
  std::ofstream(dir + "/run.capture_spool.bin", std::ios::binary) << spool;
  ToolInvocation invocation = wineInvocation(
      windowsToolPath("corvane-recover"), {"spool:run.capture_spool.bin", "csv:run.csv", "frame_rate:62500"}, "");
  invocation.working_dir = dir;
  RunningTool running(invocation);
  // The CSV appears once both holds are taken; stopped there, the conversion waits for the checks.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fileExists(dir + "/run.csv") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  running.sendSignal(SIGSTOP);
  ASSERT_TRUE(fileExists(dir + "/run.csv"));
  ASSERT_FALSE(running.waitForOutput("CSV: run.csv", 1)) << "the conversion ended before it was caught";

  const std::string in_use = "Output file is in use by another capture: ";
  expectRefused({{"corvane", {"csv:run.csv"}, in_use + "run.csv"},
                 {"corvane", {"csv:run.dat"}, in_use + "run.capture_spool.bin"},
                 {"tessira", {"csv:run.csv"}, in_use + "run.csv"}},
                dir);

  running.sendSignal(SIGCONT);
  const ToolResult result = running.wait();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(withLineFeeds(result.out), "Recovered 10 packet(s), 1000000 frames per channel\nCSV: run.csv\n");
  EXPECT_TRUE(readFile(dir + "/run.capture_spool.bin") == spool);
}

}  // namespace

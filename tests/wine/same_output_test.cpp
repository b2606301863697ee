// One command line, run by the Linux build and by the Windows build under Wine against the
// same simulated scenario: both must end alike, print alike and leave byte-identical files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "wine/wine_runner.h"

namespace {

struct SameRunCase {
  const char* name;
  const char* tool;
  const char* scenario;  // file in sim/scenarios
  std::vector<std::string> args;
  int exit_code;
  const char* last_error_line;  // how the last line on standard error begins
  std::set<std::string> files;  // what the run leaves in its working folder
};

void PrintTo(const SameRunCase& c, std::ostream* os) { *os << c.name; }

// Rates over wall-clock time differ from run to run; every other line must match.
std::string withoutRates(const std::string& text) {
  std::istringstream in(text);
  std::string result;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("  packets/s(avg)=")) continue;
    if (line.starts_with("Average stats: ") && line.find("packets captured=") != std::string::npos)
      line = "Average stats: ... " + line.substr(line.find("packets captured="));
    result += line + "\n";
  }
  return result;
}

// The one member of the live snapshot that is measured, not computed from the stream.
std::string withoutPacketRate(const std::string& json) {
  const std::string key = "\"packetsPerSecond\": ";
  std::size_t start = json.find(key);
  if (start == std::string::npos) return json;
  start += key.size();
  return json.substr(0, start) + "..." + json.substr(json.find(',', start));
}

// What differs between two runs of one command line in the run's record: the times, and the
// program name each system passed as the first word.
std::string withoutRunTimes(std::string json) {
  for (const std::string key : {"\"startTimeUtc\": \"", "\"endTimeUtc\": \"", "\"commandLine\": [\n    \""}) {
    const std::size_t start = json.find(key);
    if (start == std::string::npos) continue;
    const std::size_t value = start + key.size();
    json.replace(value, json.find('"', value) - value, "...");
  }
  return json;
}

std::map<std::string, std::string> filesIn(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string text = readFile(entry.path().string());
    files[name] = name.ends_with(".run.json") ? withoutRunTimes(text) : withoutPacketRate(text);
  }
  return files;
}

std::string lastLine(const std::string& text) {
  std::size_t end = text.ends_with('\n') ? text.size() - 1 : text.size();
  std::size_t start = text.rfind('\n', end == 0 ? 0 : end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1);
}

class SameOnBothBuilds : public testing::TestWithParam<SameRunCase> {};

TEST_P(SameOnBothBuilds, PrintsAndWritesTheSame) {
  const SameRunCase& c = GetParam();
  const BothBuilds runs = onBothBuilds(c.tool, c.args, c.scenario);
  ToolResult on_linux = runTool(runs.linux_run);
  ToolResult on_windows = runTool(runs.windows_run);

  EXPECT_EQ(on_linux.exit_code, c.exit_code) << on_linux.err;
  EXPECT_EQ(on_windows.exit_code, c.exit_code) << on_windows.err;
  EXPECT_TRUE(lastLine(on_linux.err).starts_with(c.last_error_line)) << on_linux.err;
  EXPECT_EQ(withLineFeeds(on_windows.err), on_linux.err);
  EXPECT_EQ(withoutRates(withLineFeeds(on_windows.out)), withoutRates(on_linux.out));

  std::map<std::string, std::string> linux_files = filesIn(on_linux.working_dir);
  std::map<std::string, std::string> windows_files = filesIn(on_windows.working_dir);
  std::set<std::string> linux_names;
  for (const auto& file : linux_files) linux_names.insert(file.first);
  EXPECT_EQ(linux_names, c.files);
  for (const auto& [name, content] : linux_files) {
    ASSERT_TRUE(windows_files.count(name)) << name << " is missing on Windows";
    // Compared first on their own so that a failure names the file, not a megabyte of text.
    EXPECT_EQ(windows_files[name].find('\r'), std::string::npos) << name << " holds a carriage return";
    EXPECT_EQ(windows_files[name].size(), content.size()) << name;
    EXPECT_TRUE(windows_files[name] == content) << name << " differs";
  }
  EXPECT_EQ(windows_files.size(), linux_files.size());
}

// Short runs: stats_period_ms:0 and live_update_period_ms:0 take the wall clock out of
// what is printed and which packet the live files show.
const std::vector<std::string> quiet = {"stats_period_ms:0", "live_update_period_ms:0"};

std::vector<std::string> packetArgs(std::vector<std::string> args) {
  args.insert(args.end(), quiet.begin(), quiet.end());
  return args;
}

INSTANTIATE_TEST_SUITE_P(
    WindowsBuilds, SameOnBothBuilds,
    testing::Values(
        SameRunCase{"corvane_packet_limit", "corvane", "packet_defaults.txt", packetArgs({"packet_limit:4"}), 0, "",
                    {"capture.csv", "capture.run.json", "capture.svg", "live_plot.html", "live_plot.js",
                     "live_plot.json"}},
        SameRunCase{"corvane_basic_one_channel_di1_trace", "corvane-basic", "packet_defaults.txt",
                    packetArgs({"channels:1", "di1:trace", "packet_limit:3", "csv:out.data", "live_json:live"}), 0, "",
                    {"out.data", "out.run.json", "capture.svg", "live_plot.html", "live", "live.js"}},
        SameRunCase{"corvane_first_data_timeout", "corvane", "no_clock.txt", packetArgs({"start_wait_ms:300"}), 1,
                    "Error: Timeout before first ADC data. start=di_syn2_rise, clock=di_syn1_rise. ",
                    // The run ends before any data: the CSV and the spool that it created, never
                    // written, go; the live files show the waiting snapshot, the record the error.
                    {"capture.run.json", "live_plot.html", "live_plot.js", "live_plot.json"}},
        SameRunCase{"tessira_windows", "tessira", "gate_defaults.txt", {"windows:40", "plot_windows:5"}, 0, "",
                    {"tessira.csv", "tessira.run.json", "tessira.svg"}},
        SameRunCase{"tessira_basic_windows", "tessira-basic", "gate_defaults.txt", {"windows:20"}, 0, "",
                    {"tessira.csv", "tessira.run.json", "tessira.svg"}},
        SameRunCase{"tessira_di_syn1_timeout", "tessira", "no_clock.txt", {"clock_wait_ms:300"}, 1,
                    "Error: Timeout waiting for external ADC clock on DI_SYN1. Streams start immediately in this "
                    "program, so a timeout here usually means there is no valid clock on DI_SYN1.", {"tessira.run.json"}},
        SameRunCase{"tessira_basic_di_syn1_timeout", "tessira-basic", "no_clock.txt", {"clock_wait_ms:300"}, 1,
                    "Error: Timeout waiting for external ADC clock on DI_SYN1. Streams start immediately in this "
                    "program, so a timeout here usually means there is no valid clock on DI_SYN1.", {"tessira.run.json"}}),
    [](const testing::TestParamInfo<SameRunCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

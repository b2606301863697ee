// tessira's HDF5 file against the simulated module: the windows the CSV of the same run holds,
// each row NaN past its window's length, where each window began in the stream, and the run's
// facts as the console and the record tell them; format:hdf5 alone leaves every CSV alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/hdf5_contents.h"
#include "support/json_value.h"
#include "support/tool_runner.h"

namespace {

// Windows of 20 and 35 frames in turn at the 1 MHz frame rate, each after 10 us low: a stream of
// known starts. Read as fast as the tool asks, so that the runs stay short.
constexpr const char* kTwoLengths =
    "clock di_syn1\n"
    "clock_hz 2MHz\n"
    "start_in runs low 10us high 20us low 10us high 35us\n"
    "analog_2 noise rms=300mV seed=2\n"
    "analog_3 sine amp=1V freq=7kHz\n"
    "pacing as_fast_as_read\n";
// Both low stretches in the scenario last 10 us, which at 1 MHz is 10 frames. The expected window
// starts are worked out from this number, so it has to change together with kTwoLengths.
constexpr std::size_t kLowFrames = 10;

// Keeps the working directory next to the result, so that a test can open the files the tool left
// there after it has exited.
struct TessiraRun {
  ToolResult result;
  std::string dir;
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the tool is started. Binary mode keeps the newlines as written.
void writeText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// An empty dir means a fresh temporary directory. A test that needs files in place before the tool
// starts makes the directory itself and passes it in. The scenario is written into that same
// directory and reaches the simulated module through the environment.
TessiraRun runTessira(const std::string& tool, const std::vector<std::string>& args, const std::string& dir = "") {
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.args = args;
  invocation.working_dir = dir.empty() ? makeTempDir() : dir;
  const std::string scenario = invocation.working_dir + "/two-lengths.txt";
  writeText(scenario, kTwoLengths);
  invocation.env["E502_SIM_SCENARIO"] = scenario;
  return {runTool(invocation), invocation.working_dir};
}

// ADD_FAILURE is used because the fatal ASSERT macros need a function returning void. The failure
// is recorded and the caller goes on with a default JsonValue.
JsonValue contentsOf(const std::string& path) {
  std::optional<JsonValue> contents = hdf5Contents(path);
  if (!contents) ADD_FAILURE() << "h5py cannot read " << path;
  return contents.value_or(JsonValue{});
}

// Splits on every comma and knows no quoting. An empty line gives no parts, and a trailing comma
// adds no empty last part: "a,b," gives two.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> parts;
  std::istringstream in(line);
  for (std::string part; std::getline(in, part, ',');) parts.push_back(part);
  return parts;
}

std::string fixed9(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", value);
  return text;
}

// Puts newlines between the lines but none after the last, so callers searching the console output
// add the final one themselves.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

const std::vector<std::string> builds = {"tessira", "tessira-basic"};
// GoogleTest allows only letters, digits and underscores in a parameter's name, so the hyphen in
// "tessira-basic" rules out using the tool's name directly.
std::string buildName(const testing::TestParamInfo<std::string>& tool) {
  return tool.param == "tessira" ? "full" : "basic";
}

class GateHdf5 : public testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no tool is started when the file
    // could not be read back.
    if (!h5pyAvailable()) GTEST_SKIP() << kNoH5py;
  }
};

TEST_P(GateHdf5, HoldsTheCsvsWindowsPaddedWithNanAndWhereEachBegan) {
  const TessiraRun run = runTessira(GetParam(), {"windows:9", "format:both", "gate_hz:20000"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("CSV: tessira.csv\nHDF5: tessira.h5\nSVG: tessira.svg\n"), std::string::npos)
      << run.result.out;
  EXPECT_FALSE(fileExists(run.path("tessira.h5.part")));
  const JsonValue h5 = contentsOf(run.path("tessira.h5"));
  const JsonValue& datasets = h5["datasets"];
  ASSERT_EQ(datasets.keys(), (std::vector<std::string>{"ch1_v", "ch2_v", "window_length", "window_start_s"}));

  // The CSV's rows, window by window.
  const std::vector<std::string> csv = linesOf(readFile(run.path("tessira.csv")));
  std::vector<std::vector<std::vector<std::string>>> windows;
  // Starts at 1 to pass over the header row.
  for (std::size_t row = 1; row < csv.size(); ++row) {
    const std::vector<std::string> parts = fields(csv[row]);
    ASSERT_EQ(parts.size(), 5u) << csv[row];
    // Column 0 is the window's index, counted from 0. A new window opens when the index equals the
    // number collected so far: the first "0" row opens window 0, the other 19 join it, and the
    // first "1" opens the next. The very first row must carry 0, since back() needs a window to
    // exist.
    if (std::stoul(parts[0]) == windows.size()) windows.emplace_back();
    windows.back().push_back(parts);
  }
  ASSERT_EQ(windows.size(), 9u);
  std::size_t widest = 0;
  for (const auto& window : windows) widest = std::max(widest, window.size());
  EXPECT_EQ(widest, 35u);

  const JsonValue& lengths = datasets["window_length"];
  EXPECT_EQ(lengths["dtype"].text, "<u4");
  EXPECT_EQ(lengths["attrs"]["units"].text, "1");
  ASSERT_EQ(lengths["values"].items.size(), 9u);
  for (const char* name : {"ch1_v", "ch2_v"}) {
    const JsonValue& channel = datasets[name];
    EXPECT_EQ(channel["dtype"].text, "<f8") << name;
    EXPECT_EQ(channel["attrs"]["units"].text, "V") << name;
    ASSERT_EQ(channel["shape"].items.size(), 2u) << name;
    EXPECT_EQ(channel["shape"].items[0].integer(), 9u) << name;
    // Fatal, because widest is the row stride used to index the flat values below.
    ASSERT_EQ(channel["shape"].items[1].integer(), widest) << name;
    const std::size_t column = name == std::string("ch1_v") ? 3 : 4;
    for (std::size_t w = 0; w < windows.size(); ++w) {
      EXPECT_EQ(std::stoul(lengths["values"].items[w].text), windows[w].size()) << "window " << w;
      for (std::size_t k = 0; k < widest; ++k) {
        // The values lie row after row, widest to a row: window 2, sample 3 is item 2 * 35 + 3 =
        // 73.
        const std::string& stored = channel["values"].items[w * widest + k].text;
        if (k < windows[w].size())
          ASSERT_EQ(fixed9(std::strtod(stored.c_str(), nullptr)), windows[w][k][column])
              << name << " window " << w << " sample " << k;
        else
          ASSERT_EQ(stored, "nan") << name << " window " << w << " sample " << k;
      }
    }
  }

  // Each window began the low stretch after the one before it ended, in ADC samples at 2 MHz.
  const JsonValue& starts = datasets["window_start_s"];
  EXPECT_EQ(starts["dtype"].text, "<f8");
  EXPECT_EQ(starts["attrs"]["units"].text, "s");
  ASSERT_EQ(starts["values"].items.size(), 9u);
  std::vector<double> samples;
  // Seconds times the 2 MHz clock give ADC samples. Two channels make a frame two samples long,
  // hence the factor 2.0 below.
  for (const JsonValue& start : starts["values"].items) samples.push_back(std::stod(start.text) * 2e6);
  EXPECT_EQ(samples[0], 2.0 * kLowFrames);
  // A 20-frame window is followed by a start 2 * (20 + 10) = 60 samples later, a 35-frame one by a
  // start 90 later. The comparison is exact.
  for (std::size_t w = 0; w + 1 < samples.size(); ++w)
    EXPECT_EQ(samples[w + 1] - samples[w], 2.0 * static_cast<double>(windows[w].size() + kLowFrames)) << w;
}

TEST_P(GateHdf5, RootTellsTheRunAsTheConsoleAndTheRecordDo) {
  const TessiraRun run = runTessira(GetParam(), {"windows:4", "format:both", "range:2", "clock_hz:2000000"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::optional<JsonValue> record = parseJson(readFile(run.path("tessira.run.json")));
  ASSERT_TRUE(record);
  // Taken by value, since the object contentsOf returns is gone after this statement.
  const JsonValue attrs = contentsOf(run.path("tessira.h5"))["attrs"];
  EXPECT_EQ(attrs.keys(), (std::vector<std::string>{"adc_range_v", "channel_count", "clock_hz", "command_line",
                                                    "device", "end_time_utc", "frame_rate_hz", "gate_hz", "outcome",
                                                    "settings", "start_time_utc", "target_windows", "tool",
                                                    "version"}));
  EXPECT_EQ(attrs["tool"].text, GetParam());
  EXPECT_EQ(attrs["version"].text, (*record)["version"].text);
  EXPECT_EQ(attrs["start_time_utc"].text, (*record)["startTimeUtc"].text);
  // The capture's end, before the outputs; the record's comes after them.
  EXPECT_EQ(attrs["end_time_utc"].text.size(), (*record)["endTimeUtc"].text.size());
  // Comparing text gives time order only while the stamps share one fixed-width layout with the
  // largest unit first.
  EXPECT_LE(attrs["start_time_utc"].text, attrs["end_time_utc"].text);
  EXPECT_LE(attrs["end_time_utc"].text, (*record)["endTimeUtc"].text);
  EXPECT_EQ(attrs["outcome"].text, "completed");
  EXPECT_EQ(attrs["command_line"].strings(), (*record)["commandLine"].strings());
  EXPECT_EQ(attrs["command_line"].strings(),
            (std::vector<std::string>{toolPath(GetParam()), "windows:4", "format:both", "range:2", "clock_hz:2000000"}));
  const std::string settings = joined((*record)["settings"].strings());
  EXPECT_EQ(attrs["settings"].text, settings);
  EXPECT_TRUE(settings.starts_with("Capture settings:\n")) << settings;
  EXPECT_NE(run.result.out.find(settings + "\n"), std::string::npos);
  const std::string device = joined((*record)["device"].strings());
  EXPECT_EQ(attrs["device"].text, device);
  EXPECT_TRUE(run.result.out.starts_with(device + "\n")) << run.result.out;
  EXPECT_EQ(attrs["clock_hz"].text, "2000000.0");
  // No gate_hz was passed to this run, so this is the value the tool takes by itself.
  EXPECT_EQ(attrs["gate_hz"].text, "20000.0");
  // The 2 MHz clock shared by two channels.
  EXPECT_EQ(attrs["frame_rate_hz"].text, "1000000.0");
  EXPECT_EQ(attrs["target_windows"].text, "4");
  EXPECT_EQ(attrs["channel_count"].text, "2");
  EXPECT_EQ(attrs["adc_range_v"].text, "2.0");

  // The record names the file as it was left.
  bool named = false;
  for (const JsonValue& file : (*record)["files"].items)
    if (file["path"].text == "tessira.h5") {
      named = true;
      EXPECT_EQ(file["sizeBytes"].integer(), readFile(run.path("tessira.h5")).size());
    }
  // Without this check, a record that lacks the file would pass the loop unnoticed.
  EXPECT_TRUE(named) << readFile(run.path("tessira.run.json"));
}

TEST_P(GateHdf5, Hdf5AloneLeavesAnEarlierCsvAndPutsTheRecordBesideTheFile) {
  const std::string dir = makeTempDir();
  writeText(dir + "/tessira.csv", "an earlier run's windows\n");
  // Three windows take 20, 35 and 20 frames, so the average is 75 / 3 = 25.
  const TessiraRun run = runTessira(GetParam(), {"windows:3", "format:hdf5", "hdf5:data.h5"}, dir);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_NE(run.result.out.find("Samples per window: min=20, avg=25, max=35\nHDF5: data.h5\nSVG: tessira.svg\n"),
            std::string::npos)
      << run.result.out;
  EXPECT_EQ(readFile(run.path("tessira.csv")), "an earlier run's windows\n");
  // The record's name follows the HDF5 file's here: data.h5 brings data.run.json.
  EXPECT_FALSE(fileExists(run.path("tessira.run.json")));
  const std::string record = readFile(run.path("data.run.json"));
  EXPECT_NE(record.find("{\"path\": \"data.h5\", \"sizeBytes\": "), std::string::npos) << record;
  EXPECT_EQ(record.find("tessira.csv"), std::string::npos) << record;
  EXPECT_EQ(contentsOf(run.path("data.h5"))["datasets"]["window_length"]["values"].strings(),
            (std::vector<std::string>{"20", "35", "20"}));
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, GateHdf5, testing::ValuesIn(builds), buildName);

// The words of the keys, refused before the module is opened.
struct RefusedCase {
  // Becomes the test's name suffix, so it must be alphanumeric and unique in the list.
  const char* name;
  std::vector<std::string> args;
  // Only the start of the error output, so a case can stop before text that varies.
  const char* error;
};

// Has no h5py check, as these runs must leave no HDF5 file to read.
class GateHdf5Refused : public testing::TestWithParam<RefusedCase> {};

TEST_P(GateHdf5Refused, BeforeTheModuleOpens) {
  const RefusedCase& c = GetParam();
  const TessiraRun run = runTessira("tessira", c.args);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_TRUE(run.result.err.starts_with(c.error)) << run.result.err;
  EXPECT_FALSE(fileExists(run.path("tessira.csv")));
  EXPECT_FALSE(fileExists(run.path("tessira.h5")));
  EXPECT_FALSE(fileExists(run.path("tessira.h5.part")));
}

// The CSV clash is tried with format:both, the SVG clash with format:hdf5 alone, a format that
// still writes the SVG.
INSTANTIATE_TEST_SUITE_P(
    Words, GateHdf5Refused,
    testing::Values(
        RefusedCase{"UnknownFormat", {"format:xml"}, "Error: Unsupported format: xml\n"},
        RefusedCase{"EmptyPath", {"format:hdf5", "hdf5:"}, "Error: No file name given for hdf5:\n"},
        RefusedCase{"SameAsTheCsv", {"format:both", "hdf5:tessira.csv"}, "Error: Output paths must differ: "},
        RefusedCase{"SameAsTheSvg", {"format:hdf5", "hdf5:tessira.svg"}, "Error: Output paths must differ: "}),
    [](const testing::TestParamInfo<RefusedCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

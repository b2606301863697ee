// corvane's HDF5 file as a user gets it from a run against the simulated module: with
// format:both every dataset read back against the CSV of the same run, the packet rows against
// the console's packet lines, the root against the console and the run's record; format:hdf5
// writing no CSV at all.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/json_value.h"
#include "support/tool_runner.h"
#include "unit/hdf5/hdf5_reading.h"

namespace {

// Keeps the tool's result together with the folder it worked in, since every check afterwards
// opens files there by their bare names.
struct CorvaneRun {
  ToolResult result;
  std::string dir;
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// The default argument is evaluated at each call, so runs that name no folder each ask for a new
// temporary one. A test that must put files in place first makes the folder itself and passes it
// in.
CorvaneRun runCorvane(const std::vector<std::string>& args, const std::string& dir = makeTempDir()) {
  ToolInvocation invocation;
  invocation.executable = toolPath("corvane");
  invocation.args = args;
  invocation.args.push_back("stats_period_ms:0");
  invocation.working_dir = dir;
  invocation.env["E502_SIM_SCENARIO"] = scenarioPath("packet_defaults.txt");
  return {runTool(invocation), dir};
}

// The CSV's rows, each split at its commas.
std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  // Row 0 of the result is the first data line, so a header-only text gives no rows. A line ending
  // in a comma yields no empty last field, because getline finds nothing after it. Callers index
  // the fields directly and rely on the full column count.
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> lines = linesOf(text);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    std::vector<std::string> fields;
    std::istringstream line(lines[i]);
    for (std::string field; std::getline(line, field, ',');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// Voltages are compared as text in the CSV's own form, so no tolerance is needed: 0.05 becomes
// "0.050000000". The buffer is ample for volts; a longer text would be cut off by snprintf.
std::string nineDecimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.9f", value);
  return text;
}

// The check on the stored type only records a failure and the read goes on, as HDF5 converts from
// the file's type to the native one. Without it, a dataset stored as 32-bit floats would be
// converted unnoticed.
std::vector<double> doubles(const ReadId& file, const char* name) {
  const ReadId dataset = openDataset(file, name);
  EXPECT_TRUE(storedAs(dataset, H5T_IEEE_F64LE)) << name;
  return readAll<double>(dataset, H5T_NATIVE_DOUBLE);
}

// The unsigned 64-bit counterpart of doubles(), for packet numbers and frame counts.
std::vector<uint64_t> counts(const ReadId& file, const char* name) {
  const ReadId dataset = openDataset(file, name);
  EXPECT_TRUE(storedAs(dataset, H5T_STD_U64LE)) << name;
  return readAll<uint64_t>(dataset, H5T_NATIVE_UINT64);
}

// H5Lexists gives a negative value on an error and 0 for a missing link, so both count as absent
// here.
bool hasDataset(const ReadId& file, const char* name) { return H5Lexists(file.get(), name, H5P_DEFAULT) > 0; }

// The value after `key` up to `end` in each console line that starts with "Packet ".
std::vector<std::string> packetLineFields(const std::string& out, const std::string& key, char end) {
  // Lines without the key add nothing. The result is then shorter than the number of packets, and
  // comparing it with a dataset fails on the length.
  std::vector<std::string> fields;
  for (const std::string& line : linesOf(out)) {
    if (!line.starts_with("Packet ")) continue;
    const std::size_t at = line.find(key);
    if (at == std::string::npos) continue;
    const std::size_t from = at + key.size();
    // With key "n=" and end ',', the line "Packet 1: n=5, x" gives "5". If the end character is
    // missing, the count is huge and substr takes the rest of the line.
    fields.push_back(line.substr(from, line.find(end, from) - from));
  }
  return fields;
}

// One set of options and what it must lead to. The flags say which optional datasets have to
// exist, and the name becomes part of the test's name, so it must be unique and free of blanks and
// hyphens.
struct BothCase {
  const char* name;
  std::vector<std::string> args;
  bool two_channels;
  bool trace;
  bool zeroing;
};

class PacketHdf5Both : public testing::TestWithParam<BothCase> {};

TEST_P(PacketHdf5Both, DatasetsAreTheCsvsRowsAndThePacketLines) {
  const BothCase& c = GetParam();
  std::vector<std::string> args = c.args;
  // Four packets give three distances between starts for the timing checks at the end.
  args.insert(args.end(), {"packet_limit:4", "format:both"});
  const CorvaneRun run = runCorvane(args);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string& out = run.result.out;
  // The three lines must stand together and in this order; the leading newline ties the first to
  // the start of a line.
  EXPECT_NE(out.find("\nCSV: capture.csv\nHDF5: capture.h5\nSVG: capture.svg\n"), std::string::npos) << out;
  EXPECT_FALSE(fileExists(run.path("capture.h5.part")));
  EXPECT_FALSE(fileExists(run.path("capture.capture_packets.bin")));

  const auto rows = csvRows(readFile(run.path("capture.csv")));
  const ReadId file = openForReading(run.path("capture.h5"));
  const std::vector<double> ch1 = doubles(file, "ch1_v");
  // Stops here on a mismatch, since the loop below uses one row number for both the CSV and the
  // datasets.
  ASSERT_EQ(ch1.size(), rows.size());
  // Presence is compared with the flag in both directions, so a dataset that should not be there
  // fails just as a missing one does.
  EXPECT_EQ(hasDataset(file, "ch2_v"), c.two_channels);
  EXPECT_EQ(hasDataset(file, "di1"), c.trace);
  EXPECT_EQ(hasDataset(file, "packet_zeroed"), c.zeroing);
  const std::vector<double> ch2 = c.two_channels ? doubles(file, "ch2_v") : std::vector<double>{};
  const std::vector<uint8_t> di1 =
      c.trace ? readAll<uint8_t>(openDataset(file, "di1"), H5T_NATIVE_UINT8) : std::vector<uint8_t>{};
  // Mismatches are summed and checked once, so that a systematic difference gives one failure
  // instead of one for each row.
  std::size_t differing = 0;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // Column 5 holds CH1 and column 6 CH2 when it is recorded. The DI1 state is looked up as the
    // last column, because its position depends on the number of channels.
    differing += rows[r][5] != nineDecimals(ch1[r]);
    if (c.two_channels) differing += rows[r][6] != nineDecimals(ch2[r]);
    if (c.trace) differing += rows[r].back() != std::to_string(di1[r]);
  }
  EXPECT_EQ(differing, 0u);

  // A packet row a packet: where its rows start in the CSV, and how many it has.
  std::vector<uint64_t> index, first_frame, frames;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // A change in column 0 opens a new packet. Rows numbered 1, 1, 1, 2, 2 give index {1, 2} and
    // frames {3, 2}. Row 0 always opens one, so frames.back() exists when the count is raised.
    if (r == 0 || rows[r][0] != rows[r - 1][0]) {
      index.push_back(std::stoull(rows[r][0]));
      first_frame.push_back(std::stoull(rows[r][2]));
      frames.push_back(0);
    }
    ++frames.back();
  }
  EXPECT_EQ(counts(file, "packet_index"), index);
  EXPECT_EQ(counts(file, "packet_first_frame"), first_frame);
  EXPECT_EQ(counts(file, "packet_frames"), frames);
  EXPECT_EQ(readAllStrings(openDataset(file, "packet_close_reason")), packetLineFields(out, "close_reason=", ','));
  if (c.zeroing) {
    std::vector<uint64_t> zeroed;
    // Takes the number between "% (" and the slash: "12% (30/250" would give 30. A field that is
    // not a number makes stoull throw, which fails the test.
    for (const std::string& field : packetLineFields(out, "% (", '/')) zeroed.push_back(std::stoull(field));
    EXPECT_EQ(counts(file, "packet_zeroed"), zeroed);
  }
  // Real time: each packet starts after the one before it has ended, the gate's gap between.
  const double frame_rate = c.two_channels ? 62500.0 : 125000.0;
  const std::vector<double> starts = doubles(file, "packet_start_s");
  ASSERT_EQ(starts.size(), index.size());
  EXPECT_GE(starts[0], 0.0);
  // A packet's length is its frames over the frame rate: 1250 frames at 62500 a second last 0.02
  // s, so the next start must lie more than 0.02 s later.
  for (std::size_t p = 1; p < starts.size(); ++p)
    EXPECT_GT(starts[p], starts[p - 1] + static_cast<double>(frames[p - 1]) / frame_rate) << "packet " << p + 1;
  // Where the simulated module put them: the built-in scenario raises DI_SYN2 every 50 ms, and
  // each packet starts on a rise, so the starts lie 50 ms apart to within an ADC sample.
  const double adc_sample_s = 1.0 / (2 * 62500.0);
  // Distances are taken from the first start, not from the neighbour, so a small error in each
  // period adds up and shows: the fourth packet must lie 0.150 s after the first.
  for (std::size_t p = 1; p < starts.size(); ++p)
    EXPECT_NEAR(starts[p] - starts[0], 0.050 * static_cast<double>(p), adc_sample_s) << "packet " << p + 1;
}

// The cases cover the three di1 modes. Only trace may bring the di1 dataset and only zero may
// bring packet_zeroed; ignore must bring neither.
INSTANTIATE_TEST_SUITE_P(Modes, PacketHdf5Both,
                         testing::Values(BothCase{"TwoChannelsTrace", {"di1:trace"}, true, true, false},
                                         BothCase{"OneChannelZero", {"channels:1", "di1:zero"}, false, false, true},
                                         BothCase{"TwoChannelsIgnore", {"di1:ignore"}, true, false, false}),
                         [](const testing::TestParamInfo<BothCase>& case_info) { return std::string(case_info.param.name); });

// The settings block as the console printed it: from its first line to the line before the
// first packet's.
std::string printedSettings(const std::string& out) {
  // If the heading is missing, the search gives npos, the loop does not run and the block is
  // empty.
  const std::size_t from = out.find("Capture settings:\n");
  std::string block;
  for (std::size_t at = from; at < out.size();) {
    const std::size_t end = out.find('\n', at);
    const std::string line = out.substr(at, end - at);
    // The block goes on through indented lines and the "Hardware start" line; the first line of
    // another kind ends it.
    if (!line.starts_with("Capture settings:") && !line.starts_with("  ") && !line.starts_with("Hardware start"))
      break;
    // Newlines go between lines and not after the last, as the attribute is compared with the
    // block exactly.
    block += (block.empty() ? "" : "\n") + line;
    at = end + 1;
  }
  return block;
}

TEST(PacketHdf5Root, TellsWhatTheConsoleAndTheRecordTell) {
  // The file name holds a blank and differs from the default, so the run also shows that the
  // record takes its name from the HDF5 file: "run data.h5" gives "run data.run.json".
  const CorvaneRun run = runCorvane({"packet_limit:2", "format:hdf5", "hdf5:run data.h5"});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::optional<JsonValue> record = parseJson(readFile(run.path("run data.run.json")));
  // Must stop the test on failure, as the record is dereferenced from here on.
  ASSERT_TRUE(record) << "no record beside the HDF5 file";
  const ReadId file = openForReading(run.path("run data.h5"));
  const hid_t root = file.get();
  EXPECT_EQ(stringAttribute(root, "tool"), "corvane");
  EXPECT_EQ(stringAttribute(root, "version"), (*record)["version"].text);
  EXPECT_EQ(stringAttribute(root, "start_time_utc"), (*record)["startTimeUtc"].text);
  EXPECT_EQ(stringAttribute(root, "end_time_utc"), (*record)["endTimeUtc"].text);
  EXPECT_EQ(stringAttribute(root, "outcome"), "completed");
  EXPECT_EQ(stringArrayAttribute(root, "command_line"), (*record)["commandLine"].strings());
  EXPECT_EQ(stringAttribute(root, "settings"), printedSettings(run.result.out));
  std::string device;
  // The record keeps the device as a list of lines, the attribute as one text; joining with
  // newlines makes them comparable, and the console must open with the same text.
  for (const std::string& line : (*record)["device"].strings()) device += (device.empty() ? "" : "\n") + line;
  EXPECT_EQ(stringAttribute(root, "device"), device);
  EXPECT_TRUE(run.result.out.starts_with(device + "\n")) << run.result.out;
  // Each number is checked for its stored type as well as its value. Exact comparison suits 0.2
  // too, as long as the file holds the same nearest double.
  EXPECT_EQ(numberAttribute<double>(root, "frame_rate_hz", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE), 62500.0);
  EXPECT_EQ(numberAttribute<double>(root, "adc_rate_hz", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE), 125000.0);
  EXPECT_EQ(numberAttribute<uint64_t>(root, "channel_count", H5T_STD_U64LE, H5T_NATIVE_UINT64), 2u);
  EXPECT_EQ(numberAttribute<double>(root, "adc_range_v", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE), 0.2);
  for (const char* name : {"ch1_v", "ch2_v"}) EXPECT_EQ(stringAttribute(openDataset(file, name).get(), "units"), "V");
  EXPECT_EQ(stringAttribute(openDataset(file, "packet_start_s").get(), "units"), "s");
  EXPECT_EQ(stringAttribute(openDataset(file, "packet_frames").get(), "units"), "1");
}

// With format:hdf5 no CSV is held or written: an earlier one stays as it was, the summary names
// only the HDF5 file, and the record lists it.
TEST(PacketHdf5Alone, LeavesTheCsvAlone) {
  const std::string dir = makeTempDir();
  const std::string earlier = "packet_index\nnot this run's\n";
  // Binary mode keeps the bytes as given, so the comparison after the run is exact.
  std::FILE* csv = std::fopen((dir + "/capture.csv").c_str(), "wb");
  std::fputs(earlier.c_str(), csv);
  std::fclose(csv);
  const CorvaneRun run = runCorvane({"packet_limit:2", "format:hdf5"}, dir);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(readFile(run.path("capture.csv")), earlier);
  EXPECT_EQ(run.result.out.find("CSV: "), std::string::npos);
  EXPECT_NE(run.result.out.find("\nHDF5: capture.h5\nSVG: capture.svg\n"), std::string::npos);
  const std::optional<JsonValue> record = parseJson(readFile(run.path("capture.run.json")));
  ASSERT_TRUE(record);
  std::vector<std::string> paths;
  for (const JsonValue& item : (*record)["files"].items) paths.push_back(item["path"].text);
  // Uses at(), which throws on an empty list and so fails the test instead of reading past the
  // end.
  EXPECT_EQ(paths.at(0), "capture.h5");
  // The recorded size must be that of the finished file, so it cannot be taken while data is still
  // to be written.
  EXPECT_EQ((*record)["files"].items.at(0)["sizeBytes"].integer(), std::filesystem::file_size(run.path("capture.h5")));
  EXPECT_EQ(counts(openForReading(run.path("capture.h5")), "packet_index"), (std::vector<uint64_t>{1, 2}));
}

// The error is the expected beginning of standard error, not all of it.
struct RefusalCase {
  const char* name;
  std::vector<std::string> args;
  std::string error;
};

class PacketHdf5Refusal : public testing::TestWithParam<RefusalCase> {};

// A refused run must exit with 1 and leave neither an HDF5 file nor a partial one under the names
// checked.
TEST_P(PacketHdf5Refusal, EndsBeforeTheModuleIsOpened) {
  const RefusalCase& c = GetParam();
  const CorvaneRun run = runCorvane(c.args);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_TRUE(run.result.err.starts_with(c.error)) << run.result.err;
  EXPECT_FALSE(fileExists(run.path("capture.h5")));
  EXPECT_FALSE(fileExists(run.path("capture.h5.part")));
  // The partial file's name is the output path plus ".part", so the path "." would give "..part".
  EXPECT_FALSE(fileExists(run.path("..part")));
}

// The two clashes name only the HDF5 path and meet the default names of the other outputs. The
// newline in the last error makes sure that the message ends right after the path.
INSTANTIATE_TEST_SUITE_P(
    Words, PacketHdf5Refusal,
    testing::Values(RefusalCase{"UnknownFormat", {"format:netcdf"}, "Error: Unsupported format: netcdf"},
                    RefusalCase{"Hdf5OverTheSvg", {"format:both", "hdf5:capture.svg"},
                                "Error: Output paths must differ: svg: and hdf5:"},
                    RefusalCase{"Hdf5OverTheCsv", {"format:both", "hdf5:capture.csv"},
                                "Error: Output paths must differ: csv: and hdf5:"},
                    RefusalCase{"Hdf5IsAFolder", {"format:hdf5", "hdf5:."}, "Error: Not a regular file: .\n"}),
    [](const testing::TestParamInfo<RefusalCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

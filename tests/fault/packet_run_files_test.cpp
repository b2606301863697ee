// The files of one corvane run are its own: two outputs that name one file, a second run over
// the same files and a spool left with anything after its header all end the run before the
// module is opened, with every file as it was; an empty file, a spool header alone and a file
// that is no spool are replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "fault/fault_run.h"

namespace fs = std::filesystem;

namespace {

// Each test follows one path: build an invocation, plant files in its working folder, run the
// tool, then judge it by exit status, exact standard error and the files left behind. Refusals
// compare a full snapshot taken after planting with one taken after the run, so the snapshot must
// come between those two steps. Runs that should succeed are compared with the files of an
// undisturbed run of the same packet count. Spools are built byte by byte, so a record can be cut
// at a chosen place.
const std::string kEarlierRun = "left by an earlier run\n";

// Names and contents of the files in a folder, the simulator's own left out.
std::map<std::string, std::string> filesIn(const std::string& dir) {
  // Keys are paths relative to the folder, subfolders included, so two snapshots compare directly
  // with ==.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    // Trace files appear when a tool opens the simulated module, so they would make snapshots
    // differ for a reason other than the outputs.
    if (name.starts_with("sim-")) continue;
    // The file check follows links: a link to a file shows the target's contents, while a linked
    // folder gets the marker and is not entered.
    files[name] = entry.is_regular_file() ? readFile(entry.path().string()) : "<not a file>";
  }
  return files;
}

// Used while another run is still writing: contents may change between two looks, so only the set
// of names can be compared.
std::set<std::string> namesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& file : filesIn(dir)) names.insert(file.first);
  return names;
}

// The evidence is indirect: a run that gets as far as the module prints to standard output and
// leaves a trace in its folder.
void expectNothingOpened(const FaultRun& run) {
  EXPECT_EQ(run.result.out, "");
  EXPECT_FALSE(fs::exists(run.path("sim-trace.txt"))) << "the module was opened";
}

struct Collision {
  const char* name;
  std::vector<std::string> args;
  // Runs once the working folder exists and before the snapshot; null when the case needs no files
  // beforehand.
  std::function<void(const std::string& dir)> prepare;
  // The part after "Output paths must differ: ". Its path is the second output's, spelled as
  // given, so ./view.html keeps its dot.
  std::string message;
};

// Found by argument-dependent lookup, so it stays in the type's namespace; without it a failure
// would print the parameter as raw bytes.
void PrintTo(const Collision& c, std::ostream* os) { *os << c.name; }

class PacketOutputCollision : public testing::TestWithParam<Collision> {};

TEST_P(PacketOutputCollision, EndsBeforeAnythingIsTouched) {
  const Collision& c = GetParam();
  const ToolInvocation invocation = faultInvocation("corvane", c.args, scenarioText("packet_defaults.txt"));
  // Calling an empty std::function throws, hence the test.
  if (c.prepare) c.prepare(invocation.working_dir);
  const std::map<std::string, std::string> before = filesIn(invocation.working_dir);
  const FaultRun run = runFault(invocation);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Output paths must differ: " + c.message + "\n");
  expectNothingOpened(run);
  EXPECT_EQ(filesIn(run.dir), before);
}

// The known text makes a truncated or rewritten file show up as a difference between snapshots.
void earlierFile(const std::string& dir, const std::string& name) { writeText(dir + "/" + name, kEarlierRun); }

INSTANTIATE_TEST_SUITE_P(
    Pairs, PacketOutputCollision,
    testing::Values(
        Collision{"CsvAndSvg", {"packet_limit:3", "csv:same.out", "svg:same.out"},
                  [](const std::string& dir) { earlierFile(dir, "same.out"); },
                  "csv: and svg: name the same file same.out"},
        Collision{"CsvAndLivePage", {"csv:view.html", "live_html:./view.html"}, nullptr,
                  "csv: and live_html: name the same file ./view.html"},
        Collision{"SvgAndLiveJson", {"svg:data.json", "live_json:data.json"},
                  [](const std::string& dir) { earlierFile(dir, "data.json"); },
                  "svg: and live_json: name the same file data.json"},
        Collision{"SvgAndTheSpool", {"csv:run.csv", "svg:run.capture_spool.bin"}, nullptr,
                  "svg: and spool name the same file run.capture_spool.bin"},
        // A CSV name without an extension gets the spool suffix appended.
        Collision{"LivePageAndTheSpoolOfAnotherCsvName", {"csv:data", "live_html:data.capture_spool.bin"}, nullptr,
                  "live_html: and spool name the same file data.capture_spool.bin"},
        Collision{"SvgAndTheRecord", {"csv:run.csv", "svg:run.run.json"},
                  [](const std::string& dir) { earlierFile(dir, "run.run.json"); },
                  "svg: and run record name the same file run.run.json"},
        Collision{"LiveJsonAndTheRecordOfAnotherCsvName", {"csv:data", "live_json:data.run.json"}, nullptr,
                  "live_json: and run record name the same file data.run.json"},
        Collision{"CsvAndTheDataScript", {"live_json:live.data", "csv:live.js"},
                  [](const std::string& dir) { earlierFile(dir, "live.js"); },
                  "csv: and data script name the same file live.js"},
        Collision{"SvgAndTheDataScriptOfANameWithoutExtension", {"live_json:plot", "svg:plot.js"}, nullptr,
                  "svg: and data script name the same file plot.js"},
        Collision{"OneFolderUnderTwoNames", {"csv:out/a.csv", "svg:alias/a.csv"},
                  [](const std::string& dir) {
                    fs::create_directory(dir + "/out");
                    fs::create_directory_symlink("out", dir + "/alias");
                  },
                  "csv: and svg: name the same file alias/a.csv"},
        Collision{"OneFileUnderTwoNames", {"csv:capture.csv", "live_html:link.html"},
                  [](const std::string& dir) {
                    earlierFile(dir, "capture.csv");
                    fs::create_symlink("capture.csv", dir + "/link.html");
                  },
                  "csv: and live_html: name the same file link.html"}),
    [](const testing::TestParamInfo<Collision>& case_info) { return std::string(case_info.param.name); });

// A JSON path ending in .js is its own data script: the one pair of names that may meet.
TEST(PacketOutputNames, LiveJsonThatIsItsOwnDataScriptRuns) {
  const FaultRun run = runFault(faultInvocation("corvane", {"packet_limit:2", "stats_period_ms:0", "live_json:live.js"},
                                                scenarioText("packet_defaults.txt", "pacing as_fast_as_read\n")));
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(csvPacketRows(readFile(run.path("capture.csv"))), printedFrames(run.result.out));
  // The file holds the script form, an assignment to a window property, not bare JSON.
  EXPECT_TRUE(readFile(run.path("live.js")).starts_with("window.e502LiveData = {\n"));
  // The name given replaces the default one, so no file may appear under the default.
  EXPECT_FALSE(fs::exists(run.path("live_plot.json")));
}

// A second run over the files of a running one ends at once and touches nothing; the first goes
// on as if it were alone.
TEST(PacketSecondRun, EndsAtOnceAndLeavesTheFirstUndisturbed) {
  const std::vector<std::string> args = {"packet_limit:20", "stats_period_ms:0"};
  const std::string scenario = scenarioText("packet_defaults.txt", "pacing real_time\n");
  const ToolInvocation first_invocation = faultInvocation("corvane", args, scenario);
  const std::string dir = first_invocation.working_dir;
  RunningTool first(first_invocation);
  ASSERT_TRUE(waitForStreamStart(dir, 20000));
  ASSERT_TRUE(waitForRunningRecord(dir + "/capture.run.json", 20000));

  ToolInvocation second_invocation = first_invocation;
  second_invocation.env["E502_SIM_TRACE"] = dir + "/sim-trace-second.txt";
  const std::set<std::string> names = namesIn(dir);
  const ToolResult second = runTool(second_invocation);
  EXPECT_EQ(second.exit_code, 1);
  EXPECT_EQ(second.err, "Error: Output file is in use by another capture: capture.csv\n");
  EXPECT_EQ(second.out, "");
  EXPECT_FALSE(fs::exists(dir + "/sim-trace-second.txt")) << "the second run opened the module";
  EXPECT_EQ(namesIn(dir), names);

  const FaultRun run{finishWithin(first, 30000), dir};
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  const FaultRun alone = undisturbedRun(scenarioText("packet_defaults.txt"), {"stats_period_ms:0"}, 20);
  EXPECT_TRUE(readFile(run.path("capture.csv")) == readFile(alone.path("capture.csv")));
  EXPECT_TRUE(readFile(run.path("capture.svg")) == readFile(alone.path("capture.svg")));
  EXPECT_FALSE(fs::exists(run.path("capture.capture_spool.bin")));
}

// Low byte first: le(2, 4) gives 02 00 00 00. The count must not exceed 8, the width of the value.
std::string le(uint64_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

// Four letters and three 4-byte fields, 16 bytes in all.
const std::string kSpoolHeader = std::string("SCVL") + le(2, 4) + le(2, 4) + le(0, 4);
// A two-channel record of `frames` frames, the header alone.
std::string recordHeader(uint64_t index, uint64_t frames) { return le(index, 8) + le(2, 8) + le(frames, 8) + le(0, 8); }

struct EarlierSpool {
  const char* name;
  // May contain zero bytes, so it is joined from std::string pieces and not from C strings.
  std::string bytes;
};

void PrintTo(const EarlierSpool& c, std::ostream* os) { *os << c.name; }

// A spool with anything after its file header is what is left of an earlier run's capture,
// whatever is damaged in it: refused, and left byte for byte, the CSV beside it too.
class PacketLeftoverSpool : public testing::TestWithParam<EarlierSpool> {};

TEST_P(PacketLeftoverSpool, IsRefusedAndKept) {
  const EarlierSpool& c = GetParam();
  const ToolInvocation invocation =
      faultInvocation("corvane", {"packet_limit:2"}, scenarioText("packet_defaults.txt", "pacing as_fast_as_read\n"));
  writeText(invocation.working_dir + "/capture.capture_spool.bin", c.bytes);
  writeText(invocation.working_dir + "/capture.csv", kEarlierRun);
  // Taken after both files are planted, so it covers the spool and the CSV.
  const std::map<std::string, std::string> before = filesIn(invocation.working_dir);
  const FaultRun run = runFault(invocation);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err,
            "Error: Leftover CSV spool of an earlier run: capture.capture_spool.bin (convert it with corvane-recover, "
            "or delete it)\n");
  expectNothingOpened(run);
  EXPECT_TRUE(filesIn(run.dir) == before);
}

// A 32-byte header, then 2 frames of 2 channels at 8 bytes each: 64 bytes, exactly one complete
// record.
const std::string kTwoFrames = recordHeader(1, 2) + std::string(4 * 8, '\x01');

// The records of 20 packets of two frames, after the file header.
std::string twentyRecords() {
  std::string bytes;
  for (uint64_t index = 1; index <= 20; ++index) bytes += recordHeader(index, 2) + std::string(4 * 8, '\x01');
  return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Spools, PacketLeftoverSpool,
    testing::Values(EarlierSpool{"OneWholeRecord", kSpoolHeader + kTwoFrames},
                    EarlierSpool{"WholeRecordThenACutOne", kSpoolHeader + kTwoFrames + recordHeader(2, 2) + "\x01"},
                    EarlierSpool{"FirstRecordHeaderCut", kSpoolHeader + recordHeader(1, 2).substr(0, 20)},
                    EarlierSpool{"FirstRecordDataCut", kSpoolHeader + kTwoFrames.substr(0, kTwoFrames.size() - 1)},
                    EarlierSpool{"Version3", "SCVL" + le(3, 4) + kSpoolHeader.substr(8) + twentyRecords()},
                    // 2 frames read as 2^40 + 2: the first record no longer fits in the file.
                    EarlierSpool{"FirstFrameCountDamaged",
                                 kSpoolHeader + recordHeader(1, (uint64_t{1} << 40) + 2) + twentyRecords().substr(32)},
                    EarlierSpool{"NulBytesAfterTheHeader", kSpoolHeader + std::string(4096, '\0')}),
    [](const testing::TestParamInfo<EarlierSpool>& case_info) { return std::string(case_info.param.name); });

// A spool without a record or anything else after its header holds nothing to keep, and a file
// without the spool's magic is none: the run replaces it and ends normally.
class PacketEmptySpool : public testing::TestWithParam<EarlierSpool> {};

TEST_P(PacketEmptySpool, IsReplaced) {
  const EarlierSpool& c = GetParam();
  const std::vector<std::string> args = {"packet_limit:2", "stats_period_ms:0"};
  const ToolInvocation invocation =
      faultInvocation("corvane", args, scenarioText("packet_defaults.txt", "pacing as_fast_as_read\n"));
  writeText(invocation.working_dir + "/capture.capture_spool.bin", c.bytes);
  const FaultRun run = runFault(invocation);
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  // The planted spool's name is the run's own spool name, and a normal end removes it.
  EXPECT_FALSE(fs::exists(run.path("capture.capture_spool.bin")));
  const FaultRun alone = undisturbedRun(scenarioText("packet_defaults.txt"), {"stats_period_ms:0"}, 2);
  EXPECT_TRUE(readFile(run.path("capture.csv")) == readFile(alone.path("capture.csv")));
}

INSTANTIATE_TEST_SUITE_P(
    Spools, PacketEmptySpool,
    testing::Values(EarlierSpool{"EmptyFile", ""}, EarlierSpool{"HeaderOnly", kSpoolHeader},
                    EarlierSpool{"NotASpool", kEarlierRun + std::string(64, 'x')},
                    EarlierSpool{"WrongMagic", "SCVX" + kSpoolHeader.substr(4) + kTwoFrames}),
    [](const testing::TestParamInfo<EarlierSpool>& case_info) { return std::string(case_info.param.name); });

}  // namespace

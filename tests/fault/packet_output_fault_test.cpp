// Each output of corvane made unwritable in turn, before the capture, while it runs and at its
// end: its own message, status 1, the module released or never opened, and nothing touched that
// the run had not written yet (a file left by an earlier run keeps its content). A live file that
// cannot be written only shows the run as it goes: a warning, and the run goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

#include "fault/fault_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kEarlierRun = "left by an earlier run\n";

void makeFolder(const std::string& path) { fs::create_directory(path); }

const std::vector<std::string> kLiveFiles = {"live_plot.json", "live_plot.js", "live_plot.html"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Every file a run with the default names writes; an earlier run's text is no complete spool
// record, so the spool takes it for one to replace.
const std::vector<std::string> kRunFiles = join(kLiveFiles, {"capture.capture_spool.bin", "capture.csv", "capture.svg"});

struct OutputFault {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const std::string& dir)> prepare;  // before the run
  std::string message;
};

void PrintTo(const OutputFault& c, std::ostream* os) { *os << c.name; }

class PacketOutputFaultAtStart : public testing::TestWithParam<OutputFault> {};

// Every output is held before the module is opened, spool first, then the CSV, the picture, the
// live page, the live JSON and the data script: the first that cannot be held tells its error,
// and the run ends without loading the module (no call trace) or changing a file. The default
// names that the case leaves free hold an earlier run's text, which must stay.
TEST_P(PacketOutputFaultAtStart, EndsBeforeStreamingWithItsMessage) {
  const OutputFault& c = GetParam();
  const ToolInvocation invocation = faultInvocation("corvane", c.args, scenarioText("packet_defaults.txt"));
  const std::string dir = invocation.working_dir;
  if (c.prepare) c.prepare(dir);
  for (const std::string& name : kRunFiles)
    if (!fs::exists(fs::symlink_status(dir + "/" + name))) writeText(dir + "/" + name, kEarlierRun);
  const std::map<std::string, std::string> before = folderContents(dir);
  const FaultRun run = runFault(invocation);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: " + c.message + "\n");
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(folderContents(dir), before);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PacketOutputFaultAtStart,
    testing::Values(
        OutputFault{"LiveJsonFolderMissing", {"live_json:missing/live_plot.json"}, nullptr,
                    "Cannot open file for writing: missing/live_plot.json (No such file or directory)"},
        OutputFault{"DataScriptIsAFolder", {}, [](const std::string& dir) { makeFolder(dir + "/live_plot.js"); },
                    "Not a regular file: live_plot.js"},
        OutputFault{"LivePageFolderMissing", {"live_html:missing/live_plot.html"}, nullptr,
                    "Cannot open live HTML for writing: missing/live_plot.html (No such file or directory)"},
        // The spool goes beside the CSV, and is held first.
        OutputFault{"CsvFolderMissing", {"csv:missing/capture.csv"}, nullptr,
                    "Cannot prepare CSV output file: missing/capture.csv (No such file or directory)"},
        OutputFault{"CsvLinkedIntoAMissingFolder", {},
                    [](const std::string& dir) { fs::create_symlink("missing/capture.csv", dir + "/capture.csv"); },
                    "Cannot prepare CSV output file: capture.csv (No such file or directory)"},
        OutputFault{"CsvPathEmpty", {"csv:"}, nullptr, "No file name given for csv:"},
        // The first in the order of the holds wins.
        OutputFault{"CsvAndEveryLaterOutputAreFolders", {},
                    [](const std::string& dir) {
                      for (const char* name : {"capture.csv", "capture.svg", "live_plot.html", "live_plot.json"})
                        makeFolder(dir + "/" + name);
                    },
                    "Not a regular file: capture.csv"},
        OutputFault{"SpoolIsAFolder", {},
                    [](const std::string& dir) { makeFolder(dir + "/capture.capture_spool.bin"); },
                    "Not a regular file: capture.capture_spool.bin"},
        // A device is no file to keep packets in, nor is a link to one.
        OutputFault{"SpoolOnAFullDevice", {},
                    [](const std::string& dir) { fs::create_symlink("/dev/full", dir + "/capture.capture_spool.bin"); },
                    "Not a regular file: capture.capture_spool.bin"}),
    [](const testing::TestParamInfo<OutputFault>& case_info) { return std::string(case_info.param.name); });

// The same, while packets are being written: the run stops at the first packet it cannot write
// out, and the spool holds every packet written before, with the line that tells how to convert it.
struct MidRunFault {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const std::string& dir)> inject;  // once the capture is under way
  std::string message;
};

void PrintTo(const MidRunFault& c, std::ostream* os) { *os << c.name; }

void moveAsideAndBlock(const std::string& path) {
  fs::rename(path, path + ".moved");
  makeFolder(path);
}

class PacketOutputFaultMidRun : public testing::TestWithParam<MidRunFault> {};

TEST_P(PacketOutputFaultMidRun, StopsAtTheFirstPacketItCannotWrite) {
  const MidRunFault& c = GetParam();
  std::vector<std::string> args = c.args;
  args.push_back("stats_period_ms:0");
  const ToolInvocation invocation = faultInvocation("corvane", args, scenarioText("packet_defaults.txt"));
  RunningTool tool(invocation);
  ASSERT_TRUE(waitForStreamStart(invocation.working_dir, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  c.inject(invocation.working_dir);
  // Whatever took the CSV's name is another's, and stays as it was.
  const std::string csv = invocation.working_dir + "/capture.csv";
  const bool csv_folder = fs::is_directory(csv);
  const std::string csv_text = readFile(csv);
  const FaultRun run{finishWithin(tool, 30000), invocation.working_dir};

  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: " + c.message + "\n" + keptSpoolHint());
  EXPECT_EQ(run.result.out.find("\nCaptured "), std::string::npos);
  EXPECT_FALSE(fs::exists(run.path("capture.svg")));
  EXPECT_EQ(fs::is_directory(csv), csv_folder);
  EXPECT_EQ(readFile(csv), csv_text);
  expectModuleReleased(run, true);

  const std::vector<uint64_t> printed = printedFrames(run.result.out);
  ASSERT_GT(printed.size(), 1u);
  const std::string spool = readFile(run.path("capture.capture_spool.bin"));
  const SpoolLayout layout = spoolLayout(spool);
  EXPECT_FALSE(layout.cut);
  EXPECT_EQ(layout.frames, printed);
  EXPECT_TRUE(referenceSpool(scenarioText("packet_defaults.txt"), args, static_cast<uint32_t>(printed.size() + 1))
                  .starts_with(spool));
}

// Found at the end, when the spool is converted: the CSV held since the start no longer carries
// its name, so rows written to it would be lost; the spool stays for another try.
INSTANTIATE_TEST_SUITE_P(
    Outputs, PacketOutputFaultMidRun,
    testing::Values(
        MidRunFault{"CsvBlocked", {"packet_limit:12"},
                    [](const std::string& dir) {
                      fs::remove(dir + "/capture.csv");
                      makeFolder(dir + "/capture.csv");
                    },
                    "Cannot write final CSV: capture.csv (removed or replaced during the run)"},
        MidRunFault{"CsvReplaced", {"packet_limit:12"},
                    [](const std::string& dir) {
                      fs::rename(dir + "/capture.csv", dir + "/capture.csv.moved");
                      writeText(dir + "/capture.csv", kEarlierRun);
                    },
                    "Cannot write final CSV: capture.csv (removed or replaced during the run)"}),
    [](const testing::TestParamInfo<MidRunFault>& case_info) { return std::string(case_info.param.name); });

// A live file moved aside, and a folder put in its place, while the run goes on: the run keeps
// the file it holds, so the snapshots go on into it under its new name, up to the one at the
// run's end, and the run ends as usual.
TEST(PacketLiveFileMovedAside, KeepsTakingTheSnapshotsAndTheRunGoesOn) {
  const ToolInvocation invocation =
      faultInvocation("corvane", {"live_update_period_ms:0", "stats_period_ms:0"}, scenarioText("packet_defaults.txt"));
  const std::string json = invocation.working_dir + "/live_plot.json";
  RunningTool tool(invocation);
  ASSERT_TRUE(waitForStreamStart(invocation.working_dir, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  moveAsideAndBlock(json);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tool.sendSignal(SIGINT);
  const FaultRun run{finishWithin(tool, 30000), invocation.working_dir};

  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.result.err, "");
  const std::vector<uint64_t> printed = printedFrames(run.result.out);
  ASSERT_GT(printed.size(), 0u);
  EXPECT_NE(readFile(json + ".moved")
                .find("\n  \"updatedAt\": \"run ended after packet " + std::to_string(printed.size()) + "\",\n"),
            std::string::npos);
  EXPECT_TRUE(fs::is_empty(json));
  EXPECT_EQ(csvPacketRows(readFile(run.path("capture.csv"))), printed);
  EXPECT_FALSE(fs::exists(run.path("capture.capture_spool.bin")));
  expectModuleReleased(run, true);
}

// The disk takes the CSV, the picture and the live page, but not a snapshot of a whole packet:
// the first failed snapshot is told once, as a warning, however many follow, and the run ends
// with every output as usual.
TEST(PacketOutputDiskFull, LiveSnapshotThatDoesNotFitIsAWarning) {
  // One packet: 74 kB of CSV, 68 kB of picture, 18 kB of live page; its snapshots take 99 kB.
  const std::vector<std::string> args = {"packet_limit:1", "live_update_period_ms:0", "stats_period_ms:0"};
  const FaultRun run =
      runFault(withFileSizeLimit(faultInvocation("corvane", args, scenarioText("packet_defaults.txt")), 90 * 1024));
  EXPECT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.result.err, "Warning: Cannot write file: live_plot.json (File too large)\n");
  EXPECT_NE(run.result.out.find("\nCaptured 1 packet(s), "), std::string::npos) << run.result.out;
  const std::vector<uint64_t> printed = printedFrames(run.result.out);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(csvPacketRows(readFile(run.path("capture.csv"))), printed);
  EXPECT_TRUE(readFile(run.path("capture.svg")).ends_with("</svg>\n"));
  EXPECT_FALSE(fs::exists(run.path("capture.capture_spool.bin")));
  expectModuleReleased(run, true);
}

// The disk fills while the spool grows: the record that does not fit is cut, the run ends with
// the append message and without that packet's line, and the tool's conversion still reads
// every record before it.
TEST(PacketOutputDiskFull, SpoolKeepsEveryCompletePacket) {
  const std::vector<std::string> args = {"stats_period_ms:0"};
  const uint64_t record = 32 + 1250 * 16;
  const FaultRun run = runFault(
      withFileSizeLimit(faultInvocation("corvane", args, scenarioText("packet_defaults.txt")), 16 + 10 * record + 5000));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err,
            "Error: Cannot append packet to CSV spool: capture.capture_spool.bin (File too large)\n" + keptSpoolHint());
  expectModuleReleased(run, true);
  const std::vector<uint64_t> printed = printedFrames(run.result.out);
  ASSERT_EQ(printed.size(), 10u);

  const std::string spool = readFile(run.path("capture.capture_spool.bin"));
  const SpoolLayout layout = spoolLayout(spool);
  EXPECT_EQ(layout.frames, printed);
  EXPECT_TRUE(layout.cut);
  EXPECT_TRUE(referenceSpool(scenarioText("packet_defaults.txt"), args, 11).starts_with(spool));
  // The cut record is left out: the CSV is that of the whole records alone.
  const Conversion cut = convertSpool(spool, 62500.0);
  EXPECT_EQ(cut.error, "");
  const Conversion complete = convertSpool(spool.substr(0, layout.complete_bytes), 62500.0);
  EXPECT_EQ(complete.error, "");
  EXPECT_EQ(csvPacketRows(complete.csv), layout.frames);
  EXPECT_TRUE(cut.csv == complete.csv);
}

// The disk fills while the final CSV is written: the run must not report success, and the spool,
// the only whole copy of the packets, stays for another conversion, which the user is told how to make.
TEST(PacketOutputDiskFull, FinalCsvThatDoesNotFitKeepsTheSpool) {
  const std::vector<std::string> args = {"packet_limit:5", "stats_period_ms:0"};
  // Five records and the live snapshot fit; the rows of five packets take over 370 kB.
  const FaultRun run =
      runFault(withFileSizeLimit(faultInvocation("corvane", args, scenarioText("packet_defaults.txt")), 200 * 1024));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err,
            "Error: Cannot write final CSV: capture.csv (File too large)\n"
            "Completed packets are kept in capture.capture_spool.bin; convert them with: corvane-recover "
            "spool:capture.capture_spool.bin csv:capture.csv\n");
  EXPECT_EQ(run.result.out.find("\nCaptured "), std::string::npos);
  EXPECT_FALSE(fs::exists(run.path("capture.svg")));
  expectModuleReleased(run, true);
  EXPECT_EQ(printedFrames(run.result.out).size(), 5u);
  EXPECT_EQ(readFile(run.path("capture.capture_spool.bin")), referenceSpool(scenarioText("packet_defaults.txt"), args, 5));
}

// The picture does not fit on the disk, after the complete CSV: the run reports it. Packets of
// six frames give a picture larger than their rows.
TEST(PacketOutputDiskFull, SvgThatDoesNotFitEndsWithAnError) {
  const std::vector<std::string> args = {"packet_limit:40", "stats_period_ms:0"};
  const std::string scenario =
      scenarioText("packet_defaults.txt", "di_syn2 square period=1ms duty=0.1 phase=500us\npacing as_fast_as_read\n");
  // About 13 kB of CSV and 18 kB of live page fit; the picture takes over 30 kB.
  const FaultRun run = runFault(withFileSizeLimit(faultInvocation("corvane", args, scenario), 24 * 1024));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Cannot write SVG: capture.svg (File too large)\n");
  EXPECT_EQ(run.result.out.find("\nCaptured "), std::string::npos);
  const std::vector<uint64_t> printed = printedFrames(run.result.out);
  EXPECT_EQ(printed.size(), 40u);
  EXPECT_EQ(csvPacketRows(readFile(run.path("capture.csv"))), printed);
  EXPECT_FALSE(fs::exists(run.path("capture.capture_spool.bin")));
  expectModuleReleased(run, true);
}

// A folder the picture cannot be written to is found before the capture, not after it: nothing
// is captured, the module is not even loaded, and the files of an earlier run keep their content.
TEST(PacketOutputSvgFolder, MissingEndsBeforeStreaming) {
  const ToolInvocation invocation = faultInvocation("corvane", {"packet_limit:3", "svg:missing/capture.svg"},
                                                    scenarioText("packet_defaults.txt", "pacing as_fast_as_read\n"));
  for (const std::string& name : join(kLiveFiles, {"capture.csv"}))
    writeText(invocation.working_dir + "/" + name, kEarlierRun);
  const std::map<std::string, std::string> before = folderContents(invocation.working_dir);
  const FaultRun run = runFault(invocation);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Cannot open SVG for writing: missing/capture.svg (No such file or directory)\n");
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(folderContents(run.dir), before);
}

}  // namespace

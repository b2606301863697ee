// Each output of corvane made unwritable in turn, before the capture, while it runs and at its
// end: its own message, status 1, the module released, the outputs before the failing one
// written, and nothing after it touched (a file left by an earlier run keeps its content).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "fault/fault_run.h"

namespace fs = std::filesystem;

namespace {

const std::string kEarlierRun = "left by an earlier run\n";

struct OutputFault {
  const char* name;
  std::vector<std::string> args;
  std::function<void(const std::string& dir)> prepare;  // before the run
  std::string message;
  std::vector<std::string> written;    // must exist afterwards
  std::vector<std::string> untouched;  // created beforehand, must keep their content
};

void PrintTo(const OutputFault& c, std::ostream* os) { *os << c.name; }

void makeFolder(const std::string& path) { fs::create_directory(path); }

const std::vector<std::string> kLiveFiles = {"live_plot.json", "live_plot.js", "live_plot.html"};

std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class PacketOutputFaultAtStart : public testing::TestWithParam<OutputFault> {};

TEST_P(PacketOutputFaultAtStart, EndsBeforeStreamingWithItsMessage) {
  const OutputFault& c = GetParam();
  const ToolInvocation invocation = faultInvocation("corvane", c.args, scenarioText("packet_defaults.txt"));
  const std::string dir = invocation.working_dir;
  for (const std::string& name : c.untouched) writeText(dir + "/" + name, kEarlierRun);
  if (c.prepare) c.prepare(dir);
  const FaultRun run = runFault(invocation);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: " + c.message + "\n");
  expectModuleReleased(run, false);
  for (const std::string& name : c.written) EXPECT_TRUE(fs::is_regular_file(run.path(name))) << name;
  for (const std::string& name : c.untouched) EXPECT_EQ(readFile(run.path(name)), kEarlierRun) << name;
  EXPECT_FALSE(fs::exists(run.path("missing")));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PacketOutputFaultAtStart,
    testing::Values(
        OutputFault{"LiveJsonFolderMissing", {"live_json:missing/live_plot.json"}, nullptr,
                    "Cannot open file for writing: missing/live_plot.json", {},
                    {"live_plot.html", "capture.csv", "capture.capture_spool.bin", "capture.svg"}},
        OutputFault{"DataScriptIsAFolder", {}, [](const std::string& dir) { makeFolder(dir + "/live_plot.js"); },
                    "Cannot open file for writing: live_plot.js", {"live_plot.json"},
                    {"live_plot.html", "capture.csv", "capture.capture_spool.bin", "capture.svg"}},
        OutputFault{"LivePageFolderMissing", {"live_html:missing/live_plot.html"}, nullptr,
                    "Cannot open live HTML for writing: missing/live_plot.html", {"live_plot.json", "live_plot.js"},
                    {"capture.csv", "capture.capture_spool.bin", "capture.svg"}},
        OutputFault{"CsvFolderMissing", {"csv:missing/capture.csv"}, nullptr,
                    "Cannot prepare CSV output file: missing/capture.csv", kLiveFiles, {"capture.svg"}},
        OutputFault{"SpoolIsAFolder", {},
                    [](const std::string& dir) { makeFolder(dir + "/capture.capture_spool.bin"); },
                    "Cannot open CSV spool for writing: capture.capture_spool.bin", join(kLiveFiles, {"capture.csv"}),
                    {"capture.svg"}},
        // Opens, but every write fails as on a full disk.
        OutputFault{"SpoolOnAFullDevice", {},
                    [](const std::string& dir) { fs::create_symlink("/dev/full", dir + "/capture.capture_spool.bin"); },
                    "Cannot initialize CSV spool: capture.capture_spool.bin", join(kLiveFiles, {"capture.csv"}),
                    {"capture.svg"}}),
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

// The tool opens its live files by name each time, so a file moved aside keeps what was written.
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
  const FaultRun run{finishWithin(tool, 30000), invocation.working_dir};

  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: " + c.message + "\n" + keptSpoolHint());
  EXPECT_EQ(run.result.out.find("\nCaptured "), std::string::npos);
  EXPECT_FALSE(fs::exists(run.path("capture.svg")));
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

INSTANTIATE_TEST_SUITE_P(
    Outputs, PacketOutputFaultMidRun,
    testing::Values(
        MidRunFault{"LiveSnapshotBlocked", {"live_update_period_ms:0"},
                    [](const std::string& dir) { moveAsideAndBlock(dir + "/live_plot.json"); },
                    "Cannot open file for writing: live_plot.json"},
        // Found at the end, when the spool is converted: the spool stays for another try.
        MidRunFault{"CsvBlocked", {"packet_limit:12"},
                    [](const std::string& dir) {
                      fs::remove(dir + "/capture.csv");
                      makeFolder(dir + "/capture.csv");
                    },
                    "Cannot open CSV for final writing: capture.csv"}),
    [](const testing::TestParamInfo<MidRunFault>& case_info) { return std::string(case_info.param.name); });

// The disk fills while the spool grows: the record that does not fit is cut, the run ends with
// the append message and without that packet's line, and the tool's conversion still reads
// every record before it.
TEST(PacketOutputDiskFull, SpoolKeepsEveryCompletePacket) {
  const std::vector<std::string> args = {"stats_period_ms:0"};
  const uint64_t record = 32 + 1250 * 16;
  const FaultRun run = runFault(
      withFileSizeLimit(faultInvocation("corvane", args, scenarioText("packet_defaults.txt")), 16 + 10 * record + 5000));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Cannot append packet to CSV spool: capture.capture_spool.bin\n" + keptSpoolHint());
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
            "Error: Cannot write final CSV: capture.csv\n"
            "Completed packets are kept in capture.capture_spool.bin; convert them with: corvane-recover "
            "spool:capture.capture_spool.bin frame_rate:62500 csv:capture.csv\n");
  EXPECT_EQ(run.result.out.find("\nCaptured "), std::string::npos);
  EXPECT_FALSE(fs::exists(run.path("capture.svg")));
  expectModuleReleased(run, true);
  EXPECT_EQ(printedFrames(run.result.out).size(), 5u);
  EXPECT_EQ(readFile(run.path("capture.capture_spool.bin")), referenceSpool(scenarioText("packet_defaults.txt"), args, 5));
}

// The picture cannot be written out (a full device), after the complete CSV: the run reports it.
TEST(PacketOutputDiskFull, SvgThatDoesNotFitEndsWithAnError) {
  const std::vector<std::string> args = {"packet_limit:3", "stats_period_ms:0", "svg:/dev/full"};
  const FaultRun run = runFault(faultInvocation("corvane", args, scenarioText("packet_defaults.txt")));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Cannot write SVG: /dev/full\n");
  EXPECT_EQ(run.result.out.find("\nCaptured "), std::string::npos);
  EXPECT_EQ(csvPacketRows(readFile(run.path("capture.csv"))), printedFrames(run.result.out));
  expectModuleReleased(run, true);
}

// A folder the picture cannot be written to is found before the capture, not after it: nothing
// is captured, the files of an earlier run keep their content, and no spool is left.
TEST(PacketOutputSvgFolder, MissingEndsBeforeStreaming) {
  const ToolInvocation invocation = faultInvocation("corvane", {"packet_limit:3", "svg:missing/capture.svg"},
                                                    scenarioText("packet_defaults.txt", "pacing as_fast_as_read\n"));
  const std::vector<std::string> earlier = join(kLiveFiles, {"capture.csv"});
  for (const std::string& name : earlier) writeText(invocation.working_dir + "/" + name, kEarlierRun);
  const FaultRun run = runFault(invocation);
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: Cannot open SVG for writing: missing/capture.svg\n");
  EXPECT_TRUE(printedFrames(run.result.out).empty());
  expectModuleReleased(run, false);
  for (const std::string& name : earlier) EXPECT_EQ(readFile(run.path(name)), kEarlierRun) << name;
  EXPECT_FALSE(fs::exists(run.path("capture.capture_spool.bin")));
  EXPECT_FALSE(fs::exists(run.path("missing")));
}

}  // namespace

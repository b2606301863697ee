// What a run that fails leaves: one that fails before its first data leaves an earlier run's CSV
// and SVG as they were; one whose checks fail leaves every file as it was and never loads the
// module. A file call that fails ends its error line with the system's reason.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "fault/fault_run.h"
#include "fault/folder_state.h"
#include "fault/made_spool.h"
#include "support/expected_texts.h"

namespace fs = std::filesystem;

namespace {

// Put into each earlier file before the run; a file the tool truncates or rewrites no longer reads
// back as this text.
const std::string kEarlierRun = "left by an earlier run\n";

struct EarlyFailure {
  const char* name;
  const char* tool;
  std::vector<std::string> args;
  const char* scenario;
  // Looked for right after "Error: " anywhere in standard error, so whatever follows it is left
  // open. The cases with failing checks include the line break, which fixes the end of the line
  // too.
  std::string message_start;
  std::vector<std::string> earlier;  // files of an earlier run, which must keep their text
  // Picks the final checks: true expects the trace to end with the streams stopped and the module
  // closed and freed, false expects no standard output and an unchanged folder.
  bool module_opened;
};

void PrintTo(const EarlyFailure& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kCaptureFiles = {"capture.csv", "capture.svg"};
const std::vector<std::string> kEveryCaptureFile = {"capture.csv", "capture.svg", "live_plot.html", "live_plot.json",
                                                    "live_plot.js"};

class RunFailingEarly : public testing::TestWithParam<EarlyFailure> {};

TEST_P(RunFailingEarly, LeavesTheEarlierRunsFilesAsTheyWere) {
  const EarlyFailure& c = GetParam();
  const ToolInvocation invocation = faultInvocation(c.tool, c.args, scenarioText(c.scenario));
  for (const std::string& name : c.earlier) writeText(invocation.working_dir + "/" + name, kEarlierRun);
  // Taken after the earlier files and the scenario are written but before the tool starts, so the
  // scenario counts as already there. A sim-trace.txt appearing later would be a new entry and
  // break the comparison.
  const std::map<std::string, std::string> before = folderState(invocation.working_dir);
  RunningTool running(invocation);
  // A tool still running after 20 seconds is killed, so a wait for data that never times out
  // cannot hang the suite.
  const FaultRun run{finishWithin(running, 20000), invocation.working_dir};

  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_TRUE(run.result.err.find("Error: " + c.message_start) != std::string::npos) << run.result.err;
  for (const std::string& name : c.earlier) EXPECT_EQ(readFile(run.path(name)), kEarlierRun) << name;
  EXPECT_FALSE(fileExists(run.path("capture.capture_spool.bin")));
  if (c.module_opened) {
    // These runs start the streams and only then time out waiting for data, so a stop is expected
    // before the close.
    expectModuleReleased(run, true);
  } else {
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(folderState(run.dir), before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, RunFailingEarly,
    testing::Values(
        EarlyFailure{"CaptureWithoutData", "corvane", {"start_wait_ms:300"}, "no_clock.txt",
                     "Timeout before first ADC data.", kCaptureFiles, true},
        EarlyFailure{"BasicCaptureWithoutData", "corvane-basic", {"start_wait_ms:300"}, "no_clock.txt",
                     "Timeout before first ADC data.", kCaptureFiles, true},
        EarlyFailure{"GateWithoutData", "tessira", {"clock_wait_ms:300"}, "no_clock.txt",
                     "Timeout waiting for external ADC clock on DI_SYN1.", {"tessira.csv", "tessira.svg"}, true},
        // The live files too, and nothing is created in their place or beside them.
        EarlyFailure{"CaptureChecksFail", "corvane", {"csv:nodir/a.csv"}, "packet_defaults.txt",
                     "Cannot prepare CSV output file: nodir/a.csv (No such file or directory)\n",
                     kEveryCaptureFile, false},
        EarlyFailure{"BasicCaptureChecksFail", "corvane-basic", {"svg:nodir/a.svg"}, "packet_defaults.txt",
                     "Cannot open SVG for writing: nodir/a.svg (No such file or directory)\n", kEveryCaptureFile,
                     false}),
    [](const testing::TestParamInfo<EarlyFailure>& case_info) { return std::string(case_info.param.name); });

// An open that the system refuses, for a user who may not write in the folder.
struct OpenFailure {
  const char* name;
  const char* tool;
  std::vector<std::string> args;
  // The error line without its "Error: " and line break; the test adds both and compares the whole
  // of standard error.
  std::string message;
};

void PrintTo(const OpenFailure& c, std::ostream* os) { *os << c.name; }

// Serves as both user and group id. Being numeric, it needs no account on the machine.
const uid_t kAnotherUser = 12345;

class OpenRefusedBySystem : public testing::TestWithParam<OpenFailure> {};

TEST_P(OpenRefusedBySystem, EndsWithTheSystemsReason) {
  const OpenFailure& c = GetParam();
  // Root is needed to switch to another user, and the switch is needed because permission bits do
  // not hold root back.
  if (::geteuid() != 0 || !fileExists("/usr/bin/setpriv"))
    GTEST_SKIP() << "running the tool as a user without write permission takes root and setpriv";
  const bool recover = std::string(c.tool) == "corvane-recover";
  // The recovery tool gets a folder and no scenario, since it converts a spool instead of
  // streaming. For the others the first letter of the tool's name picks the scenario: "tessira"
  // gets the gate one, "corvane" the packet one.
  ToolInvocation invocation =
      recover ? recoverInvocation(makeTempDir(), c.args)
              : faultInvocation(c.tool, c.args, scenarioText(c.tool[0] == 't' ? "gate_defaults.txt" : "packet_defaults.txt"));
  const std::string dir = invocation.working_dir;
  // Without a spool to convert, the recovery would fail before it came to open its CSV.
  if (recover) writeText(dir + "/capture.capture_spool.bin", madeSpool(2, 100));
  ASSERT_TRUE(fs::create_directory(dir + "/locked"));
  // Read and enter for everyone, write for no one: the path locked/a.csv resolves, but the other
  // user cannot create the file.
  fs::permissions(dir + "/locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  // The tool now runs as a user who does not own this folder and must still write its trace and
  // other files here, so that "locked" is the only place that refuses it.
  fs::permissions(dir, fs::perms::all);
  // Gives "setpriv --reuid=12345 --regid=12345 --clear-groups <tool> svg:locked/a.svg". The tool's
  // path is taken from the executable field here, so this must come before that field is replaced.
  // Clearing the groups drops root's supplementary ones, which could still grant access.
  invocation.args.insert(invocation.args.begin(),
                         {"--reuid=" + std::to_string(kAnotherUser), "--regid=" + std::to_string(kAnotherUser),
                          "--clear-groups", invocation.executable});
  invocation.executable = "/usr/bin/setpriv";
  invocation.program_name.clear();
  const ToolResult result = runTool(invocation);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Error: " + c.message + "\n");
  // The refused open must leave nothing behind, not even an empty file.
  EXPECT_TRUE(fs::is_empty(dir + "/locked"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, OpenRefusedBySystem,
    testing::Values(OpenFailure{"CaptureSvg", "corvane", {"svg:locked/a.svg"},
                                "Cannot open SVG for writing: locked/a.svg (Permission denied)"},
                    OpenFailure{"GateCsv", "tessira", {"csv:locked/a.csv"},
                                "Cannot open CSV for writing: locked/a.csv (Permission denied)"},
                    OpenFailure{"RecoveredCsv", "corvane-recover", {"frame_rate:62500", "csv:locked/a.csv"},
                                "Cannot open CSV for final writing: locked/a.csv (Permission denied)"}),
    [](const testing::TestParamInfo<OpenFailure>& case_info) { return std::string(case_info.param.name); });

// A write that the system refuses, under a cap on the size of every file the tool writes.
struct WriteFailure {
  const char* name;
  const char* tool;
  std::vector<std::string> args;
  // In bytes, for each file separately. It has to let through what the tool writes earlier and
  // stop the file named in the error: 200 * 1024 is 204800 bytes, well under the 370 kB of rows in
  // the first case.
  uint64_t limit;
  std::string error;  // the whole of standard error
};

void PrintTo(const WriteFailure& c, std::ostream* os) { *os << c.name; }

class WriteRefusedBySystem : public testing::TestWithParam<WriteFailure> {};

TEST_P(WriteRefusedBySystem, EndsWithTheSystemsReason) {
  const WriteFailure& c = GetParam();
  const bool recover = std::string(c.tool) == "corvane-recover";
  const std::string scenario =
      scenarioText(c.tool[0] == 't' ? "gate_defaults.txt" : "packet_defaults.txt", "pacing as_fast_as_read\n");
  ToolInvocation invocation = recover ? recoverInvocation(makeTempDir(), c.args) : faultInvocation(c.tool, c.args, scenario);
  // Written by the test process, which the cap on the tool's invocation does not touch.
  if (recover) writeText(invocation.working_dir + "/capture.capture_spool.bin", madeSpool(5, 1250));
  const ToolResult result = runTool(withFileSizeLimit(invocation, c.limit));
  EXPECT_EQ(result.exit_code, 1);
  // Compared whole, so a warning before the error or a hint after it has to be part of the case's
  // text.
  EXPECT_EQ(result.err, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, WriteRefusedBySystem,
    testing::Values(
        // Five records and the live snapshot fit; the rows of five packets take over 370 kB.
        WriteFailure{"CaptureFinalCsv", "corvane", {"packet_limit:5", "stats_period_ms:0"}, 200 * 1024,
                     "Error: Cannot write final CSV: capture.csv (File too large)\n" +
                         keptSpoolHint()},
        WriteFailure{"GateCsv", "tessira", {"windows:200"}, 100 * 1024,
                     kGateReferenceWarning + "Error: Cannot write CSV: tessira.csv (File too large)\n"},
        WriteFailure{"RecoveredCsv", "corvane-recover", {"frame_rate:62500"}, 200 * 1024,
                     "Error: Cannot write final CSV: capture.csv (File too large)\n"}),
    [](const testing::TestParamInfo<WriteFailure>& case_info) { return std::string(case_info.param.name); });

}  // namespace

// A second run over a file that a running capture or conversion holds: refused with its own
// line before it loads the module or changes any file, while the first run, held still
// meanwhile where it can be, keeps every file it writes and ends as it would have undisturbed.
// corvane-recover's hold on its spool is shared: it keeps writers out, not other readers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "fault/fault_run.h"
#include "fault/folder_state.h"
#include "fault/gate_fault_run.h"
#include "fault/made_spool.h"

namespace {

using Clock = std::chrono::steady_clock;

// The value of `key` among a run's words, or what the tool takes without it.
std::string argValue(const std::vector<std::string>& args, const std::string& key, const std::string& fallback) {
  for (const std::string& word : args)
    if (word.starts_with(key)) return word.substr(key.size());
  return fallback;
}

std::string spoolOfCsv(const std::string& csv) { return csv.substr(0, csv.rfind('.')) + ".capture_spool.bin"; }

std::vector<std::string> plus(std::vector<std::string> words, const std::vector<std::string>& more) {
  words.insert(words.end(), more.begin(), more.end());
  return words;
}

bool isRecover(const std::string& tool) { return tool == "corvane-recover"; }
bool isGate(const std::string& tool) { return tool.starts_with("tessira"); }

const std::vector<std::string> kGateArgs = {"clock_hz:200000", "gate_hz:200", "windows:300"};  // 1.5 s

std::string scenarioFor(const std::string& tool) {
  return isGate(tool) ? scenarioText("gate_slow_windows.txt") : scenarioText("packet_defaults.txt", "pacing real_time\n");
}

std::vector<std::string> runArgs(const std::string& tool, const std::vector<std::string>& args) {
  if (isRecover(tool)) return plus(args, {"frame_rate:62500"});
  if (isGate(tool)) return plus(args, kGateArgs);
  return plus(args, {"stats_period_ms:0"});
}

// Whether process `pid` holds a flock on `path`, shared or for itself alone, as /proc/locks tells.
bool holds(pid_t pid, const std::string& path, bool shared) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string number, kind, advisory, access, owner, file;
    fields >> number >> kind >> advisory >> access >> owner >> file;
    if (kind != "FLOCK" || access != (shared ? "READ" : "WRITE") || owner != std::to_string(pid)) continue;
    unsigned major_number = 0, minor_number = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major_number, &minor_number, &inode) == 3 &&
        major_number == major(info.st_dev) && minor_number == minor(info.st_dev) && inode == info.st_ino)
      return true;
  }
  return false;
}

char processState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t at = text.rfind(')');
  return at == std::string::npos || at + 2 >= text.size() ? '?' : text[at + 2];
}

// Stopped by SIGSTOP, and seen stopped, so that it changes no file until SIGCONT.
bool holdStill(RunningTool& tool) {
  tool.sendSignal(SIGSTOP);
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (Clock::now() < deadline) {
    if (processState(tool.pid()) == 'T') return true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return false;
}

// Names whose kind, owner or text differ, with the sizes, not the texts, of what differs.
void expectSameFolder(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
  for (const auto& [name, state] : before) {
    const auto found = after.find(name);
    if (found == after.end())
      ADD_FAILURE() << name << " is gone";
    else if (found->second != state)
      ADD_FAILURE() << name << " changed: " << state.size() << " characters of state before, " << found->second.size()
                    << " after; before starts " << state.substr(0, 60);
  }
  for (const auto& [name, state] : after)
    if (!before.contains(name)) ADD_FAILURE() << name << " appeared: " << state.substr(0, 60);
}

// The first run, started and caught while it holds its files.
struct FirstRun {
  FirstRun(std::string tool_name, std::vector<std::string> words) : tool(std::move(tool_name)), args(std::move(words)) {}

  std::string tool;
  std::vector<std::string> args;  // as run
  std::string dir;
  std::unique_ptr<RunningTool> running;
  std::string spool;  // corvane-recover: the spool it reads, as it was
  bool held_still = false;

  std::string csv() const { return argValue(args, "csv:", isGate(tool) ? "tessira.csv" : "capture.csv"); }
  std::string svg() const { return argValue(args, "svg:", isGate(tool) ? "tessira.svg" : "capture.svg"); }
  std::string recordPath() const { return csv().substr(0, csv().rfind('.')) + ".run.json"; }
  // corvane-recover's spool is its own setting; a capture's lies beside its CSV.
  std::string spoolPath() const {
    return isRecover(tool) ? argValue(args, "spool:", "capture.capture_spool.bin") : spoolOfCsv(csv());
  }
};

// corvane-recover converts a spool of ten megabytes in tens of milliseconds: it is caught by its
// locks, stopped, and seen to hold them still; a run that got through first is made again.
void startRecovery(FirstRun& first) {
  first.spool = madeSpool(500, 1250);
  writeText(first.dir + "/" + first.spoolPath(), first.spool);
  for (int attempt = 0; attempt < 5 && !first.held_still; ++attempt) {
    std::filesystem::remove(first.dir + "/" + first.csv());
    first.running = std::make_unique<RunningTool>(recoverInvocation(first.dir, first.args));
    const pid_t pid = first.running->pid();
    const auto held = [&] {
      return holds(pid, first.dir + "/" + first.spoolPath(), true) && holds(pid, first.dir + "/" + first.csv(), false);
    };
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline && !held() && processState(pid) != 'Z' && processState(pid) != '?')
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    if (!held()) {
      finishWithin(*first.running, 10000);
      continue;
    }
    first.held_still = holdStill(*first.running) && held();
    if (!first.held_still) {
      first.running->sendSignal(SIGCONT);
      finishWithin(*first.running, 10000);
    }
  }
}

void startFirst(FirstRun& first) {
  if (isRecover(first.tool)) {
    first.dir = makeTempDir();
    startRecovery(first);
    ASSERT_TRUE(first.held_still) << "corvane-recover was never caught holding its spool and CSV";
    return;
  }
  const ToolInvocation invocation = faultInvocation(first.tool, first.args, scenarioFor(first.tool));
  first.dir = invocation.working_dir;
  first.running = std::make_unique<RunningTool>(invocation);
  // Every file is held before the module is opened; the record of the start follows the streams.
  ASSERT_TRUE(waitForStreamStart(first.dir, 20000));
  ASSERT_TRUE(waitForRunningRecord(first.dir + "/" + first.recordPath(), 20000));
  if (isGate(first.tool)) return;  // its module's buffer lasts well under a second: it runs on
  ASSERT_TRUE(first.running->waitForOutput("Packet 1: ", 20000));
  first.held_still = holdStill(*first.running);
  ASSERT_TRUE(first.held_still);
}

void expectFinishedUndisturbed(FirstRun& first) {
  if (first.held_still) first.running->sendSignal(SIGCONT);
  if (!isRecover(first.tool) && !isGate(first.tool)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    first.running->sendSignal(SIGINT);
  }
  const FaultRun run{finishWithin(*first.running, 30000), first.dir};
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::string csv = readFile(run.path(first.csv()));
  if (isRecover(first.tool)) {
    EXPECT_EQ(run.result.out, "Recovered 500 packet(s), 625000 frames per channel\nCSV: " + first.csv() + "\n");
    EXPECT_TRUE(csv == convertSpool(first.spool, 62500.0).csv) << "CSV of " << csv.size() << " bytes differs";
    EXPECT_TRUE(readFile(run.path(first.spoolPath())) == first.spool) << "the spool was changed";
  } else if (isGate(first.tool)) {
    const FaultRun undisturbed = undisturbedGateRun(first.tool, scenarioFor(first.tool), {"clock_hz:200000", "gate_hz:200"}, 300);
    EXPECT_TRUE(csv == readFile(undisturbed.path("tessira.csv"))) << "CSV of " << csv.size() << " bytes differs";
    EXPECT_TRUE(readFile(run.path(first.svg())) == readFile(undisturbed.path("tessira.svg")));
  } else {
    EXPECT_EQ(run.result.err, "");
    const std::vector<uint64_t> printed = printedFrames(run.result.out);
    EXPECT_FALSE(printed.empty());
    EXPECT_EQ(csvPacketRows(csv), printed);
    EXPECT_FALSE(fileExists(run.path(first.spoolPath())));
    EXPECT_TRUE(readFile(run.path(first.svg())).starts_with("<svg "));
  }
}

struct HoldCase {
  const char* name;
  const char* first_tool;
  std::vector<std::string> first_args;
  const char* second_tool;
  std::vector<std::string> second_args;
  std::string message;
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

class SecondRunOverAHeldFile : public testing::TestWithParam<HoldCase> {};

TEST_P(SecondRunOverAHeldFile, IsRefusedAndTheFirstEndsUndisturbed) {
  const HoldCase& c = GetParam();
  FirstRun first{c.first_tool, runArgs(c.first_tool, c.first_args)};
  ASSERT_NO_FATAL_FAILURE(startFirst(first));

  // The second run's scenario and trace lie elsewhere, so that its folder shows only its outputs.
  const std::string elsewhere = makeTempDir();
  const std::vector<std::string> second_args = runArgs(c.second_tool, c.second_args);
  ToolInvocation second = isRecover(c.second_tool)
                              ? recoverInvocation(first.dir, second_args)
                              : faultInvocation(c.second_tool, second_args, scenarioFor(c.second_tool), elsewhere);
  second.working_dir = first.dir;
  // A conversion of a spool that nobody holds, so that only the CSV can be the one refused.
  const std::string second_spool = first.dir + "/" + argValue(second_args, "spool:", "capture.capture_spool.bin");
  if (isRecover(c.second_tool) && !fileExists(second_spool)) writeText(second_spool, madeSpool(2, 100));

  const std::map<std::string, std::string> before = folderState(first.dir);
  RunningTool second_run(second);
  const ToolResult refused = finishWithin(second_run, 20000);
  std::map<std::string, std::string> after = folderState(first.dir);

  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_EQ(refused.err, "Error: " + c.message + "\n");
  EXPECT_EQ(refused.out, "");
  EXPECT_FALSE(fileExists(elsewhere + "/sim-trace.txt")) << "the second run loaded the module";
  if (first.held_still) {
    expectSameFolder(before, after);
  } else {
    // The first run's trace and CSV grow meanwhile; the refused run may neither cut them nor
    // change anything else.
    std::map<std::string, std::string> rest = before;
    for (const std::string& growing : {std::string("sim-trace.txt"), first.csv()}) {
      ASSERT_TRUE(before.contains(growing) && after.contains(growing)) << growing;
      EXPECT_TRUE(after[growing].starts_with(before.at(growing))) << growing << " lost text";
      rest.erase(growing);
      after.erase(growing);
    }
    expectSameFolder(rest, after);
  }
  expectFinishedUndisturbed(first);
}

// A capture's other outputs, apart from the one it shares with the first run.
std::vector<std::string> secondCaptureSharing(const std::string& shared) {
  std::vector<std::string> args = {"csv:second.csv", "svg:second.svg", "live_html:second.html",
                                   "live_json:second.json"};
  for (std::string& word : args)
    if (word.substr(0, word.find(':')) == shared.substr(0, shared.find(':'))) word = shared;
  return args;
}

const std::string kInUse = "Output file is in use by another capture: ";

INSTANTIATE_TEST_SUITE_P(
    Runs, SecondRunOverAHeldFile,
    testing::Values(
        HoldCase{"RecoveryOfACapturesSpool", "corvane", {}, "corvane-recover", {},
                 "Spool is in use by a running capture: capture.capture_spool.bin"},
        HoldCase{"RecoveryOfABasicCapturesSpool", "corvane-basic", {"csv:basic.csv"}, "corvane-recover",
                 {"spool:basic.capture_spool.bin", "csv:other.csv"},
                 "Spool is in use by a running capture: basic.capture_spool.bin"},
        // The recovery writes a CSV of its own, so that only the spool is shared.
        HoldCase{"CaptureOverARecoverysSpool", "corvane-recover", {"csv:other.csv"}, "corvane", {},
                 kInUse + "capture.capture_spool.bin"},
        HoldCase{"CaptureOverARecoverysCsv", "corvane-recover", {"csv:shared.csv"}, "corvane-basic",
                 {"csv:shared.csv"}, kInUse + "shared.csv"},
        HoldCase{"RecoveryOverARecoverysCsv", "corvane-recover", {"csv:shared.csv"}, "corvane-recover",
                 {"spool:other.capture_spool.bin", "csv:shared.csv"}, kInUse + "shared.csv"},
        HoldCase{"CaptureOverAGateCsv", "tessira", {"csv:x.csv"}, "corvane", {"csv:x.csv"}, kInUse + "x.csv"},
        HoldCase{"GateOverACaptureCsv", "corvane", {"csv:x.csv"}, "tessira", {"csv:x.csv"}, kInUse + "x.csv"},
        HoldCase{"BasicGateOverABasicCaptureCsv", "corvane-basic", {"csv:x.csv"}, "tessira-basic", {"csv:x.csv"},
                 kInUse + "x.csv"},
        HoldCase{"GateOverAGateSvg", "tessira", {}, "tessira-basic", {"csv:second.csv"}, kInUse + "tessira.svg"},
        HoldCase{"GateOverAGateHdf5", "tessira", {"format:both", "hdf5:x.h5"}, "tessira-basic",
                 {"format:hdf5", "hdf5:x.h5", "svg:second.svg"}, kInUse + "x.h5"},
        // The name HDF5 is written under before it takes its own, held as every output is.
        HoldCase{"GateOverAGateHdf5Part", "tessira", {"csv:x.h5.part"}, "tessira-basic",
                 {"format:hdf5", "hdf5:x.h5", "svg:second.svg"}, kInUse + "x.h5.part"},
        HoldCase{"CaptureOverACapturesSvg", "corvane", {"svg:shared.svg"}, "corvane-basic",
                 secondCaptureSharing("svg:shared.svg"), kInUse + "shared.svg"},
        HoldCase{"CaptureOverACapturesLivePage", "corvane-basic", {"live_html:shared.html"}, "corvane",
                 secondCaptureSharing("live_html:shared.html"), kInUse + "shared.html"},
        HoldCase{"CaptureOverACapturesLiveJson", "corvane", {"live_json:shared.json"}, "corvane",
                 secondCaptureSharing("live_json:shared.json"), kInUse + "shared.json"},
        // The HDF5 file is written under its ".part", held from the start of the run.
        HoldCase{"CaptureOverACapturesHdf5File", "corvane", {"format:both", "hdf5:shared.h5"}, "corvane-basic",
                 plus(secondCaptureSharing(""), {"format:hdf5", "hdf5:shared.h5"}), kInUse + "shared.h5.part"},
        HoldCase{"RecoveryOverACapturesHdf5File", "corvane", {"format:both", "hdf5:shared.h5"}, "corvane-recover",
                 {"spool:other.capture_spool.bin", "format:hdf5", "hdf5:shared.h5"}, kInUse + "shared.h5.part"},
        // Two CSV names with one stem share the run's record and nothing else.
        HoldCase{"GateOverAGateRecord", "tessira", {"csv:x.csv"}, "tessira-basic", {"csv:x.dat", "svg:second.svg"},
                 kInUse + "x.run.json"},
        HoldCase{"GateOverACaptureRecord", "corvane", {"csv:x.csv"}, "tessira", {"csv:x.txt", "svg:second.svg"},
                 kInUse + "x.run.json"},
        HoldCase{"CaptureOverAGateRecord", "tessira", {"csv:x.csv"}, "corvane-basic",
                 {"csv:x.txt", "svg:second.svg", "live_html:second.html", "live_json:second.json"},
                 kInUse + "x.run.json"},
        // The second run's JSON is the first run's data script.
        HoldCase{"CaptureOverACapturesDataScript", "corvane", {"live_json:shared.json"}, "corvane",
                 secondCaptureSharing("live_json:shared.js"), kInUse + "shared.js"}),
    [](const testing::TestParamInfo<HoldCase>& case_info) { return std::string(case_info.param.name); });

// Two conversions of one spool into two CSVs both read it: neither writes it.
TEST(RecoverySpoolHold, IsSharedWithAnotherRecovery) {
  FirstRun first{"corvane-recover", runArgs("corvane-recover", {"csv:first.csv"})};
  ASSERT_NO_FATAL_FAILURE(startFirst(first));
  RunningTool second_run(recoverInvocation(first.dir, runArgs("corvane-recover", {"csv:second.csv"})));
  const ToolResult second = finishWithin(second_run, 20000);
  EXPECT_EQ(second.exit_code, 0) << second.err;
  EXPECT_EQ(second.out, "Recovered 500 packet(s), 625000 frames per channel\nCSV: second.csv\n");
  EXPECT_TRUE(readFile(first.dir + "/second.csv") == convertSpool(first.spool, 62500.0).csv);
  expectFinishedUndisturbed(first);
}

}  // namespace

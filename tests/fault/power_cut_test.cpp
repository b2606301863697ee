// What a power cut leaves: a preloaded recorder (tests/fixtures/power_cut_recorder.cpp) logs
// every write of the spool, its packet table and tessira's CSV with its bytes and time, and every
// sync with its start and end; each file is then rebuilt as a cut at a random moment would leave
// it at worst, from the writes logged before the start of the last sync that ended before the
// cut. Every packet appended, and every window written, a second or more before the cut must be
// in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "fault/fault_run.h"
#include "support/tool_runner.h"

namespace fs = std::filesystem;

namespace {

constexpr int64_t kSecond = 1000000000;
constexpr int kCuts = 200;

struct LoggedCall {
  enum class Kind { write, truncate, sync } kind;
  std::string path;
  uint64_t offset = 0;  // a write's; a truncate's length
  std::string bytes;    // a write's
  int64_t at = 0;       // a write's or truncate's return; a sync's start
  int64_t sync_end = 0;
};

std::vector<LoggedCall> loggedCalls(const std::string& log) {
  const std::string bytes = readFile(log + ".bytes");
  std::istringstream lines(readFile(log));
  std::vector<LoggedCall> calls;
  std::size_t used = 0;
  std::string kind;
  while (lines >> kind) {
    LoggedCall call;
    lines >> call.path;
    if (kind == "write") {
      std::size_t length = 0;
      call.kind = LoggedCall::Kind::write;
      lines >> call.offset >> length >> call.at;
      call.bytes = bytes.substr(used, length);
      used += length;
    } else if (kind == "truncate") {
      call.kind = LoggedCall::Kind::truncate;
      lines >> call.offset >> call.at;
    } else {
      call.kind = LoggedCall::Kind::sync;
      lines >> call.at >> call.sync_end;
    }
    calls.push_back(std::move(call));
  }
  EXPECT_EQ(used, bytes.size()) << "the log and its bytes disagree";
  return calls;
}

// The file as a cut at `cut` leaves it at worst: only what the last sync that ended before the
// cut covers, which is what was written before that sync began.
std::string rebuilt(const std::vector<LoggedCall>& calls, const std::string& path, int64_t cut) {
  int64_t covered_until = -1;
  for (const LoggedCall& call : calls)
    if (call.kind == LoggedCall::Kind::sync && call.path == path && call.sync_end < cut)
      covered_until = std::max(covered_until, call.at);
  std::string text;
  for (const LoggedCall& call : calls) {
    if (call.path != path || call.kind == LoggedCall::Kind::sync || call.at >= covered_until) continue;
    if (call.kind == LoggedCall::Kind::truncate) {
      text.resize(call.offset);
    } else {
      if (text.size() < call.offset + call.bytes.size()) text.resize(call.offset + call.bytes.size());
      text.replace(call.offset, call.bytes.size(), call.bytes);
    }
  }
  return text;
}

// Moments from the first logged call to well after the last, the same on every run.
std::vector<int64_t> cutMoments(const std::vector<LoggedCall>& calls) {
  int64_t first = calls.front().at;
  int64_t last = first;
  for (const LoggedCall& call : calls) {
    first = std::min(first, call.at);
    last = std::max({last, call.at, call.sync_end});
  }
  std::mt19937_64 random(20270103);
  std::uniform_int_distribution<int64_t> moment(first, last + 2 * kSecond);
  std::vector<int64_t> cuts(kCuts);
  for (int64_t& cut : cuts) cut = moment(random);
  return cuts;
}

struct RecordedRun {
  FaultRun run;
  std::string dir;  // without links, as the recorder names paths
  std::vector<LoggedCall> calls;
};

RecordedRun runRecorded(ToolInvocation invocation, const std::string& suffixes) {
  RecordedRun recorded;
  recorded.dir = fs::canonical(invocation.working_dir).string();
  const std::string log = makeTempDir() + "/power-cut.log";
  preloadInto(invocation, POWER_CUT_RECORDER);
  invocation.env["POWER_CUT_LOG"] = log;
  invocation.env["POWER_CUT_SUFFIXES"] = suffixes;
  recorded.run = runFault(invocation);
  if (fs::exists(log)) recorded.calls = loggedCalls(log);
  return recorded;
}

uint64_t recoveredPackets(const std::string& out) {
  const std::string lead = "Recovered ";
  return out.starts_with(lead) ? std::stoull(out.substr(lead.size())) : 0;
}

// 240 packets of 20 ms, one every 50 ms, in real time: twelve seconds of appends.
TEST(PowerCut, LosesNoPacketCompletedASecondBefore) {
  const RecordedRun recorded =
      runRecorded(faultInvocation("corvane", {"packet_limit:240", "stats_period_ms:0"}, scenarioText("packet_defaults.txt")),
                  ".capture_spool.bin:.capture_packets.bin");
  if (preloadRefused(recorded.run.result)) GTEST_SKIP() << "the sanitizer runtime refuses a library preloaded before it";
  ASSERT_EQ(recorded.run.result.exit_code, 0) << recorded.run.result.err;
  const std::string spool = recorded.dir + "/capture.capture_spool.bin";
  const std::string table = recorded.dir + "/capture.capture_packets.bin";

  // A packet is complete once its row follows its record: the row's write is its time.
  std::vector<int64_t> completed;
  for (const LoggedCall& call : recorded.calls)
    if (call.kind == LoggedCall::Kind::write && call.path == table && call.offset >= 24) completed.push_back(call.at);
  ASSERT_EQ(completed.size(), 240u) << "the recorder logged no appends: was it preloaded?";

  const std::string cut_dir = makeTempDir();
  int recover_runs = 0;
  for (const int64_t cut : cutMoments(recorded.calls)) {
    const auto owed = static_cast<uint64_t>(
        std::count_if(completed.begin(), completed.end(), [&](int64_t at) { return at + kSecond <= cut; }));
    const std::string kept_spool = rebuilt(recorded.calls, spool, cut);
    const std::string kept_table = rebuilt(recorded.calls, table, cut);
    writeText(cut_dir + "/capture.capture_spool.bin", kept_spool);
    writeText(cut_dir + "/capture.capture_packets.bin", kept_table);
    const SpoolLayout layout = spoolLayout(kept_spool);
    const std::string moment = "cut " + std::to_string(cut - completed.front()) + " ns after the first packet";
    ASSERT_GE(layout.complete_records, owed) << moment;
    if (owed > 0) {
      ASSERT_GE(kept_table.size(), 24 + 32 * owed) << moment;
    }
    // corvane-recover itself on every tenth cut that owes packets: it reads the header and the
    // whole records, and reports a cut tail.
    if (owed > 0 && recover_runs < kCuts / 10 && layout.complete_records % 10 == owed % 10) {
      ++recover_runs;
      const ToolResult result = runTool(recoverInvocation(cut_dir, {"frame_rate:62500"}));
      ASSERT_EQ(result.exit_code, 0) << moment << "\n" << result.err;
      EXPECT_GE(recoveredPackets(result.out), owed) << moment << "\n" << result.out;
      fs::remove(cut_dir + "/capture.csv");
    }
  }
  EXPECT_GT(recover_runs, 0);
}

// The end of each window's last line in the CSV, in window order.
std::vector<std::size_t> windowEnds(const std::string& csv) {
  std::vector<std::size_t> ends;
  std::size_t at = csv.find('\n') + 1;  // after the header
  std::string window;
  while (at < csv.size()) {
    const std::size_t line_end = csv.find('\n', at);
    if (line_end == std::string::npos) break;
    const std::string index = csv.substr(at, csv.find(',', at) - at);
    if (index != window) {
      window = index;
      ends.push_back(line_end + 1);
    } else {
      ends.back() = line_end + 1;
    }
    at = line_end + 1;
  }
  return ends;
}

// Windows of 100 us, a hundred a second, in real time: about six seconds of windows.
TEST(PowerCut, LosesNoWindowWrittenASecondBefore) {
  const std::string scenario = scenarioText("gate_defaults.txt", "start_in square freq=100Hz duty=0.01 phase=10us\n");
  const RecordedRun recorded = runRecorded(faultInvocation("tessira", {"windows:600", "plot_windows:1"}, scenario), "/tessira.csv");
  if (preloadRefused(recorded.run.result)) GTEST_SKIP() << "the sanitizer runtime refuses a library preloaded before it";
  ASSERT_EQ(recorded.run.result.exit_code, 0) << recorded.run.result.err;
  const std::string csv_path = recorded.dir + "/tessira.csv";
  const std::string csv = readFile(csv_path);
  const std::vector<std::size_t> ends = windowEnds(csv);
  ASSERT_EQ(ends.size(), 600u);

  // A window is written once the write that holds its last byte returned.
  std::vector<int64_t> written(ends.size(), -1);
  std::size_t next = 0;
  for (const LoggedCall& call : recorded.calls) {
    if (call.kind != LoggedCall::Kind::write || call.path != csv_path) continue;
    while (next < ends.size() && ends[next] <= call.offset + call.bytes.size()) written[next++] = call.at;
  }
  ASSERT_EQ(next, ends.size()) << "the recorder logged the CSV's writes only in part: was it preloaded?";
  ASSERT_EQ(rebuilt(recorded.calls, csv_path, INT64_MAX), csv);

  for (const int64_t cut : cutMoments(recorded.calls)) {
    const std::string kept = rebuilt(recorded.calls, csv_path, cut);
    const auto owed = static_cast<std::size_t>(
        std::count_if(written.begin(), written.end(), [&](int64_t at) { return at + kSecond <= cut; }));
    if (owed == 0) continue;
    const std::string moment = "cut " + std::to_string(cut - written.front()) + " ns after the first window";
    ASSERT_GE(kept.size(), ends[owed - 1]) << moment;
    ASSERT_EQ(kept.substr(0, ends[owed - 1]), csv.substr(0, ends[owed - 1])) << moment;
  }
}

}  // namespace

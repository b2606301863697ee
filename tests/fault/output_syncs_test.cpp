// Every file that a run reports written is on stable storage before the line that reports it:
// synced after its last write and before that line reaches standard output. A new file's name,
// and a removed file's absence, are made durable by a sync of its folder. The order is read from
// the file events that a preloaded recorder logs while the tool runs (tests/fixtures).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "fault/fault_run.h"
#include "fault/made_spool.h"
#include "support/json_value.h"

namespace fs = std::filesystem;

namespace {

struct FileEvent {
  std::string kind;  // sync, write, create, unlink
  std::string path;
  long out = -1;     // bytes on standard output by then
};

std::vector<FileEvent> eventsIn(const std::string& log) {
  std::vector<FileEvent> events;
  for (const std::string& line : linesOf(log)) {
    const std::size_t kind_end = line.find(' ');
    const std::size_t out_at = line.rfind(" out=");
    if (kind_end == std::string::npos || out_at == std::string::npos || out_at < kind_end) continue;
    events.push_back({line.substr(0, kind_end), line.substr(kind_end + 1, out_at - kind_end - 1),
                      std::stol(line.substr(out_at + 5))});
  }
  return events;
}

std::string describe(const std::vector<FileEvent>& events) {
  std::ostringstream text;
  for (const FileEvent& event : events) text << "  " << event.kind << " " << event.path << " out=" << event.out << "\n";
  return text.str();
}

// The first event at or after `from` of this kind and path, and no later than console offset
// `out_limit` (negative: any); events.size() when there is none.
std::size_t find(const std::vector<FileEvent>& events, std::size_t from, const std::string& kind,
                 const std::string& path, long out_limit = -1) {
  for (std::size_t i = from; i < events.size(); ++i)
    if (events[i].kind == kind && events[i].path == path && (out_limit < 0 || events[i].out <= out_limit)) return i;
  return events.size();
}

std::size_t findLast(const std::vector<FileEvent>& events, const std::string& kind, const std::string& path) {
  for (std::size_t i = events.size(); i-- > 0;)
    if (events[i].kind == kind && events[i].path == path) return i;
  return events.size();
}

// A file and the console line that reports it.
struct Reported {
  std::string file;
  std::string line_start;
};

struct SyncCase {
  const char* name;
  const char* tool;
  std::vector<std::string> args;
  std::vector<Reported> reported;
  std::vector<std::string> removed;  // by the run, once it no longer needs them
  std::string synced_before_removal;  // the file they are removed for
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class OutputSyncs : public testing::TestWithParam<SyncCase> {};

// The tool run in a folder of its own with the recorder preloaded: its console, and the
// events that the recorder logged.
struct RecordedRun {
  ToolResult result;
  std::string dir;  // without links, as the recorder names paths
  std::vector<FileEvent> events;
};

RecordedRun runRecorded(const char* tool, const std::vector<std::string>& args) {
  const bool recover = std::string(tool) == "corvane-recover";
  ToolInvocation invocation =
      recover ? recoverInvocation(makeTempDir(), args)
              : faultInvocation(tool, args,
                                scenarioText(tool[0] == 't' ? "gate_defaults.txt" : "packet_defaults.txt",
                                             "pacing as_fast_as_read\n"));
  RecordedRun run;
  run.dir = fs::canonical(invocation.working_dir).string();
  if (recover) writeText(run.dir + "/capture.capture_spool.bin", madeSpool(3, 1250));
  const std::string log = makeTempDir() + "/file-events.txt";
  preloadInto(invocation, FILE_EVENT_RECORDER);
  invocation.env["FILE_EVENT_LOG"] = log;
  run.result = runTool(invocation);
  run.events = eventsIn(readFile(log));
  return run;
}

TEST_P(OutputSyncs, ComeBeforeTheLinesThatReportTheFiles) {
  const SyncCase& c = GetParam();
  const RecordedRun run = runRecorded(c.tool, c.args);
  const ToolResult& result = run.result;
  const std::string& dir = run.dir;
  if (preloadRefused(run.result)) GTEST_SKIP() << "the sanitizer runtime refuses a library preloaded before it: " << result.err;
  ASSERT_EQ(result.exit_code, 0) << result.err;

  const std::vector<FileEvent>& events = run.events;
  ASSERT_FALSE(events.empty()) << "the recorder logged nothing: was it preloaded?";
  for (const FileEvent& event : events) ASSERT_GE(event.out, 0) << "standard output is not a file";
  const std::string trail = "events:\n" + describe(events) + "standard output:\n" + result.out;

  for (const Reported& reported : c.reported) {
    const std::string path = dir + "/" + reported.file;
    const std::size_t line_at =
        result.out.starts_with(reported.line_start) ? 0 : result.out.find("\n" + reported.line_start);
    ASSERT_NE(line_at, std::string::npos) << reported.line_start << "\n" << result.out;
    const long line_offset = static_cast<long>(line_at == 0 ? 0 : line_at + 1);
    const std::size_t last_write = findLast(events, "write", path);
    ASSERT_LT(last_write, events.size()) << reported.file << " was never written\n" << trail;
    EXPECT_LT(find(events, last_write, "sync", path, line_offset), events.size())
        << reported.file << ": no sync after its last write and before \"" << reported.line_start << "\"\n"
        << trail;
    const std::size_t created = find(events, 0, "create", path);
    ASSERT_LT(created, events.size()) << reported.file << " was not created by this run\n" << trail;
    EXPECT_LT(find(events, created, "sync", dir, line_offset), events.size())
        << reported.file << ": its folder is not synced after it was created and before \"" << reported.line_start
        << "\"\n"
        << trail;
  }
  for (const std::string& removed : c.removed) {
    const std::size_t unlinked = find(events, 0, "unlink", dir + "/" + removed);
    ASSERT_LT(unlinked, events.size()) << removed << " was not removed\n" << trail;
    EXPECT_FALSE(fileExists(dir + "/" + removed));
    EXPECT_LT(find(events, unlinked, "sync", dir), events.size())
        << removed << ": its folder is not synced after it was removed\n"
        << trail;
    const std::string kept = dir + "/" + c.synced_before_removal;
    const std::size_t last_write = findLast(events, "write", kept);
    const std::size_t synced = find(events, last_write == events.size() ? 0 : last_write, "sync", kept);
    EXPECT_LT(synced, unlinked) << c.synced_before_removal << " is not synced before " << removed
                                << " is removed\n"
                                << trail;
  }
}

const std::vector<Reported> kCaptureReports = {{"capture.csv", "CSV: capture.csv\n"},
                                               {"capture.svg", "SVG: capture.svg\n"},
                                               {"live_plot.html", "Captured "},
                                               {"live_plot.json", "Captured "},
                                               {"live_plot.js", "Captured "}};

INSTANTIATE_TEST_SUITE_P(
    Runs, OutputSyncs,
    testing::Values(SyncCase{"Capture", "corvane", {"packet_limit:3", "stats_period_ms:0"}, kCaptureReports,
                             {"capture.capture_spool.bin"}, "capture.csv"},
                    SyncCase{"BasicCapture", "corvane-basic", {"packet_limit:3", "stats_period_ms:0"},
                             kCaptureReports, {"capture.capture_spool.bin"}, "capture.csv"},
                    SyncCase{"Gate",
                             "tessira",
                             {"windows:20"},
                             {{"tessira.csv", "Captured windows: "}, {"tessira.svg", "Captured windows: "}},
                             {},
                             ""},
                    SyncCase{"BasicGate",
                             "tessira-basic",
                             {"windows:20"},
                             {{"tessira.csv", "Captured windows: "}, {"tessira.svg", "Captured windows: "}},
                             {},
                             ""},
                    SyncCase{"Recovery", "corvane-recover", {"frame_rate:62500"}, {{"capture.csv", "CSV: capture.csv\n"}},
                             {}, ""}),
    [](const testing::TestParamInfo<SyncCase>& case_info) { return std::string(case_info.param.name); });

// The run's record is never written in place: each text goes into a file beside it, which is
// synced and then renamed over the record, whose folder is synced next. The record of the start
// comes before the first packet line, the one of the end after the last write of every other
// output and before the summary.
class RecordWrites : public testing::TestWithParam<const char*> {};

TEST_P(RecordWrites, GoBesideTheRecordWhichTheyReplaceOnceSynced) {
  const std::string tool = GetParam();
  const bool gate = tool.starts_with("tessira");
  const RecordedRun run = runRecorded(GetParam(), gate ? std::vector<std::string>{"windows:20"}
                                                       : std::vector<std::string>{"packet_limit:3", "stats_period_ms:0"});
  if (preloadRefused(run.result)) GTEST_SKIP() << "the sanitizer runtime refuses a library preloaded before it: " << run.result.err;
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  const std::vector<FileEvent>& events = run.events;
  const std::string trail = "events:\n" + describe(events);
  const std::string record = run.dir + (gate ? "/tessira.run.json" : "/capture.run.json");
  const std::string part = record + ".part";

  EXPECT_EQ(findLast(events, "write", record), events.size()) << "the record was written in place\n" << trail;
  std::vector<std::size_t> renames;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].kind != "rename") continue;
    EXPECT_EQ(events[i].path, part + " to " + record) << trail;
    renames.push_back(i);
  }
  ASSERT_EQ(renames.size(), 2u) << trail;
  std::size_t from = 0;
  for (const std::size_t rename : renames) {
    const std::size_t written = find(events, from, "write", part);
    ASSERT_LT(written, rename) << "nothing was written before rename " << rename << "\n" << trail;
    std::size_t last_write = written;
    for (std::size_t i = written; i < rename; ++i)
      if (events[i].kind == "write" && events[i].path == part) last_write = i;
    EXPECT_LT(find(events, last_write, "sync", part), rename) << "renamed before it was synced\n" << trail;
    EXPECT_LT(find(events, rename, "sync", run.dir), events.size()) << "no folder sync after the rename\n" << trail;
    from = rename + 1;
  }
  const std::string first_line = gate ? "Captured windows: " : "Packet 1: ";
  EXPECT_LE(events[renames[0]].out, static_cast<long>(run.result.out.find(first_line))) << trail;
  const long summary = static_cast<long>(run.result.out.find(gate ? "Captured windows: " : "Captured "));
  EXPECT_LE(events[renames[1]].out, summary) << trail;
  for (const char* output : {"/capture.csv", "/capture.svg", "/live_plot.html", "/live_plot.json", "/live_plot.js",
                             "/tessira.csv", "/tessira.svg"}) {
    const std::size_t last = findLast(events, "write", run.dir + output);
    if (last != events.size()) {
      EXPECT_LT(last, renames[1]) << output << " was written after the record\n" << trail;
    }
  }
  const std::optional<JsonValue> written = parseJson(readFile(record));
  ASSERT_TRUE(written) << readFile(record);
  EXPECT_EQ((*written)["outcome"].text, "completed");
}

INSTANTIATE_TEST_SUITE_P(Tools, RecordWrites, testing::Values("corvane", "tessira-basic"));

}  // namespace

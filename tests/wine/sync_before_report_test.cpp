// A file that a Windows build names on its console is on stable storage by then: the run,
// traced by strace, flushes it (Wine turns FlushFileBuffers into fsync) after its last write
// and before the write of the line that names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>

#include "support/spool_bytes.h"
#include "wine/wine_runner.h"

namespace {

// One system call of the trace, from the line where it starts to the line where it returns.
struct Call {
  std::string name;
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
};

// strace -f puts a call that another thread interrupts on two lines: "<unfinished ...>",
// then "<... name resumed>" under the same process id.
std::vector<Call> callsIn(const std::string& trace) {
  std::vector<Call> calls;
  std::map<std::string, std::size_t> unfinished;
  const std::vector<std::string> lines = linesOf(trace);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string pid = lines[i].substr(0, lines[i].find(' '));
    const std::size_t rest_start = lines[i].find_first_not_of(' ', pid.size());
    if (rest_start == std::string::npos) continue;
    const std::string rest = lines[i].substr(rest_start);
    if (rest.starts_with("<... ")) {
      if (!unfinished.count(pid)) continue;
      Call& call = calls[unfinished[pid]];
      call.text += rest;
      call.end = i;
      unfinished.erase(pid);
    } else if (rest.find('(') != std::string::npos && std::isalpha(static_cast<unsigned char>(rest[0]))) {
      if (rest.ends_with("<unfinished ...>")) unfinished[pid] = calls.size();
      calls.push_back({rest.substr(0, rest.find('(')), rest, i, i});
    }
  }
  return calls;
}

bool onFile(const Call& call, const std::string& path) { return call.text.find("<" + path + ">") != std::string::npos; }
bool failed(const Call& call) { return call.text.find(") = -1 ") != std::string::npos; }

struct Reported {
  std::string file;
  std::string line;  // the console line that names it
};

struct SyncCase {
  const char* name;
  std::vector<std::string> tools;
  std::vector<std::string> args;
  const char* scenario;  // file in sim/scenarios; none for corvane-recover
  std::vector<Reported> reported;
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

std::string recoverableSpool() {
  std::vector<double> ch1(5000), ch2(5000);
  for (std::size_t j = 0; j < ch1.size(); ++j) ch1[j] = ch2[j] = 1e-4 * static_cast<double>(j);
  return spool_bytes::fileHeader(2, 0) + spool_bytes::record(1, ch1, ch2) + spool_bytes::record(2, ch1, ch2);
}

// strace follows every process that the traced one starts: with Wine's server and its system
// processes already up (and kept up for a few seconds), only the tool itself is traced.
void startWineBeforeTracing() {
  ToolInvocation server;
  server.executable = WINESERVER_PROGRAM;
  server.args = {"-p3"};
  server.env = {{"WINEPREFIX", WINE_PREFIX}};
  runTool(server);  // exits at once, whether it started a server or found one running
  const std::string dir = makeTempDir();
  std::ofstream(dir + "/any.txt") << "x";
  ToolInvocation program = wineInvocation(windowsFixtureProgram("shared_reader"), {"any.txt"}, "");
  program.working_dir = dir;
  runTool(program);
}

class WindowsSyncBeforeReport : public testing::TestWithParam<SyncCase> {};

TEST_P(WindowsSyncBeforeReport, FlushesEachFileBeforeTheLineThatNamesIt) {
  const SyncCase& c = GetParam();
  for (const std::string& tool : c.tools) {
    SCOPED_TRACE(tool);
    ToolInvocation invocation = wineInvocation(windowsToolPath(tool), c.args, WINDOWS_SIM_DIR);
    invocation.working_dir = makeTempDir();
    if (c.scenario == nullptr) {
      std::ofstream(invocation.working_dir + "/run.capture_spool.bin", std::ios::binary) << recoverableSpool();
    } else {
      invocation.env["E502_SIM_SCENARIO"] = windowsPath(scenarioPath(c.scenario));
    }
    const std::string trace_path = makeTempDir() + "/strace.txt";
    // Only these calls stop the process (seccomp), which keeps the run within a few seconds.
    const std::vector<std::string> strace_args = {
        "-f", "--seccomp-bpf", "-qq", "-y", "-s", "256", "-o", trace_path,
        "-e", "trace=write,pwrite64,writev,pwritev,fsync,fdatasync", WINE_PROGRAM};
    invocation.args.insert(invocation.args.begin(), strace_args.begin(), strace_args.end());
    invocation.executable = STRACE_PROGRAM;
    startWineBeforeTracing();
    const ToolResult result = runTool(invocation);
    ASSERT_EQ(result.exit_code, 0) << result.err;

    const std::vector<Call> calls = callsIn(readFile(trace_path));
    for (const Reported& reported : c.reported) {
      SCOPED_TRACE(reported.file);
      const std::string path = invocation.working_dir + "/" + reported.file;
      std::size_t last_write = 0;
      std::size_t writes = 0;
      for (const Call& call : calls)
        if (call.name.find("write") != std::string::npos && onFile(call, path)) {
          last_write = call.end;
          ++writes;
        }
      ASSERT_GT(writes, 0u) << "no write of the file in the trace";
      const auto report = std::find_if(calls.begin(), calls.end(), [&](const Call& call) {
        return call.name == "write" && call.text.find(reported.line + "\\r\\n") != std::string::npos;
      });
      ASSERT_NE(report, calls.end()) << "no write of \"" << reported.line << "\" in the trace";
      const bool synced = std::any_of(calls.begin(), calls.end(), [&](const Call& call) {
        return (call.name == "fsync" || call.name == "fdatasync") && onFile(call, path) && !failed(call) &&
               call.start > last_write && call.end < report->start;
      });
      EXPECT_TRUE(synced) << "no flush between the last write and \"" << reported.line << "\"";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    WindowsBuilds, WindowsSyncBeforeReport,
    testing::Values(SyncCase{"corvane",
                             {"corvane", "corvane-basic"},
                             {"packet_limit:3", "stats_period_ms:0", "live_update_period_ms:0"},
                             "packet_defaults.txt",
                             {{"capture.csv", "CSV: capture.csv"}, {"capture.svg", "SVG: capture.svg"}}},
                    SyncCase{"tessira",
                             {"tessira", "tessira-basic"},
                             {"windows:20"},
                             "gate_defaults.txt",
                             {{"tessira.csv", "CSV: tessira.csv"}, {"tessira.svg", "SVG: tessira.svg"}}},
                    SyncCase{"corvane_recover",
                             {"corvane-recover"},
                             {"spool:run.capture_spool.bin", "csv:run.csv", "frame_rate:62500"},
                             nullptr,
                             {{"run.csv", "CSV: run.csv"}}}),
    [](const testing::TestParamInfo<SyncCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

// tessira's progress line: drawn on a terminal while the capture takes more than a second,
// erased before the summary; a pipe sees exactly the output a file sees.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include "support/tool_runner.h"

extern char** environ;

namespace {

// 300 windows of a 200 Hz gate: a capture of 1.5 s.
const std::vector<std::string> kArgs = {"clock_hz:200000", "gate_hz:200", "windows:300"};

struct ConsoleRun {
  int exit_code = -1;
  std::string out;  // standard output; both streams interleaved when on the terminal
  std::string err;
};

// Reads every descriptor to its end; a terminal's end shows as EIO once the tool has gone.
void drain(std::vector<std::pair<int, std::string*>> sources) {
  while (!sources.empty()) {
    std::vector<pollfd> polled;
    for (const auto& source : sources) polled.push_back({source.first, POLLIN, 0});
    if (poll(polled.data(), polled.size(), 30000) <= 0) return;
    for (std::size_t i = polled.size(); i-- > 0;) {
      if (polled[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(sources[i].first, buffer, sizeof buffer);
      if (got > 0) {
        sources[i].second->append(buffer, static_cast<std::size_t>(got));
      } else {
        close(sources[i].first);
        sources.erase(sources.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }
}

// The tool with both standard streams on one pseudo-terminal (terminal) or on two pipes.
ConsoleRun runOnConsole(const std::string& tool, bool terminal) {
  const std::string dir = makeTempDir();
  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (!text.starts_with("E502_SIM_") && !text.starts_with("LD_LIBRARY_PATH=")) env_strings.push_back(text);
  }
  env_strings.push_back("E502_SIM_SCENARIO=" + scenarioPath("gate_slow_windows.txt"));
#if defined(__SANITIZE_ADDRESS__)
  // As the tool runner does: the sanitizer runtime's library loading ignores the tool's RUNPATH.
  env_strings.push_back(std::string("LD_LIBRARY_PATH=") + TOOL_DIR);
#endif
  std::vector<std::string> argv_strings = {toolPath(tool)};
  argv_strings.insert(argv_strings.end(), kArgs.begin(), kArgs.end());
  std::vector<char*> argv_ptrs, env_ptrs;
  for (auto& text : argv_strings) argv_ptrs.push_back(text.data());
  argv_ptrs.push_back(nullptr);
  for (auto& text : env_strings) env_ptrs.push_back(text.data());
  env_ptrs.push_back(nullptr);

  int out_read = -1, out_write = -1, err_read = -1, err_write = -1;
  if (terminal) {
    // Bytes pass unchanged: no line feed turned into CR LF.
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&out_read, &out_write, nullptr, &raw, nullptr) != 0) ADD_FAILURE() << "openpty failed";
  } else {
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) ADD_FAILURE() << "pipe failed";
    out_read = out_pipe[0];
    out_write = out_pipe[1];
    err_read = err_pipe[0];
    err_write = err_pipe[1];
  }

  const pid_t pid = fork();
  if (pid == 0) {
    const int null_fd = open("/dev/null", O_RDONLY);
    if (null_fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(null_fd, 0);
    dup2(out_write, 1);
    dup2(terminal ? out_write : err_write, 2);
    closefrom(3);
    execve(argv_ptrs[0], argv_ptrs.data(), env_ptrs.data());
    _exit(127);
  }
  close(out_write);
  if (!terminal) close(err_write);

  ConsoleRun run;
  std::vector<std::pair<int, std::string*>> sources = {{out_read, &run.out}};
  if (!terminal) sources.push_back({err_read, &run.err});
  drain(sources);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
  return run;
}

class GateProgress : public testing::TestWithParam<std::string> {};

TEST_P(GateProgress, PipesSeeWhatFilesSee) {
  const ConsoleRun piped = runOnConsole(GetParam(), false);
  ToolInvocation invocation;
  invocation.executable = toolPath(GetParam());
  invocation.args = kArgs;
  invocation.env["E502_SIM_SCENARIO"] = scenarioPath("gate_slow_windows.txt");
  invocation.env["E502_SIM_TRACE"] = "";
  const ToolResult filed = runTool(invocation);
  ASSERT_EQ(filed.exit_code, 0) << filed.err;
  EXPECT_EQ(piped.exit_code, 0);
  EXPECT_EQ(piped.err, "");
  EXPECT_EQ(filed.err, "");
  EXPECT_EQ(piped.out, filed.out);
  EXPECT_NE(piped.out.find("\nCaptured windows: 300\n"), std::string::npos) << piped.out;
}

TEST_P(GateProgress, TerminalShowsTheWindowCountUntilTheCaptureEnds) {
  const ConsoleRun piped = runOnConsole(GetParam(), false);
  const ConsoleRun shown = runOnConsole(GetParam(), true);
  ASSERT_EQ(shown.exit_code, 0) << shown.out;
  // The line sits between the settings and the summary, which follows it on a clean line.
  const std::size_t summary = piped.out.find("Captured windows: ");
  ASSERT_NE(summary, std::string::npos) << piped.out;
  const std::string head = piped.out.substr(0, summary);
  const std::string tail = piped.out.substr(summary);
  ASSERT_TRUE(shown.out.starts_with(head)) << shown.out;
  ASSERT_TRUE(shown.out.ends_with(tail)) << shown.out;
  const std::string line = shown.out.substr(head.size(), shown.out.size() - head.size() - tail.size());

  // Drawn at least once (the capture outlasts the first second), counting up, then blanked.
  const std::regex drawing("\rWindows: ([0-9]+) of 300");
  std::size_t previous = 0, drawings = 0, last_length = 0, end = 0;
  for (std::sregex_iterator at(line.begin(), line.end(), drawing), none; at != none; ++at) {
    ASSERT_EQ(static_cast<std::size_t>(at->position()), end) << "something else between the drawings: " << line;
    const std::size_t count = std::stoul((*at)[1].str());
    EXPECT_GE(count, previous);
    EXPECT_LE(count, 300u);
    previous = count;
    last_length = static_cast<std::size_t>(at->length()) - 1;
    end = static_cast<std::size_t>(at->position() + at->length());
    ++drawings;
  }
  EXPECT_GE(drawings, 1u) << line;
  EXPECT_EQ(line.substr(end), "\r" + std::string(last_length, ' ') + "\r");
}

INSTANTIATE_TEST_SUITE_P(BothBuilds, GateProgress, testing::Values("tessira", "tessira-basic"),
                         [](const testing::TestParamInfo<std::string>& tool) {
                           return tool.param == "tessira" ? "full" : "basic";
                         });

}  // namespace

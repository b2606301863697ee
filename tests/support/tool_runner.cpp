/*
 * Starts tools as child processes and collects their exit status and output for the tests. The
 * three process classes launch through spawn(), told by ChildStreams whether a stream goes into a
 * file, read back by path, or into a pipe. Status travels from waitpid through collect() into a
 * ToolResult, and a finished flag per process records that it has been reaped, so that it is not
 * waited for again. Destructors kill and reap what a test left running.
 */
#include "support/tool_runner.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

std::string toolPath(const std::string& tool) { return std::string(TOOL_DIR) + "/" + tool; }
std::string scenarioPath(const std::string& file_name) { return std::string(SCENARIO_DIR) + "/" + file_name; }
std::string fixtureLibDir(const std::string& set_name) { return std::string(FIXTURE_LIB_DIR) + "/" + set_name; }

ToolInvocation recoverInvocation(const std::string& dir, const std::vector<std::string>& words) {
  ToolInvocation invocation;
  invocation.executable = toolPath("corvane-recover");
  invocation.program_name = "corvane-recover";
  invocation.args = words;
  invocation.working_dir = dir;
  return invocation;
}

namespace {

// Every folder a test made goes when the test binary ends, unless E2E_KEEP_DIRS is set for a look.
struct TempDirs {
  std::vector<std::string> paths;
  // Runs at static destruction. E2E_KEEP_DIRS counts as set even when it is empty, and with the
  // error_code overload a folder that cannot be removed does not stop the loop.
  ~TempDirs() {
    if (std::getenv("E2E_KEEP_DIRS") != nullptr) return;
    std::error_code ignored;
    for (const auto& path : paths) std::filesystem::remove_all(path, ignored);
  }
};
TempDirs temp_dirs;

}  // namespace

std::string makeTempDir() {
  std::string pattern = "/tmp/e2e_XXXXXX";
  // mkdtemp replaces the X characters in place, so afterwards pattern holds the real name, and
  // only a folder that was created is listed for removal.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  temp_dirs.paths.push_back(pattern);
  return pattern;
}

// A file that cannot be opened reads as empty text, which waitForOutput() relies on while the
// child has not yet created its output file.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool fileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0;
}

namespace {

// Where a started program's standard streams go, and the process group it joins.
struct ChildStreams {
  int in_fd = -1;  // -1: /dev/null
  int out_fd = -1;  // -1: the file out_path
  std::string out_path = {};
  int err_fd = -1;  // -1: the file err_path
  std::string err_path = {};
  pid_t group = -1;  // -1: the test's own; 0: a new one led by the program; else that one
};

// Returns the pid without waiting; a failure in the child shows only as exit code 126 for the
// set-up or 127 for the exec.
pid_t spawn(const ToolInvocation& invocation, const std::string& working_dir, const ChildStreams& streams) {
  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text = *entry;
    std::string key = text.substr(0, text.find('='));
    // Inherited variables named in invocation.env are left out here, and the loop further down
    // adds back those with a value. With A=x in the test and an empty A in env, the tool sees no A
    // at all.
    if (invocation.env.count(key) == 0) env_strings.push_back(text);
  }
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer runtime intercepts the tool's library loading, which then no longer searches
  // the tool's own folder (its RUNPATH); release builds still prove that RUNPATH alone suffices.
  if (invocation.env.count("LD_LIBRARY_PATH") == 0) {
    std::erase_if(env_strings, [](const std::string& text) { return text.rfind("LD_LIBRARY_PATH=", 0) == 0; });
    env_strings.push_back(std::string("LD_LIBRARY_PATH=") + TOOL_DIR);
  }
#endif
  for (const auto& [key, value] : invocation.env)
    if (!value.empty()) env_strings.push_back(key + "=" + value);

  std::vector<std::string> argv_strings;
  argv_strings.push_back(invocation.program_name.empty() ? invocation.executable : invocation.program_name);
  argv_strings.insert(argv_strings.end(), invocation.args.begin(), invocation.args.end());
  std::vector<char*> argv_ptrs, env_ptrs;
  for (auto& text : argv_strings) argv_ptrs.push_back(text.data());
  argv_ptrs.push_back(nullptr);
  for (auto& text : env_strings) env_ptrs.push_back(text.data());
  env_ptrs.push_back(nullptr);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (streams.group >= 0) setpgid(0, streams.group);
    // What a user's shell gives a command, whatever this test process was given: the tool's own
    // handling of these signals is under test.
    for (int signal_number : {SIGINT, SIGPIPE, SIGXFSZ}) signal(signal_number, SIG_DFL);
    if (invocation.file_size_limit) {
      const rlimit limit{*invocation.file_size_limit, *invocation.file_size_limit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // Files are opened before chdir, so a relative path means the test's folder, the same one
    // readFile() later resolves it against.
    const int out_fd =
        streams.out_fd >= 0 ? streams.out_fd : open(streams.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err_fd =
        streams.err_fd >= 0 ? streams.err_fd : open(streams.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in_fd = streams.in_fd >= 0 ? streams.in_fd : open("/dev/null", O_RDONLY);
    if (out_fd < 0 || err_fd < 0 || in_fd < 0 || chdir(working_dir.c_str()) != 0) _exit(126);
    // dup2 leaves close-on-exec off on the copy, so pipe ends made with O_CLOEXEC stay open as 0,
    // 1 or 2 while the originals close at execve. An err_fd of 2 is left as it is, the test's own
    // standard error.
    dup2(in_fd, 0);
    dup2(out_fd, 1);
    dup2(err_fd, 2);
    execve(invocation.executable.c_str(), argv_ptrs.data(), env_ptrs.data());
    // _exit skips static destructors; a plain exit here would run the child's copy of temp_dirs
    // and delete the test's folders.
    _exit(127);
  }
  // Set on both sides, so that the group exists whichever runs first.
  if (streams.group >= 0) setpgid(pid, streams.group == 0 ? pid : streams.group);
  return pid;
}

// Exit code 3 gives exit_code 3 and leaves signal at 0; death by SIGKILL gives signal 9 and leaves
// exit_code at -1.
void collect(int status, ToolResult& result) {
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

// Waits for a process not yet seen to end.
void reap(pid_t pid, bool& finished, ToolResult& result) {
  // A second waitpid on a reaped child fails and would leave status at 0, which collect() would
  // record as a successful exit.
  if (finished) return;
  int status = 0;
  waitpid(pid, &status, 0);
  collect(status, result);
  finished = true;
}

// A process left running when its test is done.
void killUnfinished(pid_t pid, bool finished) {
  // A pid of -1 passed to kill would signal every process the test may signal, hence the check.
  if (finished || pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace

ToolResult runTool(const ToolInvocation& invocation) {
  RunningTool tool(invocation);
  return tool.wait();
}

RunningTool::RunningTool(const ToolInvocation& invocation) {
  result_.working_dir = invocation.working_dir.empty() ? makeTempDir() : invocation.working_dir;
  std::string io_dir = makeTempDir();
  out_path_ = io_dir + "/stdout";
  err_path_ = io_dir + "/stderr";
  pid_ = spawn(invocation, result_.working_dir, {.out_path = out_path_, .err_path = err_path_});
}

RunningTool::~RunningTool() { killUnfinished(pid_, finished_); }

void RunningTool::sendSignal(int signal_number) { kill(pid_, signal_number); }

bool RunningTool::waitForOutput(const std::string& text, int timeout_ms) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (readFile(out_path_).find(text) != std::string::npos) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      collect(status, result_);
      finished_ = true;
      // Output may have been written between the read above and the exit, so the file is read once
      // more before answering.
      return readFile(out_path_).find(text) != std::string::npos;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

ToolResult RunningTool::wait() {
  reap(pid_, finished_, result_);
  result_.out = readFile(out_path_);
  result_.err = readFile(err_path_);
  return result_;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> setupCalls(const std::string& trace) {
  std::vector<std::string> calls;
  for (const std::string& line : linesOf(trace))
    if (!line.starts_with("X502_Recv ") && !line.starts_with("X502_ProcessData ") &&
        !line.starts_with("X502_GetRecvReadyCount ") && !line.starts_with("X502_GetErrorString "))
      calls.push_back(line);
  return calls;
}

PipedTool::PipedTool(const ToolInvocation& invocation) {
  working_dir_ = invocation.working_dir.empty() ? makeTempDir() : invocation.working_dir;
  err_path_ = makeTempDir() + "/stderr";
  int ends[2];
  // Close-on-exec, so that the tool holds only its standard output and the end shows when it exits.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  read_fd_ = ends[0];
  pid_ = spawn(invocation, working_dir_, {.out_fd = ends[1], .err_path = err_path_});
  // The child has its own copy. While the test kept a write end open, read would never report the
  // end of the output.
  close(ends[1]);
}

PipedTool::~PipedTool() {
  killUnfinished(pid_, finished_);
  close(read_fd_);
}

// Bytes go both to pending_, which gives up each line as it is returned, and to out_, which keeps
// everything for wait(). If "ab\ncd" arrives, this returns ab and leaves cd pending for the next
// call, even across a time-out.
std::optional<std::string> PipedTool::nextLine(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    pollfd readable{read_fd_, POLLIN, 0};
    // One deadline covers all the reads, so a tool that sends fragments cannot stretch the wait.
    // Buffered lines are looked for first and come back even with a time-out of 0.
    if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char bytes[4096];
    const ssize_t count = read(read_fd_, bytes, sizeof bytes);
    if (count <= 0) return std::nullopt;
    pending_.append(bytes, static_cast<std::size_t>(count));
    out_.append(bytes, static_cast<std::size_t>(count));
  }
}

bool PipedTool::running() {
  int status = 0;
  if (!finished_ && waitpid(pid_, &status, WNOHANG) == pid_) {
    collect(status, result_);
    finished_ = true;
  }
  return !finished_;
}

void PipedTool::sendSignal(int signal_number) { kill(pid_, signal_number); }

ToolResult PipedTool::wait() {
  char bytes[4096];
  // Draining comes before reaping: a tool blocked on a full pipe could not exit, and waiting for
  // it first would hang.
  for (ssize_t count; (count = read(read_fd_, bytes, sizeof bytes)) > 0;) out_.append(bytes, static_cast<std::size_t>(count));
  reap(pid_, finished_, result_);
  result_.out = out_;
  result_.err = readFile(err_path_);
  result_.working_dir = working_dir_;
  return result_;
}

ToolPipeline::ToolPipeline(const ToolInvocation& tool, const std::vector<std::string>& reader_command,
                           bool errors_too) {
  working_dir_ = tool.working_dir.empty() ? makeTempDir() : tool.working_dir;
  err_path_ = makeTempDir() + "/stderr";
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
  ChildStreams tool_streams{.out_fd = ends[1], .group = 0};
  if (errors_too) {
    tool_streams.err_fd = ends[1];
  } else {
    tool_streams.err_path = err_path_;
  }
  // The tool starts first because the reader joins the group that carries the tool's pid.
  tool_pid_ = spawn(tool, working_dir_, tool_streams);
  ToolInvocation reader;
  reader.executable = reader_command.at(0);
  reader.args.assign(reader_command.begin() + 1, reader_command.end());
  reader_pid_ = spawn(reader, working_dir_,
                      {.in_fd = ends[0], .out_path = working_dir_ + "/reader-out", .err_fd = 2, .group = tool_pid_});
  // The children hold their own copies; an end kept here would hide the end of output from the
  // reader, or the reader's exit from the tool.
  close(ends[0]);
  close(ends[1]);
}

ToolPipeline::~ToolPipeline() {
  killUnfinished(tool_pid_, tool_finished_);
  killUnfinished(reader_pid_, reader_finished_);
}

// A negative pid addresses the whole process group, whose id is the tool's pid.
void ToolPipeline::signalGroup(int signal_number) { kill(-tool_pid_, signal_number); }

ToolResult ToolPipeline::waitForReader() {
  reap(reader_pid_, reader_finished_, reader_result_);
  reader_result_.out = readFile(working_dir_ + "/reader-out");
  reader_result_.working_dir = working_dir_;
  return reader_result_;
}

ToolResult ToolPipeline::waitForTool() {
  reap(tool_pid_, tool_finished_, tool_result_);
  // With errors_too nothing creates this file, and err comes out empty.
  tool_result_.err = readFile(err_path_);
  tool_result_.working_dir = working_dir_;
  return tool_result_;
}

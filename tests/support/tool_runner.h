#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

// Runs one of the built tools as a user would: its own process, its own working directory.
struct ToolInvocation {
  std::string executable;                     // full path; see toolPath()
  std::vector<std::string> args;              // words after the program name
  std::map<std::string, std::string> env;     // set (or, with an empty value, unset) on top of ours
  std::string working_dir;                    // empty: a fresh temporary directory
  std::string program_name;                   // argv[0]; empty: the executable path
  std::optional<uint64_t> file_size_limit;    // RLIMIT_FSIZE of its process, in bytes, as `ulimit -f` sets it
};

struct ToolResult {
  int exit_code = -1;   // -1 when killed by a signal
  int signal = 0;
  std::string out;
  std::string err;
  std::string working_dir;
};

std::string toolPath(const std::string& tool);            // build/<preset>/bin/<tool>
std::string scenarioPath(const std::string& file_name);   // sim/scenarios/<file>
std::string fixtureLibDir(const std::string& set_name);   // folder of one fixture library set
std::string makeTempDir();
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

ToolResult runTool(const ToolInvocation& invocation);

// corvane-recover run with `words` in `dir`, where it finds the spool and writes the CSV.
ToolInvocation recoverInvocation(const std::string& dir, const std::vector<std::string>& words);

std::vector<std::string> linesOf(const std::string& text);
// A simulator trace without the streaming calls: open, identity, setup, start, stop and release.
std::vector<std::string> setupCalls(const std::string& trace);

// A tool left running, for stop requests sent while it captures.
class RunningTool {
 public:
  explicit RunningTool(const ToolInvocation& invocation);
  ~RunningTool();
  void sendSignal(int signal_number);
  // Waits until `text` appears on standard output or the timeout passes; true when seen.
  bool waitForOutput(const std::string& text, int timeout_ms);
  ToolResult wait();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string out_path_, err_path_;
  ToolResult result_;
  bool finished_ = false;
};

// A tool whose standard output is a pipe read while the tool runs, as `tool | tee log` reads it.
class PipedTool {
 public:
  explicit PipedTool(const ToolInvocation& invocation);
  ~PipedTool();
  // The next whole line, without its line feed; nothing when no line is complete within the
  // time-out or the output has ended.
  std::optional<std::string> nextLine(int timeout_ms);
  // False once the process has ended, whether or not its output has been read.
  bool running();
  void sendSignal(int signal_number);
  // Reads to the end of the output; `out` holds all of it, the lines already taken included.
  ToolResult wait();
  const std::string& workingDir() const { return working_dir_; }

 private:
  pid_t pid_ = -1;
  int read_fd_ = -1;
  std::string working_dir_, err_path_;
  std::string pending_, out_;
  ToolResult result_;
  bool finished_ = false;
};

// A tool piped into another program, as a shell runs `tool | reader` (with errors_too,
// `tool 2>&1 | reader`): both in one process group of their own, as a terminal's foreground job
// is, so that signalGroup() reaches both as Ctrl+C does. The test holds no end of the pipe, so
// once the reader has gone the tool's writes to it fail. The reader's standard output goes to
// the file "reader-out" in the tool's working folder, where the reader runs too.
class ToolPipeline {
 public:
  ToolPipeline(const ToolInvocation& tool, const std::vector<std::string>& reader_command, bool errors_too);
  ~ToolPipeline();
  void signalGroup(int signal_number);
  // Waits for the reader to end: its exit status, or the signal that ended it, in the result,
  // with `out` what it wrote.
  ToolResult waitForReader();
  // Waits for the tool to end; `out` is empty (the reader took it), `err` what went to standard
  // error when it did not go into the pipe.
  ToolResult waitForTool();
  const std::string& workingDir() const { return working_dir_; }

 private:
  pid_t tool_pid_ = -1, reader_pid_ = -1;
  std::string working_dir_, err_path_;
  ToolResult tool_result_, reader_result_;
  bool tool_finished_ = false, reader_finished_ = false;
};

#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/tool_runner.h"

// A tool run in a folder of its own, with the scenario and the call trace beside its outputs.
struct FaultRun {
  ToolResult result;
  std::string dir;
  std::string path(const std::string& name) const { return dir + "/" + name; }
};

// A file of sim/scenarios followed by more settings (later lines win).
std::string scenarioText(const std::string& file_name, const std::string& extra = "");

// Writes the scenario into `dir` (a fresh one when empty) and points the simulator and its trace there.
ToolInvocation faultInvocation(const std::string& tool, const std::vector<std::string>& args,
                               const std::string& scenario_text, const std::string& dir = "");
FaultRun runFault(const ToolInvocation& invocation);

// The same run with the size of every file the tool writes capped, like a disk that fills up:
// the tool itself turns away the signal, so that it sees EFBIG.
ToolInvocation withFileSizeLimit(ToolInvocation invocation, uint64_t bytes);

// Waits until the call trace shows the streams started, which comes after the console handler
// is installed; false after the time-out or when the trace shows no start.
bool waitForStreamStart(const std::string& dir, int timeout_ms);

// Waits until the run's record at `path` is the record of its start, written right after the
// streams start; false after the time-out.
bool waitForRunningRecord(const std::string& path, int timeout_ms);

// Waits for the tool to end by itself; one that is still running after the time-out is killed,
// so a fault the tool does not notice fails the test instead of hanging it.
ToolResult finishWithin(RunningTool& tool, int timeout_ms);

// The last calls are stop (when streaming), close and free.
void expectModuleReleased(const FaultRun& run, bool streaming);

// frames/ch of every "Packet N: " line, in order.
std::vector<uint64_t> printedFrames(const std::string& out);
std::vector<std::string> printedCloseReasons(const std::string& out);

void writeText(const std::string& path, const std::string& text);

// Every name in the folder with its text (a link's target, a folder's mark): what a run that
// touches nothing leaves unchanged.
std::map<std::string, std::string> folderContents(const std::string& dir);

// The line after the error of a run whose spool keeps completed packets, whose record beside
// the spool gives corvane-recover the frame rate.
std::string keptSpoolHint(const std::string& spool = "capture.capture_spool.bin", const std::string& csv = "capture.csv");

// The command that the hint line after the run's error gives, pasted into /bin/sh in the run's
// folder with the tools on PATH.
ToolResult runRecoveryHint(const FaultRun& run);

// The spool of an undisturbed run of `packets` packets: the module refuses the final stop, so
// the run ends with an error before the spool is converted and leaves it whole.
std::string referenceSpool(const std::string& scenario_text, const std::vector<std::string>& args, uint32_t packets);

// An undisturbed run that stops normally after `packets` packets, its outputs in its own folder.
FaultRun undisturbedRun(const std::string& scenario_text, const std::vector<std::string>& args, uint32_t packets);

// The summary at the end of standard output, from "Captured " on, without the figures measured
// over wall-clock time.
std::string summaryOf(const std::string& out);

struct SpoolLayout {
  uint64_t complete_records = 0;
  std::vector<uint64_t> frames;  // of each complete record
  std::size_t complete_bytes = 0;  // file header and complete records
  bool cut = false;                // bytes after the last complete record
};
SpoolLayout spoolLayout(const std::string& spool);

struct Conversion {
  std::string csv;
  std::string error;  // empty when the conversion finished
};
// The tool's own conversion of a spool, in a folder of its own.
Conversion convertSpool(const std::string& spool, double frame_rate);

// The rows of each packet of a CSV, by packet index in order of appearance.
std::vector<uint64_t> csvPacketRows(const std::string& csv);

// Preloads `library` into the tool run; under the sanitizer, whose runtime wants to come first,
// with its check of that order turned off.
void preloadInto(ToolInvocation& invocation, const std::string& library);
// Whether the sanitizer runtime refused the preloaded library all the same.
bool preloadRefused(const ToolResult& result);

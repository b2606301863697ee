/*
 * Starts the tools against a simulated module and reads back what they leave: console text, the
 * module's call trace, CSV files and spools. faultInvocation lays out the working folder, with the
 * scenario and the trace under fixed names; waitForStreamStart and expectModuleReleased rely on
 * that trace name. runFault keeps the result together with its folder, so that later checks can
 * find the files. referenceSpool and undisturbedRun make the outputs other runs are compared with,
 * and the remaining functions turn text or spool bytes into values a test can compare.
 */
#include "fault/fault_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <thread>

#include "packet_output/final_csv.h"
#include "record/spool_file.h"
#include "record/spool_format.h"

std::string scenarioText(const std::string& file_name, const std::string& extra) {
  // The line break keeps the first extra line from joining the file's last one when that has no
  // line end.
  return readFile(scenarioPath(file_name)) + "\n" + extra;
}

void writeText(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // A fatal assertion leaves only this function: the test is marked failed, but the caller goes
  // on.
  ASSERT_NE(file, nullptr) << path;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
}

// A link is told by its target and a folder by its mark, never read: a link may lead to a
// device that never ends.
std::map<std::string, std::string> folderContents(const std::string& dir) {
  // Ordered by name, so two folders compare equal whatever order the directory is listed in.
  std::map<std::string, std::string> contents;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::string& text = contents[entry.path().filename().string()];
    // Asked before is_directory, which follows links and would report a link to a folder as a
    // folder.
    if (entry.is_symlink())
      text = "link to " + std::filesystem::read_symlink(entry.path()).string();
    else if (entry.is_directory())
      text = "folder";
    else
      text = readFile(entry.path().string());
  }
  return contents;
}

ToolInvocation faultInvocation(const std::string& tool, const std::vector<std::string>& args,
                               const std::string& scenario_text, const std::string& dir) {
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.program_name = tool;
  invocation.args = args;
  // A given folder lets a run start among the files of an earlier one; its scenario file is then
  // overwritten.
  invocation.working_dir = dir.empty() ? makeTempDir() : dir;
  // Beside the outputs, under names no output of the tools can take.
  const std::string scenario = invocation.working_dir + "/sim-scenario.txt";
  writeText(scenario, scenario_text);
  invocation.env["E502_SIM_SCENARIO"] = scenario;
  invocation.env["E502_SIM_TRACE"] = invocation.working_dir + "/sim-trace.txt";
  return invocation;
}

FaultRun runFault(const ToolInvocation& invocation) { return FaultRun{runTool(invocation), invocation.working_dir}; }

ToolInvocation withFileSizeLimit(ToolInvocation invocation, uint64_t bytes) {
  invocation.file_size_limit = bytes;
  return invocation;
}

// Polls the trace every 5 ms. The start is looked for before the free, so a run that started and
// ended between two polls still counts as started. A free without a successful start means the run
// gave up, which returns false without waiting out the timeout.
bool waitForStreamStart(const std::string& dir, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string trace = readFile(dir + "/sim-trace.txt");
    if (trace.find("X502_StreamsStart -> 0\n") != std::string::npos) return true;
    if (trace.find("X502_Free ") != std::string::npos) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool waitForRunningRecord(const std::string& path, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    // The line breaks, indentation and comma are part of the match, so only a whole line of
    // exactly this form counts.
    if (readFile(path).find("\n  \"outcome\": \"running\",\n") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

ToolResult finishWithin(RunningTool& tool, int timeout_ms) {
  // No output line holds a NUL, so this only watches for the end of the process.
  if (!tool.waitForOutput(std::string(1, '\0'), timeout_ms)) tool.sendSignal(SIGKILL);
  return tool.wait();
}

void expectModuleReleased(const FaultRun& run, bool streaming) {
  const std::vector<std::string> calls = setupCalls(readFile(run.path("sim-trace.txt")));
  // Guards the iterator arithmetic below, which needs three calls to step back over.
  ASSERT_GE(calls.size(), 3u);
  const std::vector<std::string> tail(calls.end() - 3, calls.end());
  if (streaming) {
    // Only the name is matched, so a stop that returned an error passes too; the close and the
    // free must return 0.
    EXPECT_TRUE(tail[0].starts_with("X502_StreamsStop ")) << tail[0];
  } else {
    for (const std::string& call : calls) EXPECT_FALSE(call.starts_with("X502_StreamsStart ")) << call;
  }
  EXPECT_EQ(tail[1], "X502_Close -> 0");
  EXPECT_EQ(tail[2], "X502_Free -> 0");
}

std::vector<uint64_t> printedFrames(const std::string& out) {
  std::vector<uint64_t> frames;
  for (const std::string& line : linesOf(out)) {
    const std::size_t at = line.find(": frames/ch=");
    // The searched text is 12 characters long, so the number starts at + 12, and stoull stops at
    // the first character that is not a digit.
    if (line.starts_with("Packet ") && at != std::string::npos)
      frames.push_back(std::stoull(line.substr(at + 12)));
  }
  return frames;
}

std::vector<std::string> printedCloseReasons(const std::string& out) {
  std::vector<std::string> reasons;
  for (const std::string& line : linesOf(out)) {
    const std::size_t at = line.find(", close_reason=");
    if (!line.starts_with("Packet ") || at == std::string::npos) continue;
    const std::size_t end = line.find(',', at + 15);
    // The marker is 15 characters long. Found at 40 with the next comma at 60, it gives the 60 -
    // 40 - 15 = 5 characters from 55 on; with no comma after it, the reason runs to the end of the
    // line.
    reasons.push_back(line.substr(at + 15, end == std::string::npos ? std::string::npos : end - at - 15));
  }
  return reasons;
}

std::string keptSpoolHint(const std::string& spool, const std::string& csv) {
  return "Completed packets are kept in " + spool + "; convert them with: corvane-recover spool:" + spool +
         " csv:" + csv + "\n";
}

// Runs the command exactly as the error text gives it, through a shell in the run's folder, so
// that the relative spool and CSV names resolve there.
ToolResult runRecoveryHint(const FaultRun& run) {
  const std::string marker = "; convert them with: ";
  const std::size_t at = run.result.err.find(marker);
  EXPECT_NE(at, std::string::npos) << run.result.err;
  // EXPECT_NE does not stop the function, and a fatal assertion cannot be used where a value is
  // returned.
  if (at == std::string::npos) return {};
  const std::size_t start = at + marker.size();
  ToolInvocation shell;
  shell.executable = "/bin/sh";
  shell.args = {"-c", run.result.err.substr(start, run.result.err.find('\n', start) - start)};
  shell.working_dir = run.dir;
  const char* path = std::getenv("PATH");
  // The folder of the built tools comes first, so the bare command name in the hint finds the tool
  // under test.
  shell.env["PATH"] = std::string(TOOL_DIR) + ":" + (path != nullptr ? path : "/usr/bin:/bin");
  return runTool(shell);
}

// Gets a finished spool by making the run fail at its very end: the forced error on the closing
// stop comes after all packets are recorded, and the tool then keeps the spool, as the expected
// hint says.
std::string referenceSpool(const std::string& scenario_text, const std::vector<std::string>& args, uint32_t packets) {
  std::vector<std::string> words = args;
  words.push_back("packet_limit:" + std::to_string(packets));
  // The first stop is the one before configuration.
  const FaultRun run = runFault(faultInvocation(
      "corvane", words, scenario_text + "\npacing as_fast_as_read\nforce X502_StreamsStop -13 after=1\n"));
  EXPECT_EQ(run.result.err,
            "Error: Stop streams: err=-13 (Internal error of the simulated module)\n" + keptSpoolHint());
  EXPECT_EQ(printedFrames(run.result.out).size(), packets);
  return readFile(run.path("capture.capture_spool.bin"));
}

FaultRun undisturbedRun(const std::string& scenario_text, const std::vector<std::string>& args, uint32_t packets) {
  std::vector<std::string> words = args;
  words.push_back("packet_limit:" + std::to_string(packets));
  const FaultRun run = runFault(faultInvocation("corvane", words, scenario_text + "\npacing as_fast_as_read\n"));
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(printedFrames(run.result.out).size(), packets);
  return run;
}

// Speeds differ from run to run, so they are cut to make summaries comparable: "Average stats: X,
// packets captured=5" becomes "Average stats: ..., packets captured=5". Output without a summary
// gives an empty string.
std::string summaryOf(const std::string& out) {
  const std::size_t start = out.find("\nCaptured ");
  if (start == std::string::npos) return "";
  std::string summary;
  for (std::string line : linesOf(out.substr(start + 1))) {
    const std::size_t count_at = line.find(", packets captured=");
    if (line.starts_with("Average stats: ") && count_at != std::string::npos)
      line = "Average stats: ..." + line.substr(count_at);
    summary += line + "\n";
  }
  return summary;
}

SpoolLayout spoolLayout(const std::string& spool) {
  SpoolLayout layout;
  std::size_t at = SpoolFileHeader::kSize;
  // A header is decoded only when all its bytes are there; this also keeps the subtraction below
  // from going under zero.
  while (spool.size() >= at + SpoolRecordHeader::kSize) {
    const SpoolRecordHeader header = SpoolRecordHeader::decode(spool.data() + at);
    const uint64_t frames = header.frames;
    // A count larger than the whole spool cannot fit, and leaving here keeps a damaged, huge count
    // from wrapping the product in the next line.
    if (frames > spool.size()) break;
    const uint64_t size = SpoolRecordHeader::kSize + frames * header.frameBytes();
    if (spool.size() - at < size) break;
    at += size;
    ++layout.complete_records;
    layout.frames.push_back(frames);
  }
  // If whole records end at byte 5000 of a 5300-byte spool, complete_bytes is 5000 and cut is
  // true. The minimum matters for a spool shorter than the file header, where the walk starts
  // beyond its end.
  layout.complete_bytes = std::min(at, spool.size());
  layout.cut = at < spool.size();
  return layout;
}

Conversion convertSpool(const std::string& spool, double frame_rate) {
  const std::string dir = makeTempDir();
  const OutputFiles files{dir + "/converted.csv", dir + "/converted.svg", "", ""};
  // Placed where the writer itself will look for the spool of these output files.
  writeText(SpoolFile::pathFor(files), spool);
  Conversion conversion;
  try {
    writeFinalCsv(files, frame_rate);
  } catch (const std::runtime_error& error) {
    conversion.error = error.what();
    // The message names the spool by its path; the test knows only the folder.
    const std::size_t at = conversion.error.find(dir);
    if (at != std::string::npos) conversion.error.erase(at);
  }
  // Read after a failure as well, so a test can see what the conversion had written by then.
  conversion.csv = readFile(files.csv_path);
  return conversion;
}

std::vector<uint64_t> csvPacketRows(const std::string& csv) {
  std::vector<uint64_t> rows;
  std::string last_index;
  bool header = true;
  for (const std::string& line : linesOf(csv)) {
    if (header) {
      header = false;
      continue;
    }
    const std::string index = line.substr(0, line.find(','));
    // A change in the first column opens a new count: indexes 1, 1, 1, 2, 2 give {3, 2}. The check
    // for empty opens the first count even if that row's index is empty and so equals the initial
    // last_index.
    if (rows.empty() || index != last_index) rows.push_back(0);
    ++rows.back();
    last_index = index;
  }
  return rows;
}

void preloadInto(ToolInvocation& invocation, const std::string& library) {
  invocation.env["LD_PRELOAD"] = library;
#if defined(__SANITIZE_ADDRESS__)
  const char* options = std::getenv("ASAN_OPTIONS");
  // AddressSanitizer refuses to start when another library is loaded ahead of its runtime, as a
  // preloaded one is; this turns that check off. It is appended, so options already set stay in
  // force.
  invocation.env["ASAN_OPTIONS"] = std::string(options ? options : "") + ":verify_asan_link_order=0";
#endif
}

bool preloadRefused(const ToolResult& result) {
  // Matches the sanitizer's own message, which tells a tool that never got to run from one that
  // failed by itself.
  return result.err.find("ASan runtime does not come first") != std::string::npos;
}

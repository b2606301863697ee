// Ctrl+C in a continuous capture of the Windows build. Wine turns SIGINT into the console's
// Ctrl+C event, so this runs the system's own path into the registered handler.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "support/expected_texts.h"
#include "support/json_value.h"
#include "wine/wine_runner.h"

namespace {

TEST(WindowsCtrlC, EndsAContinuousCaptureNormally) {
  for (const char* tool : {"corvane", "corvane-basic"}) {
    SCOPED_TRACE(tool);
    ToolInvocation invocation = wineInvocation(windowsToolPath(tool), {"packet_limit:0", "stats_period_ms:0"}, WINDOWS_SIM_DIR);
    RunningTool running(invocation);
    ASSERT_TRUE(running.waitForOutput("Packet 2:", 20000));
    running.sendSignal(SIGINT);
    ToolResult result = running.wait();

    // Without the handler Wine ends the process at once (with status 0 all the same), so
    // the summary and the final files are what shows that the handler took the event.
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");  // in particular no warning that the handler is missing
    std::string out = withLineFeeds(result.out);
    EXPECT_NE(out.find("\nCSV: capture.csv\nSVG: capture.svg\n"), std::string::npos) << out;
    EXPECT_TRUE(readFile(result.working_dir + "/capture.csv").starts_with("packet_index,frame_index,"));
    EXPECT_TRUE(readFile(result.working_dir + "/capture.svg").ends_with("</svg>\n"));
    EXPECT_FALSE(fileExists(result.working_dir + "/capture.capture_spool.bin"));
  }
}

// The handler is installed just before the streams start, which the simulator's trace shows.
bool waitForStreamStart(const std::string& trace_path, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    const std::string trace = readFile(trace_path);
    if (trace.find("X502_StreamsStart -> 0") != std::string::npos) return true;
    if (trace.find("X502_Free ") != std::string::npos) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A gate capture far from its target: the stored windows are written and the run ends normally.
TEST(WindowsCtrlC, EndsAGateCaptureWithTheStoredWindowsWritten) {
  for (const char* tool : {"tessira", "tessira-basic"}) {
    SCOPED_TRACE(tool);
    ToolInvocation invocation = wineInvocation(windowsToolPath(tool), {"windows:1000000"}, WINDOWS_SIM_DIR);
    invocation.working_dir = makeTempDir();
    const std::string trace = invocation.working_dir + "/sim-trace.txt";
    invocation.env["E502_SIM_TRACE"] = windowsPath(trace);
    RunningTool running(invocation);
    ASSERT_TRUE(waitForStreamStart(trace, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    running.sendSignal(SIGINT);
    ToolResult result = running.wait();

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(withLineFeeds(result.err), kGateReferenceWarning);  // in particular no missing-handler warning
    const std::string out = withLineFeeds(result.out);
    const std::size_t line = out.find("Capture stopped by user after ");
    ASSERT_NE(line, std::string::npos) << out;
    const std::string stored = out.substr(line + 30, out.find(' ', line + 30) - line - 30);
    ASSERT_NE(stored, "0") << out;
    EXPECT_NE(out.find("Capture stopped by user after " + stored + " of 1000000 windows\nCaptured windows: " + stored +
                       "\nSamples per window: "),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with("\nCSV: tessira.csv\nSVG: tessira.svg\n")) << out;
    const std::string csv = readFile(result.working_dir + "/tessira.csv");
    EXPECT_TRUE(csv.starts_with(kGateCsvColumns + "\n"));
    const std::size_t last_row = csv.rfind('\n', csv.size() - 2) + 1;
    EXPECT_TRUE(csv.substr(last_row).starts_with(std::to_string(std::stoul(stored) - 1) + ",")) << csv.substr(last_row);
    EXPECT_TRUE(readFile(result.working_dir + "/tessira.svg").ends_with("</svg>\n"));
  }
}

// No window yet: the line alone, and the CSV that the run's hold created is gone again; the
// run's record says how it ended.
TEST(WindowsCtrlC, StopsAGateCaptureBeforeAnyWindowLeavingOnlyTheRecord) {
  for (const char* tool : {"tessira", "tessira-basic"}) {
    SCOPED_TRACE(tool);
    ToolInvocation invocation =
        wineInvocation(windowsToolPath(tool), {"windows:10", "window_wait_ms:60000"}, WINDOWS_SIM_DIR);
    invocation.env["E502_SIM_SCENARIO"] = windowsPath(scenarioPath("gate_stuck_low.txt"));
    invocation.working_dir = makeTempDir();
    const std::string trace = makeTempDir() + "/sim-trace.txt";
    invocation.env["E502_SIM_TRACE"] = windowsPath(trace);
    RunningTool running(invocation);
    ASSERT_TRUE(waitForStreamStart(trace, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    running.sendSignal(SIGINT);
    ToolResult result = running.wait();

    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(withLineFeeds(result.err), kGateReferenceWarning);
    const std::string out = withLineFeeds(result.out);
    EXPECT_TRUE(out.ends_with("  target windows: 10\nCapture stopped by user after 0 of 10 windows\n")) << out;
    const std::map<std::string, std::string> files = folderContents(result.working_dir);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(files.contains("tessira.run.json"));
    const std::optional<JsonValue> record = parseJson(files.at("tessira.run.json"));
    ASSERT_TRUE(record) << files.at("tessira.run.json");
    EXPECT_EQ((*record)["outcome"].text, "stopped by user");
    EXPECT_EQ((*record)["windows"].integer(), 0u);
    EXPECT_TRUE((*record)["files"].items.empty());
  }
}

}  // namespace

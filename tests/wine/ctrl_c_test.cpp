// Ctrl+C in a continuous capture of the Windows build. Wine turns SIGINT into the console's
// Ctrl+C event, so this runs the system's own path into the registered handler.
#include <gtest/gtest.h>

#include <csignal>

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

}  // namespace

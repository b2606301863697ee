// corvane killed outright with its standard output in a file: the file holds every line printed
// before the kill, whole. Each packet line is written before the packet's record in the spool
// and the next one after it, so the file names every complete record and at most one more.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <iostream>

#include "fault/fault_run.h"
#include "fault/stopped_run.h"

namespace {

struct ConsoleKillCase {
  const char* name;
  const char* tool;
  unsigned seed;
  bool real_time;  // else the module streams as fast as the tool reads, and lines come fastest
};

void PrintTo(const ConsoleKillCase& c, std::ostream* os) { *os << c.name; }

class ConsoleKill : public testing::TestWithParam<ConsoleKillCase> {};

TEST_P(ConsoleKill, LeavesEveryPrintedLineInTheFile) {
  const ConsoleKillCase& c = GetParam();
  const int delay_ms = killDelayMs(c.seed, c.real_time);

  const ToolInvocation invocation = faultInvocation(c.tool, {"stats_period_ms:100"}, packetDefaultsPaced(c.real_time));
  const ToolResult result = stoppedAfterStart(invocation, SIGKILL, delay_ms).result;
  ASSERT_EQ(result.signal, SIGKILL) << "killed after " << delay_ms << " ms; exit " << result.exit_code;

  // The settings were printed before the streams started.
  const std::string settings_end = "\n  SVG history packets kept in RAM: 50\n";
  const std::size_t settings_at = result.out.find(settings_end);
  ASSERT_NE(settings_at, std::string::npos) << result.out;
  EXPECT_TRUE(result.out.starts_with("Device: E502\nSerial: SIM00001\n")) << result.out.substr(0, 80);
  EXPECT_TRUE(result.out.ends_with("\n")) << result.out.substr(result.out.size() - std::min<std::size_t>(200, result.out.size()));

  uint64_t packets = 0;
  for (const std::string& line : linesOf(result.out.substr(settings_at + settings_end.size()))) {
    if (line.starts_with("Packet ")) {
      EXPECT_TRUE(line.starts_with("Packet " + std::to_string(++packets) + ": frames/ch=")) << line;
      EXPECT_NE(line.find(", zeroed_on_DI1_change="), std::string::npos) << line;
      EXPECT_TRUE(line.ends_with(")")) << line;
    } else {
      EXPECT_TRUE(line.starts_with("  packets/s(avg)=") || line.starts_with("Online stats: MB/s=")) << line;
    }
  }

  const SpoolLayout layout = spoolLayout(readFile(invocation.working_dir + "/capture.capture_spool.bin"));
  EXPECT_GE(packets, layout.complete_records) << "killed after " << delay_ms << " ms";
  EXPECT_LE(packets, layout.complete_records + 1) << "killed after " << delay_ms << " ms";
  const std::vector<uint64_t> frames = printedFrames(result.out);
  ASSERT_GE(frames.size(), layout.frames.size());
  EXPECT_TRUE(std::equal(layout.frames.begin(), layout.frames.end(), frames.begin()));
  std::cout << "killed after " << delay_ms << " ms: " << packets << " packet lines, " << layout.complete_records
            << " complete records\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, ConsoleKill,
                         testing::Values(ConsoleKillCase{"RealTime1", "corvane", 1, true},
                                         ConsoleKillCase{"RealTime2", "corvane", 2, true},
                                         ConsoleKillCase{"BasicRealTime3", "corvane-basic", 3, true},
                                         ConsoleKillCase{"Fast4", "corvane", 4, false},
                                         ConsoleKillCase{"Fast5", "corvane", 5, false},
                                         ConsoleKillCase{"BasicFast6", "corvane-basic", 6, false}),
                         [](const testing::TestParamInfo<ConsoleKillCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

// Ctrl+C at a random moment once the console handler is installed: corvane always ends normally,
// with every printed packet complete in the CSV (the interrupted one cut where the stop came,
// the rest as in an undisturbed run) and no spool left behind.
#include <gtest/gtest.h>

#include <csignal>
#include <numeric>

#include "fault/fault_run.h"
#include "fault/stopped_run.h"

namespace {

struct InterruptCase {
  unsigned seed;
  const char* tool;
};

void PrintTo(const InterruptCase& c, std::ostream* os) { *os << c.tool << " " << c.seed; }

class PacketInterrupt : public testing::TestWithParam<InterruptCase> {};

TEST_P(PacketInterrupt, EndsNormallyWithEveryPrintedPacketInTheCsv) {
  const InterruptCase& c = GetParam();
  // A gate period that is no multiple of the module's 50 ms transfers, so the stop, seen after
  // a transfer, finds a packet open at varying points of it.
  const std::string gate = "di_syn2 square period=37ms duty=0.6 phase=3ms\n";
  const std::string scenario = scenarioText("packet_defaults.txt", "pacing real_time\n" + gate);
  const std::vector<std::string> args = {"stats_period_ms:0"};
  const int delay_ms = randomDelayMs(c.seed, 1200);

  const ToolInvocation invocation = faultInvocation(c.tool, args, scenario);
  const ToolResult result = stoppedAfterStart(invocation, SIGINT, delay_ms).result;
  ASSERT_EQ(result.exit_code, 0) << "interrupted after " << delay_ms << " ms, signal " << result.signal << "\n"
                                 << result.err;
  EXPECT_EQ(result.err, "");

  const std::vector<uint64_t> frames = printedFrames(result.out);
  const std::vector<std::string> reasons = printedCloseReasons(result.out);
  ASSERT_EQ(reasons.size(), frames.size());
  for (std::size_t i = 0; i + 1 < reasons.size(); ++i) EXPECT_EQ(reasons[i], "DI_SYN2 edge") << i;
  if (!reasons.empty()) {
    EXPECT_TRUE(reasons.back() == "DI_SYN2 edge" || reasons.back() == "user stop") << reasons.back();
  }
  EXPECT_NE(result.out.find("\nCaptured " + std::to_string(frames.size()) + " packet(s), "), std::string::npos)
      << result.out;

  const std::string csv = readFile(invocation.working_dir + "/capture.csv");
  EXPECT_EQ(csvPacketRows(csv), frames);
  EXPECT_FALSE(fileExists(invocation.working_dir + "/capture.capture_spool.bin"));
  EXPECT_TRUE(fileExists(invocation.working_dir + "/capture.svg"));

  // Up to the stop the rows are those of an undisturbed run, the global frame index included.
  const Conversion whole = convertSpool(
      referenceSpool(scenarioText("packet_defaults.txt", gate), args, static_cast<uint32_t>(frames.size() + 1)), 62500.0);
  ASSERT_EQ(whole.error, "");
  EXPECT_TRUE(whole.csv.starts_with(csv)) << "interrupted after " << delay_ms << " ms";
  std::cout << "interrupted after " << delay_ms << " ms: " << frames.size() << " packets, "
            << std::accumulate(frames.begin(), frames.end(), uint64_t{0}) << " rows\n";
}

INSTANTIATE_TEST_SUITE_P(Seeds, PacketInterrupt,
                         testing::Values(InterruptCase{11, "corvane"}, InterruptCase{12, "corvane"},
                                         InterruptCase{13, "corvane"}, InterruptCase{14, "corvane"},
                                         InterruptCase{15, "corvane-basic"}, InterruptCase{16, "corvane-basic"}),
                         [](const testing::TestParamInfo<InterruptCase>& case_info) {
                           return std::string(case_info.param.tool[7] == '-' ? "Basic" : "Full") +
                                  std::to_string(case_info.param.seed);
                         });

}  // namespace

// The module failing under a running corvane: a transfer error, a decoding error, an overflow,
// and a tool stalled longer than the module's buffer holds. Each still leaves the CSV, the SVG
// and the summary of the packets it completed, exactly as a run stopped after them leaves them,
// then ends with its own message and status 1, the module released and no spool left.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>

#include "fault/fault_run.h"

namespace {

const std::string kOverflow =
    "Process ADC+DIN data: err=-11 (Input stream buffer overflow). Current ADC rate=125000 Hz, DIN rate=125000 Hz, "
    "combined input=250000 words/s. Try larger recv_block/buffer_words/step_words, a longer live_update_period_ms, "
    "or a lower sample_clock_hz / DIN load.";

const std::vector<std::string> kArgs = {"stats_period_ms:0"};

void expectCompletedPacketsWritten(const FaultRun& run, const std::vector<std::string>& args,
                                   const std::string& message) {
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Error: " + message + "\n");
  expectModuleReleased(run, true);
  EXPECT_FALSE(std::filesystem::exists(run.path("capture.capture_spool.bin")));

  const std::vector<uint64_t> printed = printedFrames(run.result.out);
  const FaultRun stopped =
      undisturbedRun(scenarioText("packet_defaults.txt"), args, static_cast<uint32_t>(printed.size()));
  EXPECT_EQ(csvPacketRows(readFile(run.path("capture.csv"))), printed);
  EXPECT_TRUE(readFile(run.path("capture.csv")) == readFile(stopped.path("capture.csv")));
  EXPECT_TRUE(readFile(run.path("capture.svg")) == readFile(stopped.path("capture.svg")));
  EXPECT_NE(summaryOf(run.result.out), "") << run.result.out;
  EXPECT_EQ(summaryOf(run.result.out), summaryOf(stopped.result.out));
  // The live page too ends with the last packet the run completed, and names the error; the
  // page learns the default update period of 1 s.
  const std::string json = readFile(run.path("live_plot.json"));
  const std::string ending = "\n  \"updatedAt\": \"run ended with an error after packet " +
                             std::to_string(printed.size()) + "\",\n  \"updatePeriodMs\": 1000,\n" +
                             "  \"runEnded\": true,\n  \"error\": \"" + message + "\",\n";
  EXPECT_NE(json.find(ending), std::string::npos) << json.substr(0, 800);
  EXPECT_NE(json.find("\n  \"packetIndex\": " + std::to_string(printed.size()) + ",\n"), std::string::npos);
  EXPECT_EQ(readFile(run.path("live_plot.js")), "window.e502LiveData = " + json + ";\n");
}

struct StreamFault {
  const char* name;
  std::string scenario_extra;
  std::string message;
};

void PrintTo(const StreamFault& c, std::ostream* os) { *os << c.name; }

class PacketStreamFault : public testing::TestWithParam<StreamFault> {};

TEST_P(PacketStreamFault, WritesTheCompletedPacketsThenEndsWithItsMessage) {
  const StreamFault& c = GetParam();
  const FaultRun run =
      runFault(faultInvocation("corvane", kArgs, scenarioText("packet_defaults.txt", "pacing real_time\n" + c.scenario_extra)));
  expectCompletedPacketsWritten(run, kArgs, c.message);
  EXPECT_GT(printedFrames(run.result.out).size(), 1u) << "the fault came before the capture was under way";
}

INSTANTIATE_TEST_SUITE_P(
    MidRun, PacketStreamFault,
    testing::Values(
        StreamFault{"TransferFails", "recv_fail_after 333333\n", "X502_Recv failed: err=-12 (Data transfer failed)"},
        StreamFault{"ModuleGoneAway", "recv_fail_after 500001 -3\n", "X502_Recv failed: err=-3 (Module is not open)"},
        StreamFault{"InvalidRawWord", "force X502_ProcessData -10 after=6\n",
                    "Process ADC+DIN data: err=-10 (Invalid word in the raw data)"},
        StreamFault{"BufferOverflowReported", "overflow_after 400000\n", kOverflow}),
    [](const testing::TestParamInfo<StreamFault>& case_info) { return std::string(case_info.param.name); });

// The stream fails before any packet was complete, before the first data or with a packet open:
// the live page no longer waits for a first packet but says that the run ended, and why.
TEST(PacketStreamFaultBeforeAnyPacket, TheLivePageNamesTheError) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string scenario_extra;
    std::string message;
  };
  const Case cases[] = {
      {"ReceiveFailsBeforeData", {}, "recv_fail_after 0\n", "X502_Recv failed: err=-12 (Data transfer failed)"},
      {"DecodingFailsOnTheFirstBlock", {}, "force X502_ProcessData -10\n",
       "Process ADC+DIN data: err=-10 (Invalid word in the raw data)"},
      // 50000 words are 0.2 s of a packet of 10 s.
      {"FailsWithThePacketOpen", {"start:immediate", "stop:frames", "duration_ms:10000"}, "recv_fail_after 50000\n",
       "X502_Recv failed: err=-12 (Data transfer failed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = kArgs;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const FaultRun run =
        runFault(faultInvocation("corvane", args, scenarioText("packet_defaults.txt", c.scenario_extra)));
    EXPECT_EQ(run.result.exit_code, 1);
    EXPECT_EQ(run.result.err, "Error: " + c.message + "\n");
    EXPECT_TRUE(printedFrames(run.result.out).empty()) << run.result.out;
    const std::string json = "{\n  \"status\": \"ended\",\n  \"message\": \"run ended before any packet\",\n"
                             "  \"error\": \"" + c.message + "\",\n  \"runEnded\": true\n}\n";
    EXPECT_EQ(readFile(run.path("live_plot.json")), json);
    EXPECT_EQ(readFile(run.path("live_plot.js")), "window.e502LiveData = " + json + ";\n");
  }
}

// Stopped for twice as long as its buffer holds at the stream's rate: when it runs again the
// module hands over what it kept and then the overflow, which must end the run with the message
// rather than leave a gap in the packets.
TEST(PacketStall, LongerThanTheBufferGivesTheOverflowMessage) {
  std::vector<std::string> args = kArgs;
  args.push_back("buffer_words:250000");  // one second at 250000 words/s
  const ToolInvocation invocation =
      faultInvocation("corvane", args, scenarioText("packet_defaults.txt", "pacing real_time\n"));
  RunningTool tool(invocation);
  ASSERT_TRUE(waitForStreamStart(invocation.working_dir, 20000));
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  tool.sendSignal(SIGSTOP);
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));
  tool.sendSignal(SIGCONT);
  const FaultRun run{finishWithin(tool, 30000), invocation.working_dir};
  expectCompletedPacketsWritten(run, args, kOverflow);
}

// The stream fails, then the disk fills while the final CSV is written: the stream's error ends
// the run, the CSV's failure comes before it as a warning, and the spool keeps every packet.
TEST(PacketStreamFaultAndDiskFull, WarnsOfTheCsvAndKeepsTheSpool) {
  const std::string scenario = scenarioText("packet_defaults.txt", "pacing as_fast_as_read\nrecv_fail_after 200000\n");
  // Sixteen records (320 kB) and the live snapshot fit; their rows take over 1 MB.
  const FaultRun run = runFault(withFileSizeLimit(faultInvocation("corvane", kArgs, scenario), 600 * 1024));
  EXPECT_EQ(run.result.exit_code, 1);
  EXPECT_EQ(run.result.err, "Warning: Cannot write final CSV: capture.csv (File too large)\n"
                            "Error: X502_Recv failed: err=-12 (Data transfer failed)\n" + keptSpoolHint());
  EXPECT_EQ(run.result.out.find("\nCaptured "), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(run.path("capture.svg")));
  expectModuleReleased(run, true);
  ASSERT_EQ(printedFrames(run.result.out).size(), 16u);
  EXPECT_TRUE(readFile(run.path("capture.capture_spool.bin")) ==
              referenceSpool(scenarioText("packet_defaults.txt"), kArgs, 16));
}

}  // namespace

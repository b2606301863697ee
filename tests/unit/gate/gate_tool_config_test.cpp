/*
 * Drives parseGateToolConfig with lists of command words and checks the resulting fields, the
 * exact error texts and the help exit. Words are taken from left to right, so the first bad word
 * or help word decides the outcome; checks that bound or compare the finished values run after the
 * last word, in a fixed order. Most rejection cases share one parameterized test, and those with
 * two faults pin which message comes first. Help ends the process, so its cases run in child
 * processes.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "gate/gate_tool_config.h"
#include "support/parse_helpers.h"
#include "support/usage_texts.h"

namespace {

GateToolConfig parse(const std::vector<std::string>& words) { return parseWords(parseGateToolConfig, words); }

TEST(GateToolConfig, NoWordsGiveTheDefaults) {
  const GateToolConfig config = parse({});
  EXPECT_EQ(config.serial, "");
  EXPECT_EQ(config.mode, InputMode::differential);
  EXPECT_EQ(config.range, AdcRange::v5);
  EXPECT_EQ(config.ch1, 2u);
  EXPECT_EQ(config.ch2, 3u);
  EXPECT_EQ(config.clock, SyncMode::di_syn1_rise);
  EXPECT_EQ(config.clock_hz, 2000000.0);
  EXPECT_EQ(config.gate_hz, 20000.0);
  EXPECT_EQ(config.windows, 1000u);
  EXPECT_EQ(config.plot_windows, 50u);
  EXPECT_EQ(config.recv_block, 8192u);
  EXPECT_EQ(config.recv_timeout_ms, 50u);
  EXPECT_EQ(config.clock_wait_ms, 5000u);
  EXPECT_EQ(config.window_wait_ms, 5000u);
  EXPECT_EQ(config.buffer_words, 262144u);
  EXPECT_EQ(config.step_words, 8192u);
  EXPECT_FALSE(config.pullup_syn1);
  EXPECT_FALSE(config.pulldown_start_in);
  EXPECT_EQ(config.csv, "tessira.csv");
  EXPECT_EQ(config.svg, "tessira.svg");
}

TEST(GateToolConfig, EveryWordReachesItsField) {
  const GateToolConfig config =
      parse({"pullup_syn1", "pulldown_start_in", "serial: SN:1", "mode: differential", "range:0.5", "ch1: 4",
             "ch2:0x0f", "clock:\tdi_syn1_fall", "clock_hz:1e6", "gate_hz:500", "windows:7", "plot_windows:3",
             "recv_block:100", "recv_timeout_ms:9", "clock_wait_ms:11", "window_wait_ms:12", "buffer_words:1000",
             "step_words:10", "csv:", "svg:out dir/r.svg"});
  EXPECT_TRUE(config.pullup_syn1);
  EXPECT_TRUE(config.pulldown_start_in);
  // Only the first colon separates key from value, and this text value keeps its leading blank.
  // The words for mode, ch1 and clock show that other kinds of value may begin with a blank or a
  // tab.
  EXPECT_EQ(config.serial, " SN:1");
  EXPECT_EQ(config.mode, InputMode::differential);
  EXPECT_EQ(config.range, AdcRange::v0_5);
  EXPECT_EQ(config.ch1, 4u);
  EXPECT_EQ(config.ch2, 15u);
  EXPECT_EQ(config.clock, SyncMode::di_syn1_fall);
  EXPECT_EQ(config.clock_hz, 1e6);
  EXPECT_EQ(config.gate_hz, 500.0);
  EXPECT_EQ(config.windows, 7u);
  EXPECT_EQ(config.plot_windows, 3u);
  EXPECT_EQ(config.recv_block, 100u);
  EXPECT_EQ(config.recv_timeout_ms, 9u);
  EXPECT_EQ(config.clock_wait_ms, 11u);
  EXPECT_EQ(config.window_wait_ms, 12u);
  EXPECT_EQ(config.buffer_words, 1000u);
  EXPECT_EQ(config.step_words, 10u);
  // An empty value replaces the default name tessira.csv; it is not treated as a missing word.
  EXPECT_EQ(config.csv, "");
  EXPECT_EQ(config.svg, "out dir/r.svg");
}

TEST(GateToolConfig, BothClockSpellingsAreOneSettingAndTheLaterWins) {
  // Both orders are tried, so neither spelling can win by its name alone.
  EXPECT_EQ(parse({"clock_hz:1e6", "sample_clock_hz:3e6"}).clock_hz, 3e6);
  EXPECT_EQ(parse({"sample_clock_hz:3e6", "clock_hz:1e6"}).clock_hz, 1e6);
  EXPECT_EQ(parse({"ch1:5", "ch1:6"}).ch1, 6u);
}

// The buffer is raised to hold one recv_block: 100000 fits the default 262144 and changes nothing,
// while 300000 lifts it to 300000. A step_words of 0 takes the size of recv_block, as the 300000
// case shows; with the default block that is 8192.
TEST(GateToolConfig, StreamSizesAreCompleted) {
  GateToolConfig config = parse({"recv_block:100000"});
  EXPECT_EQ(config.buffer_words, 262144u);
  EXPECT_EQ(config.step_words, 8192u);
  config = parse({"recv_block:300000"});
  EXPECT_EQ(config.buffer_words, 300000u);
  config = parse({"recv_block:300000", "step_words:0"});
  EXPECT_EQ(config.step_words, 300000u);
  EXPECT_EQ(parse({"step_words:0"}).step_words, 8192u);
}

struct RejectCase {
  std::vector<std::string> words;
  std::string message;
};

class GateToolConfigRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(GateToolConfigRejects, WithItsMessage) {
  EXPECT_EQ(errorOf([this] { parse(GetParam().words); }), GetParam().message);
}

// Keys and mode names match exactly, so case and a leading blank before the key count. The range 3
// is a valid number that names no range, so it gets another message than five. In the last case
// the bad number comes before the unknown word and is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Words, GateToolConfigRejects,
    testing::Values(
        RejectCase{{"bogus"}, "Unknown argument: bogus"},
        RejectCase{{" ch1:4"}, "Unknown argument:  ch1:4"},
        RejectCase{{"CH1:4"}, "Unknown argument: CH1:4"},
        RejectCase{{"pullup_syn2"}, "Unknown argument: pullup_syn2"},
        RejectCase{{"ip:10.0.0.5"}, "Unknown argument: ip:10.0.0.5"},
        RejectCase{{"mode:DIFF"}, "tessira supports only mode:diff"},
        RejectCase{{"mode:comm"}, "tessira supports only mode:diff"},
        RejectCase{{"clock:internal"}, "Only clock:di_syn1_rise or clock:di_syn1_fall are supported"},
        RejectCase{{"clock:di_syn2_rise"}, "Only clock:di_syn1_rise or clock:di_syn1_fall are supported"},
        RejectCase{{"range:3"}, "Unsupported E-502 range: 3"},
        RejectCase{{"range:five"}, "Invalid floating point value for range: five"},
        RejectCase{{"clock_hz:fast"}, "Invalid floating point value for clock_hz: fast"},
        RejectCase{{"sample_clock_hz:inf"}, "Invalid floating point value for sample_clock_hz: inf"},
        RejectCase{{"gate_hz:"}, "Invalid floating point value for gate_hz: "},
        RejectCase{{"windows:abc", "bogus"}, "Invalid integer for windows: abc"}));

TEST(GateToolConfig, IntegerKeysNameThemselvesInErrors) {
  // A negative number is refused rather than wrapped to a large unsigned one, and the message
  // repeats the value with its trailing blank.
  for (const char* name : {"ch1", "ch2", "windows", "plot_windows", "recv_block", "recv_timeout_ms", "clock_wait_ms",
                           "window_wait_ms", "buffer_words", "step_words"})
    EXPECT_EQ(errorOf([&] { parse({std::string(name) + ":-1 "}); }), std::string("Invalid integer for ") + name + ": -1 ");
}

// The order is channel range, equal channels, clock, gate, windows, plot_windows, recv_block. Two
// channels at 16 are also equal, yet the range message wins. sample_clock_hz is reported as
// clock_hz, since both fill one field.
INSTANTIATE_TEST_SUITE_P(
    CrossChecks, GateToolConfigRejects,
    testing::Values(
        RejectCase{{"ch1:16"}, "Differential E-502 channels must be in range 0..15"},
        RejectCase{{"ch2:16", "ch1:16"}, "Differential E-502 channels must be in range 0..15"},
        RejectCase{{"ch1:3", "ch2:16", "windows:0"}, "Differential E-502 channels must be in range 0..15"},
        RejectCase{{"ch1:3", "ch2:3"}, "ch1 and ch2 must be different differential pairs"},
        RejectCase{{"ch1:3", "ch2:3", "clock_hz:0"}, "ch1 and ch2 must be different differential pairs"},
        RejectCase{{"clock_hz:0"}, "clock_hz must be > 0"},
        RejectCase{{"sample_clock_hz:-1", "gate_hz:0"}, "clock_hz must be > 0"},
        RejectCase{{"gate_hz:-5"}, "gate_hz must be > 0"},
        RejectCase{{"gate_hz:0", "windows:0"}, "gate_hz must be > 0"},
        RejectCase{{"windows:0", "plot_windows:0"}, "windows must be > 0"},
        RejectCase{{"plot_windows:0", "recv_block:0"}, "plot_windows must be > 0"},
        RejectCase{{"recv_block:0"}, "recv_block must be > 0"}));

TEST(GateToolConfig, ChannelNames) {
  // Names count from 1 while the setting counts from 0, so 15, the highest channel, gives X16-Y16.
  EXPECT_EQ(differentialChannelName(0), "X1-Y1");
  EXPECT_EQ(differentialChannelName(2), "X3-Y3");
  EXPECT_EQ(differentialChannelName(15), "X16-Y16");
}

TEST(GateToolConfig, UsageTextIsExact) {
  testing::internal::CaptureStdout();
  printGateUsage("./tessira");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), usage_texts::gate("./tessira"));
}

class GateToolConfigHelpDeathTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(GateToolConfigHelpDeathTest, PrintsUsageAndExitsWithZero) {
  // EXPECT_EXIT matches only stderr, and Eq compares all of it, so the redirected usage must be
  // the sole output. The redirection happens in the child and leaves this process's std::cout
  // alone.
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());  // lets the matcher see the child's usage text
        parse(GetParam());
      },
      testing::ExitedWithCode(0), testing::Eq(usage_texts::gate("tool")));
}

// A help word works after valid words, hides a bad word that follows it, and comes before the
// check for equal channels.
INSTANTIATE_TEST_SUITE_P(HelpWords, GateToolConfigHelpDeathTest,
                         testing::Values(std::vector<std::string>{"help"}, std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"-h"},
                                         std::vector<std::string>{"ch1:4", "windows:5", "help"},
                                         std::vector<std::string>{"help", "windows:abc"},
                                         std::vector<std::string>{"ch1:3", "ch2:3", "--help"}));

// In a child process, so that a help word taken too early could not end the test run with status 0.
TEST(GateToolConfigDeathTest, ErrorBeforeHelpWordWins) {
  // Exit status 1 and the message mark the error path; had help been taken first, the child would
  // end with status 0 and fail the match.
  auto reportError = [](const std::vector<std::string>& words) {
    std::cerr << errorOf([&] { parse(words); });
    std::exit(1);
  };
  EXPECT_EXIT(reportError({"windows:abc", "help"}), testing::ExitedWithCode(1),
              testing::Eq("Invalid integer for windows: abc"));
  EXPECT_EXIT(reportError({"mode:comm", "-h"}), testing::ExitedWithCode(1),
              testing::Eq("tessira supports only mode:diff"));
}

}  // namespace

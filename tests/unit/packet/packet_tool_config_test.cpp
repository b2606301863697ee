/*
 * Checks how a list of "key:value" words becomes a PacketToolConfig, and how its enumerations are
 * read and printed. Most tests send words through parse and then compare either the resulting
 * fields or, through errorOf, the exact error text. Parsing works in two stages: words are taken
 * from left to right and the first bad one ends the run, then cross-checks judge the finished
 * combination, defaults included. A help word ends the process, so those cases run in child
 * processes and are judged by exit status and stderr.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "packet/packet_tool_config.h"
#include "support/parse_helpers.h"
#include "support/usage_texts.h"

namespace {

// Callers give only the words after the program name. The help tests expect usage text for "tool",
// a name that none of their words supplies.
PacketToolConfig parse(const std::vector<std::string>& words) { return parseWords(parsePacketToolConfig, words); }

TEST(PacketToolConfig, NoWordsGiveTheDefaults) {
  // An empty list still goes through the cross-checks, so the defaults must form a valid
  // combination by themselves.
  const PacketToolConfig config = parse({});
  EXPECT_EQ(config.serial, "");
  EXPECT_FALSE(config.use_ip);
  EXPECT_EQ(config.channels, 2u);
  EXPECT_EQ(config.mode, InputMode::differential);
  EXPECT_EQ(config.range, AdcRange::v0_2);
  EXPECT_EQ(config.ch1, 2u);
  EXPECT_EQ(config.ch2, 3u);
  EXPECT_EQ(config.sample_clock_hz, 125000.0);
  // Tells a rate the user typed from the default: the number alone could not, since typing 125000
  // gives the same value.
  EXPECT_FALSE(config.sample_clock_given);
  EXPECT_FALSE(config.sample_clock_max);
  EXPECT_EQ(config.duration_ms, 100.0);
  EXPECT_EQ(config.packet_limit, 0u);
  EXPECT_EQ(config.internal_ref_hz, 2000000u);
  // Clock sits on DI_SYN1, while start and stop share DI_SYN2 on opposite edges, which the
  // cross-checks allow. Changing just one of the three can therefore be rejected:
  // stop:di_syn2_rise alone meets the default start on the same edge.
  EXPECT_EQ(config.clock, SyncMode::di_syn1_rise);
  EXPECT_EQ(config.start, SyncMode::di_syn2_rise);
  EXPECT_EQ(config.stop, StopMode::di_syn2_fall);
  EXPECT_EQ(config.di1, Di1Mode::zero);
  EXPECT_EQ(config.recv_block, 32768u);
  EXPECT_EQ(config.recv_timeout_ms, 50u);
  EXPECT_EQ(config.stats_period_ms, 1000u);
  EXPECT_EQ(config.start_wait_ms, 10000u);
  EXPECT_EQ(config.buffer_words, 8388608u);
  // Equal to the default recv_block, which is also what step_words:0 resolves to.
  EXPECT_EQ(config.step_words, 32768u);
  EXPECT_EQ(config.live_update_period_ms, 1000u);
  EXPECT_EQ(config.svg_history_packets, 50u);
  // The OR is false only if all four flags are off, so one assertion covers them.
  EXPECT_FALSE(config.pullup_syn1 || config.pullup_syn2 || config.pulldown_conv_in || config.pulldown_start_in);
  EXPECT_EQ(config.csv, "capture.csv");
  EXPECT_EQ(config.svg, "capture.svg");
  EXPECT_EQ(config.live_html, "live_plot.html");
  EXPECT_EQ(config.live_json, "live_plot.json");
}

TEST(PacketToolConfig, EveryWordReachesItsField) {
  // Each value differs from the default tested above, so a key that stores nothing is noticed. The
  // set must also pass the cross-checks as a whole, for example ch1:31 needs mode:comm.
  const PacketToolConfig config = parse({
      "pullup_syn1", "pullup_syn2", "pulldown_conv_in", "pulldown_start_in", "serial: SN 7", "ip:10.0.0.5",
      "mode:comm", "channels:1", "range:10", "ch1:31", "ch2:40", "clock:internal", "start:start_in", "stop:frames",
      "di1:trace", "sample_clock_hz:5e5", "internal_ref_hz:1500khz", "duration_ms:2.5", "packet_limit:3",
      "recv_block:1000", "recv_timeout_ms:11", "stats_period_ms:0", "live_update_period_ms:7",
      "svg_history_packets:0", "start_wait_ms:12", "buffer_words:5000", "step_words:500", "csv:out dir/a:b.csv",
      "svg:", "live_html:x.html", "live_json: y.json"});
  EXPECT_TRUE(config.pullup_syn1 && config.pullup_syn2 && config.pulldown_conv_in && config.pulldown_start_in);
  // Free text is stored exactly as typed, leading space included, whereas enumeration words are
  // trimmed.
  EXPECT_EQ(config.serial, " SN 7");
  EXPECT_EQ(config.ip, 0x0A000005u);
  // Giving an address is what turns this on; there is no separate word for it in the list.
  EXPECT_TRUE(config.use_ip);
  EXPECT_EQ(config.mode, InputMode::common_ground);
  EXPECT_EQ(config.channels, 1u);
  EXPECT_EQ(config.range, AdcRange::v10);
  EXPECT_EQ(config.ch1, 31u);
  EXPECT_EQ(config.ch2, 40u);  // never validated with one channel
  EXPECT_EQ(config.clock, SyncMode::internal);
  EXPECT_EQ(config.start, SyncMode::conv_in);
  EXPECT_EQ(config.stop, StopMode::frames);
  EXPECT_EQ(config.di1, Di1Mode::trace);
  EXPECT_EQ(config.sample_clock_hz, 500000.0);
  EXPECT_TRUE(config.sample_clock_given);
  EXPECT_FALSE(config.sample_clock_max);
  // The unit suffix is part of an accepted spelling, so 1500khz is stored in hertz as 1500000.
  EXPECT_EQ(config.internal_ref_hz, 1500000u);
  EXPECT_EQ(config.duration_ms, 2.5);
  EXPECT_EQ(config.packet_limit, 3u);
  EXPECT_EQ(config.recv_block, 1000u);
  EXPECT_EQ(config.recv_timeout_ms, 11u);
  // Zero is accepted here, unlike for recv_block, which must be above zero.
  EXPECT_EQ(config.stats_period_ms, 0u);
  EXPECT_EQ(config.live_update_period_ms, 7u);
  EXPECT_EQ(config.svg_history_packets, 0u);
  EXPECT_EQ(config.start_wait_ms, 12u);
  // Kept as given because it is not below recv_block (5000 against 1000); a smaller value would be
  // raised.
  EXPECT_EQ(config.buffer_words, 5000u);
  EXPECT_EQ(config.step_words, 500u);
  // Only the first colon separates key from value, so later colons and spaces stay in the path.
  EXPECT_EQ(config.csv, "out dir/a:b.csv");
  // An empty value replaces the default "capture.svg" instead of leaving it in place.
  EXPECT_EQ(config.svg, "");
  EXPECT_EQ(config.live_html, "x.html");
  EXPECT_EQ(config.live_json, " y.json");
}

TEST(PacketToolConfig, LaterWordsWinAndEnumerationValuesAreTrimmed) {
  // start:immediate is needed here: with the default start, stop:di_syn2_rise would be rejected
  // for sharing the DI_SYN2 rising edge.
  const PacketToolConfig config = parse({"ch1:5", "ch1:6", "clock: internal\t", "stop:\r\ndi_syn2_rise ",
                                         "start:immediate", "csv:a.csv", "csv:b.csv"});
  EXPECT_EQ(config.ch1, 6u);
  EXPECT_EQ(config.clock, SyncMode::internal);
  // Trimming removes line breaks as well as spaces and tabs, on both sides of the word.
  EXPECT_EQ(config.stop, StopMode::di_syn2_rise);
  EXPECT_EQ(config.csv, "b.csv");
}

TEST(PacketToolConfig, MaximumSampleClock) {
  // clock:internal has to be present, since the maximum rate is rejected with any other clock, the
  // default included.
  PacketToolConfig config = parse({"clock:internal", "sample_clock_hz: max "});
  EXPECT_TRUE(config.sample_clock_max);
  EXPECT_TRUE(config.sample_clock_given);
  // Asking for the maximum only raises the flag; the number keeps its earlier value, here the
  // default.
  EXPECT_EQ(config.sample_clock_hz, 125000.0);

  // Here the number left in place is the 2000 from the earlier word, and "maximum" acts as a
  // second spelling of "max".
  config = parse({"clock:internal", "sample_clock_hz:2000", "sample_clock_hz:maximum"});
  EXPECT_TRUE(config.sample_clock_max);
  EXPECT_EQ(config.sample_clock_hz, 2000.0);

  // A number after max clears the flag. That is also why this passes without clock:internal: the
  // cross-check sees the final state, not the words that led to it.
  config = parse({"sample_clock_hz:max", "sample_clock_hz:1000"});
  EXPECT_FALSE(config.sample_clock_max);
  EXPECT_TRUE(config.sample_clock_given);
  EXPECT_EQ(config.sample_clock_hz, 1000.0);
}

TEST(PacketToolConfig, StreamSizesAreCompleted) {
  // Zero asks for the step to follow recv_block: 32768 by default, and 1000 in the next case.
  EXPECT_EQ(parse({"step_words:0"}).step_words, 32768u);
  EXPECT_EQ(parse({"recv_block:1000", "step_words:0"}).step_words, 1000u);
  // The buffer is raised to hold at least one recv_block. With a block of 100000, 99999 becomes
  // 100000, while 100001 is already enough and stays.
  EXPECT_EQ(parse({"buffer_words:1"}).buffer_words, 32768u);
  EXPECT_EQ(parse({"recv_block:100000", "buffer_words:99999"}).buffer_words, 100000u);
  EXPECT_EQ(parse({"recv_block:100000", "buffer_words:100001"}).buffer_words, 100001u);
}

// Each parameter is a complete word list, so defaults fill in whatever it leaves out.
class PacketToolConfigAccepts : public testing::TestWithParam<std::vector<std::string>> {};

// The parsed result is dropped: an empty error text is the whole check, and field values are
// covered by the tests above.
TEST_P(PacketToolConfigAccepts, Combination) { EXPECT_EQ(errorOf([this] { parse(GetParam()); }), ""); }

// These sit just inside the cross-check limits. DI_SYN2 may be the clock once neither start nor
// stop uses it, and start and stop may share it on opposite edges. Both channels may name the same
// input, and their order is free. 31 is the top input for common ground and 15 for differential.
// With one channel, ch2 is not checked, so even the largest 32-bit value passes.
INSTANTIATE_TEST_SUITE_P(
    Valid, PacketToolConfigAccepts,
    testing::Values(std::vector<std::string>{"clock:internal", "start:immediate"},
                    std::vector<std::string>{"clock:di_syn2_rise", "stop:frames", "start:immediate"},
                    std::vector<std::string>{"clock:di_syn1_fall", "start:di_syn2_fall", "stop:di_syn2_rise"},
                    std::vector<std::string>{"clock:conv_in", "start:di_syn1_rise", "stop:none"},
                    std::vector<std::string>{"mode:comm", "ch1:31", "ch2:31"},
                    std::vector<std::string>{"ch1:15", "ch2:0"},
                    std::vector<std::string>{"channels:1", "ch2:4294967295"},
                    std::vector<std::string>{"serial:"}));

// The message is compared in full, so changing any wording in the parser means changing it here
// too.
struct RejectCase {
  std::vector<std::string> words;
  std::string message;
};

// Shared by two sets of cases below: errors in a single word, and errors in the combination.
class PacketToolConfigRejects : public testing::TestWithParam<RejectCase> {};

TEST_P(PacketToolConfigRejects, WithItsMessage) {
  EXPECT_EQ(errorOf([this] { parse(GetParam().words); }), GetParam().message);
}

// Keys must match exactly: no other case, no "=", no leading dashes or space, and no value after a
// bare flag. Messages quote the value untrimmed, as " later " shows, though trimming is applied
// before matching. For range, 0.3 is a valid number that is not on the list, while an empty value
// is not a number at all, hence two different messages. 1e999 is refused because it overflows a
// double.
INSTANTIATE_TEST_SUITE_P(
    Words, PacketToolConfigRejects,
    testing::Values(
        RejectCase{{"bogus"}, "Unknown argument: bogus"},
        RejectCase{{"CLOCK:internal"}, "Unknown argument: CLOCK:internal"},
        RejectCase{{"clock=internal"}, "Unknown argument: clock=internal"},
        RejectCase{{"--clock:internal"}, "Unknown argument: --clock:internal"},
        RejectCase{{" ch1:4"}, "Unknown argument:  ch1:4"},
        RejectCase{{"pullup_syn1:1"}, "Unknown argument: pullup_syn1:1"},
        RejectCase{{"HELP"}, "Unknown argument: HELP"},
        RejectCase{{""}, "Unknown argument: "},
        RejectCase{{"clock:Internal"}, "Unsupported sync mode: Internal"},
        RejectCase{{"start: later "}, "Unsupported sync mode:  later "},
        RejectCase{{"stop:di_syn1_rise"}, "Unsupported stop mode: di_syn1_rise"},
        RejectCase{{"di1:Zero"}, "Unsupported di1 mode: Zero"},
        RejectCase{{"mode:DIFF"}, "Unsupported input mode: DIFF"},
        RejectCase{{"internal_ref_hz:1.5MHz"}, "Unsupported internal_ref_hz value: 1.5MHz. Use 1500000 or 2000000"},
        RejectCase{{"internal_ref_hz:2e6"}, "Unsupported internal_ref_hz value: 2e6. Use 1500000 or 2000000"},
        RejectCase{{"channels:3"}, "channels must be 1 or 2"},
        RejectCase{{"channels:0"}, "channels must be 1 or 2"},
        RejectCase{{"channels:two"}, "Invalid integer for channels: two"},
        RejectCase{{"range:0.3"}, "Unsupported E-502 range: 0.3"},
        RejectCase{{"range:"}, "Invalid floating point value for range: "},
        RejectCase{{"ip:1.2.3"}, "Invalid IPv4 address: 1.2.3"},
        RejectCase{{"sample_clock_hz:fast"}, "Invalid floating point value for sample_clock_hz: fast"},
        RejectCase{{"duration_ms:1e999"}, "Invalid floating point value for duration_ms: 1e999"},
        // A bad word fails at once, before later words or the cross-checks.
        RejectCase{{"ch1:x", "bogus", "duration_ms:0"}, "Invalid integer for ch1: x"}));

TEST(PacketToolConfig, IntegerKeysNameThemselvesInErrors) {
  // The value is " 7x", and the message keeps its leading space, which makes two spaces after the
  // colon. Trailing letters are refused instead of the 7 being taken alone.
  for (const char* name : {"ch1", "ch2", "packet_limit", "recv_block", "recv_timeout_ms", "stats_period_ms",
                           "live_update_period_ms", "svg_history_packets", "start_wait_ms", "buffer_words",
                           "step_words"})
    EXPECT_EQ(errorOf([&] { parse({std::string(name) + ": 7x"}); }), std::string("Invalid integer for ") + name + ":  7x");
}

// Cases with two faults fix the order of the checks: duration_ms and the sample clock are each
// reported before recv_block, recv_block before clock against start, and ch1 before ch2.
// clock:di_syn2_rise alone clashes with both the default start and the default stop, and the start
// message wins. The clock conflicts with any use of its line whatever the edge, while start and
// stop conflict only on the same edge. ch1 is checked even with one channel.
INSTANTIATE_TEST_SUITE_P(
    CrossChecks, PacketToolConfigRejects,
    testing::Values(
        RejectCase{{"duration_ms:0"}, "duration_ms must be > 0"},
        RejectCase{{"duration_ms:-1", "recv_block:0"}, "duration_ms must be > 0"},
        RejectCase{{"sample_clock_hz:max"}, "sample_clock_hz:max is only valid together with clock:internal"},
        RejectCase{{"sample_clock_hz:0"}, "sample_clock_hz must be > 0"},
        RejectCase{{"clock:internal", "sample_clock_hz:-5"}, "sample_clock_hz must be > 0"},
        RejectCase{{"sample_clock_hz:0", "recv_block:0"}, "sample_clock_hz must be > 0"},
        RejectCase{{"recv_block:0"}, "recv_block must be > 0"},
        RejectCase{{"recv_block:0", "clock:di_syn1_fall", "start:di_syn1_rise"}, "recv_block must be > 0"},
        RejectCase{{"clock:di_syn1_fall", "start:di_syn1_rise"},
                   "clock and start cannot both use DI_SYN1; use start_in or immediate start"},
        RejectCase{{"clock:di_syn2_rise"}, "clock and start cannot both use DI_SYN2; use start_in or immediate start"},
        RejectCase{{"clock:di_syn2_fall", "start:di_syn2_fall", "stop:frames"},
                   "clock and start cannot both use DI_SYN2; use start_in or immediate start"},
        RejectCase{{"clock:di_syn2_rise", "start:immediate"},
                   "DI_SYN2 cannot be used simultaneously for clock and stop"},
        RejectCase{{"clock:di_syn2_fall", "start:start_in", "stop:di_syn2_rise"},
                   "DI_SYN2 cannot be used simultaneously for clock and stop"},
        RejectCase{{"stop:di_syn2_rise"}, "start and stop cannot both use the same DI_SYN2 rising edge"},
        RejectCase{{"start:di_syn2_fall"}, "start and stop cannot both use the same DI_SYN2 falling edge"},
        RejectCase{{"ch1:16"}, "For differential mode E-502 ch1 must be in range 0..15"},
        RejectCase{{"ch1:16", "ch2:16"}, "For differential mode E-502 ch1 must be in range 0..15"},
        RejectCase{{"ch2:16"}, "For differential mode E-502 ch2 must be in range 0..15"},
        RejectCase{{"mode:gnd", "ch1:32"}, "For common-ground mode E-502 ch1 must be in range 0..31"},
        RejectCase{{"mode:single_ended", "ch2:32"}, "For common-ground mode E-502 ch2 must be in range 0..31"},
        RejectCase{{"channels:1", "ch1:16"}, "For differential mode E-502 ch1 must be in range 0..15"}));

// Pairs a word with the value it must parse to, for the enumerations and for the plain number of
// internal_ref_hz.
template <typename Value>
struct WordCase {
  const char* word;
  Value value;
};

// Calls the word parsers directly, without keys or cross-checks. Several words share one value, so
// each failure prints the word to show which spelling broke.
TEST(PacketToolConfig, EnumerationWords) {
  // One parser serves both clock and start, which is why "internal" and "immediate" give the same
  // value, as do "conv_in" and "start_in".
  for (const WordCase<SyncMode>& c : std::vector<WordCase<SyncMode>>{
           {"internal", SyncMode::internal},         {"immediate", SyncMode::internal},
           {"conv_in", SyncMode::conv_in},           {"start_in", SyncMode::conv_in},
           {"external_master", SyncMode::conv_in},   {"di_syn1_rise", SyncMode::di_syn1_rise},
           {"di_syn1_fall", SyncMode::di_syn1_fall}, {"di_syn2_rise", SyncMode::di_syn2_rise},
           {"di_syn2_fall", SyncMode::di_syn2_fall}})
    EXPECT_EQ(parseSyncMode(c.word), c.value) << c.word;
  // "none" means frames here but ignore for di1 below, so the two word lists cannot be merged.
  for (const WordCase<StopMode>& c : std::vector<WordCase<StopMode>>{{"frames", StopMode::frames},
                                                                     {"duration", StopMode::frames},
                                                                     {"none", StopMode::frames},
                                                                     {"di_syn2_rise", StopMode::di_syn2_rise},
                                                                     {"di_syn2_fall", StopMode::di_syn2_fall}})
    EXPECT_EQ(parseStopMode(c.word), c.value) << c.word;
  for (const WordCase<Di1Mode>& c : std::vector<WordCase<Di1Mode>>{
           {"zero", Di1Mode::zero},     {"zero_on_change", Di1Mode::zero}, {"mark", Di1Mode::zero},
           {"trace", Di1Mode::trace},   {"plot", Di1Mode::trace},          {"stream", Di1Mode::trace},
           {"ignore", Di1Mode::ignore}, {"off", Di1Mode::ignore},          {"none", Di1Mode::ignore}})
    EXPECT_EQ(parseDi1Mode(c.word), c.value) << c.word;
  for (const WordCase<InputMode>& c : std::vector<WordCase<InputMode>>{{"comm", InputMode::common_ground},
                                                                       {"gnd", InputMode::common_ground},
                                                                       {"single_ended", InputMode::common_ground},
                                                                       {"diff", InputMode::differential},
                                                                       {"differential", InputMode::differential}})
    EXPECT_EQ(parseInputMode(c.word), c.value) << c.word;
  // Suffixes are lower case only: 1.5mhz is accepted with spaces around it, while 1.5MHz is among
  // the rejected words above.
  for (const WordCase<uint32_t>& c : std::vector<WordCase<uint32_t>>{{"2000000", 2000000},
                                                                     {"2000khz", 2000000},
                                                                     {"2mhz", 2000000},
                                                                     {"1500000", 1500000},
                                                                     {"1500khz", 1500000},
                                                                     {" 1.5mhz\n", 1500000}})
    EXPECT_EQ(parseInternalRefHz(c.word), c.value) << c.word;
}

TEST(PacketToolConfig, PrintedNames) {
  // Each mode has two names, picked by the second argument of syncModeName: first for false,
  // second for true. Only internal and conv_in differ between them. The values 4 and 5 have no
  // name and must print "unknown".
  const std::vector<std::pair<SyncMode, std::pair<const char*, const char*>>> sync_names = {
      {SyncMode::internal, {"internal", "immediate"}},
      {SyncMode::conv_in, {"conv_in", "start_in"}},
      {SyncMode::di_syn1_rise, {"di_syn1_rise", "di_syn1_rise"}},
      {SyncMode::di_syn1_fall, {"di_syn1_fall", "di_syn1_fall"}},
      {SyncMode::di_syn2_rise, {"di_syn2_rise", "di_syn2_rise"}},
      {SyncMode::di_syn2_fall, {"di_syn2_fall", "di_syn2_fall"}},
      {static_cast<SyncMode>(4), {"unknown", "unknown"}},
      {static_cast<SyncMode>(5), {"unknown", "unknown"}},
  };
  for (const auto& [mode, names] : sync_names) {
    EXPECT_EQ(syncModeName(mode, false), names.first);
    EXPECT_EQ(syncModeName(mode, true), names.second);
  }
  // The printed name is not one of the words tested for this value above, so do not count on
  // printed names being readable as input.
  EXPECT_EQ(stopModeName(StopMode::frames), "target_frames");
  EXPECT_EQ(stopModeName(StopMode::di_syn2_rise), "di_syn2_rise");
  EXPECT_EQ(stopModeName(StopMode::di_syn2_fall), "di_syn2_fall");
  EXPECT_EQ(stopModeName(static_cast<StopMode>(3)), "unknown");
  EXPECT_EQ(di1ModeName(Di1Mode::zero), "zero");
  EXPECT_EQ(di1ModeName(Di1Mode::trace), "trace");
  EXPECT_EQ(di1ModeName(Di1Mode::ignore), "ignore");
  EXPECT_EQ(di1ModeName(static_cast<Di1Mode>(3)), "unknown");
  EXPECT_EQ(internalRefName(2000000), "2000000");
  EXPECT_EQ(internalRefName(1500000), "1500000");
  // Only the two supported frequencies have a name; any other number must not be echoed as if it
  // were valid.
  EXPECT_EQ(internalRefName(1000000), "unknown");
}

TEST(PacketToolConfig, UsageTextIsExact) {
  // Capturing has to start before the print, and GetCapturedStdout both ends it and returns the
  // text.
  testing::internal::CaptureStdout();
  printPacketUsage("/opt/tools/corvane");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), usage_texts::packet("/opt/tools/corvane"));
}

// GoogleTest runs suites whose names end in DeathTest before the others, so keep that ending when
// renaming.
class PacketToolConfigHelpDeathTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(PacketToolConfigHelpDeathTest, PrintsUsageAndExitsWithZero) {
  // The statement runs in a child process and must exit by itself; if parse returned, the test
  // would fail. Eq compares the child's entire stderr, so any extra output there fails it too.
  EXPECT_EXIT(
      {
        std::cout.rdbuf(std::cerr.rdbuf());  // lets the matcher see the child's usage text
        parse(GetParam());
      },
      testing::ExitedWithCode(0), testing::Eq(usage_texts::packet("tool")));
}

// Help is recognised in any position as long as the words before it parse. duration_ms:0 does
// parse as a number, and its being too small is only noticed by the cross-checks, which the help
// word comes before.
INSTANTIATE_TEST_SUITE_P(HelpWords, PacketToolConfigHelpDeathTest,
                         testing::Values(std::vector<std::string>{"help"}, std::vector<std::string>{"--help"},
                                         std::vector<std::string>{"-h"},
                                         std::vector<std::string>{"clock:internal", "channels:1", "help"},
                                         // Words after the help word are never looked at, nor the cross-checks.
                                         std::vector<std::string>{"help", "bogus"},
                                         std::vector<std::string>{"duration_ms:0", "-h"}));

// In a child process, so that a help word taken too early could not end the test run with status 0.
TEST(PacketToolConfigDeathTest, ErrorBeforeHelpWordWins) {
  // Exits with 1 whatever parse did, so status 0 can only come from the help path. If parse
  // reported no error, stderr would be empty and the text comparison would fail. No newline is
  // added, because the text must match exactly.
  auto reportError = [](const std::vector<std::string>& words) {
    std::cerr << errorOf([&] { parse(words); });
    std::exit(1);
  };
  EXPECT_EXIT(reportError({"channels:abc", "help"}), testing::ExitedWithCode(1),
              testing::Eq("Invalid integer for channels: abc"));
  // An unknown word stops parsing just as a bad value does, so the help word after it is not
  // reached.
  EXPECT_EXIT(reportError({"bogus", "--help"}), testing::ExitedWithCode(1), testing::Eq("Unknown argument: bogus"));
}

}  // namespace

// The scenario file's settings, read straight from text: what each key sets, and the line
// that refuses a bad one.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "scenario.h"

namespace {

// Reduces a parse to one string a test can compare: the text of the refusal, or "(accepted)" when
// parseScenario returns normally. A bad line that slips through therefore shows up as a readable
// mismatch with the expected message. Only std::runtime_error and types derived from it are
// caught; a std::invalid_argument or std::out_of_range from a raw number conversion is a
// logic_error, would escape, and would fail the test.
std::string refusalOf(const std::string& text) {
  try {
    // The second argument is only the label that messages put before the line number; the settings
    // come from the first. The expected messages in the table start with this same label, so the
    // two must change together.
    sim::parseScenario(text, "wiring.txt");
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(accepted)";
}

// One bad scenario and its complete refusal. The text may span several lines and needs no final
// newline. The message includes the file label and the line number. The name becomes the test's
// suffix, so GoogleTest needs it unique and made of letters, digits and underscores.
struct RefusedCase {
  const char* name;
  const char* text;
  const char* message;
};

class RefusedSetting : public testing::TestWithParam<RefusedCase> {};

// The left side is a std::string, so the contents are compared rather than pointers, and the whole
// message must match. Rewording a message in the parser means changing its row here.
TEST_P(RefusedSetting, NamesTheFileTheLineAndTheReason) {
  EXPECT_EQ(refusalOf(GetParam().text), GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, RefusedSetting,
    testing::Values(
        RefusedCase{"unknown_key", "clok di_syn1", "wiring.txt:1: unknown setting 'clok'"},
        RefusedCase{"line_counts_comments_and_blanks", "# wiring\n\npacing real_time # fast\nclok x",
                    "wiring.txt:4: unknown setting 'clok'"},
        RefusedCase{"a_key_is_whole_not_a_prefix", "clock_hzz 5", "wiring.txt:1: unknown setting 'clock_hzz'"},
        RefusedCase{"value_missing", "fpga_version", "wiring.txt:1: fpga_version takes one value"},
        RefusedCase{"value_twice", "overflow_after 1 2", "wiring.txt:1: overflow_after takes one value"},
        RefusedCase{"word_above_16_bits", "fpga_version 0x10000", "wiring.txt:1: number too large '0x10000'"},
        RefusedCase{"byte_above_255", "board_revision 256", "wiring.txt:1: number too large '256'"},
        RefusedCase{"not_a_whole_number", "mcu_firmware 1.5", "wiring.txt:1: bad whole number '1.5'"},
        RefusedCase{"serials_missing", "open_serials", "wiring.txt:1: open_serials needs any, none or serial numbers"},
        RefusedCase{"ips_missing", "open_ips", "wiring.txt:1: open_ips needs any, none or IPv4 addresses"},
        RefusedCase{"ip_of_three_bytes", "open_ips 10.0.0.1 10.0.1", "wiring.txt:1: bad IPv4 address '10.0.1'"},
        RefusedCase{"ip_byte_above_255", "open_ips 10.0.0.256", "wiring.txt:1: bad IPv4 address '10.0.0.256'"},
        RefusedCase{"clock_line_unknown", "clock di_syn3", "wiring.txt:1: clock is none, di_syn1, di_syn2 or conv_in"},
        RefusedCase{"clock_line_missing", "clock", "wiring.txt:1: clock takes one value"},
        RefusedCase{"clock_hz_negative", "clock_hz -1kHz", "wiring.txt:1: clock_hz must be > 0 or declared"},
        RefusedCase{"clock_hz_unit_unknown", "clock_hz 5GHz", "wiring.txt:1: bad number '5GHz'"},
        RefusedCase{"stop_after_not_a_time", "clock_stop_after soon", "wiring.txt:1: bad number 'soon'"},
        RefusedCase{"pause_without_for", "clock_pause after=1s",
                    "wiring.txt:1: clock_pause needs after=<time> for=<time>"},
        RefusedCase{"pause_unknown_option", "clock_pause after=1s for=2s until=3s", "wiring.txt:1: unknown option 'until'"},
        RefusedCase{"pause_not_key_value", "clock_pause after=1s 2s", "wiring.txt:1: expected key=value, got '2s'"},
        RefusedCase{"pause_negative", "clock_pause after=-1s for=2s", "wiring.txt:1: clock_pause times must be >= 0"},
        RefusedCase{"stream_length_not_whole", "stream_length lots", "wiring.txt:1: bad whole number 'lots'"},
        RefusedCase{"rate_error_without_unit", "din_rate_error 0.5",
                    "wiring.txt:1: din_rate_error needs a unit: Hz, kHz, MHz or ppm"},
        RefusedCase{"rate_error_to_zero", "din_rate_error -1000000ppm",
                    "wiring.txt:1: din_rate_error must stay above -1000000ppm"},
        RefusedCase{"analog_input_32", "analog_32 constant 1V", "wiring.txt:1: physical inputs are analog_0 to analog_31"},
        RefusedCase{"analog_without_number", "analog_ constant 1V", "wiring.txt:1: bad whole number ''"},
        RefusedCase{"analog_signal_unknown", "analog_1 triangle amp=1V",
                    "wiring.txt:1: unknown signal 'triangle' (constant, sine, square, chirp, noise)"},
        RefusedCase{"analog_signal_missing", "analog_1", "wiring.txt:1: missing signal"},
        RefusedCase{"chirp_without_sweep", "analog_1 chirp amp=1V sweep=0s", "wiring.txt:1: sweep must be > 0"},
        RefusedCase{"ring_input_32", "gate_ring_32 decay=1us",
                    "wiring.txt:1: physical inputs are gate_ring_0 to gate_ring_31"},
        RefusedCase{"ring_without_decay", "gate_ring_2 amp=1V freq=1kHz", "wiring.txt:1: a gate ring needs decay>0"},
        RefusedCase{"ring_delay_negative", "gate_ring_2 decay=1us delay=-1us",
                    "wiring.txt:1: a gate ring's delay must not be negative"},
        RefusedCase{"pattern_missing", "conv_in", "wiring.txt:1: missing pattern"},
        RefusedCase{"pattern_unknown", "start_in blink", "wiring.txt:1: unknown pattern 'blink' (low, high, square, runs)"},
        RefusedCase{"square_without_period", "di1 square duty=0.5", "wiring.txt:1: square needs period>0 or freq>0"},
        RefusedCase{"square_duty_one", "di_syn1 square freq=1kHz duty=1",
                    "wiring.txt:1: duty must lie between 0 and 1 (use low or high)"},
        RefusedCase{"runs_of_one", "di_syn2 runs high 1ms",
                    "wiring.txt:1: runs needs at least two runs: <level> <time> <level> <time>"},
        RefusedCase{"runs_level_unknown", "di1 runs up 1ms down 1ms", "wiring.txt:1: expected low or high, got 'up'"},
        RefusedCase{"din_bits_beyond_18_lines", "din_other_bits 0x40000",
                    "wiring.txt:1: DIN words have 18 lines (mask 0x3FFFF)"},
        RefusedCase{"pacing_unknown", "pacing slow", "wiring.txt:1: pacing is real_time or as_fast_as_read"},
        RefusedCase{"force_without_code", "force X502_Recv",
                    "wiring.txt:1: force needs a function name and a status code"},
        RefusedCase{"force_code_not_a_number", "force X502_Recv -x", "wiring.txt:1: bad status code '-x'"},
        RefusedCase{"force_code_beyond_32_bits", "force X502_Recv -2147483649",
                    "wiring.txt:1: bad status code '-2147483649'"},
        RefusedCase{"recv_fail_without_words", "recv_fail_after",
                    "wiring.txt:1: recv_fail_after takes words and an optional code"},
        RefusedCase{"recv_fail_code_positive", "recv_fail_after 100 12",
                    "wiring.txt:1: a receive failure needs a negative code"}),
    [](const testing::TestParamInfo<RefusedCase>& param_info) { return std::string(param_info.param.name); });

// A text with no settings at all is a valid scenario, not an error. The second half parses the
// built-in text, where a bad line would throw and fail the test.
TEST(ScenarioSettings, UnsetKeysKeepTheirDefaultsAndTheBuiltInDefaultParses) {
  const sim::Scenario empty = sim::parseScenario("# nothing\n\n", "empty");
  EXPECT_EQ(empty.device_name, "E502");
  EXPECT_EQ(empty.clock_line, sim::ClockLine::di_syn1);
  EXPECT_EQ(empty.pacing, sim::Pacing::real_time);
  EXPECT_EQ(empty.stream_length, sim::kUnlimited);
  // The code has its default even though no receive failure was asked for, so a recv_fail_after
  // line may leave it out.
  EXPECT_EQ(empty.recv_fail_code, -12);

  const sim::Scenario built_in = sim::parseScenario(sim::default_scenario_text, "built-in");
  // Zero is how "declared" is stored. It cannot be confused with a written frequency, since those
  // must be above zero.
  EXPECT_EQ(built_in.clock_hz, 0.0);
  EXPECT_EQ(built_in.analog[2].shape, sim::AnalogSignal::Shape::sine);
  EXPECT_EQ(built_in.analog[3].shape, sim::AnalogSignal::Shape::chirp);
  EXPECT_EQ(built_in.di1.runs.size(), 4u);
}

TEST(ScenarioSettings, IdentityAndOpensTakeTheirValues) {
  const sim::Scenario s = sim::parseScenario(
      "device_name   E502 P1 bench  \n"
      "device_serial 1A2B\n"
      "fpga_version 0x0A00\nplda_version 7\nboard_revision 255\nmcu_firmware 0xFFFFFFFF\n"
      "open_serials 1A2B 2B3C\n"
      "open_ips 192.168.1.50 10.0.0.1\n",
      "identity");
  // The blanks before and after the name are dropped.
  EXPECT_EQ(s.device_name, "E502 P1 bench");  // the rest of the line, blanks inside kept
  EXPECT_EQ(s.device_serial, "1A2B");
  EXPECT_EQ(s.fpga_version, 0x0A00);
  EXPECT_EQ(s.plda_version, 7);
  EXPECT_EQ(s.board_revision, 255);
  EXPECT_EQ(s.mcu_firmware, 0xFFFFFFFFu);
  // Listing serial numbers also switches off the flag that admits any serial.
  EXPECT_FALSE(s.any_serial);
  EXPECT_EQ(s.open_serials, (std::vector<std::string>{"1A2B", "2B3C"}));
  EXPECT_FALSE(s.any_ip);
  EXPECT_EQ(s.open_ips, (std::vector<uint32_t>{0xC0A80132u, 0x0A000001u}));

  // "none" leaves the flag off and the list empty. It follows a line that named 1A2B, which shows
  // that a later line replaces the list instead of adding to it.
  const sim::Scenario none = sim::parseScenario("open_serials 1A2B\nopen_serials none\nopen_ips none\n", "none");
  EXPECT_FALSE(none.any_serial);
  EXPECT_TRUE(none.open_serials.empty());
  EXPECT_FALSE(none.any_ip);
  EXPECT_TRUE(none.open_ips.empty());
  // The opposite switch: "any" sets the flag and also clears the address listed before it.
  const sim::Scenario any = sim::parseScenario("open_ips 10.0.0.1\nopen_ips any\n", "any");
  EXPECT_TRUE(any.any_ip);
  EXPECT_TRUE(any.open_ips.empty());
}

TEST(ScenarioSettings, ClockSettingsTakeTheirUnitsAndWords) {
  const sim::Scenario s = sim::parseScenario(
      "clock conv_in\nclock_hz 125kHz\nclock_stop_after 20ms\nstream_length 0x100\n"
      "clock_pause after=100ms for=6s\ndin_rate_error -3ppm\n",
      "clock");
  // Frequencies are stored in hertz and times in seconds, whatever unit was written: 125kHz
  // becomes 125000 and 20ms becomes 0.02.
  EXPECT_EQ(s.clock_line, sim::ClockLine::conv_in);
  EXPECT_DOUBLE_EQ(s.clock_hz, 125000.0);
  EXPECT_DOUBLE_EQ(s.clock_stop_after, 0.02);
  EXPECT_EQ(s.stream_length, 256u);
  EXPECT_DOUBLE_EQ(s.clock_pause_after, 0.1);
  EXPECT_DOUBLE_EQ(s.clock_pause_for, 6.0);
  // A ppm error is kept as a fraction, -3 / 1000000, in a field separate from the error in hertz.
  EXPECT_DOUBLE_EQ(s.din_rate_error_relative, -3e-6);
  EXPECT_EQ(s.din_rate_error_hz, 0.0);

  // A later line overrides an earlier one, the rate error's other form included.
  const sim::Scenario later = sim::parseScenario(
      "clock none\nclock di_syn2\nclock_hz 1MHz\nclock_hz declared\nclock_stop_after 1s\nclock_stop_after never\n"
      "stream_length 5\nstream_length unlimited\ndin_rate_error 5ppm\ndin_rate_error 0.6Hz\n",
      "later");
  EXPECT_EQ(later.clock_line, sim::ClockLine::di_syn2);
  EXPECT_EQ(later.clock_hz, 0.0);
  // "never" is stored as infinity, so no finite time reaches it and no extra flag is needed.
  EXPECT_EQ(later.clock_stop_after, std::numeric_limits<double>::infinity());
  EXPECT_EQ(later.stream_length, sim::kUnlimited);
  // The 5ppm from the earlier line must be back at zero, or both forms of the error would stay set
  // together.
  EXPECT_EQ(later.din_rate_error_relative, 0.0);
  EXPECT_DOUBLE_EQ(later.din_rate_error_hz, 0.6);
}

TEST(ScenarioSettings, InputsAndLinesGoWhereTheKeySays) {
  const sim::Scenario s = sim::parseScenario(
      "analog_0 constant 50mV\nanalog_31 noise rms=5mV seed=7\ngate_ring_3 amp=1V freq=100kHz decay=8us delay=4us\n"
      "di1 high\ndi_syn1 runs high 200us low 650us\ndi_syn2 square period=50ms duty=0.4 phase=5ms\n"
      "start_in square freq=20kHz\nconv_in high\ndin_other_bits 0x0100\n",
      "lines");
  // The index is the number in the key; 0 and 31 are the two ends of the accepted range. A
  // constant signal keeps its level in the offset, in volts.
  EXPECT_DOUBLE_EQ(s.analog[0].offset, 0.05);
  EXPECT_EQ(s.analog[31].shape, sim::AnalogSignal::Shape::noise);
  EXPECT_EQ(s.analog[31].seed, 7u);
  EXPECT_DOUBLE_EQ(s.gate_ring[3].amplitude, 1.0);
  EXPECT_DOUBLE_EQ(s.gate_ring[3].delay, 4e-6);
  // The neighbour of the configured input stays at zero, which would catch an index shifted by
  // one.
  EXPECT_EQ(s.gate_ring[2].amplitude, 0.0);
  // An ASSERT, because the next line indexes the runs and must not do so on an empty list.
  ASSERT_TRUE(s.di1.isConstant());
  EXPECT_TRUE(s.di1.runs[0].high);
  EXPECT_TRUE(s.conv_in.isConstant() && s.conv_in.runs[0].high);
  ASSERT_EQ(s.di_syn1.runs.size(), 2u);
  // Runs keep the order in which they were written, so index 1 is the 650us low stretch.
  EXPECT_DOUBLE_EQ(s.di_syn1.runs[1].seconds, 650e-6);
  EXPECT_DOUBLE_EQ(s.di_syn2.phase, 0.005);
  ASSERT_EQ(s.start_in.runs.size(), 2u);
  // A frequency of 20kHz gives a 50us period; with no duty written the first run takes half of it,
  // 25us.
  EXPECT_DOUBLE_EQ(s.start_in.runs[0].seconds, 25e-6);
  EXPECT_EQ(s.din_other_bits, 0x100u);
}

TEST(ScenarioSettings, FaultsAndPacing) {
  const sim::Scenario s = sim::parseScenario(
      "pacing as_fast_as_read\n"
      "force X502_StreamsStop -6 after=1 times=1\nforce X502_Recv -12\nforce X502_Recv 7 after=2\n"
      "recv_fail_after 50000\noverflow_after 100000\n",
      "faults");
  EXPECT_EQ(s.pacing, sim::Pacing::as_fast_as_read);
  ASSERT_EQ(s.forced.size(), 2u);  // one rule a function, the later line winning
  // at() throws if the function has no rule, so a missing entry fails the test instead of creating
  // an empty rule, as operator[] would.
  EXPECT_EQ(s.forced.at("X502_StreamsStop").code, -6);
  EXPECT_EQ(s.forced.at("X502_StreamsStop").after, 1u);
  EXPECT_EQ(s.forced.at("X502_StreamsStop").times, 1u);
  // The second X502_Recv line replaces the rule as a whole: code 7 instead of -12, with its own
  // after=2. Unlike a receive failure's code, a forced code may be positive.
  EXPECT_EQ(s.forced.at("X502_Recv").code, 7);
  EXPECT_EQ(s.forced.at("X502_Recv").after, 2u);
  // Left out, times reads as 0, which keeps it distinct from an explicit times=1.
  EXPECT_EQ(s.forced.at("X502_Recv").times, 0u);
  EXPECT_EQ(s.recv_fail_after, 50000u);
  // The line gave only a word count, so the default code stands.
  EXPECT_EQ(s.recv_fail_code, -12);
  EXPECT_EQ(s.overflow_after, 100000u);

  // With a second value on the line, that value takes the place of the default code.
  EXPECT_EQ(sim::parseScenario("recv_fail_after 10 -3\n", "code").recv_fail_code, -3);
}

}  // namespace

// The decoded stream against the scenario's signals, the start conditions and the clock.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "sim_fixture.h"

namespace {

class SimStream : public SimFixture {};

// Internal 2 MHz clock, 2 channels at 1 MHz ADC (a conversion every 2 ticks) and DIN at
// 1 MHz: ADC value i (channel i % 2) and DIN word k are taken at i and k microseconds.
TEST_F(SimStream, DecodedValuesAndDinBitsMatchTheScenario) {
  useScenario(R"(pacing as_fast_as_read
analog_2 sine amp=1.5V freq=1kHz
analog_3 constant -250mV
di1 runs low 10us high 5us
di_syn2 square period=40us duty=0.25 phase=3us
start_in runs high 7us low 6us
din_other_bits 0x0100
)");
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  const Decoded d = receiveWords(api_, h, 6000);
  ASSERT_EQ(d.status, 0);
  ASSERT_EQ(d.adc.size(), 3000u);
  ASSERT_EQ(d.din.size(), 3000u);

  const double code_step = 2.0 / 6000000;  // range 2 V
  for (std::size_t i = 0; i < d.adc.size(); ++i) {
    const double t = static_cast<double>(i) * 1e-6;
    const double expected = i % 2 == 0 ? 1.5 * std::sin(2 * std::numbers::pi * 1000 * t) : -0.25;
    ASSERT_NEAR(d.adc[i], expected, code_step) << "ADC value " << i;
  }
  for (std::size_t k = 0; k < d.din.size(); ++k) {
    uint32_t expected = 0x0100;
    if (k % 15 >= 10) expected |= 0x1;
    if (k >= 3 && (k - 3) % 40 < 10) expected |= 0x22000;
    if (k % 13 < 7) expected |= 0x8000;
    ASSERT_EQ(d.din[k], expected) << "DIN word " << k;
  }
}

// A line that changes 66 times between two DIN samples: sample k (k us) lands 0, 10 or
// 20 ns into the 30 ns cycle, so DI1 reads high, high, low.
TEST_F(SimStream, PatternFasterThanTheSamplingIsStillSampledRight) {
  useScenario("pacing as_fast_as_read\ndi1 square period=30ns duty=0.5\n");
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  const Decoded d = receiveWords(api_, h, 2000);
  ASSERT_EQ(d.din.size(), 1000u);
  for (std::size_t k = 0; k < d.din.size(); ++k) ASSERT_EQ(d.din[k] & 1u, k % 3 != 2 ? 1u : 0u) << "DIN word " << k;
}

// START_IN rises at 13 us and every 50 us after (and at -37 us, before the stream): input 2
// rings from each rise on top of its constant, input 3 rings 7 us later; CH1 is sampled at
// even microseconds, CH2 at odd ones, DIN at every one.
TEST_F(SimStream, GateRingsStartAtEveryRisingEdgeOfStartIn) {
  useScenario(R"(pacing as_fast_as_read
analog_2 constant 100mV
gate_ring_2 amp=1.5V freq=50kHz decay=10us
gate_ring_3 amp=500mV freq=50kHz decay=10us delay=7us
start_in runs low 13us high 20us low 17us
)");
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  const Decoded d = receiveWords(api_, h, 1000);
  ASSERT_EQ(d.status, 0);
  ASSERT_EQ(d.adc.size(), 500u);
  auto ring = [](double amp, double us_since_start) {
    return amp * std::exp(-us_since_start / 10) * std::sin(2 * std::numbers::pi * 0.05 * us_since_start);
  };
  // From the latest rise at or before t - delay.
  auto since = [](double t_us, double delay_us) {
    return t_us - delay_us - (13 + 50 * std::floor((t_us - delay_us - 13) / 50));
  };
  const double code_step = 2.0 / 6000000;
  for (std::size_t i = 0; i < d.adc.size(); ++i) {
    const double t = static_cast<double>(i);
    const double expected = i % 2 == 0 ? 0.1 + ring(1.5, since(t, 0)) : ring(0.5, since(t, 7));
    ASSERT_NEAR(d.adc[i], expected, code_step) << "ADC value " << i;
  }
  // One microsecond into the first ring (14 us) and into the first echo (21 us).
  EXPECT_NEAR(d.adc[14], 0.1 + 1.5 * std::exp(-0.1) * std::sin(0.1 * std::numbers::pi), code_step);
  EXPECT_NEAR(d.adc[21], 0.5 * std::exp(-0.1) * std::sin(0.1 * std::numbers::pi), code_step);
  // The rises the rings start from are those the DIN words show.
  EXPECT_EQ(d.din[12] & 0x8000u, 0u);
  EXPECT_EQ(d.din[13] & 0x8000u, 0x8000u);
  EXPECT_EQ(d.din[62] & 0x8000u, 0u);
  EXPECT_EQ(d.din[63] & 0x8000u, 0x8000u);
}

// A gate that never rises starts no ring: the inputs keep their own signals.
TEST_F(SimStream, GateRingWithoutRisingEdgesAddsNothing) {
  useScenario("pacing as_fast_as_read\nanalog_2 constant 100mV\ngate_ring_2 amp=1V freq=50kHz decay=10us\n"
              "gate_ring_3 amp=1V freq=50kHz decay=10us\nstart_in high\n");
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  const Decoded d = receiveWords(api_, h, 400);
  ASSERT_EQ(d.adc.size(), 200u);
  for (std::size_t i = 0; i < d.adc.size(); ++i)
    ASSERT_NEAR(d.adc[i], i % 2 == 0 ? 0.1 : 0.0, 1e-6) << "ADC value " << i;
}

TEST_F(SimStream, SamplesAreClippedToTheChannelRange) {
  useScenario("pacing as_fast_as_read\nanalog_2 constant 3V\nanalog_3 square amp=9V freq=10kHz\n");
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  const Decoded d = receiveWords(api_, h, 300);
  ASSERT_EQ(d.status, 0);
  ASSERT_EQ(d.adc.size(), 150u);
  EXPECT_DOUBLE_EQ(d.adc[0], 2.0);
  EXPECT_DOUBLE_EQ(d.adc[1], 2.0);    // square high for the first 50 us
  EXPECT_DOUBLE_EQ(d.adc[71], -2.0);  // 71 us: low half
}

TEST_F(SimStream, ProcessDataWritesNoMoreThanTheCapacitiesAndSaysSo) {
  useScenario("pacing as_fast_as_read\nanalog_2 constant 1V\nanalog_3 constant 1V\n");
  X502Handle h = openModule();
  startStream(api_, h, StreamSetup{});
  std::vector<uint32_t> raw(300);
  ASSERT_EQ(api_.X502_Recv(h, raw.data(), 300, 20), 300);

  // 150 ADC values and 150 DIN words in these 300 raw words.
  std::vector<double> adc(150, -99.0);
  std::vector<uint32_t> din(150, 0xDEADu);
  uint32_t adc_count = 100, din_count = 150;
  const int32_t status = api_.X502_ProcessData(h, raw.data(), 300, 1, adc.data(), &adc_count, din.data(), &din_count);
  EXPECT_NE(status, 0);
  EXPECT_EQ(adc_count, 100u);
  EXPECT_DOUBLE_EQ(adc[99], 1.0);
  EXPECT_DOUBLE_EQ(adc[100], -99.0);
  EXPECT_LE(din_count, 101u);

  // Without flag 1 the values are the raw codes: 1 V of 2 V full scale.
  adc_count = 150, din_count = 150;
  ASSERT_EQ(api_.X502_ProcessData(h, raw.data(), 300, 0, adc.data(), &adc_count, din.data(), &din_count), 0);
  EXPECT_EQ(adc_count, 150u);
  EXPECT_EQ(din_count, 150u);
  EXPECT_DOUBLE_EQ(adc[0], 3000000.0);
}

// X502_ProcessData against the plain decoding, one word at a time with every check in turn,
// on blocks of any words of both kinds, sixteen channels on all six ranges, and one bad word
// or one buffer running full anywhere: the same status, counts and bits, and nothing
// written past the counts.
struct DecodeCase {
  const char* name;
  int32_t status = 0;
  uint32_t words = 1000;
  uint32_t bad_at = UINT32_MAX;  // where bad_word replaces the block's word, if anywhere
  uint32_t bad_word = 0;
  uint32_t adc_capacity = 1000;
  uint32_t din_capacity = 1000;
  uint32_t flags = 1;
  bool adc_buffer = true;
  bool bad_after_full_adc_buffer = false;  // bad_word right after the ADC word that fills the buffer
  bool exact_capacities = false;           // buffers of exactly the block's counts
};

void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

struct PlainDecoding {
  std::vector<double> adc;
  std::vector<uint32_t> din;
  int32_t status = 0;
};

PlainDecoding decodePlainly(const std::vector<uint32_t>& raw, uint32_t adc_capacity, uint32_t din_capacity,
                            bool volts) {
  constexpr std::array<double, 6> range_volts = {10.0, 5.0, 2.0, 1.0, 0.5, 0.2};
  PlainDecoding d;
  for (const uint32_t word : raw) {
    if ((word & 0x80000000u) == 0) {
      if (d.adc.size() == adc_capacity) return d.status = -9, d;
      if ((word & 0x70000000u) != 0) return d.status = -10, d;
      const int32_t code = static_cast<int32_t>((word & 0xFFFFFFu) << 8) >> 8;
      const double range = range_volts[((word >> 24) & 0xFu) % 6];
      d.adc.push_back(volts ? code * range / 6000000.0 : code);
    } else if ((word & 0xC0000000u) == 0x80000000u) {
      if (d.din.size() == din_capacity) return d.status = -9, d;
      if ((word & 0x3FFC0000u) != 0) return d.status = -10, d;
      d.din.push_back(word & 0x3FFFFu);
    } else {
      return d.status = word == 0xC0000000u ? -11 : -10, d;
    }
  }
  return d;
}

class SimDecode : public SimFixture, public testing::WithParamInterface<DecodeCase> {};

TEST_P(SimDecode, MatchesThePlainDecodingWordForWord) {
  const DecodeCase& c = GetParam();
  useScenario("pacing as_fast_as_read\n");
  X502Handle h = openModule();
  ASSERT_EQ(api_.X502_SetLChannelCount(h, 16), 0);
  for (uint32_t ch = 0; ch < 16; ++ch) ASSERT_EQ(api_.X502_SetLChannel(h, ch, ch, 1, ch % 6, 1), 0);
  ASSERT_EQ(api_.X502_StreamsEnable(h, 3), 0);
  ASSERT_EQ(api_.X502_StreamsStart(h), 0);

  std::mt19937 random(7);
  std::vector<uint32_t> raw(c.words);
  for (uint32_t& word : raw)
    word = random() % 3 != 0 ? (random() % 16) << 24 | (random() & 0xFFFFFFu) : 0x80000000u | (random() & 0x3FFFFu);
  if (c.bad_at < c.words) raw[c.bad_at] = c.bad_word;
  uint32_t adc_capacity = c.adc_capacity, din_capacity = c.din_capacity;
  const PlainDecoding all = decodePlainly(raw, UINT32_MAX, UINT32_MAX, false);
  if (c.exact_capacities) {
    adc_capacity = static_cast<uint32_t>(all.adc.size());
    din_capacity = static_cast<uint32_t>(all.din.size());
  }
  if (c.bad_after_full_adc_buffer) {
    uint32_t adc_words = 0, i = 0;
    while (adc_words < adc_capacity) adc_words += (raw.at(i++) & 0x80000000u) == 0 ? 1 : 0;
    raw.at(i) = c.bad_word;
  }
  const PlainDecoding want = decodePlainly(raw, c.adc_buffer ? adc_capacity : 0, din_capacity, c.flags & 1u);
  ASSERT_EQ(want.status, c.status) << "the case should end as its name says";

  constexpr double untouched = -99.0;
  std::vector<double> adc(adc_capacity + 1, untouched);
  std::vector<uint32_t> din(din_capacity + 1, 0xDEADu);
  uint32_t adc_count = adc_capacity, din_count = din_capacity;
  const int32_t status = api_.X502_ProcessData(h, raw.data(), c.words, c.flags, c.adc_buffer ? adc.data() : nullptr,
                                               &adc_count, din.data(), &din_count);
  EXPECT_EQ(status, want.status);
  ASSERT_EQ(adc_count, want.adc.size());
  ASSERT_EQ(din_count, want.din.size());
  for (std::size_t i = 0; i < want.adc.size(); ++i)
    ASSERT_EQ(std::bit_cast<uint64_t>(adc[i]), std::bit_cast<uint64_t>(want.adc[i])) << "ADC value " << i;
  for (std::size_t i = 0; i < want.din.size(); ++i) ASSERT_EQ(din[i], want.din[i]) << "DIN word " << i;
  for (std::size_t i = want.adc.size(); i < adc.size(); ++i) ASSERT_EQ(adc[i], untouched) << "ADC slot " << i;
  for (std::size_t i = want.din.size(); i < din.size(); ++i) ASSERT_EQ(din[i], 0xDEADu) << "DIN slot " << i;
}

// About two thirds of the 1000 words are ADC words.
INSTANTIATE_TEST_SUITE_P(
    Blocks, SimDecode,
    testing::Values(DecodeCase{.name = "whole_block_in_volts"}, DecodeCase{.name = "whole_block_in_codes", .flags = 0},
                    DecodeCase{.name = "empty_block", .words = 0},
                    DecodeCase{.name = "adc_buffer_full_midway", .status = -9, .adc_capacity = 300},
                    DecodeCase{.name = "din_buffer_full_midway", .status = -9, .din_capacity = 150},
                    DecodeCase{.name = "buffers_just_large_enough", .exact_capacities = true},
                    DecodeCase{.name = "no_adc_buffer", .status = -9, .adc_buffer = false},
                    DecodeCase{.name = "invalid_adc_word_first", .status = -10, .bad_at = 0, .bad_word = 0x10000005u},
                    DecodeCase{.name = "invalid_adc_word_midway", .status = -10, .bad_at = 700, .bad_word = 0x40123456u},
                    DecodeCase{.name = "invalid_din_word_midway", .status = -10, .bad_at = 513, .bad_word = 0x80040001u},
                    DecodeCase{.name = "overflow_midway", .status = -11, .bad_at = 256, .bad_word = 0xC0000000u},
                    DecodeCase{.name = "unknown_word_last", .status = -10, .bad_at = 999, .bad_word = 0xC0000001u},
                    DecodeCase{.name = "buffer_full_before_a_bad_word", .status = -9, .bad_at = 900, .bad_word = 0xC0000000u,
                               .adc_capacity = 400},
                    DecodeCase{.name = "bad_word_before_the_buffer_is_full", .status = -10, .bad_at = 200, .bad_word = 0x20000000u,
                               .adc_capacity = 400},
                    DecodeCase{.name = "overflow_once_the_adc_buffer_is_full", .status = -11, .bad_word = 0xC0000000u,
                               .adc_capacity = 300, .bad_after_full_adc_buffer = true},
                    // A full buffer is said before a bad word of its kind.
                    DecodeCase{.name = "invalid_adc_word_once_the_adc_buffer_is_full", .status = -9,
                               .bad_word = 0x10000000u, .adc_capacity = 300, .bad_after_full_adc_buffer = true},
                    DecodeCase{.name = "invalid_din_word_once_the_adc_buffer_is_full", .status = -10, .bad_word = 0x80100000u,
                               .adc_capacity = 300, .flags = 0, .bad_after_full_adc_buffer = true}),
    [](const testing::TestParamInfo<DecodeCase>& param_info) { return std::string(param_info.param.name); });

// A sine at 100 Hz rises monotonically for 2.5 ms, so the first value tells when the
// stream began (within one microsecond tick).
double startSeconds(const Decoded& d) { return std::asin(d.adc.at(0)) / (2 * std::numbers::pi * 100); }

struct StartCase {
  const char* name;
  uint32_t start_mode;
  uint32_t sync_mode;
  double expected_start;  // seconds
};

class StartCondition : public SimFixture, public testing::WithParamInterface<StartCase> {};

TEST_P(StartCondition, HoldsTheStreamUntilItsEdge) {
  const StartCase& c = GetParam();
  useScenario(R"(pacing as_fast_as_read
clock conv_in
clock_hz 2MHz
analog_2 sine amp=1V freq=100Hz
start_in runs low 300us high 1ms
di_syn1 runs high 200us low 650us high 1ms
di_syn2 runs low 700us high 400us low 1ms
)");
  X502Handle h = openModule();
  StreamSetup setup;
  setup.sync_mode = c.sync_mode;
  setup.start_mode = c.start_mode;
  setup.ext_ref_hz = 1000000;  // accepted, so the dividers divide 1 MHz; the clock runs at 2 MHz
  setup.adc_hz = 1000000;
  setup.frame_hz = 500000;
  setup.range = 1;  // +/-5 V
  startStream(api_, h, setup);
  const Decoded d = receiveWords(api_, h, 3000);
  ASSERT_EQ(d.status, 0);
  ASSERT_FALSE(d.adc.empty());
  EXPECT_NEAR(startSeconds(d), c.expected_start, 0.2e-6);  // less than one 0.5 us tick
}

INSTANTIATE_TEST_SUITE_P(
    Modes, StartCondition,
    testing::Values(StartCase{"immediate", 0, 1, 0.0}, StartCase{"start_in_rise", 1, 1, 300e-6},
                    // DI_SYN1 is high at 0 without an edge there (its cycle ends high).
                    StartCase{"di_syn1_rise", 2, 1, 850e-6}, StartCase{"di_syn1_fall", 3, 1, 200e-6},
                    StartCase{"di_syn2_rise", 6, 1, 700e-6}, StartCase{"di_syn2_fall", 7, 1, 1100e-6},
                    StartCase{"internal_clock_di_syn1_rise", 2, 0, 850e-6}),
    [](const testing::TestParamInfo<StartCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(SimStream, StartOnTheClockLineIsMetByItsFirstTick) {
  useScenario("pacing as_fast_as_read\nclock di_syn1\nanalog_2 sine amp=1V freq=100Hz\n");
  X502Handle h = openModule();
  StreamSetup setup;
  setup.sync_mode = 2;
  setup.start_mode = 3;
  setup.ext_ref_hz = 1000000;
  setup.range = 1;
  startStream(api_, h, setup);
  const Decoded d = receiveWords(api_, h, 100);
  ASSERT_EQ(d.adc.size(), 50u);
  EXPECT_NEAR(startSeconds(d), 0.0, 1e-7);
}

TEST_F(SimStream, StartEdgeThatNeverComesGivesNoData) {
  useScenario("pacing as_fast_as_read\nstart_in low\n");
  X502Handle h = openModule();
  StreamSetup setup;
  setup.start_mode = 1;
  startStream(api_, h, setup);
  std::vector<uint32_t> raw(100);
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 100, 30), 0);
  uint32_t ready = 99;
  EXPECT_EQ(api_.X502_GetRecvReadyCount(h, &ready), 0);
  EXPECT_EQ(ready, 0u);
}

TEST_F(SimStream, RealTimeStartWaitsForTheEdgeInWallTime) {
  useScenario("start_in runs low 400ms high 1s\n");
  X502Handle h = openModule();
  StreamSetup setup;
  setup.start_mode = 1;
  startStream(api_, h, setup);
  std::vector<uint32_t> raw(1024);
  EXPECT_EQ(api_.X502_Recv(h, raw.data(), 1024, 100), 0);
  int32_t got = 0;
  for (int i = 0; i < 40 && got == 0; ++i) got = api_.X502_Recv(h, raw.data(), 1024, 50);
  EXPECT_EQ(got, 1024);
}

struct ClockCase {
  const char* name;
  const char* scenario;
  uint32_t sync_mode;
  uint64_t expected_words;  // within the first 100000 asked for
};

class ExternalClock : public SimFixture, public testing::WithParamInterface<ClockCase> {};

// Declared 1 MHz and dividers of 1: each tick of the clock brings one ADC and one DIN word.
TEST_P(ExternalClock, DrivesTheStreamOnlyOnTheSelectedLineAndWhileItRuns) {
  const ClockCase& c = GetParam();
  useScenario(std::string("pacing as_fast_as_read\n") + c.scenario);
  X502Handle h = openModule();
  StreamSetup setup;
  setup.sync_mode = c.sync_mode;
  setup.ext_ref_hz = 1000000;
  setup.adc_hz = 1000000;
  setup.frame_hz = 500000;
  setup.din_hz = 1000000;
  startStream(api_, h, setup);
  const Decoded d = receiveWords(api_, h, 100000, 4096, 10);
  EXPECT_EQ(d.raw_words, c.expected_words);
}

INSTANTIATE_TEST_SUITE_P(
    Wiring, ExternalClock,
    testing::Values(ClockCase{"on_di_syn1", "clock di_syn1\n", 2, 100000},
                    ClockCase{"falling_edge_same_line", "clock di_syn1\n", 3, 100000},
                    ClockCase{"on_conv_in", "clock conv_in\n", 1, 100000},
                    ClockCase{"on_di_syn2", "clock di_syn2\n", 6, 100000},
                    ClockCase{"wrong_line", "clock conv_in\n", 2, 0}, ClockCase{"absent", "clock none\n", 2, 0},
                    // 1 ms of a 1 MHz clock: 1000 ticks, two words each.
                    ClockCase{"stops_after_a_time", "clock di_syn1\nclock_stop_after 1ms\n", 2, 2000},
                    ClockCase{"stops_after_a_length", "clock di_syn1\nstream_length 12345\n", 2, 12345}),
    [](const testing::TestParamInfo<ClockCase>& param_info) { return std::string(param_info.param.name); });

TEST_F(SimStream, ClockHzOverridesTheDeclaredFrequency) {
  useScenario("pacing as_fast_as_read\nclock di_syn1\nclock_hz 500kHz\nstart_in square period=100us duty=0.5\n");
  X502Handle h = openModule();
  StreamSetup setup;
  setup.sync_mode = 2;
  setup.ext_ref_hz = 1000000;
  setup.adc_hz = 1000000;
  setup.frame_hz = 500000;
  setup.din_hz = 1000000;
  startStream(api_, h, setup);
  const Decoded d = receiveWords(api_, h, 3000);
  ASSERT_EQ(d.din.size(), 1500u);
  // At 500 kHz a 50 us high half holds 25 DIN words, not 50.
  int run = 0;
  while ((d.din[static_cast<std::size_t>(run)] & 0x8000u) != 0) ++run;
  EXPECT_EQ(run, 25);
}

}  // namespace

// Effective rates as the module writes them back, and the stream that follows them.
#include <gtest/gtest.h>

#include "sim_fixture.h"

namespace {

struct RateCase {
  const char* name;
  uint32_t sync_mode;
  double ext_ref_hz;  // declared before the requests; -1: not declared
  uint32_t ref_hz;
  uint32_t channels;
  double adc_request, frame_request;  // frame_request -1: null pointer
  double din_request;
  double adc, frame, din;  // written back
};

class WrittenBackRates : public SimFixture, public testing::WithParamInterface<RateCase> {};

TEST_P(WrittenBackRates, FollowTheDividers) {
  const RateCase& c = GetParam();
  X502Handle h = openModule();
  ASSERT_EQ(api_.X502_SetSyncMode(h, c.sync_mode), 0);
  ASSERT_EQ(api_.X502_SetRefFreq(h, c.ref_hz), 0);
  if (c.ext_ref_hz > 0) api_.X502_SetExtRefFreqValue(h, c.ext_ref_hz);
  ASSERT_EQ(api_.X502_SetLChannelCount(h, c.channels), 0);

  double adc = c.adc_request, frame = c.frame_request;
  ASSERT_EQ(api_.X502_SetAdcFreq(h, &adc, c.frame_request < 0 ? nullptr : &frame), 0);
  EXPECT_DOUBLE_EQ(adc, c.adc);
  if (c.frame_request >= 0) {
    EXPECT_DOUBLE_EQ(frame, c.frame);
  }
  double read_adc = 0, read_frame = 0;
  ASSERT_EQ(api_.X502_GetAdcFreq(h, &read_adc, &read_frame), 0);
  EXPECT_DOUBLE_EQ(read_adc, c.adc);
  EXPECT_DOUBLE_EQ(read_frame, c.frame);
  double din = c.din_request;
  ASSERT_EQ(api_.X502_SetDinFreq(h, &din), 0);
  EXPECT_DOUBLE_EQ(din, c.din);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenBackRates,
    testing::Values(
        RateCase{"internal_2mhz_exact", 0, -1, 2000000, 2, 125000, 62500, 125000, 125000, 62500, 125000},
        RateCase{"internal_1500khz", 0, -1, 1500000, 2, 100000, 50000, 100000, 100000, 50000, 100000},
        RateCase{"internal_nearest_divider", 0, -1, 2000000, 2, 300000, 150000, 300000, 2000000.0 / 7, 1000000.0 / 7,
                 2000000.0 / 7},
        RateCase{"maximum_speed", 0, -1, 2000000, 2, 2000000, -1, 2000000, 2000000, 1000000, 2000000},
        // Half the ADC rate as frame rate with one channel: one idle slot per frame.
        RateCase{"one_channel_half_frame", 0, -1, 2000000, 1, 125000, 62500, 125000, 125000, 62500, 125000},
        RateCase{"external_declared", 2, 125000, 2000000, 2, 125000, 62500, 125000, 125000, 62500, 125000},
        RateCase{"external_quarter", 2, 1000000, 2000000, 2, 250000, 125000, 500000, 250000, 125000, 500000},
        // Refused: the dividers keep dividing the last accepted value, 2 MHz by default.
        RateCase{"external_refused", 2, 2000000, 2000000, 2, 2000000, 1000000, 2000000, 2000000, 1000000, 2000000}),
    [](const testing::TestParamInfo<RateCase>& param_info) { return std::string(param_info.param.name); });

struct DetuneCase {
  const char* name;
  const char* setting;
  uint32_t sync_mode;
  double ext_ref_hz;  // -1: internal 2 MHz reference
  double din_request;
  double din;  // written back
};

void PrintTo(const DetuneCase& c, std::ostream* os) { *os << c.name; }

class DetunedDinRate : public SimFixture, public testing::WithParamInterface<DetuneCase> {};

// The DIN rate alone moves; the ADC rates still follow their dividers.
TEST_P(DetunedDinRate, IsWrittenBackOffTheDivider) {
  const DetuneCase& c = GetParam();
  useScenario(std::string(c.setting) + "\n");
  X502Handle h = openModule();
  ASSERT_EQ(api_.X502_SetSyncMode(h, c.sync_mode), 0);
  if (c.ext_ref_hz > 0) {
    ASSERT_EQ(api_.X502_SetExtRefFreqValue(h, c.ext_ref_hz), 0);
  }
  ASSERT_EQ(api_.X502_SetLChannelCount(h, 2), 0);
  double adc = c.din_request, frame = c.din_request / 2;
  ASSERT_EQ(api_.X502_SetAdcFreq(h, &adc, &frame), 0);
  EXPECT_DOUBLE_EQ(adc, c.din_request);
  double din = c.din_request;
  ASSERT_EQ(api_.X502_SetDinFreq(h, &din), 0);
  EXPECT_DOUBLE_EQ(din, c.din);
  double read_adc = 0, read_frame = 0;
  ASSERT_EQ(api_.X502_GetAdcFreq(h, &read_adc, &read_frame), 0);
  EXPECT_DOUBLE_EQ(read_adc, c.din_request);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetunedDinRate,
    testing::Values(DetuneCase{"hertz_up", "din_rate_error 0.5Hz", 2, 125000, 125000, 125000.5},
                    DetuneCase{"hertz_down", "din_rate_error -0.6Hz", 2, 125000, 125000, 124999.4},
                    DetuneCase{"kilohertz_on_a_divider", "din_rate_error 2kHz", 0, -1, 1000000, 1002000},
                    DetuneCase{"relative", "din_rate_error -3ppm", 0, -1, 2000000, 1999994},
                    DetuneCase{"later_line_wins", "din_rate_error 5ppm\ndin_rate_error 1Hz", 0, -1, 2000000, 2000001}),
    [](const testing::TestParamInfo<DetuneCase>& param_info) { return std::string(param_info.param.name); });

struct DetunedStreamCase {
  const char* name;
  const char* setting;
  double din_request;  // -1: the DIN divider left at 1, never set by a rate
  double din_per_adc;
};

void PrintTo(const DetunedStreamCase& c, std::ostream* os) { *os << c.name; }

class DetunedDinStream : public SimFixture, public testing::WithParamInterface<DetunedStreamCase> {};

// One channel at 1 MHz on the 2 MHz internal reference: DIN words come at the detuned rate
// however the DIN divider was set, even faster than the ticks of the clock.
TEST_P(DetunedDinStream, CarriesDinWordsAtTheDetunedRate) {
  const DetunedStreamCase& c = GetParam();
  useScenario(std::string("pacing as_fast_as_read\n") + c.setting + "\n");
  X502Handle h = openModule();
  StreamSetup setup;
  setup.channels = 1;
  setup.adc_hz = 1000000;
  setup.frame_hz = 1000000;
  setup.din_hz = c.din_request;
  startStream(api_, h, setup);
  const Decoded d = receiveWords(api_, h, 600000);
  ASSERT_EQ(d.status, 0);
  ASSERT_EQ(d.raw_words, 600000u);
  EXPECT_NEAR(static_cast<double>(d.din.size()), c.din_per_adc * static_cast<double>(d.adc.size()), 2.0)
      << d.adc.size() << " ADC words";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DetunedDinStream,
    testing::Values(DetunedStreamCase{"one_percent_up", "din_rate_error 10kHz", 1000000, 1.01},
                    DetunedStreamCase{"one_percent_down", "din_rate_error -10000ppm", 1000000, 0.99},
                    DetunedStreamCase{"above_the_tick_rate", "din_rate_error 1kHz", -1, 2.001}),
    [](const testing::TestParamInfo<DetunedStreamCase>& param_info) { return std::string(param_info.param.name); });

class ModuleRates : public SimFixture {};

// A bare number could mean hertz or a fraction; the scenario is refused rather than guessed.
TEST_F(ModuleRates, DetuneWithoutAUnitIsRefused) {
  useScenario("din_rate_error 5\n");
  EXPECT_EQ(api_.X502_Create(), nullptr);
  useScenario("din_rate_error 5Hz\n");
  X502Handle h = api_.X502_Create();
  EXPECT_NE(h, nullptr);
  if (h != nullptr) api_.X502_Free(h);
}

// A detune that would stop the DIN clock is refused, by the rate request without touching
// the divider, and at the start for a divider set directly.
TEST_F(ModuleRates, DetuneBelowZeroHertzIsRefused) {
  useScenario("din_rate_error -200kHz\n");
  X502Handle h = openModule();
  double din = 125000;
  EXPECT_EQ(api_.X502_SetDinFreq(h, &din), -2);
  EXPECT_EQ(din, 125000);
  ASSERT_EQ(api_.X502_StreamsEnable(h, 3), 0);
  EXPECT_EQ(api_.X502_StreamsStart(h), 0);  // the divider is still 1: 2 MHz - 200 kHz
  ASSERT_EQ(api_.X502_StreamsStop(h), 0);
  ASSERT_EQ(api_.X502_SetDinFreqDivider(h, 16), 0);
  EXPECT_EQ(api_.X502_StreamsStart(h), -2);
}

}  // namespace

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

class ModuleRates : public SimFixture {};

TEST_F(ModuleRates, ExternalReferenceAboveOnePointFiveMegahertzIsRefused) {
  X502Handle h = openModule();
  EXPECT_EQ(api_.X502_SetExtRefFreqValue(h, 1500000), 0);
  EXPECT_NE(api_.X502_SetExtRefFreqValue(h, 1500001), 0);
  EXPECT_NE(api_.X502_SetExtRefFreqValue(h, 2000000), 0);
}

TEST_F(ModuleRates, DividersSetDirectlyShowInTheReadBack) {
  X502Handle h = openModule();
  ASSERT_EQ(api_.X502_SetSyncMode(h, 2), 0);
  ASSERT_EQ(api_.X502_SetExtRefFreqValue(h, 1000000), 0);
  ASSERT_EQ(api_.X502_SetLChannelCount(h, 2), 0);
  ASSERT_EQ(api_.X502_SetAdcFreqDivider(h, 4), 0);
  ASSERT_EQ(api_.X502_SetAdcInterframeDelay(h, 3), 0);
  double adc = 0, frame = 0;
  ASSERT_EQ(api_.X502_GetAdcFreq(h, &adc, &frame), 0);
  EXPECT_DOUBLE_EQ(adc, 250000);
  EXPECT_DOUBLE_EQ(frame, 50000);
  EXPECT_NE(api_.X502_SetAdcFreqDivider(h, 0), 0);
  EXPECT_NE(api_.X502_SetDinFreqDivider(h, 0), 0);
}

// The gate tool's fixed scheme, with a refused 2 MHz declaration: the wired clock still
// runs at 2 MHz, so each 25 us high half of a 20 kHz gate holds 25 DIN words (1 MHz).
TEST_F(ModuleRates, RefusedDeclarationStillClocksTheStreamAtTheDeclaredFrequency) {
  useScenario(
      "clock di_syn1\nclock_hz declared\nstart_in square freq=20kHz duty=0.5 phase=10us\n"
      "pacing as_fast_as_read\n");
  X502Handle h = openModule();
  ASSERT_EQ(api_.X502_SetSyncMode(h, 2), 0);
  ASSERT_EQ(api_.X502_SetSyncStartMode(h, 0), 0);
  ASSERT_NE(api_.X502_SetExtRefFreqValue(h, 2000000), 0);
  ASSERT_EQ(api_.X502_SetLChannelCount(h, 2), 0);
  ASSERT_EQ(api_.X502_SetLChannel(h, 0, 2, 1, 1, 1), 0);
  ASSERT_EQ(api_.X502_SetLChannel(h, 1, 3, 1, 1, 1), 0);
  ASSERT_EQ(api_.X502_SetAdcFreqDivider(h, 1), 0);
  ASSERT_EQ(api_.X502_SetAdcInterframeDelay(h, 0), 0);
  ASSERT_EQ(api_.X502_SetDinFreqDivider(h, 2), 0);
  ASSERT_EQ(api_.X502_StreamsEnable(h, 3), 0);
  ASSERT_EQ(api_.X502_StreamsStart(h), 0);

  const Decoded d = receiveWords(api_, h, 3000);
  ASSERT_EQ(d.status, 0);
  // Two ADC words (one frame) per DIN word.
  ASSERT_EQ(d.din.size(), 1000u);
  EXPECT_EQ(d.adc.size(), 2000u);
  std::vector<int> high_runs;
  int run = 0;
  for (std::size_t i = 0; i < d.din.size(); ++i) {
    const bool high = (d.din[i] & 0x8000u) != 0;
    if (high) ++run;
    if (!high && run > 0) high_runs.push_back(run), run = 0;
  }
  ASSERT_GE(high_runs.size(), 10u);
  for (int length : high_runs) EXPECT_EQ(length, 25);
  EXPECT_EQ((d.din[0] & 0x8000u), 0u);  // low until the first rise at 10 us
  EXPECT_NE((d.din[10] & 0x8000u), 0u);
}

}  // namespace

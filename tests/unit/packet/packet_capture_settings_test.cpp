// The "Capture settings:" block, channel names and the frame limit, on fixed rates.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <string>

#include "packet/capture_settings.h"
#include "packet/packet_device_setup.h"
#include "support/expected_texts.h"

namespace {

// Joins the head and the tail, which are printed by separate calls, so the tests can check the
// block as one text. The order matters, because the hardware start note must come out last.
std::string settingsBlock(const PacketToolConfig& config, const DeviceRates& rates, uint64_t max_frames) {
  std::ostringstream out;
  printCaptureSettingsHead(out, config, rates, max_frames);
  printCaptureSettingsTail(out, config);
  return out.str();
}

// An untouched configuration must reproduce the shared expected text, so changing a default means
// changing that text too.
TEST(CaptureSettings, DefaultsWithAnExternalClock) {
  EXPECT_EQ(settingsBlock(PacketToolConfig{}, DeviceRates{125000.0, 62500.0, 125000.0, false}, 6250),
            packetDefaultSettings("continuous until Ctrl+C"));
}

// Sets nearly every option away from its default. Zero has a meaning of its own in two of them: a
// live update period of 0 prints as "every packet", and an SVG history of 0 as unbounded.
TEST(CaptureSettings, InternalClockAtMaximumSpeedOneChannel) {
  PacketToolConfig config;
  config.clock = SyncMode::internal;
  config.start = SyncMode::internal;
  config.stop = StopMode::frames;
  config.channels = 1;
  config.mode = InputMode::common_ground;
  // Channel numbers count from 0 and the Y inputs begin at 16 in common ground mode, so 17 prints
  // as Y2.
  config.ch1 = 17;
  config.range = AdcRange::v10;
  config.di1 = Di1Mode::trace;
  config.duration_ms = 2.5;
  config.packet_limit = 5;
  config.live_update_period_ms = 0;
  config.svg_history_packets = 0;
  config.csv = "out/a.csv";
  config.live_html = "page.html";
  config.live_json = "data.json";
  // Rates print with six significant digits, so 2000000.0 becomes 2e+06, while the reference clock
  // prints in full. The total input rate is the sum of the ADC and DIN clocks, 4e+06 words/s. The
  // final true adds "maximum ADC speed".
  const std::string block = settingsBlock(config, DeviceRates{2000000.0, 2000000.0, 2000000.0, true}, 5000);
  EXPECT_NE(block.find("  clock source: internal\n  start source: immediate\n  stop source: target_frames\n"
                       "  sample clock: 2e+06 Hz (internal ref 2000000 Hz), maximum ADC speed\n"
                       "  DIN clock: 2e+06 Hz\n  ADC+DIN total input rate: 4e+06 words/s\n"
                       "  ADC logical channels: 1\n  per-channel frame rate: 2e+06 Hz\n  duration: 2.5 ms\n"
                       "  packet limit: 5 packet(s)\n  live update period: every packet\n"
                       "  channel 1: Y2\n  channel 2: disabled\n  DI1 handling: trace\n  ADC range: +/-10 V\n"),
            std::string::npos)
      << block;
  EXPECT_NE(block.find("  live plot html: page.html\n  live plot data: data.json\n"), std::string::npos);
  EXPECT_NE(block.find("  SVG history packets kept in RAM: all (unbounded)\n"), std::string::npos);
}

// With the last rate field false the sample clock line ends after the reference clock. 100000
// still fits six digits and prints plainly, and conv_in shows under the name start_in.
TEST(CaptureSettings, InternalClockWithAnExplicitRate) {
  PacketToolConfig config;
  config.clock = SyncMode::internal;
  config.start = SyncMode::conv_in;
  config.internal_ref_hz = 1500000;
  const std::string block = settingsBlock(config, DeviceRates{100000.0, 50000.0, 100000.0, false}, 5000);
  EXPECT_NE(block.find("  start source: start_in\n  stop source: di_syn2_fall\n"
                       "  sample clock: 100000 Hz (internal ref 1500000 Hz)\n"),
            std::string::npos)
      << block;
}

// A start the module waits for gives one packet whatever the limit says, and the block says so
// after its last line.
TEST(CaptureSettings, HardwareStartSaysTheRunTakesOnePacket) {
  // All six start modes are listed, so the note is checked both where it must appear and where it
  // must not. The two DI_SYN2 edges belong with the immediate start: they can open packet after
  // packet.
  const struct {
    SyncMode start;
    bool one_packet;
  } cases[] = {{SyncMode::conv_in, true},       {SyncMode::di_syn1_rise, true},  {SyncMode::di_syn1_fall, true},
               {SyncMode::internal, false},     {SyncMode::di_syn2_rise, false}, {SyncMode::di_syn2_fall, false}};
  for (const auto& c : cases) {
    // 0 means no limit and 5 asks for more than one packet; neither may change whether the note
    // appears.
    for (const uint32_t packet_limit : {0u, 5u}) {
      PacketToolConfig config;
      config.clock = SyncMode::internal;
      config.start = c.start;
      config.packet_limit = packet_limit;
      const std::string block = settingsBlock(config, DeviceRates{125000.0, 62500.0, 125000.0, false}, 6250);
      const std::string tail = "  SVG history packets kept in RAM: 50\n";
      // Matching the end of the block, not just searching in it, also proves that nothing follows
      // the history line when there is no note.
      EXPECT_TRUE(block.ends_with(c.one_packet ? tail + "Hardware start: the run ends after its one packet\n" : tail))
          << syncModeName(c.start, true) << ", packet_limit:" << packet_limit << "\n" << block;
    }
  }
}

// Channel numbers are zero-based and the printed names one-based. Differential channel 2 pairs X3
// with Y3, while common ground runs through X1 to X16 for 0 to 15 and then Y1 to Y16 for 16 to 31.
TEST(PhysicalChannelName, ByInputMode) {
  EXPECT_EQ(physicalChannelName(InputMode::differential, 0), "X1-Y1");
  EXPECT_EQ(physicalChannelName(InputMode::differential, 2), "X3-Y3");
  EXPECT_EQ(physicalChannelName(InputMode::differential, 15), "X16-Y16");
  EXPECT_EQ(physicalChannelName(InputMode::common_ground, 0), "X1");
  EXPECT_EQ(physicalChannelName(InputMode::common_ground, 15), "X16");
  EXPECT_EQ(physicalChannelName(InputMode::common_ground, 16), "Y1");
  EXPECT_EQ(physicalChannelName(InputMode::common_ground, 31), "Y16");
}

// The limit is duration in ms times frame rate over 1000, rounded: 100 ms at 125000 frames/s gives
// 12500.
TEST(MaxFrames, RoundsHalvesAwayFromZeroAndIsAtLeastOne) {
  EXPECT_EQ(maxFramesFor(100.0, 125000.0), 12500u);
  EXPECT_EQ(maxFramesFor(100.0, 62500.0), 6250u);
  // 0.0625 frames would round to 0, but a packet needs at least one frame, so the result is raised
  // to 1.
  EXPECT_EQ(maxFramesFor(0.001, 62500.0), 1u);
  // Rounding halves to even would give 2 here, so this case tells the two rules apart; 1.5 gives 2
  // under both.
  EXPECT_EQ(maxFramesFor(0.02, 125000.0), 3u);    // 2.5 frames
  EXPECT_EQ(maxFramesFor(0.012, 125000.0), 2u);   // 1.5 frames
  EXPECT_EQ(maxFramesFor(0.0001, 1000.0), 1u);
  // A product beyond the range of uint64_t has to saturate, since converting such a double to an
  // integer is undefined in C++.
  EXPECT_EQ(maxFramesFor(1e300, 125000.0), std::numeric_limits<uint64_t>::max());
}

}  // namespace

/*
 * Turns the configured clock and gate rates into text for the user: a settings block written to
 * the caller's stream, and a window-length warning returned for the caller to print. Both take the
 * expected count from expectedFramesPerWindow, so their figures agree.
 */
#include "gate/gate_capture_settings.h"

#include <cmath>
#include <sstream>

#include "shared/argument_values.h"

namespace {

// Every mode but di_syn1_fall, SyncMode::internal included, prints as di_syn1_rise.
const char* clockName(SyncMode clock) { return clock == SyncMode::di_syn1_fall ? "di_syn1_fall" : "di_syn1_rise"; }

}  // namespace

std::string windowLengthWarning(const GateToolConfig& config, std::size_t samples) {
  const double expected = expectedFramesPerWindow(config);
  // With clock_hz 2000000 and gate_hz 1000, expected is 1000000 / 2000 = 500 and the tolerance
  // 100: 400 and 600 samples still pass, 399 and 601 warn.
  if (std::abs(static_cast<double>(samples) - expected) <= 0.2 * expected) return "";
  // The expected count as the settings block gave it.
  std::ostringstream line;
  line << "Warning: windows hold " << samples << " samples, expected " << expected
       << " from clock_hz and gate_hz; time_us follows clock_hz\n";
  return line.str();
}

void printGateCaptureSettings(std::ostream& out, const GateToolConfig& config) {
  const double frame_rate = gateFrameRate(config);
  // Half a gate period in microseconds: gate_hz 1000 gives 500.
  const double expected_high_us = 1000000 / (2 * config.gate_hz);
  const double expected_frames = expectedFramesPerWindow(config);
  out << "Capture settings:\n"
      << "  clock source: " << clockName(config.clock) << '\n'
      << "  gate source: start_in (read from synchronous DIN)\n"
      << "  sample clock: " << config.clock_hz << " Hz\n"
      << "  per-channel frame rate: " << frame_rate << " Hz\n"
      << "  gate frequency: " << config.gate_hz << " Hz\n"
      << "  expected high window: " << expected_high_us << " us\n"
      << "  expected frames per window: " << expected_frames << '\n'
      << "  channel 1: " << differentialChannelName(config.ch1) << '\n'
      << "  channel 2: " << differentialChannelName(config.ch2) << '\n'
      << "  ADC range: +/-" << adcRangeVolts(config.range) << " V\n"
      << "  target windows: " << config.windows << '\n' << std::flush;
}

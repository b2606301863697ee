#include "packet/capture_settings.h"

#include <sstream>

#include "shared/argument_values.h"

namespace {

bool startsInTheModule(SyncMode start) {
  return start == SyncMode::conv_in || start == SyncMode::di_syn1_rise || start == SyncMode::di_syn1_fall;
}

}  // namespace

void printCaptureSettingsHead(std::ostream& out, const PacketToolConfig& config, const DeviceRates& rates,
                              uint64_t max_frames) {
  out << "Capture settings:\n"
      << "  clock source: " << syncModeName(config.clock, false) << "\n"
      << "  start source: " << syncModeName(config.start, true) << "\n"
      << "  stop source: " << stopModeName(config.stop) << "\n"
      << "  sample clock: " << rates.adc_rate << " Hz";
  if (config.clock == SyncMode::internal) out << " (internal ref " << internalRefName(config.internal_ref_hz) << " Hz)";
  if (rates.maximum_speed) out << ", maximum ADC speed";
  out << "\n"
      << "  DIN clock: " << rates.din_rate << " Hz\n"
      << "  ADC+DIN total input rate: " << rates.adc_rate + rates.din_rate << " words/s\n"
      << "  ADC logical channels: " << config.channels << "\n"
      << "  per-channel frame rate: " << rates.frame_rate << " Hz\n"
      << "  duration: " << config.duration_ms << " ms\n"
      << "  packet limit: ";
  // The assembler compares the packet count with the limit only when the limit is nonzero, so 0
  // never ends a run.
  if (config.packet_limit != 0) {
    out << config.packet_limit << " packet(s)\n";
  } else {
    out << "continuous until Ctrl+C\n";
  }
  out << "  live update period: ";
  // With 0 the assembler never holds a snapshot back, so every packet it emits refreshes the live
  // files.
  if (config.live_update_period_ms != 0) {
    out << config.live_update_period_ms << " ms\n";
  } else {
    out << "every packet\n";
  }
  out << "  channel 1: " << physicalChannelName(config.mode, config.ch1) << "\n"
      << "  channel 2: " << (config.channels >= 2 ? physicalChannelName(config.mode, config.ch2) : "disabled") << "\n"
      << "  DI1 handling: " << di1ModeName(config.di1) << "\n"
      << "  ADC range: +/-" << adcRangeVolts(config.range) << " V\n"
      << "  max frames per packet per channel: " << max_frames << "\n" << std::flush;
}

void printCaptureSettingsTail(std::ostream& out, const PacketToolConfig& config) {
  out << "  live plot html: " << config.live_html << "\n"
      << "  live plot data: " << config.live_json << "\n"
      << "  recv block words: " << config.recv_block << "\n"
      << "  input step words: " << config.step_words << "\n"
      << "  input buffer words: " << config.buffer_words << "\n"
      << "  SVG history packets kept in RAM: ";
  if (config.svg_history_packets != 0) {
    out << config.svg_history_packets << "\n";
  } else {
    out << "all (unbounded)\n";
  }
  // The module starts the stream once, so whatever the packet limit says, one packet is all.
  if (startsInTheModule(config.start)) out << "Hardware start: the run ends after its one packet\n";
  out << std::flush;
}

std::string physicalChannelName(InputMode mode, uint32_t channel) {
  std::ostringstream name;
  if (mode == InputMode::differential) {
    name << "X" << channel + 1 << "-Y" << channel + 1;
  } else if (channel < 16) {
    name << "X" << channel + 1;
  } else {
    // Only channels from 16 up get here, so the unsigned subtraction cannot wrap: 16 gives 16 - 15
    // = Y1 and 31 gives Y16.
    name << "Y" << channel - 15;
  }
  return name.str();
}

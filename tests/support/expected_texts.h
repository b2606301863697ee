#pragma once

// Texts the tools print and write that more than one suite expects letter for letter, so that
// a change of one of them is made in one place.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The identity lines of the simulated module, as every tool prints them first.
inline const std::string kModuleIdentity =
    "Device: E502\n"
    "Serial: SIM00001\n"
    "FPGA version: 1.5\n"
    "PLDA version: 3\n"
    "Board revision: 2\n"
    "MCU firmware: 16908800\n";

// corvane's "Capture settings:" block with its default settings on the rates of
// packet_defaults.txt; `packet_limit` is the text after "packet limit: ".
inline std::string packetDefaultSettings(const std::string& packet_limit) {
  return "Capture settings:\n"
         "  clock source: di_syn1_rise\n"
         "  start source: di_syn2_rise\n"
         "  stop source: di_syn2_fall\n"
         "  sample clock: 125000 Hz\n"
         "  DIN clock: 125000 Hz\n"
         "  ADC+DIN total input rate: 250000 words/s\n"
         "  ADC logical channels: 2\n"
         "  per-channel frame rate: 62500 Hz\n"
         "  duration: 100 ms\n"
         "  packet limit: " +
         packet_limit +
         "\n"
         "  live update period: 1000 ms\n"
         "  channel 1: X3-Y3\n"
         "  channel 2: X4-Y4\n"
         "  DI1 handling: zero\n"
         "  ADC range: +/-0.2 V\n"
         "  max frames per packet per channel: 6250\n"
         "  live plot html: live_plot.html\n"
         "  live plot data: live_plot.json\n"
         "  recv block words: 32768\n"
         "  input step words: 32768\n"
         "  input buffer words: 8388608\n"
         "  SVG history packets kept in RAM: 50\n";
}

// The columns of corvane's CSV with one channel; the second channel and DI1 add ",ch2_v" and ",di1".
inline const std::string kPacketCsvColumns = "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v";

// The columns of tessira's CSV.
inline const std::string kGateCsvColumns = "window_idx,sample_in_window,time_us,ch1_v,ch2_v";

// tessira's warning on the simulated module, which refuses the external reference of the gate defaults.
inline const std::string kGateReferenceWarning =
    "Warning: X502_SetExtRefFreqValue(2e+06) failed, continuing with nominal timing only: err=-8 (External reference "
    "frequency out of range)\n";

// The warning of corvane and corvane-recover for a spool whose last record is cut short.
inline std::string cutRecordWarning(std::uint64_t bytes, std::uint64_t packet) {
  return "Warning: last spool record is cut short; " + std::to_string(bytes) + " byte(s) after packet " +
         std::to_string(packet) + " ignored\n";
}

// Their warning for a spool damaged after its whole records, which end at byte `at`.
inline std::string damagedSpoolWarning(std::uint64_t packet, std::uint64_t at, std::uint64_t bytes) {
  return "Warning: spool damaged after packet " + std::to_string(packet) + " at byte " + std::to_string(at) + "; " +
         std::to_string(bytes) + " byte(s) ignored\n";
}

// A tool that cannot bind its vendor libraries: run alone with one fixture set of them (none
// at all when `library_set` is empty), it prints "Error: " and `expected_error` and nothing else.
struct BindingCase {
  std::string tool;
  std::string library_set;
  std::string expected_error;

  std::string name() const {
    std::string text = tool + "_" + (library_set.empty() ? "none" : library_set);
    for (char& c : text)
      if (c == '-') c = '_';
    return text;
  }
};

inline void PrintTo(const BindingCase& c, std::ostream* os) {
  *os << c.tool << " with " << (c.library_set.empty() ? "no libraries" : c.library_set);
}

// The same failures on every platform, under the platform's names of the two libraries.
inline std::vector<BindingCase> bindingFailures(const std::string& x502_library, const std::string& e502_library) {
  const std::string no_ready_count = "GetProcAddress failed for symbol: X502_GetRecvReadyCount";
  const std::string no_adc_divider = "GetProcAddress failed for symbol: X502_SetAdcFreqDivider";
  return {
      {"corvane", "", "Cannot load " + x502_library},
      {"tessira", "", "Cannot load " + x502_library},
      {"tessira-basic", "", "Cannot load " + x502_library},
      {"corvane-basic", "only_x502", "Cannot load " + e502_library},
      {"tessira", "only_x502", "Cannot load " + e502_library},
      {"tessira-basic", "only_x502", "Cannot load " + e502_library},
      {"corvane", "no_ready_count", no_ready_count},
      {"corvane-basic", "no_ready_count", no_ready_count},
      // The gate tool does not use it, so it binds and fails only at the stub's refused open.
      {"tessira", "no_ready_count", "Open device over USB: err=-7 (stub library)"},
      {"corvane", "no_adc_divider", no_adc_divider},
      {"corvane-basic", "no_adc_divider", no_adc_divider},
      {"tessira", "no_adc_divider", no_adc_divider},
      {"tessira-basic", "no_adc_divider", no_adc_divider},
      {"corvane", "complete", "Open device: err=-7 (stub library)"},
  };
}

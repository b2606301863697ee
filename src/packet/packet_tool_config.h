/*
 * Holds the settings of one capture run, with defaults that already pass the parser's
 * cross-checks, and declares the parser, the word-to-value functions and their reverse. A caller
 * gets a filled PacketToolConfig from parsePacketToolConfig; the capture code then reads it, and
 * the name functions turn its values into text.
 */
#pragma once

#include <cstdint>
#include <string>

#include "shared/argument_values.h"
#include "shared/build_variant.h"
#include "shared/output_format.h"
#include "shared/sync_modes.h"
#include "shared/vendor_arguments.h"

enum class StopMode : uint32_t { frames = 0, di_syn2_rise = 1, di_syn2_fall = 2 };
enum class Di1Mode : uint32_t { zero = 0, trace = 1, ignore = 2 };

// Read-only after parsing.
struct PacketToolConfig {
  std::string serial;
  uint32_t ip = 0;
  bool use_ip = false;
  uint32_t channels = 2;
  InputMode mode = InputMode::differential;
  AdcRange range = AdcRange::v0_2;
  uint32_t ch1 = 2;
  uint32_t ch2 = 3;
  double sample_clock_hz = 125000.0;
  bool sample_clock_given = false;
  // When set, sample_clock_hz still holds the last number given or the default, so test this flag
  // first.
  bool sample_clock_max = false;
  double duration_ms = 100.0;
  // With 0 the receive loop does not count packets against a limit.
  uint32_t packet_limit = 0;
  uint32_t internal_ref_hz = kInternalRef2MHz;
  SyncMode clock = SyncMode::di_syn1_rise;
  SyncMode start = SyncMode::di_syn2_rise;
  StopMode stop = StopMode::di_syn2_fall;
  Di1Mode di1 = Di1Mode::zero;
  uint32_t recv_block = 32768;
  uint32_t recv_timeout_ms = 50;
  uint32_t stats_period_ms = 1000;
  // Time allowed for the first ADC sample; with 0, an empty receive before that sample ends the
  // run at once.
  uint32_t start_wait_ms = 10000;
  uint32_t buffer_words = 8388608;
  uint32_t step_words = 32768;
  uint32_t live_update_period_ms = 1000;
  uint32_t svg_history_packets = 50;
  bool pullup_syn1 = false;
  bool pullup_syn2 = false;
  bool pulldown_conv_in = false;
  bool pulldown_start_in = false;
  std::string csv = "capture.csv";
  std::string svg = "capture.svg";
  std::string live_html = "live_plot.html";
  std::string live_json = "live_plot.json";
  OutputFormat format = OutputFormat::csv;
  std::string hdf5;  // defaultHdf5Path(csv) unless given
};

// Throws on any bad word or inconsistent setting; a help word prints the usage and exits 0, and
// --version the name of the variant's build and its version.
PacketToolConfig parsePacketToolConfig(int argc, const char* const* argv, BuildVariant variant = BuildVariant::full);
void printPacketUsage(const std::string& program_name);

SyncMode parseSyncMode(const std::string& value);
StopMode parseStopMode(const std::string& value);
Di1Mode parseDi1Mode(const std::string& value);
InputMode parseInputMode(const std::string& value);
uint32_t parseInternalRefHz(const std::string& value);

// as_start matters only for internal and conv_in, which have separate start and clock names.
std::string syncModeName(SyncMode mode, bool as_start);
std::string stopModeName(StopMode mode);
std::string di1ModeName(Di1Mode mode);
std::string internalRefName(uint32_t hz);

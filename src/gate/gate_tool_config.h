#pragma once

#include <cstdint>
#include <string>

#include "shared/argument_values.h"
#include "shared/build_variant.h"
#include "shared/output_format.h"
#include "shared/sync_modes.h"

// Read-only after parsing.
struct GateToolConfig {
  std::string serial;
  InputMode mode = InputMode::differential;
  AdcRange range = AdcRange::v5;
  uint32_t ch1 = 2;
  uint32_t ch2 = 3;
  SyncMode clock = SyncMode::di_syn1_rise;
  double clock_hz = 2000000.0;
  double gate_hz = 20000.0;
  uint32_t windows = 1000;
  uint32_t plot_windows = 50;
  uint32_t recv_block = 8192;
  uint32_t recv_timeout_ms = 50;
  uint32_t clock_wait_ms = 5000;
  uint32_t window_wait_ms = 5000;
  uint32_t buffer_words = 262144;
  uint32_t step_words = 8192;
  bool pullup_syn1 = false;
  bool pulldown_start_in = false;
  OutputFormat format = OutputFormat::csv;
  std::string csv = "tessira.csv";
  std::string hdf5;  // defaultHdf5Path(csv) unless given
  std::string svg = "tessira.svg";
};

// Throws on any bad word or inconsistent setting; a help word prints the usage and exits 0, and
// --version the name of the variant's build and its version.
GateToolConfig parseGateToolConfig(int argc, const char* const* argv, BuildVariant variant = BuildVariant::full);
void printGateUsage(const std::string& program_path);

// "X" + (n+1) + "-Y" + (n+1).
std::string differentialChannelName(uint32_t pair);

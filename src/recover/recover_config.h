#pragma once

#include <string>

// Read-only after parsing.
struct RecoverConfig {
  std::string spool = "capture.capture_spool.bin";
  double frame_rate = 0;
  std::string csv;  // the spool's CSV unless given
};

// Throws on any bad word or a missing frame rate; a help word prints the usage and exits 0.
RecoverConfig parseRecoverConfig(int argc, const char* const* argv);
void printRecoverUsage(const std::string& program_name);

// The CSV a run with this spool wrote: ".capture_spool.bin" replaced by ".csv", or ".csv" appended.
std::string csvPathForSpool(const std::string& spool_path);

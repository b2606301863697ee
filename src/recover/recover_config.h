#pragma once

#include <string>

#include "record/spool_file.h"

// Read-only after parsing.
struct RecoverConfig {
  std::string spool = std::string("capture") + kSpoolSuffix;
  double frame_rate = 0;
  std::string csv;  // the spool's CSV unless given
};

// Throws on any bad word or a missing frame rate; a help word prints the usage and exits 0.
RecoverConfig parseRecoverConfig(int argc, const char* const* argv);
void printRecoverUsage(const std::string& program_name);

// The CSV a run with this spool wrote: kSpoolSuffix replaced by ".csv", or ".csv" appended.
std::string csvPathForSpool(const std::string& spool_path);

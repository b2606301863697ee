#pragma once

#include <string>

#include "record/spool_file.h"
#include "shared/output_format.h"

// Read-only after parsing.
struct RecoverConfig {
  std::string spool = std::string("capture") + kSpoolSuffix;
  double frame_rate = 0;  // as given, else the run's record's
  std::string csv;  // the spool's CSV unless given
  OutputFormat format = OutputFormat::csv;
  std::string hdf5;    // defaultHdf5Path(csv) unless given
  std::string record;  // the run's record: beside the CSV, or beside the HDF5 file with format:hdf5
};

// Throws on any bad word, on a frame rate that neither the words nor the run's record beside the
// spool give, and on one the words give that the record contradicts; a help word prints the
// usage and exits 0.
RecoverConfig parseRecoverConfig(int argc, const char* const* argv);
void printRecoverUsage(const std::string& program_name);

// The CSV a run with this spool wrote: kSpoolSuffix replaced by ".csv", or ".csv" appended.
std::string csvPathForSpool(const std::string& spool_path);
// The record of that run, the same way with ".run.json".
std::string recordPathForSpool(const std::string& spool_path);

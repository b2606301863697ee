#include "recover/spool_recovery.h"

#include <iostream>

#include "packet_output/final_csv.h"
#include "packet_output/spool_end_warning.h"
#include "platform/output_file.h"
#include "shared/distinct_outputs.h"
#include "shared/file_error.h"

namespace {

// A spool that a run still writes is not read: the run would delete it once it had converted
// it itself, and the CSV made here would hold a part of it. The hold lasts the whole conversion.
void requireHeld(const platform::InputHold& spool, const std::string& path) {
  switch (spool.refusal()) {
    case platform::OutputFile::Refusal::none:
      return;
    case platform::OutputFile::Refusal::in_use:
      throw std::runtime_error("Spool is in use by a running capture: " + path);
    case platform::OutputFile::Refusal::not_regular:
      throw std::runtime_error("Not a regular file: " + path);
    default:
      throw fileError("Cannot open CSV spool for reading: ", path, spool.reason());
  }
}

}  // namespace

int runSpoolRecovery(const RecoverConfig& config) {
  const NamedOutput files[] = {{"spool:", config.spool}, {"csv:", config.csv}};
  requireDistinctOutputs(files);
  const platform::InputHold spool(config.spool);
  requireHeld(spool, config.spool);
  const FinalCsvResult result = writeFinalCsv(config.spool, config.csv, config.frame_rate, SpoolSource::left_behind);
  printSpoolEndWarning(std::cerr, result);
  std::cout << "Recovered " << result.packets << " packet(s), " << result.frames_per_channel
            << " frames per channel\n"
            << std::flush;
  std::cout << "CSV: " << config.csv << '\n' << std::flush;
  return 0;
}

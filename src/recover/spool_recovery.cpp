#include "recover/spool_recovery.h"

#include <iostream>

#include "packet_output/final_csv.h"
#include "packet_output/spool_end_warning.h"
#include "shared/distinct_outputs.h"

int runSpoolRecovery(const RecoverConfig& config) {
  const NamedOutput files[] = {{"spool:", config.spool}, {"csv:", config.csv}};
  requireDistinctOutputs(files);
  const FinalCsvResult result = writeFinalCsv(config.spool, config.csv, config.frame_rate, SpoolSource::left_behind);
  printSpoolEndWarning(std::cerr, result);
  std::cout << "Recovered " << result.packets << " packet(s), " << result.frames_per_channel
            << " frames per channel\n"
            << std::flush;
  std::cout << "CSV: " << config.csv << '\n' << std::flush;
  return 0;
}

/*
 * Prints the run's result to standard output, naming a CSV or HDF5 path only when the chosen
 * format writes that file.
 */
#include "gate/gate_summary.h"

#include <iostream>

void printGateSummary(const GateToolConfig& config, const GateWindowTally& windows) {
  // Divided as doubles: 5 samples over 2 windows give 2.5, not 2.
  const double average = static_cast<double>(windows.totalLength()) / static_cast<double>(windows.count());
  std::cout << "Captured windows: " << windows.count() << '\n'
            << "Samples per window: min=" << windows.minLength() << ", avg=" << average
            << ", max=" << windows.maxLength() << '\n';
  if (writesCsv(config.format)) std::cout << "CSV: " << config.csv << '\n';
  if (writesHdf5(config.format)) std::cout << "HDF5: " << config.hdf5 << '\n';
  std::cout << "SVG: " << config.svg << '\n' << std::flush;
}

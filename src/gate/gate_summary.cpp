#include "gate/gate_summary.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <limits>

void printGateSummary(const GateToolConfig& config, const std::vector<GateWindow>& windows) {
  std::uint64_t min_length = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t max_length = 0;
  std::uint64_t total = 0;
  for (const GateWindow& window : windows) {
    const std::uint64_t length = windowLength(window);
    min_length = std::min(min_length, length);
    max_length = std::max(max_length, length);
    total += length;
  }
  const double average = static_cast<double>(total) / static_cast<double>(windows.size());
  std::cout << "Captured windows: " << windows.size() << '\n'
            << "Samples per window: min=" << min_length << ", avg=" << average << ", max=" << max_length << '\n'
            << "CSV: " << config.csv << '\n'
            << "SVG: " << config.svg << '\n' << std::flush;
}

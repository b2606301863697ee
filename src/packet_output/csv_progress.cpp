#include "packet_output/csv_progress.h"

#include <algorithm>

std::string csvProgressText(std::uint64_t spool_read, std::uint64_t spool_size, std::uint64_t rows,
                            std::uint64_t csv_bytes, std::uint64_t elapsed_ms) {
  const std::uint64_t percent = spool_size == 0 ? 100 : std::min(spool_read, spool_size) * 100 / spool_size;
  // Bytes per millisecond over 100 are tenths of a megabyte per second; rounded to the nearest.
  const std::uint64_t ms = std::max<std::uint64_t>(elapsed_ms, 1);
  const std::uint64_t tenths = (csv_bytes + ms * 50) / (ms * 100);
  return "Writing CSV: " + std::to_string(percent) + "% (" + std::to_string(rows) + " rows, " +
         std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB/s)";
}

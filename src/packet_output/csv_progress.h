#pragma once

#include <cstdint>
#include <string>

// The line a terminal shows while the final CSV is written: "Writing CSV: 42% (1200000 rows,
// 812.5 MB/s)", the share of the spool read so far and the CSV text written per second (MB of
// 1e6 bytes, one decimal).
std::string csvProgressText(std::uint64_t spool_read, std::uint64_t spool_size, std::uint64_t rows,
                            std::uint64_t csv_bytes, std::uint64_t elapsed_ms);

// The progress text of the final CSV: whole percent of the spool read, rounded down so that
// 100% means done, and MB/s (1e6 bytes) with one decimal, rounded to the nearest tenth.
#include <gtest/gtest.h>

#include "packet_output/csv_progress.h"

namespace {

TEST(CsvProgressText, PercentOfTheSpoolAndTheWriteRate) {
  const struct {
    uint64_t spool_read, spool_size, rows, csv_bytes, elapsed_ms;
    const char* text;
  } cases[] = {
      {512, 1024, 1234, 45'600'000, 2000, "Writing CSV: 50% (1234 rows, 22.8 MB/s)"},
      {1023, 1024, 7, 1'000'000, 1000, "Writing CSV: 99% (7 rows, 1.0 MB/s)"},
      {16, 3'000'000'000, 0, 0, 1000, "Writing CSV: 0% (0 rows, 0.0 MB/s)"},
      // 0.04999 MB/s rounds down, 0.05 up; gigabytes a second keep all their digits.
      {1, 2, 1, 49'999, 1000, "Writing CSV: 50% (1 rows, 0.0 MB/s)"},
      {1, 2, 1, 50'000, 1000, "Writing CSV: 50% (1 rows, 0.1 MB/s)"},
      {2, 2, 25'000'000, 2'345'678'901, 1250, "Writing CSV: 100% (25000000 rows, 1876.5 MB/s)"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(csvProgressText(c.spool_read, c.spool_size, c.rows, c.csv_bytes, c.elapsed_ms), c.text) << c.text;
}

}  // namespace

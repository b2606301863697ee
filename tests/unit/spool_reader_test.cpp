// What a run must not destroy at its start: a spool with at least one whole record. Empty
// files, a header alone and a first record cut short hold nothing worth keeping.
#include <gtest/gtest.h>

#include <string>

#include "record/spool_format.h"
#include "record/spool_reader.h"
#include "unit/scratch_dir.h"

namespace {

std::string littleEndian(uint64_t value, std::size_t bytes) {
  // The string gets its full length first, because putLittleEndian writes through a bare pointer.
  std::string out(bytes, '\0');
  putLittleEndian(out.data(), value, bytes);
  return out;
}

std::string fileHeader(uint32_t channels, bool di1) {
  return std::string("SCVL") + littleEndian(2, 4) + littleEndian(channels, 4) + littleEndian(di1 ? 1 : 0, 4);
}

// Makes 32 bytes, so the case that keeps 31 lacks just one.
std::string recordHeader(uint64_t index, uint64_t channels, uint64_t frames, bool di1) {
  return littleEndian(index, 8) + littleEndian(channels, 8) + littleEndian(frames, 8) + littleEndian(di1 ? 1 : 0, 8);
}

// Three frames of two channels and a trace take 3 * (8 + 8 + 1) = 51 bytes: 50 are too few, and 5
// more than needed change nothing. An empty packet is whole with its header alone. The huge count
// times 8 no longer fits 64 bits and must still give false.
TEST(SpoolReader, HoldsCompleteRecordOnlyWithAWholeFirstRecord) {
  const std::string two = fileHeader(2, true);
  const struct {
    const char* name;
    std::string bytes;
    bool holds;
  } cases[] = {
      {"empty", "", false},
      {"short header", two.substr(0, 10), false},
      {"header alone", two, false},
      {"record header cut", two + recordHeader(1, 2, 3, true).substr(0, 31), false},
      {"blocks cut by one byte", two + recordHeader(1, 2, 3, true) + std::string(3 * 17 - 1, '\0'), false},
      {"whole record", two + recordHeader(1, 2, 3, true) + std::string(3 * 17, '\0'), true},
      {"whole record, then a cut one", two + recordHeader(1, 2, 3, true) + std::string(3 * 17 + 5, '\0'), true},
      {"empty packet", two + recordHeader(1, 1, 0, false), true},
      {"huge frame count", two + recordHeader(1, 1, ~uint64_t{0} / 4, false) + std::string(64, '\0'), false},
      {"not a spool", std::string("SCVX") + two.substr(4) + recordHeader(1, 1, 0, false), false},
  };
  const ScratchDir dir;
  // A missing file must give false, not an exception.
  EXPECT_FALSE(spoolHoldsCompleteRecord(dir.file("missing.bin")));
  for (const auto& c : cases) {
    const std::string path = dir.file("spool.bin");
    // Every case reuses one path, so the old bytes are cut off first; the temporary stream closes
    // before the check reads the file.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(spoolHoldsCompleteRecord(path), c.holds) << c.name;
  }
}

}  // namespace

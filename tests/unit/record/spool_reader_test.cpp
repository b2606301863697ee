// What a run must not destroy at its start: anything with the spool's magic past its file
// header, however damaged. What the run's own spool holds for the user: a whole first record.
#include <gtest/gtest.h>

#include <string>

#include "record/spool_format.h"
#include "record/spool_reader.h"
#include "support/scratch_dir.h"

namespace {

std::string littleEndian(uint64_t value, std::size_t bytes) {
  std::string out(bytes, '\0');
  putLittleEndian(out.data(), value, bytes);
  return out;
}

// Sixteen bytes: the magic, then version 2, the channel count and the DI1 flag at offsets 4, 8 and
// 12. The cases below cut and patch by these offsets.
std::string fileHeader(uint32_t channels, bool di1) {
  return std::string("SCVL") + littleEndian(2, 4) + littleEndian(channels, 4) + littleEndian(di1 ? 1 : 0, 4);
}

// Thirty-two bytes in four 8-byte fields, with the frame count at offset 16.
std::string recordHeader(uint64_t index, uint64_t channels, uint64_t frames, bool di1) {
  return littleEndian(index, 8) + littleEndian(channels, 8) + littleEndian(frames, 8) + littleEndian(di1 ? 1 : 0, 8);
}

// A spool of 20 two-channel packets of 3 frames, as a run writes it.
std::string twentyPackets() {
  std::string bytes = fileHeader(2, false);
  // A frame takes eight bytes for each channel, so 16 here; the cases with DI1 set add one byte,
  // giving 17.
  for (uint64_t index = 1; index <= 20; ++index) bytes += recordHeader(index, 2, 3, false) + std::string(3 * 16, '\x01');
  return bytes;
}

TEST(SpoolReader, LeftoverSpoolIsJudgedByItsFileHeader) {
  const std::string two = fileHeader(2, true);
  const std::string twenty = twentyPackets();
  std::string first_frames_damaged = twenty;
  // Skips the file header, then the record's index and channel count, to byte 5 of the frame
  // count. Setting it to 0x40 adds 2^46 to the 3 frames.
  first_frames_damaged[16 + 16 + 5] = '\x40';  // the first record's frame count, far past the end
  // A bare 16-byte header holds no packets and may be overwritten, whatever its version. With the
  // magic in place, a single byte past it makes the file a leftover, even if no record can be
  // read.
  const struct {
    const char* name;
    std::string bytes;
    bool leftover;
  } cases[] = {
      {"empty", "", false},
      {"magic alone", "SCVL", false},
      {"header alone", two, false},
      {"header of version 3 alone", "SCVL" + littleEndian(3, 4) + two.substr(8), false},
      {"one byte after the header", two + "\x01", true},
      {"first record cut", two + recordHeader(1, 2, 3, true).substr(0, 31), true},
      {"NUL bytes after the header", two + std::string(4096, '\0'), true},
      {"version 3", "SCVL" + littleEndian(3, 4) + twenty.substr(8), true},
      {"first record's frame count damaged", first_frames_damaged, true},
      {"first record's channel count damaged", two + recordHeader(1, 7, 3, true) + twenty.substr(48), true},
      {"not a spool", "SCVX" + twenty.substr(4), false},
      {"text", "left by an earlier run\n" + std::string(64, 'x'), false},
  };
  const ScratchDir dir;
  EXPECT_FALSE(isLeftoverSpool(dir.file("missing.bin")));
  EXPECT_FALSE(isLeftoverSpool(dir.file(""))) << "a folder";
  for (const auto& c : cases) {
    const std::string path = dir.file("spool.bin");
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // it is read. Truncation keeps a longer earlier case from leaving its tail behind.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(isLeftoverSpool(path), c.leftover) << c.name;
  }
}

TEST(SpoolReader, HoldsCompleteRecordOnlyWithAWholeFirstRecord) {
  const std::string two = fileHeader(2, true);
  // A whole record with two channels and DI1 needs 16 + 32 + 3 * 17 = 99 bytes, and one with no
  // frames ends at its header. The huge count is 2^62 - 1 frames of eight bytes: in 64 bits that
  // size wraps to -8, which would put the record's end at offset 40, inside the file, so a plain
  // multiplication would accept it.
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
  EXPECT_FALSE(spoolHoldsCompleteRecord(dir.file("missing.bin")));
  for (const auto& c : cases) {
    const std::string path = dir.file("spool.bin");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    EXPECT_EQ(spoolHoldsCompleteRecord(path), c.holds) << c.name;
  }
}

}  // namespace

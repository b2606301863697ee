// The packet table beside the spool: its header back as written, and rows asked for in the
// spool's order, whatever the table lost to a kill or never got.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "record/packet_table.h"
#include "support/scratch_dir.h"

namespace {

std::string tableBytes(const PacketTableHeader& header, const std::vector<PacketRow>& rows, std::size_t cut = 0) {
  std::string bytes(PacketTableHeader::kSize, '\0');
  header.encode(bytes.data());
  for (const PacketRow& row : rows) {
    std::string row_bytes(PacketRow::kSize, '\0');
    row.encode(row_bytes.data());
    bytes += row_bytes;
  }
  return bytes.substr(0, bytes.size() - cut);
}

void write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

TEST(PacketTable, NamedBesideItsSpool) {
  EXPECT_EQ(packetTablePathFor("dir/run.capture_spool.bin"), "dir/run.capture_packets.bin");
  EXPECT_EQ(packetTablePathFor("spool"), "spool.capture_packets.bin");
}

TEST(PacketTable, HeaderAndRowsReadBackAsWritten) {
  const ScratchDir dir;
  const std::string path = dir.file("t.capture_packets.bin");
  write(path, tableBytes({2e6 / 3, true}, {{1, 2, 7, 0}, {2, 1, 0, ~uint64_t{0}}}));
  PacketTableReader table(path);
  ASSERT_TRUE(table.header());
  EXPECT_EQ(table.header()->adc_rate_hz, 2e6 / 3);
  EXPECT_TRUE(table.header()->di1_zeroing);
  const std::optional<PacketRow> first = table.rowFor(1);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->close_reason, 2u);
  EXPECT_EQ(first->zeroed, 7u);
  const std::optional<PacketRow> second = table.rowFor(2);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->first_adc_sample, ~uint64_t{0});
  EXPECT_FALSE(table.rowFor(3));
}

// A row the table lacks leaves the rows after it to their own packets; a row cut short is none.
TEST(PacketTable, MissingAndCutRowsAreNone) {
  const ScratchDir dir;
  const std::string path = dir.file("t.capture_packets.bin");
  write(path, tableBytes({1000, false}, {{1, 0, 0, 5}, {3, 0, 0, 50}, {4, 0, 0, 60}}, 1));
  PacketTableReader table(path);
  EXPECT_EQ(table.rowFor(1)->first_adc_sample, 5u);
  EXPECT_FALSE(table.rowFor(2));
  EXPECT_EQ(table.rowFor(3)->first_adc_sample, 50u);
  EXPECT_FALSE(table.rowFor(4));
}

TEST(PacketTable, NoFileOrNoHeaderHasNoRows) {
  const ScratchDir dir;
  PacketTableReader missing(dir.file("none"));
  EXPECT_FALSE(missing.header());
  EXPECT_FALSE(missing.rowFor(1));
  std::string other = tableBytes({1000, false}, {{1, 0, 0, 5}});
  other[4] = 9;  // another version
  write(dir.file("other"), other);
  PacketTableReader versioned(dir.file("other"));
  EXPECT_FALSE(versioned.header());
  EXPECT_FALSE(versioned.rowFor(1));
}

}  // namespace

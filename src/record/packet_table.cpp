/*
 * Names a spool's packet table, codes its header, and reads its rows in one forward pass. The
 * constructor consumes the header, leaving the stream at the first row. From there rowFor pulls
 * rows through readRow into next_, a one-row lookahead, until ended_ stops further reads.
 */
#include "record/packet_table.h"

#include <bit>
#include <string_view>

#include "record/spool_file.h"

std::string packetTablePathFor(const std::string& spool_path) {
  constexpr std::string_view kSuffix = kSpoolSuffix;
  // A path without the spool suffix is kept whole, and the table's suffix follows it.
  const std::size_t stem = spool_path.ends_with(kSuffix) ? spool_path.size() - kSuffix.size() : spool_path.size();
  return spool_path.substr(0, stem) + kPacketTableSuffix;
}

void PacketTableHeader::encode(char* out) const {
  std::memcpy(out, kMagic, sizeof kMagic);
  putLittleEndian(out + 4, kVersion, 4);
  putLittleEndian(out + 8, std::bit_cast<uint64_t>(adc_rate_hz), 8);
  putLittleEndian(out + 16, di1_zeroing ? 1 : 0, 4);
  putLittleEndian(out + 20, 0, 4);
}

std::optional<PacketTableHeader> PacketTableHeader::decode(const char* in) {
  if (std::memcmp(in, kMagic, sizeof kMagic) != 0 || getLittleEndian(in + 4, 4) != kVersion) return std::nullopt;
  return PacketTableHeader{std::bit_cast<double>(getLittleEndian(in + 8, 8)), getLittleEndian(in + 16, 4) != 0};
}

PacketTableReader::PacketTableReader(const std::string& path) : in_(path, std::ios::binary) {
  char bytes[PacketTableHeader::kSize];
  if (in_ && in_.read(bytes, sizeof bytes)) header_ = PacketTableHeader::decode(bytes);
  // Without a valid header, no bytes are taken for rows.
  ended_ = !header_;
}

bool PacketTableReader::readRow() {
  char bytes[PacketRow::kSize];
  if (ended_ || !in_.read(bytes, sizeof bytes)) {
    ended_ = true;
    return false;
  }
  next_ = PacketRow::decode(bytes);
  return true;
}

// A row of a packet that the spool lost is passed over; a row of a later packet waits for it.
std::optional<PacketRow> PacketTableReader::rowFor(uint64_t index) {
  // With rows 3 and 8, rowFor(5) drops 3, keeps 8 and returns nothing; rowFor(8) then returns it
  // without reading.
  while (!next_ || next_->index < index) {
    if (!readRow()) return std::nullopt;
  }
  if (next_->index != index) return std::nullopt;
  const PacketRow row = *next_;
  next_.reset();
  return row;
}

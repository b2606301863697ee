#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "record/spool_format.h"

// What a spool's packet table is named for, in place of the spool's own suffix.
inline constexpr char kPacketTableSuffix[] = ".capture_packets.bin";

// What the run knows of each packet that its spool record does not hold: why it closed, how many
// of its samples DI1 zeroed, and where its first sample came in the stream. The run appends a
// row right after each spool record; the file lives and goes with the spool (SpoolFile), and
// the final pass reads it beside the spool, in the run and in corvane-recover alike. Its bytes,
// little-endian:
//   header (24): "SCVP", u32 version 1, f64 ADC rate in Hz, u32 DI1 zeroing flag, u32 0
//   row (32):    u64 packet index, u64 close reason code (CloseReason), u64 zeroed samples,
//                u64 the stream's ADC sample number of the packet's first sample, from 0
std::string packetTablePathFor(const std::string& spool_path);

struct PacketTableHeader {
  static constexpr std::size_t kSize = 24;
  static constexpr char kMagic[4] = {'S', 'C', 'V', 'P'};
  static constexpr uint32_t kVersion = 1;

  double adc_rate_hz = 0;
  bool di1_zeroing = false;

  void encode(char* out) const;
  // Nothing unless the bytes begin with the magic and this version.
  static std::optional<PacketTableHeader> decode(const char* in);
};

struct PacketRow {
  static constexpr std::size_t kSize = 32;

  uint64_t index = 0;
  uint64_t close_reason = 0;
  uint64_t zeroed = 0;
  uint64_t first_adc_sample = 0;

  void encode(char* out) const {
    putLittleEndian(out, index, 8);
    putLittleEndian(out + 8, close_reason, 8);
    putLittleEndian(out + 16, zeroed, 8);
    putLittleEndian(out + 24, first_adc_sample, 8);
  }
  static PacketRow decode(const char* in) {
    return {getLittleEndian(in, 8), getLittleEndian(in + 8, 8), getLittleEndian(in + 16, 8),
            getLittleEndian(in + 24, 8)};
  }
};

// A packet table read front to back beside its spool's records, which come in the same order.
// A table that is missing or has no valid header reads as one without rows; one cut short ends
// at its last whole row.
class PacketTableReader {
 public:
  explicit PacketTableReader(const std::string& path);

  // The header, when the file has a valid one.
  const std::optional<PacketTableHeader>& header() const { return header_; }
  // The row of this packet, for indexes asked in rising order; none when the table has none.
  std::optional<PacketRow> rowFor(uint64_t index);

 private:
  bool readRow();

  std::ifstream in_;
  std::optional<PacketTableHeader> header_;
  std::optional<PacketRow> next_;  // read, not yet asked for
  bool ended_ = false;
};

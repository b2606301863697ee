#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "packet/packet.h"
#include "packet_output/output_files.h"

// The binary spool beside the CSV file: every packet lands here as soon as it is complete,
// so a run of hours never holds its packets in memory. Little-endian throughout:
//   file header (16): "SCVL", u32 version 2, i32 channel count, i32 DI1 trace flag
//   record (32 + blocks): u64 index, u64 channel count (1|2), u64 frames N, u64 DI1 flag,
//                         N doubles CH1, N doubles CH2 (2 channels), N bytes DI1 (flag 1)
struct SpoolFile {
  static constexpr char magic[4] = {'S', 'C', 'V', 'L'};
  static constexpr uint32_t version = 2;
  static constexpr std::size_t file_header_size = 16;
  static constexpr std::size_t record_header_size = 32;

  static std::string pathFor(const OutputFiles& files) {
    return replaceExtension(files.csv_path, ".capture_spool.bin");
  }

  static void putLittleEndian(char* out, uint64_t value, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
  }
  static uint64_t getLittleEndian(const char* in, std::size_t bytes) {
    uint64_t value = 0;
    for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(in[i]);
    return value;
  }
};

// Empties the CSV file (it stays empty until writeFinalCsv) and starts the spool with its header.
void initSpool(const OutputFiles& files, int32_t channel_count, bool di1_trace);

// One record; the file is opened and closed per packet, so the record is on disk on return.
void appendPacket(const OutputFiles& files, const Packet& packet);

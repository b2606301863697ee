#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

// The bytes of a spool, little-endian throughout:
//   file header (16): "SCVL", u32 version 2, i32 channel count, i32 DI1 trace flag
//   record (32 + blocks): u64 index, u64 channel count (1|2), u64 frames N, u64 DI1 flag,
//                         N doubles CH1, N doubles CH2 (2 channels), N bytes DI1 (flag 1)
// The headers keep their fields as stored: how strictly a field is taken is the reader's choice.

inline void putLittleEndian(char* out, uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
}

inline uint64_t getLittleEndian(const char* in, std::size_t bytes) {
  uint64_t value = 0;
  for (std::size_t i = bytes; i-- > 0;) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

struct SpoolFileHeader {
  static constexpr std::size_t kSize = 16;
  static constexpr char kMagic[4] = {'S', 'C', 'V', 'L'};
  static constexpr uint32_t kVersion = 2;

  int32_t channel_count = 1;
  uint32_t di1_trace = 0;  // a run writes 0 or 1

  void encode(char* out) const {
    std::memcpy(out, kMagic, sizeof kMagic);
    putLittleEndian(out + 4, kVersion, 4);
    putLittleEndian(out + 8, static_cast<uint32_t>(channel_count), 4);
    putLittleEndian(out + 12, di1_trace, 4);
  }

  // Nothing unless the bytes begin with the magic and this version.
  static std::optional<SpoolFileHeader> decode(const char* in) {
    if (std::memcmp(in, kMagic, sizeof kMagic) != 0 || getLittleEndian(in + 4, 4) != kVersion) return std::nullopt;
    return SpoolFileHeader{static_cast<int32_t>(getLittleEndian(in + 8, 4)),
                           static_cast<uint32_t>(getLittleEndian(in + 12, 4))};
  }
};

struct SpoolRecordHeader {
  static constexpr std::size_t kSize = 32;

  uint64_t index = 0;
  uint64_t channels = 1;  // a run writes 1 or 2
  uint64_t frames = 0;
  uint64_t di1 = 0;       // a run writes 0 or 1

  void encode(char* out) const {
    putLittleEndian(out, index, 8);
    putLittleEndian(out + 8, channels, 8);
    putLittleEndian(out + 16, frames, 8);
    putLittleEndian(out + 24, di1, 8);
  }

  static SpoolRecordHeader decode(const char* in) {
    return {getLittleEndian(in, 8), getLittleEndian(in + 8, 8), getLittleEndian(in + 16, 8),
            getLittleEndian(in + 24, 8)};
  }

  // Whether every field holds a value a run writes.
  bool asWritten() const { return (channels == 1 || channels == 2) && di1 <= 1; }
  // The blocks that follow the header.
  bool twoChannels() const { return channels >= 2; }
  bool withDi1() const { return di1 != 0; }
  // The bytes each frame takes in the blocks after the header.
  uint64_t frameBytes() const { return (twoChannels() ? 2 : 1) * sizeof(double) + (withDi1() ? 1 : 0); }
};

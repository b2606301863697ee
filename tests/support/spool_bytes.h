#pragma once

// Spool files built byte by byte, for the tools that read them: the layout corvane writes,
// with any field set to what a damaged or cut file may hold.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace spool_bytes {

inline std::string le(uint64_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

inline std::string leDouble(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return le(bits, 8);
}

inline std::string fileHeader(uint32_t channels, uint32_t di1_flag) {
  return "SCVL" + le(2, 4) + le(channels, 4) + le(di1_flag, 4);
}

inline std::string recordHeader(uint64_t index, uint64_t channels, uint64_t frames, uint64_t di1_flag) {
  return le(index, 8) + le(channels, 8) + le(frames, 8) + le(di1_flag, 8);
}

// A whole record: CH2 when `ch2` is not empty, DI1 when `di1` is not empty.
inline std::string record(uint64_t index, const std::vector<double>& ch1, const std::vector<double>& ch2 = {},
                          const std::vector<uint8_t>& di1 = {}) {
  std::string bytes = recordHeader(index, ch2.empty() ? 1 : 2, ch1.size(), di1.empty() ? 0 : 1);
  for (double value : ch1) bytes += leDouble(value);
  for (double value : ch2) bytes += leDouble(value);
  for (uint8_t level : di1) bytes += static_cast<char>(level);
  return bytes;
}

}  // namespace spool_bytes

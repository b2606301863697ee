#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One emitted packet; owns its lists, which are moved, never copied.
struct Packet {
  uint64_t index = 0;          // 1-based; empty packets take no number
  uint64_t channel_count = 1;  // 1 or 2
  bool has_di1_trace = false;  // DI1 mode is trace
  std::vector<double> ch1;
  std::vector<double> ch2;     // empty with one channel
  std::vector<uint8_t> di1;    // one 0/1 per frame in trace mode, else empty
};

enum class CloseReason : uint32_t { stop_edge = 0, duration_limit = 1, user_stop = 2 };

// "DI_SYN2 edge", "duration limit", "user stop", else "unknown".
const char* closeReasonText(CloseReason reason);

#pragma once

#include <algorithm>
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

// DI1 in trace mode, with levels to show: an empty trace is no trace.
inline bool hasDi1Trace(const Packet& packet) { return packet.has_di1_trace && !packet.di1.empty(); }

// Length of ch1, lowered to ch2 with two channels and to di1 when a trace is present.
inline uint64_t frameCount(const Packet& packet) {
  uint64_t frames = packet.ch1.size();
  if (packet.channel_count > 1) frames = std::min<uint64_t>(frames, packet.ch2.size());
  if (hasDi1Trace(packet)) frames = std::min<uint64_t>(frames, packet.di1.size());
  return frames;
}

enum class CloseReason : uint32_t { stop_edge = 0, duration_limit = 1, user_stop = 2 };

// "DI_SYN2 edge", "duration limit", "user stop", else "unknown".
const char* closeReasonText(CloseReason reason);

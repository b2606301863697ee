#pragma once

#include <cstdint>
#include <vector>

// The packet under construction. Its lists are sized for a whole packet in advance, so the
// per-pair step never reallocates; full lists drop samples instead of growing.
struct PacketBuffer {
  std::vector<double> ch1;
  std::vector<double> ch2;
  std::vector<uint8_t> di1;
  bool pending_di1 = false;       // a DI1 value was captured for the frame in progress
  uint32_t pending_value = 0;     // 0 or 1
  uint64_t zeroed_in_packet = 0;
  uint64_t samples_in_packet = 0;
};

// Empties the lists and makes room for max_frames values in ch1, in ch2 with two channels,
// and in di1; clears the pending DI1 value and the per-packet counters.
void resetPacketBuffer(PacketBuffer& buffer, uint64_t max_frames, uint64_t channel_count);

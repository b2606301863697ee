#include "packet/packet_buffer.h"

#include <new>

void resetPacketBuffer(PacketBuffer& buffer, uint64_t max_frames, uint64_t channel_count) {
  // A frame limit beyond what a list can hold is the same trouble as running out of memory.
  if (max_frames > buffer.ch1.max_size()) throw std::bad_alloc();
  buffer.ch1.clear();
  buffer.ch2.clear();
  buffer.di1.clear();
  buffer.ch1.reserve(max_frames);
  if (channel_count == 2) buffer.ch2.reserve(max_frames);
  buffer.di1.reserve(max_frames);
  buffer.pending_di1 = false;
  buffer.pending_value = 0;
  buffer.zeroed_in_packet = 0;
  buffer.samples_in_packet = 0;
}

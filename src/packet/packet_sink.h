#pragma once

#include <cstdint>

#include "packet/packet.h"

// Where finishPacket hands each emitted packet: the spool, then the live snapshot unless the
// update is throttled. Either may throw; the error ends the run.
class PacketSink {
 public:
  virtual ~PacketSink() = default;
  virtual void appendPacket(const Packet& packet) = 0;
  virtual void writeLiveSnapshot(const Packet& packet, uint64_t packets_seen, double packets_per_second,
                                 const char* close_reason, uint64_t zeroed_samples, uint64_t stored_samples) = 0;
};

#pragma once

#include <cstdint>

#include "record/packet.h"
#include "record/packet_facts.h"

// Where finishPacket hands each emitted packet: the spool, then the live snapshot unless the
// update is throttled; and where the run's end publishes the newest packet, or that there was none. Each may throw;
// the error ends the run.
class PacketSink {
 public:
  virtual ~PacketSink() = default;
  virtual void appendPacket(const Packet& packet) = 0;
  virtual void writeLiveSnapshot(const Packet& packet, const PacketFacts& facts) = 0;
  // The newest packet's snapshot once more when the run ends, with the line of the error that
  // ended it, null after a normal end; a sink that marks nothing as the run's end writes it as
  // any other.
  virtual void writeRunEndSnapshot(const Packet& packet, const PacketFacts& facts, const char* /*error*/) {
    writeLiveSnapshot(packet, facts);
  }
  // The run's end when no packet was emitted, the same way.
  virtual void writeRunEndBeforeAnyPacket(const char* /*error*/) {}
};

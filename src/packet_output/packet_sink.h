#pragma once

#include "record/packet.h"
#include "record/packet_facts.h"

// Where the assembler hands each emitted packet: the run's outputs (RunOutputs), or a test's
// recorder.
class PacketSink {
 public:
  virtual ~PacketSink() = default;
  // Takes the packet with its facts, its spool record first, so that a packet whose line is
  // printed afterwards is one that a kill can no longer take away. May throw; the error ends the
  // run. Returns a packet no longer needed (empty when none), whose lists the next may reuse.
  virtual Packet takePacket(Packet&& packet, const PacketFacts& facts) = 0;
};

#pragma once

#include "packet/packet_sink.h"
#include "packet_output/live_snapshot.h"
#include "record/spool_file.h"

// The run's sink: the spool record, then the live snapshot files.
class FilePacketSink : public PacketSink {
 public:
  FilePacketSink(SpoolFile& spool, LiveFiles& live, const LiveSnapshotSettings& settings)
      : spool_(spool), live_(live), settings_(settings) {}

  void appendPacket(const Packet& packet) override;
  void writeLiveSnapshot(const Packet& packet, const PacketFacts& facts) override;
  void writeRunEndSnapshot(const Packet& packet, const PacketFacts& facts, const char* error) override;
  void writeRunEndBeforeAnyPacket(const char* error) override;

  // Whether a packet could not be written out, which tells an error of this sink from one of
  // the stream when both reach the caller through the receive loop.
  bool failed() const { return writing_; }

 private:
  SpoolFile& spool_;
  LiveFiles& live_;
  LiveSnapshotSettings settings_;
  bool writing_ = false;  // still set after a write that threw
};

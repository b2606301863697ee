#pragma once

#include "packet/packet_sink.h"
#include "packet_output/live_files.h"
#include "record/spool_file.h"
#include "shared/build_variant.h"

// The run's sink: the spool record, then the live snapshot files.
class FilePacketSink : public PacketSink {
 public:
  FilePacketSink(SpoolFile& spool, LiveFiles& live, double frame_rate, BuildVariant variant)
      : spool_(spool), live_(live), frame_rate_(frame_rate), variant_(variant) {}

  void appendPacket(const Packet& packet) override;
  void writeLiveSnapshot(const Packet& packet, uint64_t packets_seen, double packets_per_second,
                         const char* close_reason, uint64_t zeroed_samples, uint64_t stored_samples) override;
  void writeRunEndSnapshot(const Packet& packet, uint64_t packets_seen, double packets_per_second,
                           const char* close_reason, uint64_t zeroed_samples, uint64_t stored_samples) override;

  // Whether a packet could not be written out, which tells an error of this sink from one of
  // the stream when both reach the caller through the receive loop.
  bool failed() const { return writing_; }

 private:
  SpoolFile& spool_;
  LiveFiles& live_;
  double frame_rate_;
  BuildVariant variant_;
  bool writing_ = false;  // still set after a write that threw
};

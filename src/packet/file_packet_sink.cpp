#include "packet/file_packet_sink.h"

#include "packet_output/live_snapshot.h"

void FilePacketSink::appendPacket(const Packet& packet) {
  writing_ = true;
  appendSpoolRecord(spool_, packet);
  writing_ = false;
}

void FilePacketSink::writeLiveSnapshot(const Packet& packet, uint64_t packets_seen, double packets_per_second,
                                       const char* close_reason, uint64_t zeroed_samples, uint64_t stored_samples) {
  writing_ = true;
  ::writeLiveSnapshot(live_, packet, packets_seen, packets_per_second, frame_rate_, close_reason, zeroed_samples,
                      stored_samples, variant_);
  writing_ = false;
}

void FilePacketSink::writeRunEndSnapshot(const Packet& packet, uint64_t packets_seen, double packets_per_second,
                                         const char* close_reason, uint64_t zeroed_samples,
                                         uint64_t stored_samples) {
  ::writeRunEndSnapshot(live_, packet, packets_seen, packets_per_second, frame_rate_, close_reason, zeroed_samples,
                        stored_samples, variant_);
}

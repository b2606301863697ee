#include "packet/file_packet_sink.h"

void FilePacketSink::appendPacket(const Packet& packet) {
  writing_ = true;
  appendSpoolRecord(spool_, packet);
  writing_ = false;
}

void FilePacketSink::writeLiveSnapshot(const Packet& packet, uint64_t packets_seen, double packets_per_second,
                                       const char* close_reason, uint64_t zeroed_samples, uint64_t stored_samples) {
  writing_ = true;
  ::writeLiveSnapshot(live_, settings_, packet, packets_seen, packets_per_second, close_reason, zeroed_samples,
                      stored_samples);
  writing_ = false;
}

void FilePacketSink::writeRunEndSnapshot(const Packet& packet, uint64_t packets_seen, double packets_per_second,
                                         const char* close_reason, uint64_t zeroed_samples, uint64_t stored_samples,
                                         const char* error) {
  ::writeRunEndSnapshot(live_, settings_, packet, packets_seen, packets_per_second, close_reason, zeroed_samples,
                        stored_samples, error);
}

void FilePacketSink::writeRunEndBeforeAnyPacket(const char* error) { ::writeRunEndBeforeAnyPacket(live_, error); }

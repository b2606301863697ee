#include "packet/file_packet_sink.h"

void FilePacketSink::appendPacket(const Packet& packet) {
  // Plain assignments rather than a scope guard, which would clear the flag during unwinding and
  // hide the error from failed().
  writing_ = true;
  appendSpoolRecord(spool_, packet);
  writing_ = false;
}

void FilePacketSink::writeLiveSnapshot(const Packet& packet, const PacketFacts& facts) {
  writing_ = true;
  ::writeLiveSnapshot(live_, settings_, packet, facts);
  writing_ = false;
}

void FilePacketSink::writeRunEndSnapshot(const Packet& packet, const PacketFacts& facts, const char* error) {
  ::writeRunEndSnapshot(live_, settings_, packet, facts, error);
}

void FilePacketSink::writeRunEndBeforeAnyPacket(const char* error) { ::writeRunEndBeforeAnyPacket(live_, error); }

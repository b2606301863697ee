#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "record/packet.h"

// The newest emitted packets, oldest first, kept for the final SVG: at most `limit`
// of them, or all with a limit of 0. The spool holds the rest.
class PacketHistory {
 public:
  explicit PacketHistory(uint32_t limit) : limit_(limit) {}

  // Returns the packet that no longer fits (an empty one when none drops out), so that its
  // storage can be used again.
  Packet push(Packet&& packet);
  const Packet& newest() const { return packets_.back(); }
  std::size_t size() const { return packets_.size(); }

  // Hands every packet over, oldest first, and is empty afterwards.
  std::vector<Packet> takeAll();

 private:
  uint32_t limit_;
  std::deque<Packet> packets_;
};

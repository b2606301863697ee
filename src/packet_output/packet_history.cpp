/*
 * Queues packets by moving them, in at the back and out at the front.
 */
#include "packet_output/packet_history.h"

#include <iterator>

Packet PacketHistory::push(Packet&& packet) {
  packets_.push_back(std::move(packet));
  Packet dropped;
  // With limit 2, the third push hands back the first packet.
  if (limit_ != 0 && packets_.size() > limit_) {
    dropped = std::move(packets_.front());
    packets_.pop_front();
  }
  return dropped;
}

std::vector<Packet> PacketHistory::takeAll() {
  std::vector<Packet> packets(std::make_move_iterator(packets_.begin()), std::make_move_iterator(packets_.end()));
  packets_.clear();
  return packets;
}

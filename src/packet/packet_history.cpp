/*
 * Keeps packets in arrival order, dropping the oldest beyond a nonzero limit, until takeAll moves
 * them out and empties it.
 */
#include "packet/packet_history.h"

#include <iterator>

void PacketHistory::push(Packet&& packet) {
  packets_.push_back(std::move(packet));
  if (limit_ != 0 && packets_.size() > limit_) packets_.pop_front();
}

std::vector<Packet> PacketHistory::takeAll() {
  std::vector<Packet> packets(std::make_move_iterator(packets_.begin()), std::make_move_iterator(packets_.end()));
  packets_.clear();
  return packets;
}

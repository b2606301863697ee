// The pairing queue keeps order across wrap-around and growth.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shared/sample_queue.h"

namespace {

// Takes at most count values and stops early on an empty queue, so a large count empties it.
std::vector<uint32_t> drain(SampleQueue<uint32_t>& queue, std::size_t count) {
  std::vector<uint32_t> taken;
  for (std::size_t i = 0; i < count && !queue.empty(); ++i) {
    taken.push_back(queue.front());
    queue.popFront();
  }
  return taken;
}

TEST(SampleQueue, WrapsAroundInOrder) {
  SampleQueue<uint32_t> queue(4);
  queue.append(std::vector<uint32_t>{1, 2, 3});
  EXPECT_EQ(drain(queue, 2), (std::vector<uint32_t>{1, 2}));
  queue.append(std::vector<uint32_t>{4, 5, 6});  // wraps past the end of the storage
  // One value left plus three new ones make exactly the four asked for.
  EXPECT_EQ(queue.size(), 4u);
  EXPECT_EQ(drain(queue, 10), (std::vector<uint32_t>{3, 4, 5, 6}));
  EXPECT_TRUE(queue.empty());
}

TEST(SampleQueue, GrowsWithoutLosingOrder) {
  SampleQueue<uint32_t> queue(4);
  queue.append(std::vector<uint32_t>{1, 2, 3});
  drain(queue, 2);
  queue.append(std::vector<uint32_t>{4, 5, 6, 7, 8, 9, 10});  // more than fits, starting mid-ring
  EXPECT_EQ(queue.size(), 8u);
  // An empty append must leave the eight values as they are, which the drains below show.
  queue.append(std::vector<uint32_t>{});
  EXPECT_EQ(drain(queue, 3), (std::vector<uint32_t>{3, 4, 5}));
  // Appended after a partial drain, so order is also checked with the front moved on after growth.
  queue.append(std::vector<uint32_t>{11, 12, 13});
  EXPECT_EQ(drain(queue, 20), (std::vector<uint32_t>{6, 7, 8, 9, 10, 11, 12, 13}));
}

}  // namespace

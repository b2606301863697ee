/*
 * Checks that the usable processor count and the default piece worker count follow the calling
 * thread's affinity mask. Both are read under the starting mask, then under masks narrowed to one
 * and two processors.
 */
#include "platform/processors.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>

#include "packet_output/ordered_pieces.h"

namespace {

// Pins the calling thread to the processors given for its lifetime, then gives back the mask
// it had.
class PinnedThread {
 public:
  explicit PinnedThread(const cpu_set_t& allowed) {
    sched_getaffinity(0, sizeof saved_, &saved_);
    pinned_ = sched_setaffinity(0, sizeof allowed, &allowed) == 0;
  }
  ~PinnedThread() { sched_setaffinity(0, sizeof saved_, &saved_); }
  bool pinned() const { return pinned_; }

 private:
  cpu_set_t saved_;
  bool pinned_ = false;
};

// Takes the lowest-numbered processors of the current mask: {2, 3, 5} with count 2 gives {2, 3}.
cpu_set_t firstAllowed(int count) {
  cpu_set_t current;
  sched_getaffinity(0, sizeof current, &current);
  cpu_set_t chosen;
  CPU_ZERO(&chosen);
  for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&chosen) < count; ++cpu)
    if (CPU_ISSET(cpu, &current)) CPU_SET(cpu, &chosen);
  return chosen;
}

}  // namespace

TEST(UsableProcessors, FollowsTheAffinityMaskNotTheMachine) {
  const unsigned all = platform::usableProcessors();
  ASSERT_GE(all, 1u);
  EXPECT_LE(all, std::max(std::thread::hardware_concurrency(), 1u));
  EXPECT_EQ(defaultPieceWorkers(), std::min(all, 8u));
  if (all < 2) GTEST_SKIP() << "one processor only: no smaller mask to pin to";

  for (const int count : {1, 2}) {
    SCOPED_TRACE(count);
    // Destroyed at the end of each pass, so the pass for two chooses from the starting mask again,
    // not from the single processor of the first pass.
    const PinnedThread pin(firstAllowed(count));
    ASSERT_TRUE(pin.pinned());
    EXPECT_EQ(platform::usableProcessors(), static_cast<unsigned>(count));
    EXPECT_EQ(defaultPieceWorkers(), static_cast<unsigned>(count));
  }
  EXPECT_EQ(platform::usableProcessors(), all);
}

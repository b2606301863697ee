#include <gtest/gtest.h>

#include "gate/elapsed_ticks.h"

namespace {

TEST(GateElapsedTicks, ExpiresAtTheLimitAndNotBeforeTheReferenceTick) {
  EXPECT_FALSE(timeoutExpired(1299, 1000, 300));
  EXPECT_TRUE(timeoutExpired(1300, 1000, 300));
  EXPECT_TRUE(timeoutExpired(1301, 1000, 300));
  // A window stored during the block carries a tick one past the block's own: that is no
  // time-out, although the unsigned difference would be enormous.
  EXPECT_FALSE(timeoutExpired(1000, 1001, 300));
  EXPECT_EQ(elapsedSince(1000, 1001), 0u);
  EXPECT_TRUE(timeoutExpired(5, 5, 0));
}

}  // namespace

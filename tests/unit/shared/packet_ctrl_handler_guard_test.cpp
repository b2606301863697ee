// The stop handler's scope: a console stop only sets StopFlag while the guard lives, and the
// flag is clear on either side of it.
#include <gtest/gtest.h>

#include <csignal>

#include "platform/console_stop.h"
#include "shared/ctrl_handler_guard.h"

namespace {

TEST(CtrlHandlerGuard, StopSignalsSetTheFlagOnlyWhileInstalled) {
  platform::StopFlag.store(1);
  {
    const CtrlHandlerGuard guard;
    ASSERT_TRUE(guard.installed());
    EXPECT_EQ(platform::StopFlag.load(), 0u);
    std::raise(SIGINT);
    EXPECT_EQ(platform::StopFlag.load(), 1u);
    std::raise(SIGINT);  // a second press changes nothing
    EXPECT_EQ(platform::StopFlag.load(), 1u);
    platform::StopFlag.store(0);
    std::raise(SIGTERM);
    EXPECT_EQ(platform::StopFlag.load(), 1u);
  }
  EXPECT_EQ(platform::StopFlag.load(), 0u);
}

}  // namespace

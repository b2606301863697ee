// The console control handler as Windows calls it; run under Wine.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>

#include "platform/console_stop.h"
#include "shared/ctrl_handler_guard.h"

namespace {

struct EventCase {
  std::uint32_t event;
  bool handled;
};

// Ctrl+C, Ctrl+Break and console close stop the capture; logoff, shutdown and codes
// Windows does not define leave the decision to the next handler.
constexpr EventCase event_cases[] = {
    {CTRL_C_EVENT, true},          {CTRL_BREAK_EVENT, true},     {CTRL_CLOSE_EVENT, true},
    {3, false},                    {4, false},                   {CTRL_LOGOFF_EVENT, false},
    {CTRL_SHUTDOWN_EVENT, false},  {7, false},                   {0xFFFFFFFFu, false},
};

TEST(ConsoleCtrlHandler, SetsStopFlagOnlyForTheThreeStopEvents) {
  for (const EventCase& c : event_cases) {
    // A flag already set stays set: a second Ctrl+C, or any other event, changes nothing.
    for (std::uint32_t before : {0u, 1u}) {
      platform::StopFlag.store(before);
      EXPECT_EQ(platform::consoleCtrlHandler(c.event), c.handled) << "event " << c.event;
      EXPECT_EQ(platform::StopFlag.load(), c.handled ? 1u : before) << "event " << c.event << ", flag before " << before;
    }
  }
  platform::StopFlag.store(0);
}

TEST(CtrlHandlerGuard, RegistersWithoutWarningAndClearsTheFlagOnBothSides) {
  platform::StopFlag.store(1);
  testing::internal::CaptureStderr();
  {
    CtrlHandlerGuard guard;
    EXPECT_TRUE(guard.installed());
    EXPECT_EQ(platform::StopFlag.load(), 0u);
    platform::StopFlag.store(1);
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(platform::StopFlag.load(), 0u);
}

}  // namespace

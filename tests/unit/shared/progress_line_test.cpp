// The progress line on a terminal: silent for the first second and when disabled, redrawn at
// most four times a second, a shorter text blanking the longer one, erased at the end.
#include <gtest/gtest.h>

#include <sstream>

#include "shared/progress_line.h"

namespace {

TEST(ProgressLine, AppearsLateRedrawsSeldomAndErases) {
  std::ostringstream out;
  uint64_t tick = 100;
  {
    ProgressLine line(out, true, [&] { return tick; });
    tick += 999;
    EXPECT_FALSE(line.due());
    tick += 1;
    ASSERT_TRUE(line.due());
    line.show("Windows: 10 of 100");
    tick += 249;
    EXPECT_FALSE(line.due());
    tick += 1;
    ASSERT_TRUE(line.due());
    line.show("Windows: 9");
    EXPECT_EQ(out.str(), "\rWindows: 10 of 100\rWindows: 9        \rWindows: 9");
    out.str("");
  }
  EXPECT_EQ(out.str(), "\r          \r") << "the line as last drawn is blanked";
}

TEST(ProgressLine, DisabledPrintsNothing) {
  std::ostringstream out;
  uint64_t tick = 0;
  {
    ProgressLine line(out, false, [&] { return tick; });
    tick += 5000;
    EXPECT_FALSE(line.due());
    line.show("ignored");
  }
  EXPECT_EQ(out.str(), "");
}

}  // namespace

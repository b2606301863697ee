#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gate/gate_capture_settings.h"

namespace {

struct LengthCase {
  double clock_hz;
  double gate_hz;
  std::size_t samples;
  std::string expected;  // empty: no warning
};

std::string warning(std::size_t samples, const char* expected) {
  return "Warning: windows hold " + std::to_string(samples) + " samples, expected " + expected +
         " from clock_hz and gate_hz; time_us follows clock_hz\n";
}

// Up to 20 % either way is the gate's own jitter and rounding; past it, clock_hz or gate_hz is
// not what is wired, and time_us is off by the same factor.
TEST(GateCaptureSettings, WindowLengthWarnsPastTwentyPercentOfTheExpectedFrames) {
  const std::vector<LengthCase> cases = {
      {2000000, 20000, 25, ""},
      {2000000, 20000, 20, ""},
      {2000000, 20000, 30, ""},
      {2000000, 20000, 19, warning(19, "25")},
      {2000000, 20000, 31, warning(31, "25")},
      {2000000, 20000, 250, warning(250, "25")},
      {1000000, 20000, 12, ""},
      {1000000, 20000, 13, ""},
      {1000000, 20000, 25, warning(25, "12.5")},
      {2000000, 200, 250, warning(250, "2500")},
      {200000, 200, 250, ""},
      {2000000, 3, 166666, ""},
      {2000000, 3, 210000, warning(210000, "166667")},  // as the settings block rounds it
  };
  for (const LengthCase& c : cases) {
    GateToolConfig config;
    config.clock_hz = c.clock_hz;
    config.gate_hz = c.gate_hz;
    EXPECT_EQ(windowLengthWarning(config, c.samples), c.expected)
        << c.clock_hz << " Hz, gate " << c.gate_hz << " Hz, " << c.samples << " samples";
  }
}

}  // namespace

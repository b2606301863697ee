// What the tally keeps of windows added one at a time against the same figures taken in one
// pass over all the windows held at once, as the picture and the summary took them before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "gate/gate_window_tally.h"
#include "unit/gate/gate_fixtures.h"

namespace {

// Values of very different sizes, so that sums taken in another order come out different.
std::vector<GateWindow> randomWindows(const std::vector<std::size_t>& lengths, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> volts(-5, 5);
  const double scales[] = {1.0, 1e-7, 1e3};
  std::vector<GateWindow> windows;
  for (std::size_t length : lengths) {
    GateWindow window;
    for (std::size_t k = 0; k < length; ++k) {
      window.ch1.push_back(volts(random) * scales[random() % 3]);
      window.ch2.push_back(volts(random) * scales[random() % 3]);
    }
    windows.push_back(window);
  }
  return windows;
}

// Position by position over the windows that reach it, in window order.
struct AllAtOnce {
  explicit AllAtOnce(const std::vector<GateWindow>& windows) {
    for (const GateWindow& window : windows) longest = std::max(longest, windowLength(window));
    sum1.assign(longest, 0.0);
    sum2.assign(longest, 0.0);
    contributors.assign(longest, 0);
    for (const GateWindow& window : windows) {
      for (std::size_t i = 0; i < windowLength(window); ++i) {
        y_min = std::min({y_min, window.ch1[i], window.ch2[i]});
        y_max = std::max({y_max, window.ch1[i], window.ch2[i]});
        sum1[i] += window.ch1[i];
        sum2[i] += window.ch2[i];
        ++contributors[i];
      }
    }
  }
  std::size_t longest = 0;
  double y_min = std::numeric_limits<double>::infinity();
  double y_max = -std::numeric_limits<double>::infinity();
  std::vector<double> sum1, sum2;
  std::vector<std::uint64_t> contributors;
};

struct TallyCase {
  const char* name;
  std::vector<std::size_t> lengths;
  std::uint32_t plot_windows;
};

void PrintTo(const TallyCase& c, std::ostream* os) { *os << c.name; }

class GateWindowTallyCases : public testing::TestWithParam<TallyCase> {};

TEST_P(GateWindowTallyCases, KeepsWhatOnePassOverAllWindowsGives) {
  const TallyCase& c = GetParam();
  const std::vector<GateWindow> windows = randomWindows(c.lengths, 17);
  const GateWindowTally tally = tallyOf(windows, c.plot_windows);
  const AllAtOnce expected(windows);

  EXPECT_EQ(tally.count(), windows.size());
  EXPECT_EQ(tally.minLength(), *std::min_element(c.lengths.begin(), c.lengths.end()));
  EXPECT_EQ(tally.maxLength(), expected.longest);
  std::uint64_t total = 0;
  for (std::size_t length : c.lengths) total += length;
  EXPECT_EQ(tally.totalLength(), total);
  EXPECT_EQ(tally.yMin(), expected.y_min);
  EXPECT_EQ(tally.yMax(), expected.y_max);
  // Exact: the average's text must not change by a last bit.
  EXPECT_EQ(tally.sum1(), expected.sum1);
  EXPECT_EQ(tally.sum2(), expected.sum2);
  EXPECT_EQ(tally.contributors(), expected.contributors);

  const std::size_t kept = std::min<std::size_t>(c.plot_windows, windows.size());
  ASSERT_EQ(tally.firstWindows().size(), kept);
  for (std::size_t w = 0; w < kept; ++w) {
    EXPECT_EQ(tally.firstWindows()[w].ch1, windows[w].ch1) << "window " << w;
    EXPECT_EQ(tally.firstWindows()[w].ch2, windows[w].ch2) << "window " << w;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, GateWindowTallyCases,
    testing::Values(
        // The longest comes late and shorter ones follow it, so the sums grow and the tail rests
        // on fewer windows.
        TallyCase{"LengthsRiseAndFall", {3, 7, 2, 9, 5, 9, 1, 4, 12, 6}, 3},
        TallyCase{"FewerWindowsThanPlotted", {5, 5, 6}, 50},
        TallyCase{"OneFrame", {1}, 1},
        TallyCase{"ManyOfEveryLength", std::vector<std::size_t>(400, 25), 50}),
    [](const testing::TestParamInfo<TallyCase>& case_info) { return std::string(case_info.param.name); });

TEST(GateWindowTally, FixtureValuesTellTheSummationOrder) {
  // Without this the exact comparison above could not catch sums taken in another order.
  std::vector<GateWindow> windows = randomWindows(std::vector<std::size_t>(400, 25), 17);
  const AllAtOnce forward(windows);
  std::reverse(windows.begin(), windows.end());
  EXPECT_NE(AllAtOnce(windows).sum1, forward.sum1);
}

TEST(GateWindowTally, TrustsTheShorterChannel) {
  GateWindowTally tally(5);
  const std::vector<double> ch1 = {1, 2, 3};
  const std::vector<double> ch2 = {-1, -9};
  tally.add(ch1, ch2);
  EXPECT_EQ(tally.maxLength(), 2u);
  EXPECT_EQ(tally.yMax(), 2);
  EXPECT_EQ(tally.yMin(), -9);
  EXPECT_EQ(tally.sum1(), (std::vector<double>{1, 2}));
  ASSERT_EQ(tally.firstWindows().size(), 1u);
  EXPECT_EQ(tally.firstWindows()[0].ch1, (std::vector<double>{1, 2}));
}

}  // namespace

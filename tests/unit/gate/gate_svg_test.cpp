/*
 * Checks the SVG report that writeGateSvg draws from two-channel windows by comparing its labels,
 * coordinates and point lists as text. Many tests go through svgOf, which writes a report to a
 * scratch directory and reads it back, then pick out elements line by line, so each polyline and y
 * label has to stand on a line of its own. Polylines come in a fixed order: CH1 and CH2 of each
 * overlaid window in the upper panel, then the two averages in the lower one. Tests of long lines
 * also call polylinePoints directly and rebuild the expected points from the samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gate/gate_svg.h"
#include "support/scratch_dir.h"
#include "unit/gate/gate_fixtures.h"

namespace {

// getline drops the newlines and yields no empty last line for a text that ends in one, so the
// last entry for a report is its closing tag.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The points of every polyline in document order, each as its list of "x,y" texts.
std::vector<std::vector<std::string>> polylines(const std::string& svg) {
  std::vector<std::vector<std::string>> result;
  for (const std::string& line : linesOf(svg)) {
    if (line.find("<polyline") == std::string::npos) continue;
    const std::size_t start = line.find("points=\"") + 8;
    std::istringstream points(line.substr(start, line.find('"', start) - start));
    result.emplace_back();
    for (std::string point; points >> point;) result.back().push_back(point);
  }
  return result;
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// The y tick labels of the first panel, bottom to top.
std::vector<std::string> yTicks(const std::string& svg) {
  std::vector<std::string> ticks;
  for (const std::string& line : linesOf(svg)) {
    if (line.find("text-anchor=\"end\"") == std::string::npos) continue;
    const std::size_t start = line.find('>') + 1;
    ticks.push_back(line.substr(start, line.find('<', start) - start));
    // Stopping at the first panel's 11 labels leaves out the lower panel's; a shorter result makes
    // the callers' size check fail.
    if (ticks.size() == 11) break;
  }
  return ticks;
}

// The config keeps its defaults, so the heading reads clock=2e+06 Hz whatever frame_rate is. At
// the default frame_rate of 1 MHz one frame is 1 us, which lets the tests read frame numbers as
// microseconds. plot_windows goes into the tally, not to the writer.
std::string svgOf(const std::vector<GateWindow>& windows, double frame_rate = 1000000, uint32_t plot_windows = 50,
                  double range_volts = 5) {
  ScratchDir dir;
  GateToolConfig config;
  writeGateSvg(dir.file("t.svg"), tallyOf(windows, plot_windows), frame_rate, range_volts, config);
  return readText(dir.file("t.svg"));
}

GateWindow constantWindow(std::size_t n, double ch1, double ch2) {
  GateWindow window;
  window.ch1.assign(n, ch1);
  window.ch2.assign(n, ch2);
  return window;
}

TEST(GateSvg, HeaderPanelsAndLegendAsWritten) {
  const std::vector<std::string> lines = linesOf(svgOf({rampWindow(25, -1), rampWindow(25, -2)}));
  ASSERT_GT(lines.size(), 10u);
  EXPECT_EQ(lines[0], R"(<svg xmlns="http://www.w3.org/2000/svg" width="1500" height="980" viewBox="0 0 1500 980">)");
  EXPECT_EQ(lines[1], R"(  <rect width="100%" height="100%" fill="#ffffff"/>)");
  EXPECT_EQ(lines[2], R"(  <text x="95" y="28" font-size="24" font-family="Segoe UI, Arial, sans-serif" fill="#203040">E-502 tessira</text>)");
  EXPECT_EQ(lines[3], R"(  <text x="300" y="28" font-size="14" font-family="Segoe UI, Arial, sans-serif" fill="#425466">X3-Y3, X4-Y4, clock=2e+06 Hz, gate=20000 Hz, windows=2</text>)");
  // The upper panel in general format, the lower one after the ticks switched to fixed.
  EXPECT_EQ(lines[4], R"(  <rect x="95" y="55" width="1365" height="382.5" fill="#fbfcfe" stroke="#ccd4dd"/>)");
  const std::string svg = svgOf({rampWindow(25, -1), rampWindow(25, -2)});
  // The upper panel spans y 55 to 437.5 and the lower one 522.5 to 905; the V labels in the tail
  // sit 16 below each top.
  EXPECT_NE(svg.find(R"(  <rect x="95.000" y="522.500" width="1365.000" height="382.500" fill="#fbfcfe" stroke="#ccd4dd"/>)"),
            std::string::npos);
  EXPECT_NE(svg.find(">Overlay of first windows</text>"), std::string::npos);
  EXPECT_NE(svg.find(">Average waveform</text>"), std::string::npos);

  const std::vector<std::string> tail(lines.end() - 8, lines.end());
  EXPECT_EQ(tail, (std::vector<std::string>{
                      R"(  <text x="1250.000" y="962.000" font-size="14" font-family="Segoe UI, Arial, sans-serif" fill="#203040">CH1</text>)",
                      R"(  <line x1="1180.000" y1="958.000" x2="1230.000" y2="958.000" stroke="#005bbb" stroke-width="3"/>)",
                      R"(  <text x="1390.000" y="962.000" font-size="14" font-family="Segoe UI, Arial, sans-serif" fill="#203040">CH2</text>)",
                      R"(  <line x1="1320.000" y1="958.000" x2="1370.000" y2="958.000" stroke="#d62828" stroke-width="3"/>)",
                      R"(  <text x="95.000" y="962.000" font-size="16" font-family="Segoe UI, Arial, sans-serif" fill="#425466">time within window, us</text>)",
                      R"(  <text x="18" y="71.000" font-size="16" font-family="Segoe UI, Arial, sans-serif" fill="#425466">V</text>)",
                      R"(  <text x="18" y="538.500" font-size="16" font-family="Segoe UI, Arial, sans-serif" fill="#425466">V</text>)",
                      "</svg>"}));
  // Looked for in the raw text because linesOf would hide a missing final newline.
  EXPECT_TRUE(svg.ends_with("</svg>\n"));
}

TEST(GateSvg, TwentyFiveFrameWindowsSpanThePanelInBothPanels) {
  const std::string svg = svgOf({rampWindow(25, -1), rampWindow(25, -2)});
  const auto lines = polylines(svg);
  ASSERT_EQ(lines.size(), 4u + 2u);
  for (const auto& points : lines) {
    ASSERT_EQ(points.size(), 25u);
    // Frame 0 sits on the left edge at 95 and frame 24 on the right edge at 95 + 1365 = 1460,
    // because the axis spans the 24 intervals between the 25 frames.
    EXPECT_TRUE(points.front().starts_with("95.000,"));
    EXPECT_TRUE(points.back().starts_with("1460.000,"));
  }
  EXPECT_NE(svg.find(R"(fill="#607080">24.000</text>)"), std::string::npos);  // x_span of 24 us
  EXPECT_EQ(countOf(svg, R"(stroke="#005bbb" stroke-opacity="0.20" stroke-width="1.1" points=")"), 2u);
  EXPECT_EQ(countOf(svg, R"(stroke="#d62828" stroke-opacity="0.20" stroke-width="1.1" points=")"), 2u);
  EXPECT_EQ(countOf(svg, R"(<polyline fill="none" stroke="#005bbb" stroke-width="2.4" points=")"), 1u);
  EXPECT_EQ(countOf(svg, R"(<polyline fill="none" stroke="#d62828" stroke-width="2.4" points=")"), 1u);
}

// One signal and the outer y labels it must give, compared as printed text. name becomes part of
// the test's name, so it must be unique and free of blanks.
struct RangeCase {
  const char* name;
  GateWindow window;
  double range_volts;
  const char* bottom;
  const char* top;
};

class GateSvgRange : public testing::TestWithParam<RangeCase> {};

TEST_P(GateSvgRange, PadsTheValueRangeOrFallsBackToTheAdcRange) {
  const RangeCase& c = GetParam();
  const std::vector<std::string> ticks = yTicks(svgOf({c.window}, 1000000, 50, c.range_volts));
  ASSERT_EQ(ticks.size(), 11u);
  EXPECT_EQ(ticks.front(), c.bottom);
  EXPECT_EQ(ticks.back(), c.top);
}

// The pad is a tenth of the spread: -1.2 to 0.8 spreads 2 V, so 0.2 V goes on each side. For a
// spread of 0.02 V a tenth would be 0.002 V, so the floor of 0.1 V applies and gives -0.110 to
// 0.110. Without any spread there is nothing to scale by, and the axis takes plus and minus
// range_volts, 5 or 2 here.
INSTANTIATE_TEST_SUITE_P(
    Ranges, GateSvgRange,
    testing::Values(RangeCase{"TenPercentPad", constantWindow(3, -1.2, 0.8), 5, "-1.400", "1.000"},
                    RangeCase{"FloorPad", constantWindow(3, -0.01, 0.01), 5, "-0.110", "0.110"},
                    RangeCase{"ConstantSignal", constantWindow(4, 0.3, 0.3), 5, "-5.000", "5.000"},
                    RangeCase{"ConstantOnTwoVoltRange", constantWindow(4, 1.5, 1.5), 2, "-2.000", "2.000"}),
    [](const testing::TestParamInfo<RangeCase>& case_info) { return std::string(case_info.param.name); });

TEST(GateSvg, RangeCoversWindowsBeyondThePlottedOnes) {
  std::vector<GateWindow> windows(3, constantWindow(5, 0, 0.5));
  windows.push_back(constantWindow(5, -4, 0.5));
  const std::vector<std::string> ticks = yTicks(svgOf(windows, 1000000, 1));
  ASSERT_EQ(ticks.size(), 11u);
  EXPECT_EQ(ticks.front(), "-4.450");
  EXPECT_EQ(ticks.back(), "0.950");
}

// A line needs two points, so neither overlays nor averages appear. With no interval between
// frames the axis would have zero width; it takes one frame period instead, 1 us at 1 MHz.
TEST(GateSvg, OneFrameWindowsDrawNoLinesAndSpanOneFramePeriod) {
  const std::string svg = svgOf({rampWindow(1), rampWindow(1, 2)});
  EXPECT_EQ(polylines(svg).size(), 0u);
  EXPECT_NE(svg.find(R"(fill="#607080">1.000</text>)"), std::string::npos);
  EXPECT_EQ(svg.find(R"(fill="#607080">1.100</text>)"), std::string::npos);
}

// Asking for 50 of 10 windows draws 2 * 10 overlays and 2 averages, 22 lines; asking for 3 draws
// 8. The heading counts the windows gathered, not the limit asked for.
TEST(GateSvg, OverlaysAtMostTheStoredWindows) {
  std::vector<GateWindow> windows;
  for (int w = 0; w < 10; ++w) windows.push_back(rampWindow(5, w));
  const std::string svg = svgOf(windows, 1000000, 50);
  EXPECT_EQ(polylines(svg).size(), 2u * 10u + 2u);
  EXPECT_NE(svg.find("gate=20000 Hz, windows=10</text>"), std::string::npos);
  // plot_windows below the count overlays only the first ones, but averages all.
  EXPECT_EQ(polylines(svgOf(windows, 1000000, 3)).size(), 2u * 3u + 2u);
}

TEST(GateSvg, AverageRunsToTheLongestWindowOnWhatReachesEachPosition) {
  // CH1 is 1 V for every sample of the short window and 3 V for the long one.
  const std::string svg = svgOf({constantWindow(24, 1, -1), constantWindow(26, 3, -3)});
  const auto lines = polylines(svg);
  ASSERT_EQ(lines.size(), 6u);
  const auto& average_ch1 = lines[4];
  ASSERT_EQ(average_ch1.size(), 26u);
  // Range -3..3 padded by 0.6: -3.6..3.6 over 382.5 px below the lower panel's top 522.5.
  EXPECT_EQ(average_ch1[0], "95.000,607.500");  // (1 + 3) / 2 = 2 V
  // The axis spans the 25 us of the longer window, so frame 23, the last one the short window
  // reaches, stands at 95 + 23 / 25 * 1365 = 1350.8.
  EXPECT_EQ(average_ch1[23], "1350.800,607.500");
  EXPECT_EQ(average_ch1[24], "1405.400,554.375");  // the long window alone: 3 V
  EXPECT_EQ(average_ch1[25], "1460.000,554.375");
  // -3 V lies 6.6 V below the top of the 7.2 V range: 522.5 + 6.6 / 7.2 * 382.5 = 873.125.
  EXPECT_EQ(lines[5][25], "1460.000,873.125");
  EXPECT_EQ(lines[0].size(), 24u);  // the short window's own overlay ends early
  EXPECT_EQ(lines[0].back(), "1350.800,193.125");
}

// The points attribute of every polyline in document order.
std::vector<std::string> pointTexts(const std::string& svg) {
  // Unlike polylines, this keeps the attribute whole, with the blank after the last point, so it
  // can be compared character for character with what polylinePoints returns.
  std::vector<std::string> result;
  for (const std::string& line : linesOf(svg)) {
    const std::size_t start = line.find("points=\"");
    if (line.find("<polyline") != std::string::npos)
      result.push_back(line.substr(start + 8, line.find('"', start + 8) - start - 8));
  }
  return result;
}

TEST(GateSvg, OverlaysTheFirstWindowsAndAveragesAllOfDifferentLengths) {
  std::vector<GateWindow> windows;
  // The longest windows, 12 frames, set the axis for all lines. Frames 9 to 11 exist only in those
  // two, so their averages divide by 2, while frame 0 divides by 8.
  for (int length : {4, 9, 3, 12, 7, 12, 2, 5}) windows.push_back(rampWindow(length, 0.37 * length - 2));
  // What the picture showed with every window in memory: the range of all values, padded; the
  // first three overlaid; the average of each position over the windows that reach it.
  double low = windows[0].ch1[0], high = low;
  std::vector<double> sum1(12, 0.0), sum2(12, 0.0), count(12, 0.0);
  for (const GateWindow& window : windows)
    for (std::size_t i = 0; i < window.ch1.size(); ++i) {
      low = std::min({low, window.ch1[i], window.ch2[i]});
      high = std::max({high, window.ch1[i], window.ch2[i]});
      sum1[i] += window.ch1[i];
      sum2[i] += window.ch2[i];
      ++count[i];
    }
  // This is the tenth-of-spread pad without its 0.1 V floor, so the samples must spread widely
  // enough for a tenth to exceed the floor.
  const double pad = 0.1 * (high - low);
  std::vector<double> average1(12), average2(12);
  for (std::size_t i = 0; i < 12; ++i) {
    // No count is zero, because the two 12-frame windows reach every position.
    average1[i] = sum1[i] / count[i];
    average2[i] = sum2[i] / count[i];
  }
  auto points = [&](const std::vector<double>& values, double top) {
    // Every line gets 12 as its length, not its own size, or a short window would be stretched
    // over the whole panel.
    return polylinePoints(values, 1000000, 12, low - pad, high + pad, 95, top, 1365, 382.5);
  };
  std::vector<std::string> expected;
  for (std::size_t w = 0; w < 3; ++w) {
    expected.push_back(points(windows[w].ch1, 55));
    expected.push_back(points(windows[w].ch2, 55));
  }
  expected.push_back(points(average1, 522.5));
  expected.push_back(points(average2, 522.5));

  const std::string svg = svgOf(windows, 1000000, 3);
  EXPECT_EQ(pointTexts(svg), expected);
  EXPECT_NE(svg.find("gate=20000 Hz, windows=8</text>"), std::string::npos);
}

TEST(GateSvg, PolylinePointsEndInABlankAndClampAFlatRange) {
  const std::vector<double> values = {0.0, 1.0, 2.0};
  // Over 3 frames the x step is 100 / 2 = 50, from 10 to 110. y grows downward, so the lowest
  // value lies at 20 + 50 = 70 and the highest at 20.
  EXPECT_EQ(polylinePoints(values, 1000000, 3, 0, 2, 10, 20, 100, 50), "10.000,70.000 60.000,45.000 110.000,20.000 ");
  // max_len 1 spans one unit; an empty range keeps its floor instead of dividing by zero.
  EXPECT_EQ(polylinePoints(std::vector<double>{0.5}, 1000000, 1, 0.5, 0.5, 0, 0, 10, 10), "0.000,10.000 ");
}

TEST(GateSvg, UnopenablePathNamesThePath) {
  ScratchDir dir;
  const std::string path = dir.file("no/such/dir.svg");
  try {
    writeGateSvg(path, tallyOf({rampWindow(3)}), 1000000, 5, GateToolConfig{});
    // FAIL returns from the test, so a call that does not throw is reported here instead of
    // passing unnoticed.
    FAIL() << "no error for " << path;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open SVG for writing: " + path + " (No such file or directory)");
  }
}

TEST(GateSvg, IsWellFormedXml) {
  ASSERT_EQ(std::system("xmllint --version > /dev/null 2>&1"), 0)
      << "xmllint is needed to check the report (Debian package libxml2-utils)";
  ScratchDir dir;
  std::vector<GateWindow> windows;
  for (int w = 0; w < 12; ++w) windows.push_back(rampWindow(24 + w % 3, 0.01 * w));
  windows.push_back(rampWindow(1));
  writeGateSvg(dir.file("report.svg"), tallyOf(windows), 1000000, 5, GateToolConfig{});
  EXPECT_EQ(std::system(("xmllint --noout " + dir.file("report.svg")).c_str()), 0);
}

// Samples in [-0.5, 0.5) with no order to them, so that every bucket has extremes of its own.
std::vector<double> noiseOf(std::size_t n) {
  std::vector<double> samples(n);
  uint32_t state = 12345;
  for (double& sample : samples) {
    state = state * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short cycles, so they are dropped. The
    // remaining 24 bits divided by 2^24 give 0 up to just under 1.
    sample = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
  }
  return samples;
}

// The points of a line of n samples at 1 MHz on a panel 1365 columns wide from x = 0 and 1000
// high from y = 0, for values -0.5 .. 0.5.
std::vector<std::string> panelPoints(const std::vector<double>& samples) {
  std::istringstream text(polylinePoints(samples, 1000000, samples.size(), -0.5, 0.5, 0, 0, 1365, 1000));
  std::vector<std::string> points;
  for (std::string point; text >> point;) points.push_back(point);
  return points;
}

// What that line shows of sample i, as polylinePoints spells it.
std::string pointText(const std::vector<double>& samples, std::size_t i) {
  char text[64];
  // Needs at least two samples, as a single one would divide by zero. The last sample stands at x
  // = 1365, and a value of 0 prints as y = 500.000.
  std::snprintf(text, sizeof text, "%.3f,%.3f", static_cast<double>(i) / static_cast<double>(samples.size() - 1) * 1365,
                1000 - (samples[i] + 0.5) * 1000);
  return text;
}

TEST(GateSvgReduction, LinesUpToThePanelsColumnsAreDrawnSampleForSample) {
  // 1365 is the longest line drawn in full; the next test starts at 1366, the first length that is
  // reduced.
  for (const std::size_t n : {2u, 700u, 1365u}) {
    const std::vector<double> samples = noiseOf(n);
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < n; ++i) expected.push_back(pointText(samples, i));
    EXPECT_EQ(panelPoints(samples), expected) << n << " samples";
  }
}

// 682 buckets, half the columns: each keeps its first minimum and maximum in sample order, and
// the last sample closes the line.
TEST(GateSvgReduction, LongerLinesKeepTheFirstExtremesOfEachBucketAndTheirLastSample) {
  for (const std::size_t n : {1366u, 4099u, 200000u}) {
    const std::vector<double> samples = noiseOf(n);
    // Rounding up keeps the buckets to 682 at most, so two points each and the closing sample make
    // no more than 2 * 682 + 1 = 1365. For 1366 samples the size is 2047 / 682 = 3, which gives
    // 456 buckets, the last with a single sample.
    const std::size_t bucket = (n + 681) / 682;
    std::vector<std::string> expected;
    std::size_t last = 0;
    for (std::size_t start = 0; start < n; start += bucket) {
      const auto first = samples.begin() + static_cast<std::ptrdiff_t>(start);
      const auto end = samples.begin() + static_cast<std::ptrdiff_t>(std::min(n, start + bucket));
      const auto low = static_cast<std::size_t>(std::min_element(first, end) - samples.begin());
      const auto high = static_cast<std::size_t>(std::max_element(first, end) - samples.begin());
      expected.push_back(pointText(samples, std::min(low, high)));
      // A bucket of one sample has its minimum and maximum in the same place and gives one point,
      // not two equal ones.
      if (high != low) expected.push_back(pointText(samples, std::max(low, high)));
      last = std::max(low, high);
    }
    // The closing point is added only when the last bucket did not already end on it; for 1366
    // samples, sample 1365 is already there.
    if (last != n - 1) expected.push_back(pointText(samples, n - 1));
    const std::vector<std::string> points = panelPoints(samples);
    EXPECT_LE(points.size(), 1365u) << n << " samples";
    EXPECT_EQ(points, expected) << n << " samples";
  }
}

// x,y of each point of a points text.
std::vector<std::pair<double, double>> coordinatesOf(const std::vector<std::string>& points) {
  std::vector<std::pair<double, double>> coordinates;
  for (const std::string& point : points) {
    const std::size_t comma = point.find(',');
    coordinates.emplace_back(std::stod(point.substr(0, comma)), std::stod(point.substr(comma + 1)));
  }
  return coordinates;
}

TEST(GateSvgReduction, AveragesTakeEverySampleBeforeTheirLinesAreReduced) {
  // CH1 is 0 V but for one spike a window, +4 V at sample 1000 of the first and -4 V at 2000 of
  // the second, which their average halves; CH2 holds 0.25 V throughout.
  std::vector<GateWindow> windows(2, constantWindow(3000, 0, 0.25));
  windows[0].ch1[1000] = 4;
  windows[1].ch1[2000] = -4;
  const auto lines = polylines(svgOf(windows));
  ASSERT_EQ(lines.size(), 6u);
  for (const auto& points : lines) {
    EXPECT_LE(points.size(), 1365u);
    EXPECT_TRUE(points.front().starts_with("95.000,"));
    EXPECT_TRUE(points.back().starts_with("1460.000,"));
  }
  // Range -4..4 padded by 0.8 over 382.5 px: a volt is 39.84375 px, 0 V at 246.25 in the
  // overlay and at 713.75 in the average.
  const auto average = coordinatesOf(lines[4]);
  const auto at = [&](std::size_t sample) {
    // After the reduction an index no longer names a sample, so the point is found by its x.
    // Neighbouring samples lie about 0.455 px apart, so 0.001 matches one sample at most and still
    // allows for the three printed decimals.
    const double x = 95 + static_cast<double>(sample) / 2999 * 1365;
    const auto point = std::find_if(average.begin(), average.end(),
                                    [x](const auto& p) { return std::abs(p.first - x) < 0.001; });
    // A sample missing from the line gives NAN, which EXPECT_NEAR never accepts.
    return point == average.end() ? NAN : point->second;
  };
  // (4 + 0) / 2 = 2 V stands above the zero line, at y 634.0625; the spike of the second window
  // mirrors it below, at 793.4375.
  EXPECT_NEAR(at(1000), 713.75 - 2 * 39.84375, 0.001);
  EXPECT_NEAR(at(2000), 713.75 + 2 * 39.84375, 0.001);
  const auto overlay = coordinatesOf(lines[0]);
  EXPECT_TRUE(std::any_of(overlay.begin(), overlay.end(), [](const auto& p) {
    return std::abs(p.second - (246.25 - 4 * 39.84375)) < 0.001;
  }));
}

}  // namespace

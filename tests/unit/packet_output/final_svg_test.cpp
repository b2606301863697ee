/*
 * Draws capture pictures with writeFinalSvg and compares them with expected SVG text, for both the
 * full and the basic build. Most tests go through drawLines, which writes into a scratch folder,
 * has xmllint parse the file and returns its lines; small helpers then pick lines by a substring
 * or by position. The expected coordinates belong to a plot area from x 90 to 1360 and y 40 to
 * 720. Some checks rely on fixed line numbers, so adding, removing or moving an element in the
 * picture shifts them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "packet_output/final_svg.h"
#include "packet_output/live_snapshot.h"
#include "packet_output/trace_reduction.h"
#include "support/scratch_dir.h"

namespace {

const std::string kFont = "font-family=\"Segoe UI, Arial, sans-serif\"";
constexpr BuildVariant kBuilds[] = {BuildVariant::full, BuildVariant::basic};

const char* buildName(BuildVariant variant) { return variant == BuildVariant::full ? "full" : "basic"; }

// Only exit status 0 counts as well-formed. A missing xmllint also gives a nonzero status and so
// looks like broken XML; the last test in this suite tells the two apart.
bool xmlIsWellFormed(const std::string& path) {
  return std::system(("xmllint --noout '" + path + "' 2>/dev/null").c_str()) == 0;
}

// The picture as lines; every picture a test draws must also parse as XML.
std::vector<std::string> drawLines(const std::vector<Packet>& packets, BuildVariant variant, double frame_rate = 1000,
                                   double range_volts = 10) {
  // The folder lives until the function returns, so the file has to be read back here. At the
  // default rate of 1000 one frame lasts 1 ms, and the default range of 10 V shows only when the
  // data is flat or absent.
  ScratchDir dir;
  OutputFiles files;
  files.svg_path = dir.file("capture.svg");
  writeFinalSvg(files, packets, frame_rate, range_volts, variant);
  EXPECT_TRUE(xmlIsWellFormed(files.svg_path)) << "not well-formed XML:\n" << readText(files.svg_path);
  std::vector<std::string> result;
  std::istringstream in(readText(files.svg_path));
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

std::vector<std::string> containing(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(found),
               [&](const std::string& line) { return line.find(part) != std::string::npos; });
  return found;
}

// Returns lines.size() when no line matches. Callers have to compare against that before using the
// result as an index.
std::size_t indexOf(const std::vector<std::string>& lines, const std::string& part) {
  const auto at = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& line) { return line.find(part) != std::string::npos; });
  return static_cast<std::size_t>(at - lines.begin());
}

// The text of every y tick label, bottom to top.
std::vector<std::string> yTicks(const std::vector<std::string>& lines) {
  std::vector<std::string> values;
  // Only the y tick labels are anchored at their end; the x tick labels use "middle". The value is
  // the text between the first '>' and the next '<'.
  for (const auto& line : containing(lines, "text-anchor=\"end\"")) {
    const std::size_t start = line.find('>') + 1;
    values.push_back(line.substr(start, line.find('<', start) - start));
  }
  return values;
}

// Legend coordinates are printed with six decimals, unlike the three of the traces, so the helper
// appends ".000000" to whole numbers. Each line sits at y 774, with its text four units lower at
// 778.
std::string legendLine(const char* x1, const char* x2, const char* colour) {
  return std::string("  <line x1=\"") + x1 + ".000000\" y1=\"774.000000\" x2=\"" + x2 +
         ".000000\" y2=\"774.000000\" stroke=\"" + colour + "\" stroke-width=\"3\"/>";
}

std::string legendText(const char* x, const char* text) {
  return std::string("  <text x=\"") + x + ".000000\" y=\"778.000000\" font-size=\"14\" " + kFont +
         " fill=\"#203040\">" + text + "</text>";
}

Packet packet(uint64_t index, std::vector<double> ch1, std::vector<double> ch2 = {}) {
  Packet result;
  result.index = index;
  // An empty ch2 makes a one-channel packet. The test for emptiness has to come before ch2 is
  // moved from.
  result.channel_count = ch2.empty() ? 1 : 2;
  result.ch1 = std::move(ch1);
  result.ch2 = std::move(ch2);
  return result;
}

// With nothing captured the value axis falls back to plus and minus the range of 10 V, and the
// title and legend name both channels.
TEST(FinalSvg, NoPacketsShowTheWholeRangeAndTheTwoChannelLegend) {
  for (const auto variant : kBuilds) {
    const auto lines = drawLines({}, variant);
    ASSERT_GE(lines.size(), 4u) << buildName(variant);
    EXPECT_EQ(lines[0],
              R"(<svg xmlns="http://www.w3.org/2000/svg" width="1400" height="800" viewBox="0 0 1400 800">)");
    EXPECT_EQ(lines[1], R"(  <rect width="100%" height="100%" fill="#ffffff"/>)");
    EXPECT_EQ(lines[2], R"(  <rect x="90" y="40" width="1270" height="680" fill="#fbfcfe" stroke="#ccd4dd"/>)");
    EXPECT_EQ(lines[25], R"(  <line x1="90" y1="380" x2="1360" y2="380" stroke="#8fa1b3" stroke-width="1.2"/>)");
    EXPECT_EQ(lines[26], "  <text x=\"90\" y=\"24\" font-size=\"22\" " + kFont +
                             " fill=\"#203040\">E-502 capture: 0 packet(s), CH1 and CH2</text>");
    EXPECT_EQ(lines[27], "  <text x=\"90\" y=\"778\" font-size=\"16\" " + kFont + " fill=\"#425466\">time, s</text>");
    EXPECT_EQ(lines[28], "  <text x=\"18\" y=\"30\" font-size=\"16\" " + kFont + " fill=\"#425466\">V</text>");
    EXPECT_EQ(lines[29], "  <text x=\"90.000000\" y=\"744.000000\" text-anchor=\"middle\" font-size=\"12\" " + kFont +
                             " fill=\"#607080\">0.000000</text>");
    const auto x_ticks = containing(lines, "text-anchor=\"middle\"");
    ASSERT_EQ(x_ticks.size(), 11u);
    // Without frames the time axis has no length, so all eleven labels read zero.
    for (const auto& tick : x_ticks) EXPECT_NE(tick.find(">0.000000</text>"), std::string::npos) << tick;
    const auto y_ticks = yTicks(lines);
    ASSERT_EQ(y_ticks.size(), 11u);
    EXPECT_EQ(y_ticks.front(), "-10.000000");
    EXPECT_EQ(y_ticks[5], "0.000000");
    EXPECT_EQ(y_ticks.back(), "10.000000");

    std::vector<std::string> legend = {legendLine("1120", "1160", "#005bbb"), legendText("1170", "CH1"),
                                       legendLine("1220", "1260", "#d62828"), legendText("1270", "CH2")};
    // The magnitude's entry comes after CH2 although it is drawn to the left of CH1, at x 920.
    if (variant == BuildVariant::full) {
      legend.push_back(legendLine("920", "960", "#ee8a12"));
      legend.push_back(legendText("970", "sqrt(CH1^2+CH2^2)"));
    }
    legend.push_back("</svg>");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 51, lines.end()), legend) << buildName(variant);
    EXPECT_TRUE(containing(lines, "<polyline").empty());
  }
}

// The axis covers the lowest to the highest drawn value, padded on each side by 8 percent of the
// span but by at least 0.1. Values that are all equal give plus and minus range_volts instead. The
// full build also counts the magnitude of the two channels.
TEST(FinalSvg, ValueRangeFromTheData) {
  struct Case {
    const char* name;
    std::vector<Packet> packets;
    double range_volts;
    const char* full_bottom;
    const char* full_top;
    const char* basic_bottom;
    const char* basic_top;
  };
  // Samples from 0.2 to 0.5 would be padded by 0.024, so 0.1 applies and gives 0.1 to 0.6. From -1
  // to 9 the pad is 0.8. Two channels at 3 have the magnitude 4.242641, so the full build shows
  // 2.9 to 4.342641 while the basic build sees flat data. In the last case the 7 has no CH2
  // partner and is left out; the largest magnitude is then 0.707107, which gives 0.807107.
  const std::vector<Case> cases = {
      {"flat one channel", {packet(1, {0.3, 0.3, 0.3})}, 5, "-5.000000", "5.000000", "-5.000000", "5.000000"},
      {"flat two channels", {packet(1, {0, 0}, {0, 0})}, 2, "-2.000000", "2.000000", "-2.000000", "2.000000"},
      {"pad at least 0.1", {packet(1, {0.2, 0.5, 0.3})}, 10, "0.100000", "0.600000", "0.100000", "0.600000"},
      {"pad of 8 percent", {packet(1, {-1, 9}), packet(2, {4})}, 10, "-1.800000", "9.800000", "-1.800000",
       "9.800000"},
      // The magnitude (0.5) widens the range of the full build only.
      {"magnitude counts", {packet(1, {0.3, 0.4}, {0.4, 0.3})}, 10, "0.200000", "0.600000", "0.200000", "0.500000"},
      // Constant channels whose magnitude differs are not flat in the full build.
      {"magnitude breaks a tie", {packet(1, {3, 3}, {3, 3})}, 1, "2.900000", "4.342641", "-1.000000", "1.000000"},
      {"frames past the frame count do not count", {packet(1, {0.2, 0.5, 7}, {0.2, 0.5})}, 10, "0.100000",
       "0.807107", "0.100000", "0.600000"},
  };
  for (const auto& c : cases) {
    for (const auto variant : kBuilds) {
      const auto ticks = yTicks(drawLines(c.packets, variant, 1000, c.range_volts));
      ASSERT_EQ(ticks.size(), 11u) << c.name;
      const bool full = variant == BuildVariant::full;
      EXPECT_EQ(ticks.front(), full ? c.full_bottom : c.basic_bottom) << c.name << ", " << buildName(variant);
      EXPECT_EQ(ticks.back(), full ? c.full_top : c.basic_top) << c.name << ", " << buildName(variant);
    }
  }
  // The colour #8fa1b3 belongs to the zero line, which is left out when zero is outside the axis.
  EXPECT_TRUE(containing(drawLines({packet(1, {0.2, 0.5, 0.3})}, BuildVariant::full), "#8fa1b3").empty())
      << "0.1..0.6 has no zero line";
}

// The values run from -1 to 1, so the pad is 0.16 and the axis -1.16 to 1.16. A value of 1 lands
// at 720 - 2.16 / 2.32 * 680 = 86.897, and -1 at 673.103. Three frames lie at x 90, 725 and 1360.
// The magnitude is 1 in each frame, hence a level line.
TEST(FinalSvg, TracesOfATwoChannelPacketPerBuild) {
  const std::vector<Packet> packets = {packet(4, {0, 1, -1}, {1, 0, 0})};
  const std::string ch1 = R"(  <polyline fill="none" stroke="#005bbb" stroke-width="1.2" points=")"
                          "90.000,380.000 725.000,86.897 1360.000,673.103 \"/>";
  const std::string ch2 = R"(  <polyline fill="none" stroke="#d62828" stroke-width="1.2" points=")"
                          "90.000,86.897 725.000,380.000 1360.000,380.000 \"/>";
  const std::string rss = R"(  <polyline fill="none" stroke="#ee8a12" stroke-width="1.2" points=")"
                          "90.000,86.897 725.000,86.897 1360.000,86.897 \"/>";
  const std::string band = R"(  <rect x="90" y="40" width="1270" height="680" fill="#f7fafc" opacity="0.55"/>)";
  const std::string label = "  <text x=\"96\" y=\"58\" font-size=\"12\" " + kFont + " fill=\"#5c6f82\">P4</text>";

  const auto full = drawLines(packets, BuildVariant::full);
  // The band opens a packet's group and must precede the traces, since later elements are painted
  // over earlier ones in SVG. The label closes the group, and the title follows directly when
  // there is no further packet.
  const std::size_t at = indexOf(full, "opacity=\"0.55\"");
  ASSERT_LT(at + 4, full.size());
  EXPECT_EQ(std::vector<std::string>(full.begin() + at, full.begin() + at + 5),
            (std::vector<std::string>{band, ch1, ch2, rss, label}));
  EXPECT_NE(full[at + 5].find("E-502 capture: 1 packet(s), CH1 and CH2<"), std::string::npos);

  // The basic build's range lacks the magnitude, but here it is the same: -1 to 1 padded.
  const auto basic = drawLines(packets, BuildVariant::basic);
  const std::size_t basic_at = indexOf(basic, "opacity=\"0.55\"");
  ASSERT_LT(basic_at + 3, basic.size());
  EXPECT_EQ(std::vector<std::string>(basic.begin() + basic_at, basic.begin() + basic_at + 4),
            (std::vector<std::string>{band, ch1, ch2, label}));
  EXPECT_TRUE(containing(basic, "#ee8a12").empty());
  EXPECT_TRUE(containing(basic, "sqrt(").empty());
}

// Frames are numbered through both packets, 0 to 199, and spread over 1270 units. Frame 100 starts
// the second packet at 90 + 100 / 199 * 1270 = 728.191. The first band ends at its last frame, 99,
// so it is 631.809 wide and a gap of one frame step separates the two.
TEST(FinalSvg, TwoPacketsShareTheTimeAxis) {
  std::vector<Packet> packets = {packet(1, std::vector<double>(100, 0.0)), packet(2, std::vector<double>(100, 1.0))};
  for (const auto variant : kBuilds) {
    const auto lines = drawLines(packets, variant);
    EXPECT_EQ(containing(lines, "opacity=\"0.55\""),
              (std::vector<std::string>{
                  R"(  <rect x="90" y="40" width="631.809" height="680" fill="#f7fafc" opacity="0.55"/>)",
                  R"(  <rect x="728.191" y="40" width="631.809" height="680" fill="#fdfefe" opacity="0.55"/>)"}));
    // Only the boundary between the packets gets a dashed line; the start of the first packet has
    // none.
    EXPECT_EQ(containing(lines, "stroke-dasharray"),
              std::vector<std::string>{R"(  <line x1="728.191" y1="40" x2="728.191" y2="720" stroke="#c8d2dc" )"
                                       R"(stroke-width="1.2" stroke-dasharray="4 4"/>)"});
    const auto labels = containing(lines, "fill=\"#5c6f82\"");
    ASSERT_EQ(labels.size(), 2u);
    EXPECT_NE(labels[0].find("x=\"96\" y=\"58\""), std::string::npos);
    // A label stands six units right of its packet's start: 728.191 + 6 = 734.191.
    EXPECT_NE(labels[1].find("x=\"734.191\" y=\"58\""), std::string::npos);
    EXPECT_NE(labels[1].find(">P2</text>"), std::string::npos);
    // The second packet's points continue where the first ended: frame 100 of 199.
    const auto traces = containing(lines, "stroke=\"#005bbb\" stroke-width=\"1.2\"");
    ASSERT_EQ(traces.size(), 2u);
    EXPECT_NE(traces[1].find("points=\"728.191,"), std::string::npos);
    EXPECT_NE(traces[1].find(" 1360.000,"), std::string::npos);
    const auto x_ticks = containing(lines, "text-anchor=\"middle\"");
    ASSERT_EQ(x_ticks.size(), 11u);
    // The axis ends at the last frame, not after it: 199 / 1000 Hz = 0.199 s.
    EXPECT_NE(x_ticks.back().find(">0.199000<"), std::string::npos);
  }
}

TEST(FinalSvg, PacketLabelsUpToTwentyFourPackets) {
  // 24 is the largest count that still gets labels, and 25 is the first without them. Indexes
  // start at 7, so the labels of 24 packets run from P7 to P30 and show the packet's index rather
  // than its position.
  for (const std::size_t count : {24u, 25u}) {
    std::vector<Packet> packets;
    for (std::size_t i = 0; i < count; ++i) packets.push_back(packet(i + 7, {0.1, 0.2}, {0.3, 0.4}));
    const auto lines = drawLines(packets, BuildVariant::full);
    const auto labels = containing(lines, "fill=\"#5c6f82\"");
    if (count == 24) {
      ASSERT_EQ(labels.size(), 24u);
      EXPECT_NE(labels.front().find(">P7</text>"), std::string::npos);
      EXPECT_NE(labels.back().find(">P30</text>"), std::string::npos);
    } else {
      EXPECT_TRUE(labels.empty());
    }
    // Separators and shading go on beyond the label limit. Every second packet has the fill
    // #fdfefe, which makes 12 for both 24 and 25 packets.
    EXPECT_EQ(containing(lines, "stroke-dasharray").size(), count - 1);
    EXPECT_EQ(containing(lines, "fill=\"#fdfefe\"").size(), count / 2);
    EXPECT_NE(indexOf(lines, "E-502 capture: " + std::to_string(count) + " packet(s), CH1 and CH2<"), lines.size());
  }
}

TEST(FinalSvg, OneChannelCaptureWithDi1Trace) {
  Packet traced = packet(3, {0.5, 0.5, 0.5, 0.6});
  traced.has_di1_trace = true;
  traced.di1 = {0, 0, 1, 1};
  for (const auto variant : kBuilds) {
    const auto lines = drawLines({traced}, variant);
    EXPECT_NE(indexOf(lines, ">E-502 capture: 1 packet(s), CH1 only, DI1 trace</text>"), lines.size());
    // No zero line in 0.4..0.7: the DI1 band follows the grid.
    EXPECT_EQ(lines[25], R"(  <rect x="90" y="50" width="1270" height="44" fill="#edf8f0" opacity="0.85"/>)");
    EXPECT_EQ(lines[26], R"(  <rect x="90" y="50" width="1270" height="44" fill="none" stroke="#9fcdab" stroke-width="1"/>)");
    EXPECT_EQ(lines[27], "  <text x=\"98\" y=\"80\" font-size=\"12\" " + kFont + " fill=\"#1b8f3a\">DI1</text>");
    // The band reaches from y 50 to 94. Level 0 is drawn at 15 percent of its height and level 1
    // at 85 percent, so 94 - 0.15 * 44 = 87.4 and 94 - 0.85 * 44 = 56.6. The level changes between
    // frames 1 and 2, at x 513.333 and 936.667.
    EXPECT_EQ(containing(lines, "stroke=\"#1b8f3a\" stroke-width=\"1.3\""),
              std::vector<std::string>{R"(  <polyline fill="none" stroke="#1b8f3a" stroke-width="1.3" points=")"
                                       "90.000,87.400 513.333,87.400 936.667,56.600 1360.000,56.600 \"/>"});
    // A one-channel packet has no magnitude, so the full build draws no third trace either.
    EXPECT_EQ(containing(lines, "<polyline").size(), 2u) << "CH1 and DI1 only";
    // Width 3 is used by the legend lines alone, which makes the first match the start of the
    // legend. CH2 has no entry here, and DI1 keeps its own place at x 1320.
    const std::size_t legend = indexOf(lines, "stroke-width=\"3\"");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(legend), lines.end()),
              (std::vector<std::string>{legendLine("1120", "1160", "#005bbb"), legendText("1170", "CH1"),
                                        legendLine("1320", "1360", "#1b8f3a"), legendText("1370", "DI1"), "</svg>"}));
  }
  // Without a trace there is no band, no DI1 polyline and no DI1 legend entry.
  const auto plain = drawLines({packet(1, {0.5, 0.6})}, BuildVariant::full);
  EXPECT_TRUE(containing(plain, "#1b8f3a").empty());
  EXPECT_NE(indexOf(plain, ">E-502 capture: 1 packet(s), CH1 only</text>"), plain.size());
}

// A DI1 trace that changes on every frame has far more corners than any analog trace: all of
// them, each as printf would write it, on the one line of the polyline.
TEST(FinalSvg, Di1TraceOfEveryFrameIsWrittenWhole) {
  constexpr std::size_t frames = 30000;
  Packet traced = packet(1, std::vector<double>(frames, 0.25));
  traced.has_di1_trace = true;
  for (std::size_t i = 0; i < frames; ++i) traced.di1.push_back(static_cast<uint8_t>(i % 2));
  std::string expected = R"(  <polyline fill="none" stroke="#1b8f3a" stroke-width="1.3" points=")";
  char number[64];
  // The corners come from di1StepPoints itself, so this test checks that they are all written and
  // how they are formatted, not which ones are chosen.
  for (const TracePoint& point : di1StepPoints(traced.di1)) {
    // The frame is divided first and scaled afterwards. Another order could round differently and
    // change the third decimal.
    const double x = static_cast<double>(point.frame) / (frames - 1) * 1270 + 90;
    const double y = 94 - (point.value * 0.7 + 0.15) * 44;
    std::snprintf(number, sizeof number, "%.3f,%.3f ", x, y);
    expected += number;
  }
  expected += "\"/>";
  // Keeps the test meaningful: a pair takes at most 16 characters, as in "1360.000,87.400 ", so a
  // line this long needs more than 31000 pairs, which is more than one a frame.
  EXPECT_GT(expected.size(), 500000u);
  EXPECT_EQ(containing(drawLines({traced}, BuildVariant::full), "stroke=\"#1b8f3a\" stroke-width=\"1.3\""),
            std::vector<std::string>{expected});
}

// The first frame is also the last, so the time axis has no length to divide by. The point is
// expected at the left edge while the band still fills the whole width. The single 0 V sample is
// flat data, so the axis is -10 to 10 V and the point lies at y 380.
TEST(FinalSvg, SinglePacketOfOneFrame) {
  for (const auto variant : kBuilds) {
    const auto lines = drawLines({packet(1, {0})}, variant);
    EXPECT_EQ(containing(lines, "opacity=\"0.55\""),
              std::vector<std::string>{
                  R"(  <rect x="90" y="40" width="1270" height="680" fill="#f7fafc" opacity="0.55"/>)"});
    EXPECT_TRUE(containing(lines, "stroke-dasharray").empty());
    EXPECT_EQ(containing(lines, "<polyline"),
              std::vector<std::string>{R"(  <polyline fill="none" stroke="#005bbb" stroke-width="1.2" points=")"
                                       "90.000,380.000 \"/>"});
  }
}

TEST(FinalSvg, TicksAfterTheTracesAndTitlesThenFixedLegend) {
  const auto lines = drawLines({packet(1, {0.1, 0.9}, {0.2, 0.3})}, BuildVariant::full);
  const std::size_t title = indexOf(lines, ">E-502 capture:");
  const std::size_t first_tick = indexOf(lines, "text-anchor=\"middle\"");
  const std::size_t legend = indexOf(lines, "stroke-width=\"3\"");
  EXPECT_LT(indexOf(lines, "<polyline"), title);
  EXPECT_LT(indexOf(lines, ">V</text>"), first_tick);
  // Eleven x labels and eleven y labels stand between the axis titles and the legend. The legend
  // is a line and a text for each of CH1, CH2 and the magnitude, and the closing tag makes seven
  // lines.
  EXPECT_EQ(first_tick + 22, legend);
  EXPECT_EQ(lines.size(), legend + 7);
}

TEST(FinalSvg, LongPacketsStayBounded) {
  // The two sawtooth signals repeat every 97 and 89 frames. With 500000 frames and at most 2401
  // points, a point stands for more than 200 frames, so each trace has to be reduced over whole
  // periods.
  std::vector<double> ch1(500000);
  std::vector<double> ch2(500000);
  for (std::size_t i = 0; i < ch1.size(); ++i) {
    ch1[i] = static_cast<double>(i % 97) * 0.01;
    ch2[i] = -static_cast<double>(i % 89) * 0.01;
  }
  const auto lines = drawLines({packet(1, ch1, ch2)}, BuildVariant::full);
  const auto traces = containing(lines, "<polyline");
  ASSERT_EQ(traces.size(), 3u);
  for (const auto& trace : traces) {
    // Each point is written as "x,y " and the polyline's other attributes contain no comma, so
    // commas count points. The lower bound catches a reduction that drops too much.
    const auto points = std::count(trace.begin(), trace.end(), ',');
    EXPECT_GT(points, 1200);
    EXPECT_LE(points, 2401);
  }
}

TEST(FinalSvg, UnwritablePathNamesTheFile) {
  ScratchDir dir;
  OutputFiles files;
  // The folder "missing" is never created, so opening the file fails and the message must carry
  // both the path and the system's reason.
  files.svg_path = dir.file("missing/capture.svg");
  try {
    writeFinalSvg(files, {}, 1000, 10, BuildVariant::full);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Cannot open SVG for writing: " + files.svg_path + " (No such file or directory)");
  }
}

// A longer picture from an earlier run leaves nothing behind the new one.
TEST(FinalSvg, ReplacesAnEarlierPictureWhole) {
  ScratchDir dir;
  OutputFiles fresh;
  fresh.svg_path = dir.file("fresh.svg");
  OutputFiles earlier;
  earlier.svg_path = dir.file("capture.svg");
  const std::vector<Packet> packets = {packet(3, {0.5, -0.25, 1})};
  writeFinalSvg(fresh, packets, 1000, 10, BuildVariant::full);
  const std::string expected = readText(fresh.svg_path);
  // The sizes cover an empty file, a shorter one, one of equal length and one three times as long.
  // The longest would leave x characters after the closing tag if the old content were not cut
  // off.
  for (const std::size_t earlier_size : {std::size_t{0}, expected.size() / 2, expected.size(), 3 * expected.size()}) {
    writeWholeFile(earlier.svg_path, std::string(earlier_size, 'x'));
    writeFinalSvg(earlier, packets, 1000, 10, BuildVariant::full);
    EXPECT_EQ(readText(earlier.svg_path), expected) << "over " << earlier_size << " bytes";
  }
}

// The other tests lean on xmllint, so its absence is reported here by name. The unclosed rect must
// be refused, since a checker that accepted everything would make the well-formedness checks
// worthless.
TEST(FinalSvg, XmlCheckerIsPresentAndRejectsBrokenXml) {
  ASSERT_EQ(std::system("command -v xmllint >/dev/null 2>&1"), 0) << "xmllint is missing (Debian: libxml2-utils)";
  ScratchDir dir;
  const std::string broken = dir.file("broken.svg");
  writeWholeFile(broken, "<svg><rect></svg>\n");
  EXPECT_FALSE(xmlIsWellFormed(broken));
}

}  // namespace

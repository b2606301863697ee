#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "shared/chart_frame.h"

namespace {

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

ChartFrame gatePanel() {
  ChartFrame frame;
  frame.left = 95;
  frame.top = 55;
  frame.width = 1270;
  frame.height = 382.5;
  frame.y_min = -5.5;
  frame.y_max = 5.5;
  frame.x_span = 2;
  frame.tick_decimals = 3;
  return frame;
}

const std::string kTickFont = "font-size=\"12\" font-family=\"Segoe UI, Arial, sans-serif\" fill=\"#607080\"";

TEST(ChartFramePanel, BackgroundThenAlternatingGridThenZeroLineInGeneralFormat) {
  std::ostringstream out;
  drawPanel(out, gatePanel());
  const auto text = lines(out.str());
  ASSERT_EQ(text.size(), 1u + 22u + 1u);
  EXPECT_EQ(text[0], R"(  <rect x="95" y="55" width="1270" height="382.5" fill="#fbfcfe" stroke="#ccd4dd"/>)");
  EXPECT_EQ(text[1], R"(  <line x1="95" y1="55" x2="95" y2="437.5" stroke="#edf1f5" stroke-width="1"/>)");
  EXPECT_EQ(text[2], R"(  <line x1="95" y1="55" x2="1365" y2="55" stroke="#edf1f5" stroke-width="1"/>)");
  EXPECT_EQ(text[3], R"(  <line x1="222" y1="55" x2="222" y2="437.5" stroke="#edf1f5" stroke-width="1"/>)");
  EXPECT_EQ(text[4], R"(  <line x1="95" y1="93.25" x2="1365" y2="93.25" stroke="#edf1f5" stroke-width="1"/>)");
  EXPECT_EQ(text[21], R"(  <line x1="1365" y1="55" x2="1365" y2="437.5" stroke="#edf1f5" stroke-width="1"/>)");
  EXPECT_EQ(text[22], R"(  <line x1="95" y1="437.5" x2="1365" y2="437.5" stroke="#edf1f5" stroke-width="1"/>)");
  EXPECT_EQ(text[23], R"(  <line x1="95" y1="246.25" x2="1365" y2="246.25" stroke="#8fa1b3" stroke-width="1.2"/>)");
}

TEST(ChartFramePanel, ZeroLineOnlyWhenZeroIsInRange) {
  struct Case {
    double y_min, y_max;
    bool zero_line;
  };
  for (const Case c : {Case{0.1, 0.6, false}, Case{-0.6, -0.1, false}, Case{0, 1, true}, Case{-1, 0, true},
                       Case{0, 0, true}}) {
    ChartFrame frame = gatePanel();
    frame.y_min = c.y_min;
    frame.y_max = c.y_max;
    std::ostringstream out;
    drawPanel(out, frame);
    EXPECT_EQ(out.str().find("#8fa1b3") != std::string::npos, c.zero_line) << c.y_min << ".." << c.y_max;
  }
  // A zero-height range must still give a finite position: the bottom edge.
  ChartFrame flat = gatePanel();
  flat.y_min = flat.y_max = 0;
  std::ostringstream out;
  drawPanel(out, flat);
  EXPECT_EQ(lines(out.str()).back(),
            R"(  <line x1="95" y1="437.5" x2="1365" y2="437.5" stroke="#8fa1b3" stroke-width="1.2"/>)");
}

TEST(ChartFrameTitle, AboveThePanelUnescaped) {
  std::ostringstream out;
  drawTitle(out, gatePanel(), "CH1 & CH2 <raw>");
  EXPECT_EQ(out.str(), "  <text x=\"95\" y=\"48\" font-size=\"20\" font-family=\"Segoe UI, Arial, sans-serif\" "
                       "fill=\"#203040\">CH1 & CH2 <raw></text>\n");
}

TEST(ChartFrameTicks, XThenYLabelPerStepInFixedNotation) {
  std::ostringstream out;
  drawTicks(out, gatePanel());
  const auto text = lines(out.str());
  ASSERT_EQ(text.size(), 22u);
  EXPECT_EQ(text[0], "  <text x=\"95.000\" y=\"461.500\" text-anchor=\"middle\" " + kTickFont + ">0.000</text>");
  EXPECT_EQ(text[1], "  <text x=\"85.000\" y=\"441.500\" text-anchor=\"end\" " + kTickFont + ">-5.500</text>");
  EXPECT_EQ(text[2], "  <text x=\"222.000\" y=\"461.500\" text-anchor=\"middle\" " + kTickFont + ">0.200</text>");
  EXPECT_EQ(text[3], "  <text x=\"85.000\" y=\"403.250\" text-anchor=\"end\" " + kTickFont + ">-4.400</text>");
  EXPECT_EQ(text[20], "  <text x=\"1365.000\" y=\"461.500\" text-anchor=\"middle\" " + kTickFont + ">2.000</text>");
  EXPECT_EQ(text[21], "  <text x=\"85.000\" y=\"59.000\" text-anchor=\"end\" " + kTickFont + ">5.500</text>");
}

TEST(ChartFrameTicks, SixDecimalsWhenAsked) {
  ChartFrame frame = gatePanel();
  frame.tick_decimals = 6;
  frame.x_span = 0;
  std::ostringstream out;
  drawTicks(out, frame);
  EXPECT_EQ(lines(out.str())[0],
            "  <text x=\"95.000000\" y=\"461.500000\" text-anchor=\"middle\" " + kTickFont + ">0.000000</text>");
}

TEST(ChartFrameFormat, FixedFormStaysForTheRestOfTheDocument) {
  std::ostringstream out;
  ChartFrame frame = gatePanel();
  drawFrame(out, frame, 55, "First");
  const std::size_t second_start = out.str().size();
  drawFrame(out, frame, 522.5, "Second");
  out << 1.5 << "\n";

  const auto first = lines(out.str().substr(0, second_start));
  EXPECT_EQ(first[0], R"(  <rect x="95" y="55" width="1270" height="382.5" fill="#fbfcfe" stroke="#ccd4dd"/>)");
  EXPECT_EQ(first[24], "  <text x=\"95\" y=\"48\" font-size=\"20\" font-family=\"Segoe UI, Arial, sans-serif\" "
                       "fill=\"#203040\">First</text>");
  EXPECT_EQ(first.size(), 1u + 22u + 1u + 1u + 22u);

  const auto second = lines(out.str().substr(second_start));
  EXPECT_EQ(frame.top, 522.5);
  EXPECT_EQ(second[0],
            R"(  <rect x="95.000" y="522.500" width="1270.000" height="382.500" fill="#fbfcfe" stroke="#ccd4dd"/>)");
  EXPECT_EQ(second[24], "  <text x=\"95.000\" y=\"515.500\" font-size=\"20\" font-family=\"Segoe UI, Arial, sans-serif\" "
                        "fill=\"#203040\">Second</text>");
  EXPECT_EQ(second.back(), "1.500");
}

}  // namespace

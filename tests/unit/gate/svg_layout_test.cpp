// No text of either report runs into another text or a legend swatch, for every kind of
// picture the tools draw: both builds, one and two channels, with and without the DI1 trace,
// few and many packets or windows, narrow and wide tick labels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "gate/gate_svg.h"
#include "packet_output/final_svg.h"
#include "support/scratch_dir.h"
#include "unit/gate/gate_fixtures.h"
#include "unit/gate/svg_layout.h"

namespace {

std::string faultText(const std::string& svg) {
  std::string text;
  for (const std::string& fault : layoutFaults(pictureLayout(svg))) text += "  " + fault + "\n";
  return text;
}

TEST(SvgLayout, FindsOverlapsByAnchorFontSizeAndStroke) {
  const std::string head = R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100">)";
  // "ABCDE" at 10 px is 30 wide: centred on 100 it spans 85..115, ending at 130 it starts at 100.
  const std::string side_by_side = head +
                                   R"(<text x="100" y="50" text-anchor="middle" font-size="10">ABCDE</text>)"
                                   R"(<text x="145" y="50" text-anchor="end" font-size="10">ABCDE</text></svg>)";
  EXPECT_EQ(faultText(side_by_side), "");
  const std::string shifted = head +
                              R"(<text x="100" y="50" text-anchor="middle" font-size="10">ABCDE</text>)"
                              R"(<text x="144" y="50" text-anchor="end" font-size="10">ABCDE</text></svg>)";
  EXPECT_EQ(faultText(shifted), "  text \"ABCDE\" at (100, 50) overlaps text \"ABCDE\" at (144, 50)\n");
  // A 20 px text reaches 20 up from its baseline; a swatch of width 3 reaches 1.5 down, so
  // one at 38 stays clear and one at 41 does not. A grid line takes no room.
  const auto stacked = [&](const std::string& swatch_y) {
    return head + R"(<text x="10" y="60" font-size="20">A</text>)" + "<line x1=\"5\" y1=\"" + swatch_y +
           "\" x2=\"50\" y2=\"" + swatch_y + R"(" stroke="#d62828" stroke-width="3"/>)" +
           R"(<line x1="5" y1="45" x2="50" y2="45" stroke="#edf1f5" stroke-width="1"/></svg>)";
  };
  EXPECT_EQ(faultText(stacked("38")), "");
  EXPECT_EQ(faultText(stacked("41")), "  text \"A\" at (10, 60) overlaps line #d62828 from (5, 41) to (50, 41)\n");
  const std::string outside = head + R"(<text x="390" y="50" font-size="10">&amp;é12</text></svg>)";
  EXPECT_EQ(faultText(outside), "  text \"&amp;é12\" at (390, 50) reaches beyond the picture\n");
}

// Packets as the simulator's default bench gives them: 1250 frames at 62.5 kHz of a 150 mV
// sine and a 100 mV wave, scaled and offset, with DI1 changing twice.
std::vector<Packet> packets(std::size_t count, uint32_t channels, bool di1, double scale, double offset) {
  std::vector<Packet> result(count);
  for (std::size_t k = 0; k < count; ++k) {
    Packet& packet = result[k];
    packet.index = k + 1;
    packet.channel_count = channels;
    packet.has_di1_trace = di1;
    for (std::size_t i = 0; i < 1250; ++i) {
      const double t = static_cast<double>(k * 1250 + i) / 62500;
      packet.ch1.push_back(offset + scale * 0.15 * std::sin(2 * M_PI * 100 * t));
      if (channels > 1) packet.ch2.push_back(offset + scale * 0.1 * std::cos(2 * M_PI * 270 * t));
      if (di1) packet.di1.push_back(i > 400 && i < 420 ? 1 : 0);
    }
  }
  return result;
}

TEST(SvgLayout, FinalSvgTextsKeepClearOfEachOther) {
  struct Values {
    const char* name;
    double scale, offset;
  };
  // Small values as the default range gives them, volts that fill a 10 V range (labels
  // like -10.800000), and an offset that keeps every value positive.
  const Values values[] = {{"millivolts", 1.0, 0.0}, {"ten volts", 60.0, 0.0}, {"positive", 1.0, 0.5}};
  for (const BuildVariant variant : {BuildVariant::full, BuildVariant::basic}) {
    for (const uint32_t channels : {1u, 2u}) {
      for (const bool di1 : {false, true}) {
        for (const std::size_t count : {0u, 1u, 3u, 5u, 24u, 25u, 50u}) {
          for (const Values& v : values) {
            ScratchDir dir;
            OutputFiles files;
            files.svg_path = dir.file("capture.svg");
            writeFinalSvg(files, packets(count, channels, di1, v.scale, v.offset), 62500, 10, variant);
            EXPECT_EQ(faultText(readText(files.svg_path)), "")
                << (variant == BuildVariant::full ? "full" : "basic") << " build, " << channels << " channel(s), DI1 "
                << (di1 ? "trace" : "off") << ", " << count << " packet(s), " << v.name;
          }
        }
      }
    }
  }
}

// Windows of a damped ring on CH1 and half of it, inverted, on CH2, scaled; tessira-basic
// writes the same report with the same writer.
std::vector<GateWindow> windows(std::size_t count, std::size_t length, double scale) {
  std::vector<GateWindow> result(count);
  for (std::size_t w = 0; w < count; ++w) {
    for (std::size_t i = 0; i < length; ++i) {
      const double t = static_cast<double>(i) * 1e-6;
      const double ring = scale * std::exp(-t / 8e-6) * std::sin(2 * M_PI * 1e5 * t);
      result[w].ch1.push_back(ring);
      result[w].ch2.push_back(-0.5 * ring + 0.001 * static_cast<double>(w));
    }
  }
  return result;
}

TEST(SvgLayout, GateSvgTextsKeepClearOfEachOther) {
  struct Case {
    const char* name;
    std::size_t count, length;
    uint32_t plot_windows;
    double frame_rate, scale;
    GateToolConfig config;
  };
  GateToolConfig wide;  // the longest channel names and numbers the command line allows
  wide.ch1 = 15;
  wide.ch2 = 14;
  wide.clock_hz = 1.5e6;
  wide.gate_hz = 123457;
  const Case cases[] = {
      {"defaults", 100, 25, 50, 1e6, 2.0, {}},
      {"no window", 0, 0, 50, 1e6, 1.0, {}},
      {"one short window", 1, 1, 50, 1e6, 1.0, {}},
      {"many long windows", 1000, 400, 5, 1e5, 0.1, wide},
      {"ten volts", 20, 25, 20, 1e6, 10.0, wide},
      {"millivolts", 3, 25, 1, 1e6, 0.003, {}},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    writeGateSvg(dir.file("t.svg"), tallyOf(windows(c.count, c.length, c.scale), c.plot_windows), c.frame_rate, 5,
                 c.config);
    EXPECT_EQ(faultText(readText(dir.file("t.svg"))), "") << c.name;
  }
}

}  // namespace

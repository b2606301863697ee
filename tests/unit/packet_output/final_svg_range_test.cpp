// The SVG's value range when the reductions cannot give it: a NaN that begins a bucket hides
// the bucket's other samples from the reduction, never from the range.
#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <utility>
#include <string>
#include <vector>

#include "packet_output/final_svg.h"
#include "support/scratch_dir.h"

namespace {

// The lowest and highest y tick label.
std::pair<std::string, std::string> yTickEnds(const std::vector<Packet>& packets, BuildVariant variant) {
  ScratchDir dir;
  OutputFiles files;
  files.svg_path = dir.file("capture.svg");
  writeFinalSvg(files, packets, 1000, 10, variant);
  std::istringstream in(readText(files.svg_path));
  std::vector<std::string> ticks;
  for (std::string line; std::getline(in, line);) {
    if (line.find("text-anchor=\"end\"") == std::string::npos) continue;
    const std::size_t start = line.find('>') + 1;
    ticks.push_back(line.substr(start, line.find('<', start) - start));
  }
  if (ticks.empty()) return {};
  return {ticks.front(), ticks.back()};
}

TEST(FinalSvgRange, SamplesBehindANanStillCount) {
  // 2400 frames make buckets of two: the NaN begins the first bucket, and its partner 5 V is
  // the packet's largest value; the magnitude's largest square sits behind a NaN too.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  Packet one;
  one.index = 1;
  one.ch1.assign(2400, 0.0);
  one.ch1[0] = nan;
  one.ch1[1] = 5.0;
  for (const auto variant : {BuildVariant::full, BuildVariant::basic}) {
    EXPECT_EQ(yTickEnds({one}, variant), std::make_pair(std::string("-0.400000"), std::string("5.400000")));
  }

  Packet two = one;
  two.channel_count = 2;
  two.ch1[1] = 3.0;
  two.ch2.assign(2400, 0.0);
  two.ch2[1] = 4.0;
  // CH1 up to 3, CH2 up to 4, and in the full build their magnitude 5.
  EXPECT_EQ(yTickEnds({two}, BuildVariant::full), std::make_pair(std::string("-0.400000"), std::string("5.400000")));
  EXPECT_EQ(yTickEnds({two}, BuildVariant::basic), std::make_pair(std::string("-0.320000"), std::string("4.320000")));
}

}  // namespace

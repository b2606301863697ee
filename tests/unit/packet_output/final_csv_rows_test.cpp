// The final CSV's rows against printf's formatting of the same values, over enough frames
// that the running indexes grow by digits inside packets and across them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "packet_output/final_csv.h"
#include "record/spool_file.h"
#include "support/scratch_dir.h"

namespace {


struct RowsCase {
  const char* name;
  int32_t channels;
  bool trace;
  double frame_rate;
  std::vector<std::size_t> packet_frames;
  uint64_t first_index;
};

void PrintTo(const RowsCase& c, std::ostream* os) { *os << c.name; }

std::vector<Packet> makePackets(const RowsCase& c) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> volts(-10.5, 10.5);
  std::vector<Packet> packets;
  uint64_t index = c.first_index;
  for (std::size_t frames : c.packet_frames) {
    Packet packet;
    packet.index = index++;
    packet.channel_count = static_cast<uint64_t>(c.channels);
    packet.has_di1_trace = c.trace;
    for (std::size_t j = 0; j < frames; ++j) {
      packet.ch1.push_back(volts(random));
      if (c.channels == 2) packet.ch2.push_back(volts(random) * 1e-3);
      // A damaged trace byte is written as the number it holds.
      if (c.trace) packet.di1.push_back(static_cast<uint8_t>(j % 97 == 5 ? 200 + j % 50 : (j / 3) % 2));
    }
    packets.push_back(std::move(packet));
  }
  return packets;
}

std::string printfRows(const RowsCase& c, const std::vector<Packet>& packets) {
  std::string text = "packet_index,frame_index,global_frame_index,time_s,packet_time_s,ch1_v";
  if (c.channels == 2) text += ",ch2_v";
  if (c.trace) text += ",di1";
  text += "\n";
  uint64_t g = 0;
  char row[512];
  for (const Packet& packet : packets) {
    for (std::size_t j = 0; j < packet.ch1.size(); ++j, ++g) {
      int n = std::snprintf(row, sizeof row, "%llu,%llu,%llu,%.9f,%.9f,%.9f",
                            static_cast<unsigned long long>(packet.index), static_cast<unsigned long long>(j),
                            static_cast<unsigned long long>(g), static_cast<double>(g) / c.frame_rate,
                            static_cast<double>(j) / c.frame_rate, packet.ch1[j]);
      text.append(row, static_cast<std::size_t>(n));
      if (c.channels == 2) text.append(row, static_cast<std::size_t>(std::snprintf(row, sizeof row, ",%.9f", packet.ch2[j])));
      if (c.trace) text.append(row, static_cast<std::size_t>(std::snprintf(row, sizeof row, ",%u", packet.di1[j])));
      text += "\n";
    }
  }
  return text;
}

class FinalCsvRows : public testing::TestWithParam<RowsCase> {};

TEST_P(FinalCsvRows, MatchPrintf) {
  const RowsCase& c = GetParam();
  // A folder of this process's own, so parallel runs of the suite never share the files.
  const ScratchDir dir;
  const OutputFiles files{dir.file("capture.csv"), dir.file("capture.svg"), dir.file("live_plot.html"),
                          dir.file("live_plot.json")};
  const std::vector<Packet> packets = makePackets(c);
  SpoolFile spool(files);
  initSpool(spool, c.channels, c.trace, {});
  for (const Packet& packet : packets) appendSpoolRecord(spool, packet, {packet.index});
  writeFinalCsv(files, c.frame_rate);

  const std::string csv = readText(files.csv_path);
  const std::string expected = printfRows(c, packets);
  EXPECT_EQ(csv.size(), expected.size());
  EXPECT_TRUE(csv == expected) << "first difference at byte " << std::mismatch(csv.begin(), csv.end(), expected.begin(), expected.end()).first - csv.begin();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, FinalCsvRows,
    testing::Values(
        // Indexes pass 9, 99, 999 and 9999 inside packets; the packet index passes 99 and 999.
        RowsCase{"TwoChannelsTraceAcrossDigits", 2, true, 62500.0, {9, 1, 90, 900, 9000, 12001}, 98},
        RowsCase{"OneChannel", 1, false, 125000.0, {10, 99, 1000}, 998},
        // Frame rates whose periods have no short decimal form, and one below one hertz.
        RowsCase{"ThirdOfAHertz", 2, false, 1.0 / 3.0, {150, 7}, 1},
        RowsCase{"UnevenRate", 1, true, 41666.666666666664, {3000, 40000}, 1},
        // Whole-second and one-nanosecond frame periods, and a whole rate that does not divide 1e9.
        RowsCase{"OneHertz", 1, false, 1.0, {1200}, 1},
        RowsCase{"OneGigahertz", 1, false, 1e9, {1200}, 1},
        RowsCase{"ThreeHertz", 1, false, 3.0, {40}, 1},
        // Enough rows to fill several write pieces, times past 10 s.
        RowsCase{"LongCapture", 2, true, 20000.0, {100000, 150000, 1}, 1}),
    [](const testing::TestParamInfo<RowsCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

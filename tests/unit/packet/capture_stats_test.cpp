// The "Online stats:" lines and the end-of-run summary on fixed counters and clock ticks.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "packet/capture_stats.h"

namespace {

// Builds a packet holding only what the summary looks at: an index, a channel count and
// zero-valued samples. ch2 is filled to the length of ch1 for two channels and stays empty
// otherwise, so a packet made with 100 frames counts as 100 frames per channel, not 200 samples.
Packet framesPacket(uint64_t index, std::size_t frames, uint64_t channels) {
  Packet packet;
  packet.index = index;
  packet.channel_count = channels;
  packet.ch1.assign(frames, 0.0);
  if (channels == 2) packet.ch2.assign(frames, 0.0);
  return packet;
}

// One second at 125000 frames/s on two channels, every sample kept, five packets.
CaptureStats oneBusySecond(uint64_t zeroed) {
  CaptureStats stats;
  stats.start(1000);
  // A word counts as four bytes: 500000 words in one second print as MB/s=2.000.
  stats.addRawWords(500000);
  stats.addDecoded(250000, 250000);
  for (int i = 0; i < 250000; ++i) stats.addKeptSample();
  for (int i = 0; i < 125000; ++i) stats.addFrame();
  // Zeroed samples are counted beside the kept ones, not added to them, so the percentage keeps
  // the denominator 250000 whatever is passed here.
  for (uint64_t i = 0; i < zeroed; ++i) stats.addZeroedSample();
  for (int i = 0; i < 5; ++i) stats.addPacket();
  return stats;
}

// The rates are the same in each mode and only the tail depends on DI1: a percentage for zero, a
// fixed text for trace, nothing for ignore. With 25 of 250000 samples zeroed the percentage is
// 0.010%.
TEST(CaptureStats, OnlineLineByDi1Mode) {
  const std::string common =
      "Online stats: MB/s=2.000, ADC samples/s=250000.000, DIN samples/s=250000.000, "
      "frames/s per channel=125000.000, packets/s=5.000";
  struct Case {
    Di1Mode mode;
    uint64_t zeroed;
    std::string tail;
  };
  for (const Case& c : {Case{Di1Mode::zero, 0, ", zeroed on DI1 change=0.000% (0/250000)"},
                        Case{Di1Mode::zero, 25, ", zeroed on DI1 change=0.010% (25/250000)"},
                        Case{Di1Mode::trace, 0, ", DI1 trace=enabled"}, Case{Di1Mode::ignore, 0, ""}}) {
    CaptureStats stats = oneBusySecond(c.zeroed);
    std::ostringstream out;
    // Tick 2000 is 1000 ms after the start tick, so each rate equals its raw count.
    stats.printOnlineStats(out, c.mode, 2000);
    EXPECT_EQ(out.str(), common + c.tail + "\n");
  }
}

// Printing a line closes the window: its counters restart at the print tick, while the run totals
// keep counting for the summary.
TEST(CaptureStats, OnlineLineStartsANewWindow) {
  CaptureStats stats = oneBusySecond(0);
  std::ostringstream out;
  stats.printOnlineStats(out, Di1Mode::zero, 2000);
  EXPECT_EQ(stats.window_start, 2000u);
  EXPECT_EQ(stats.last_line, 2000u);
  EXPECT_FALSE(stats.windowHasData());
  EXPECT_EQ(stats.total.raw_words, 500000u);

  // A window with nothing kept prints a zero percentage; half a second doubles the rates.
  stats.addRawWords(1000);
  // Clears the first line, so that the comparison below sees the second one alone.
  out.str("");
  // The window runs from 2000 to 2500: 1000 words are 4000 bytes, and over 0.5 s that gives 0.008
  // MB/s. The ratio 0/0 has to print as 0.000%, not as the result of a division by zero.
  stats.printOnlineStats(out, Di1Mode::zero, 2500);
  EXPECT_EQ(out.str(),
            "Online stats: MB/s=0.008, ADC samples/s=0.000, DIN samples/s=0.000, frames/s per channel=0.000, "
            "packets/s=0.000, zeroed on DI1 change=0.000% (0/0)\n");
}

// A packet count by itself does not make a window worth reporting, but a single zeroed sample
// does.
TEST(CaptureStats, WindowDataIgnoresPacketsAlone) {
  CaptureStats stats;
  stats.start(0);
  stats.addPacket();
  EXPECT_FALSE(stats.windowHasData());
  stats.addZeroedSample();
  EXPECT_TRUE(stats.windowHasData());
}

TEST(CaptureStats, SummaryCountsTheRunAndTheRetainedPackets) {
  CaptureStats stats = oneBusySecond(7);
  for (int i = 0; i < 20; ++i) stats.addPacket();  // 25 packets captured
  std::ostringstream window;
  // Empties the window before the summary. If the summary read window counters, its sample and
  // frame rates would drop to zero.
  stats.printOnlineStats(window, Di1Mode::zero, 1500);  // the summary uses the run counters
  std::vector<Packet> retained;
  // Ten packets of 116 to 125 frames give the 1205 frames of the first line, while the 25 packets
  // beside them come from the run counters.
  for (uint64_t i = 16; i <= 25; ++i) retained.push_back(framesPacket(i, 100 + i, 2));
  uint64_t tick = 3000;
  std::ostringstream out;
  // The run lasts from tick 1000 to 3000, so the averages divide by 2 s: 25 packets give 12.500
  // per second, and 7 of 250000 zeroed samples round to 0.003%.
  printCaptureSummary(out, stats, Di1Mode::zero, retained, OutputFiles{"run.csv", "run.svg", "", ""}, [&tick] { return tick; });
  EXPECT_EQ(out.str(),
            "Captured 25 packet(s), 1205 total frames per channel kept for final SVG\n"
            "ADC samples forced to 0 on DI1 change: 7\n"
            "Average stats: MB/s=1.000, ADC samples/s=125000.000, DIN samples/s=125000.000, "
            "frames/s per channel=62500.000, packets/s=12.500, packets captured=25, "
            "zeroed on DI1 change=0.003% (7/250000)\n"
            "Final SVG packets retained in memory: 10\n"
            "CSV: run.csv\n"
            "SVG: run.svg\n");
}

// The clock moves on at each read, so every figure has its own elapsed time, in printed order: 1
// MB over 1 s, 1000 ADC samples over 2 s, 1000 DIN samples over 4 s, then frames over 5 s and
// packets over 10 s. Reading the clock once, or in another order, would change the text.
TEST(CaptureStats, SummaryReadsTheClockForEveryFigure) {
  CaptureStats stats;
  stats.start(0);
  stats.addRawWords(250000);
  stats.addDecoded(1000, 1000);
  uint64_t tick = 0;
  // 1, 2, 4, 5, 10 s for the five figures.
  const std::vector<uint64_t> ticks = {1000, 2000, 4000, 5000, 10000};
  std::size_t read = 0;
  std::ostringstream out;
  // The index is clamped to the last tick, so an extra read fails the count check below instead of
  // running past the vector.
  printCaptureSummary(out, stats, Di1Mode::trace, {}, OutputFiles{"a.csv", "a.svg", "", ""},
                      [&] { return tick = ticks[std::min(read++, ticks.size() - 1)]; });
  EXPECT_EQ(read, 5u);
  EXPECT_EQ(out.str(),
            "Captured 0 packet(s), 0 total frames per channel kept for final SVG\n"
            "DI1 synchronous trace exported to CSV/live plot/SVG\n"
            "Average stats: MB/s=1.000, ADC samples/s=500.000, DIN samples/s=250.000, frames/s per channel=0.000, "
            "packets/s=0.000, packets captured=0, DI1 trace=enabled\n"
            "Final SVG packets retained in memory: 0\n"
            "CSV: a.csv\n"
            "SVG: a.svg\n");

  std::ostringstream ignore;
  // The counters hold no packet while one is retained, which shows that the two numbers of the
  // first line have separate sources: 0 packets from the counters, 3 frames from the vector.
  printCaptureSummary(ignore, stats, Di1Mode::ignore, {framesPacket(1, 3, 1)}, OutputFiles{"a.csv", "a.svg", "", ""}, [] { return 1000u; });
  // Comparing everything before "Average" proves that ignore mode puts no DI1 line between the
  // first line and the averages; the search below covers the rest of the text.
  EXPECT_EQ(ignore.str().substr(0, ignore.str().find("Average")),
            "Captured 0 packet(s), 3 total frames per channel kept for final SVG\n");
  EXPECT_EQ(ignore.str().find("DI1"), std::string::npos);
}

}  // namespace

/*
 * Drives GateCsvWriter with windows of known samples and compares the bytes left in a scratch file
 * with the text they must give, then checks printGateSummary through captured stdout. Most cases
 * take the path writeCsvAt, which opens the file, then writeCsv, which adds the windows in order
 * and flushes. The cases about failing writes open the file themselves, because the size limit has
 * to come after the open and before the first line. Write errors surface as std::runtime_error
 * from whichever call meets them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "gate/gate_csv.h"
#include "gate/gate_summary.h"
#include "platform/output_file.h"
#include "support/file_size_limit.h"
#include "support/scratch_dir.h"
#include "unit/gate/gate_fixtures.h"

namespace {

const std::string header = "window_idx,sample_in_window,time_us,ch1_v,ch2_v\n";

// Opening is left to the caller, so a test can limit the file first. Without flushAndSync the last
// lines would stay in memory, since text waits there until a whole piece is full.
void writeCsv(platform::OutputFile& file, const std::string& path, const std::vector<GateWindow>& windows,
              double frame_rate) {
  GateCsvWriter csv(file, path, frame_rate);
  for (const GateWindow& window : windows) csv.add(window.ch1, window.ch2);
  csv.flushAndSync();
}

// Through a file opened as the run holds its CSV: as it was, with writes after its end.
void writeCsvAt(const std::string& path, const std::vector<GateWindow>& windows, double frame_rate) {
  platform::OutputFile file(path, platform::OutputFile::Mode::exclusive);
  writeCsv(file, path, windows, frame_rate);
}

// The second value rounds to zero at nine decimals but keeps its minus sign, as printf prints it.
// Sample 0 is at time zero whatever the frame rate.
TEST(GateCsv, OneFrameWindowGivesOneLineAtTimeZero) {
  ScratchDir dir;
  GateWindow window;
  window.ch1 = {1.25};
  window.ch2 = {-0.0000000004};
  writeCsvAt(dir.file("one.csv"), {window}, 1000000);
  EXPECT_EQ(readText(dir.file("one.csv")), header + "0,0,0.000000000,1.250000000,-0.000000000\n");
}

TEST(GateCsv, TimesFollowTheNominalFrameRateAndIndicesRunOverAllWindows) {
  ScratchDir dir;
  GateWindow second;
  second.ch1 = {0.1, -2.5, 3.1234567891};
  second.ch2 = {-0.1, 4.75, -3.0000000004};
  // A 3 MHz clock gives 1.5 MHz frames: steps of two thirds of a microsecond.
  writeCsvAt(dir.file("three.csv"), {rampWindow(1, 7), second}, 1500000);
  EXPECT_EQ(readText(dir.file("three.csv")), header +
                                                  "0,0,0.000000000,7.000000000,-7.000000000\n"
                                                  "1,0,0.000000000,0.100000000,-0.100000000\n"
                                                  "1,1,0.666666667,-2.500000000,4.750000000\n"
                                                  "1,2,1.333333333,3.123456789,-3.000000000\n");
}

TEST(GateCsv, LongWindowsCrossTheWriteChunksIntact) {
  ScratchDir dir;
  // About 3 MB of lines, so the text is written in many pieces.
  std::vector<GateWindow> windows(40, rampWindow(2000, 0.5));
  writeCsvAt(dir.file("long.csv"), windows, 1000000);
  const std::string text = readText(dir.file("long.csv"));
  std::size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // The column line and 40 windows of 2000 samples: 80001 line feeds.
  EXPECT_EQ(lines, 1u + 40u * 2000u);
  // The line feeds at both ends make this match a whole line, so one torn at a piece boundary is
  // not found. Sample 1999 of a ramp from 0.5 holds 1999.5.
  EXPECT_NE(text.find("\n17,1999,1999.000000000,1999.500000000,-1999.500000000\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\n39,1999,1999.000000000,1999.500000000,-1999.500000000\n"));
}

// printf's text of every line, for windows of changing lengths that end anywhere in a piece.
TEST(GateCsv, WindowsOfChangingLengthsGiveEveryLineInOrder) {
  ScratchDir dir;
  std::vector<GateWindow> windows;
  std::string expected = header;
  char line[160];
  for (std::size_t w = 0; w < 700; ++w) {
    // Lengths run from 1 to 61 in a scattered order, 1, 38, 14 and so on, and repeat only after 61
    // windows, so window ends fall at shifting places in the pieces.
    const std::size_t length = 1 + (w * 37) % 61;
    windows.push_back(rampWindow(length, -3.0 + 0.0123456789 * static_cast<double>(w)));
    for (std::size_t k = 0; k < length; ++k) {
      std::snprintf(line, sizeof line, "%zu,%zu,%.9f,%.9f,%.9f\n", w, k, static_cast<double>(k) * 1000000.0 / 1500000,
                    windows.back().ch1[k], windows.back().ch2[k]);
      expected += line;
    }
  }
  ASSERT_GT(expected.size(), 10u << 16) << "the lines should fill many pieces";
  writeCsvAt(dir.file("lengths.csv"), windows, 1500000);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both long texts on a mismatch.
  EXPECT_TRUE(readText(dir.file("lengths.csv")) == expected);
}

// The old text is 5002 bytes and the new one 130, so anything not cut off would show after the
// last line. The exclusive open leaves the old text in place; emptying the file falls to the
// writer.
TEST(GateCsv, OverwritesAnExistingFile) {
  ScratchDir dir;
  {
    std::ofstream old(dir.file("old.csv"), std::ios::binary);
    old << std::string(5000, 'x') << "\r\n";
  }
  writeCsvAt(dir.file("old.csv"), {rampWindow(2)}, 1000000);
  EXPECT_EQ(readText(dir.file("old.csv")),
            header + "0,0,0.000000000,0.000000000,-0.000000000\n0,1,1.000000000,1.000000000,-1.000000000\n");
}

TEST(GateCsv, UnopenablePathNamesThePath) {
  ScratchDir dir;
  const std::string path = dir.file("missing/dir/out.csv");
  try {
    writeCsvAt(path, {rampWindow(2)}, 1000000);
    FAIL() << "no error for " << path;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot open CSV for writing: " + path + " (No such file or directory)");
  }
  EXPECT_THROW(writeCsvAt("", {rampWindow(2)}, 1000000), std::runtime_error);
}

// A full disk: the file takes the first bytes of the lines and no more.
TEST(GateCsv, FileThatTakesNoTextNamesThePath) {
  ScratchDir dir;
  const std::string path = dir.file("full.csv");
  platform::OutputFile full(path, platform::OutputFile::Mode::exclusive);
  ASSERT_TRUE(full.isOpen());
  // Less than the 48 bytes of the column line, so the first write already fails. Two windows'
  // lines would not be needed: these few wait in memory and the error comes out at the flush.
  const FileSizeLimit limit(20);
  ASSERT_TRUE(limit.set());
  try {
    writeCsv(full, path, {rampWindow(2)}, 1000000);
    FAIL() << "no error for " << path;
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot write CSV: " + path + " (File too large)");
  }
}

// The lines are written behind the windows: a file that takes none stops a later window with
// the same error, long before the end, and waitForQueuedWrites tells it as soon as the writes so
// far are done.
TEST(GateCsv, FailedWriteIsToldByALaterWindowOrByTheWaitForQueuedWrites) {
  ScratchDir dir;
  const std::string path = dir.file("full.csv");
  for (const bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "waitForQueuedWrites" : "windows");
    // The path is shared by both rounds and an exclusive open keeps what a file holds, so the
    // second round needs the first one's file gone.
    std::filesystem::remove(path);
    platform::OutputFile full(path, platform::OutputFile::Mode::exclusive);
    ASSERT_TRUE(full.isOpen());
    const FileSizeLimit limit(1000);
    ASSERT_TRUE(limit.set());
    GateCsvWriter csv(full, path, 1000000);
    // About 100 KB of lines, far past the 1000 bytes the file may take, so a single window is
    // enough to make a write fail.
    const GateWindow window = rampWindow(2000);
    std::string error;
    int failed_at = -1;
    // Past the pool's pieces, by when the first of them has been written.
    for (int k = 0; k < 1000 && error.empty(); ++k) {
      try {
        csv.add(window.ch1, window.ch2);
        if (wait) csv.waitForQueuedWrites();
      } catch (const std::runtime_error& failure) {
        error = failure.what();
        failed_at = k;
      }
    }
    EXPECT_EQ(error, "Cannot write CSV: " + path + " (File too large)");
    if (wait) {
      // Only the waiting round can name the window. Without the wait, how soon the error is seen
      // depends on how far the writing thread has come.
      EXPECT_EQ(failed_at, 0);
    }
    // The failure stays on record after the exception that told it has been caught.
    EXPECT_TRUE(csv.failed());
  }
}

// The average is printed with up to six significant digits and no trailing zeros: 75 / 3 gives 25,
// and 4 / 3 gives 1.33333. Only the CSV path is set here, so the SVG line shows the config's
// default.
TEST(GateSummary, ReportsWindowLengthsAndTheConfiguredPaths) {
  GateToolConfig config;
  config.csv = "out/a.csv";
  testing::internal::CaptureStdout();
  printGateSummary(config, tallyOf({rampWindow(24), rampWindow(25), rampWindow(26)}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Captured windows: 3\n"
            "Samples per window: min=24, avg=25, max=26\n"
            "CSV: out/a.csv\n"
            "SVG: tessira.svg\n");

  testing::internal::CaptureStdout();
  printGateSummary(config, tallyOf({rampWindow(1), rampWindow(1), rampWindow(2)}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Captured windows: 3\n"
            "Samples per window: min=1, avg=1.33333, max=2\n"
            "CSV: out/a.csv\n"
            "SVG: tessira.svg\n");
}

}  // namespace

// The hold a run keeps on its CSV: a second run is refused and changes nothing, and a run that
// never writes leaves the place as it found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "gate/gate_csv_hold.h"
#include "support/scratch_dir.h"
#include "unit/gate/gate_fixtures.h"

namespace {

std::string errorOf(const std::string& path) {
  try {
    GateCsvHold hold(path, 1000000);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

TEST(GateCsvHold, SecondHolderIsRefusedUntilTheFirstEnds) {
  const ScratchDir dir;
  const std::string path = dir.file("gate.csv");
  std::ofstream(path, std::ios::binary) << "earlier";
  {
    GateCsvHold first(path, 1000000);
    EXPECT_EQ(errorOf(path), "Output file is in use by another capture: " + path);
    EXPECT_EQ(readText(path), "earlier");
    const GateWindow window = rampWindow(1, 3);
    first.addWindow(window.ch1, window.ch2);
    first.flushAndSync();
    EXPECT_EQ(errorOf(path), "Output file is in use by another capture: " + path);
  }
  EXPECT_EQ(readText(path),
            "window_idx,sample_in_window,time_us,ch1_v,ch2_v\n0,0,0.000000000,3.000000000,-3.000000000\n");
  EXPECT_EQ(errorOf(path), "");
}

TEST(GateCsvHold, UnwrittenFileIsRemovedOnlyWhenThisRunCreatedIt) {
  const ScratchDir dir;
  const std::string fresh = dir.file("fresh.csv");
  {
    GateCsvHold hold(fresh, 1000000);
    EXPECT_TRUE(std::filesystem::exists(fresh));
  }
  EXPECT_FALSE(std::filesystem::exists(fresh));

  const std::string earlier = dir.file("earlier.csv");
  std::ofstream(earlier, std::ios::binary) << "an earlier run's windows\n";
  { GateCsvHold hold(earlier, 1000000); }
  EXPECT_EQ(readText(earlier), "an earlier run's windows\n");

  // No window is still a CSV once written: the header alone.
  { GateCsvHold(fresh, 1000000).flushAndSync(); }
  EXPECT_EQ(readText(fresh), "window_idx,sample_in_window,time_us,ch1_v,ch2_v\n");
}

// The earlier text is replaced at the first window, not when the run starts: a run that stores
// none leaves it (above), and one that stores some leaves only its own lines, even unfinished.
TEST(GateCsvHold, FirstWindowReplacesTheEarlierText) {
  const ScratchDir dir;
  const std::string path = dir.file("gate.csv");
  const std::string earlier(100000, 'x');
  std::ofstream(path, std::ios::binary) << earlier;
  const GateWindow window = rampWindow(2, 4);
  {
    GateCsvHold hold(path, 1000000);
    EXPECT_EQ(readText(path), earlier);
    hold.addWindow(window.ch1, window.ch2);
    hold.flushAndSync();
  }
  EXPECT_EQ(readText(path),
            "window_idx,sample_in_window,time_us,ch1_v,ch2_v\n0,0,0.000000000,4.000000000,-4.000000000\n"
            "0,1,1.000000000,5.000000000,-5.000000000\n");

  // The file is emptied behind the window, on the writing thread, so it is looked at once the
  // hold is gone: a run that ends after a window without finishing leaves no earlier text, and
  // the window's lines, which wait in memory for a whole piece, never came.
  std::ofstream(path, std::ios::binary) << earlier;
  { GateCsvHold(path, 1000000).addWindow(window.ch1, window.ch2); }
  EXPECT_EQ(readText(path), "");

  // A file this run created and began goes, as any file it created and never wrote, when no
  // line reached it before the run ended; one that took a piece of lines stays, unfinished.
  const std::string fresh = dir.file("fresh.csv");
  { GateCsvHold(fresh, 1000000).addWindow(window.ch1, window.ch2); }
  EXPECT_FALSE(std::filesystem::exists(fresh));
  const GateWindow longer = rampWindow(5000);
  { GateCsvHold(fresh, 1000000).addWindow(longer.ch1, longer.ch2); }
  const std::string kept = readText(fresh);
  EXPECT_TRUE(kept.starts_with("window_idx,sample_in_window,time_us,ch1_v,ch2_v\n0,0,0.000000000,")) << kept.size();
  EXPECT_GT(kept.size(), 60000u);
}

TEST(GateCsvHold, UnopenablePathNamesThePath) {
  const ScratchDir dir;
  EXPECT_EQ(errorOf(dir.file("missing/out.csv")),
            "Cannot open CSV for writing: " + dir.file("missing/out.csv") + " (No such file or directory)");
  EXPECT_EQ(errorOf(""), "Cannot open CSV for writing:  (No such file or directory)");
  std::filesystem::create_directory(dir.file("folder.csv"));
  EXPECT_EQ(errorOf(dir.file("folder.csv")), "Not a regular file: " + dir.file("folder.csv"));
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.csv")));
}

}  // namespace

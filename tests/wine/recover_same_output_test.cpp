// One spool recovered by the Linux build and by the Windows build under Wine: both must end
// alike, print alike and write byte-identical CSV files (or none).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "support/spool_bytes.h"
#include "wine/wine_runner.h"

namespace {

using namespace spool_bytes;

// Packets of a two-channel run with DI1 trace, the last one cut short as a kill leaves it.
std::string killedRunSpool() {
  std::string spool = fileHeader(2, 1);
  for (uint64_t packet = 1; packet <= 6; ++packet) {
    // Packets grow from 4000 to 9000 frames, so no two have the same length.
    const std::size_t frames = 3000 + 1000 * packet;
    std::vector<double> ch1(frames), ch2(frames);
    std::vector<uint8_t> di1(frames);
    for (std::size_t j = 0; j < frames; ++j) {
      // The packet number shifts the phase, so packets written in the wrong order would change the
      // CSV.
      ch1[j] = 0.15 * std::sin(static_cast<double>(j) * 0.01 + static_cast<double>(packet));
      // The added 0 to 6e-9 reaches the ninth decimal, where a difference in rounding between the
      // builds would show.
      ch2[j] = -0.1 * std::cos(static_cast<double>(j) * 0.003) + 1e-9 * static_cast<double>(j % 7);
      // The level flips every 700 frames: 0 for frames 0 to 699, 1 for 700 to 1399, and so on.
      di1[j] = static_cast<uint8_t>((j / 700) % 2);
    }
    spool += record(packet, ch1, ch2, di1);
  }
  // The last packet alone has 18000 channel samples, so taking 12345 bytes off the end cuts into
  // that record and leaves the first five whole.
  return spool.substr(0, spool.size() - 12345);
}

// The exit code is expected of both builds, and zero also means that a CSV must exist.
struct RecoverCase {
  const char* name;
  std::string spool;
  std::vector<std::string> args;
  int exit_code;
};

// Lets GoogleTest name the case in its messages instead of dumping the object's bytes.
void PrintTo(const RecoverCase& c, std::ostream* os) { *os << c.name; }

class RecoverOnBothBuilds : public testing::TestWithParam<RecoverCase> {};

std::string inFreshFolder(const std::string& spool) {
  const std::string dir = makeTempDir();
  // The temporary stream closes at the end of this statement, so the file is complete before a
  // tool reads it.
  std::ofstream(dir + "/run.capture_spool.bin", std::ios::binary) << spool;
  return dir;
}

TEST_P(RecoverOnBothBuilds, PrintsAndWritesTheSame) {
  const RecoverCase& c = GetParam();
  const ToolInvocation linux_run = recoverInvocation(inFreshFolder(c.spool), c.args);
  ToolInvocation windows_run = wineInvocation(windowsToolPath("corvane-recover"), c.args, "");
  // Each build gets its own copy of the spool, so neither can meet the other's CSV.
  windows_run.working_dir = inFreshFolder(c.spool);

  const ToolResult on_linux = runTool(linux_run);
  const ToolResult on_windows = runTool(windows_run);
  EXPECT_EQ(on_linux.exit_code, c.exit_code) << on_linux.err;
  EXPECT_EQ(on_windows.exit_code, c.exit_code) << on_windows.err;
  EXPECT_EQ(withLineFeeds(on_windows.err), on_linux.err);
  EXPECT_EQ(withLineFeeds(on_windows.out), on_linux.out);

  // The spool must stay byte for byte as it was, after a refusal as well as after a recovery.
  for (const std::string& dir : {linux_run.working_dir, windows_run.working_dir})
    EXPECT_EQ(readFile(dir + "/run.capture_spool.bin"), c.spool) << dir;
  const std::string linux_csv = linux_run.working_dir + "/run.csv";
  const std::string windows_csv = windows_run.working_dir + "/run.csv";
  ASSERT_EQ(fileExists(windows_csv), fileExists(linux_csv));
  // A CSV is there exactly when the case expects success; a failed recovery must leave none.
  EXPECT_EQ(fileExists(linux_csv), c.exit_code == 0);
  const std::string csv = readFile(linux_csv);
  EXPECT_EQ(readFile(windows_csv).size(), csv.size());
  EXPECT_TRUE(readFile(windows_csv) == csv) << "the CSV files differ";
}

// With no csv: word, the tool makes the name run.csv from the spool's name.
const std::vector<std::string> kWords = {"spool:run.capture_spool.bin", "frame_rate:62500"};

// At 62500 frames per second a frame lasts 16000 ns exactly, at 44100 about 22675.74 ns. The
// damaged case keeps 16 bytes of the spool, then adds a record header and 32 zero bytes.
INSTANTIATE_TEST_SUITE_P(
    WindowsBuilds, RecoverOnBothBuilds,
    testing::Values(
        RecoverCase{"killed_run", killedRunSpool(), kWords, 0},
        // Times that are not whole nanoseconds take the other formatting path.
        RecoverCase{"uneven_frame_rate", killedRunSpool(), {"spool:run.capture_spool.bin", "frame_rate:44100"}, 0},
        RecoverCase{"damaged_record", killedRunSpool().substr(0, 16) + recordHeader(1, 4, 2, 0) + std::string(32, '\0'),
                    kWords, 1},
        RecoverCase{"missing_frame_rate", killedRunSpool(), {"spool:run.capture_spool.bin"}, 1}),
    [](const testing::TestParamInfo<RecoverCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

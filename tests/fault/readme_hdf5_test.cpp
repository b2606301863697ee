// The Python lines that README gives for reading corvane's HDF5 file, run as they stand with
// Debian's python3 and h5py on the file of a format:both run: the plotting line is left out
// (matplotlib is no dependency), and the time axis the lines compute must be each packet's
// start plus its CSV rows' packet_time_s.
#include <gtest/gtest.h>

#include <sstream>

#include "fault/fault_run.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// The lines of the first ```python block after the heading, but those that plot.
std::string readmePython(const std::string& readme, const std::string& heading) {
  const std::size_t paragraph = readme.find(heading);
  if (paragraph == std::string::npos) return "";
  const std::size_t block = readme.find("\n```python\n", paragraph);
  if (block == std::string::npos) return "";
  const std::size_t start = block + 11;
  std::istringstream lines(readme.substr(start, readme.find("\n```\n", start) - start));
  std::string code;
  for (std::string line; std::getline(lines, line);)
    if (line.find("matplotlib") == std::string::npos) code += line + "\n";
  return code;
}

// Each row's time as the lines computed it, then the CSV's: its packet's start and its
// packet_time_s, which must agree at the CSV's nine decimals.
constexpr const char* kCheck = R"(
import csv
starts = dict(zip(f["packet_index"][()], f["packet_start_s"][()]))
rows = list(csv.DictReader(open("capture.csv")))
assert len(rows) == t.size == f["ch1_v"].size, (len(rows), t.size)
for row, time in zip(rows, t):
    expected = starts[int(row["packet_index"])] + float(row["packet_time_s"])
    assert abs(time - expected) < 1e-9, (row, time, expected)
assert all(t[1:] > t[:-1]), "time runs backwards"
print("rows", t.size)
)";

// Debian's python3 (another python3 earlier on PATH may not see python3-h5py), run in `dir`.
ToolResult python(const std::string& dir, const std::vector<std::string>& args) {
  ToolInvocation invocation;
  invocation.executable = kPython;
  invocation.args = args;
  invocation.working_dir = dir;
  return runTool(invocation);
}

TEST(ReadmeHdf5, PythonLinesGiveEachFramesRealTime) {
  if (python(makeTempDir(), {"-c", "import h5py, numpy"}).exit_code != 0)
    GTEST_SKIP() << "python3-h5py is not installed for " << kPython << " (scripts/test installs it as root)";
  const std::string code = readmePython(readFile(std::string(TEST_SOURCE_DIR) + "/../README.md"),
                                        "**The HDF5 file (corvane).**");
  ASSERT_NE(code.find("capture.h5"), std::string::npos) << code;
  const FaultRun capture = runFault(faultInvocation("corvane", {"packet_limit:3", "stats_period_ms:0", "format:both"},
                                                    scenarioText("packet_defaults.txt")));
  ASSERT_EQ(capture.result.exit_code, 0) << capture.result.err;
  writeText(capture.path("readme.py"), code + kCheck);
  const ToolResult result = python(capture.dir, {"readme.py"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "rows 3750\n");
}

}  // namespace

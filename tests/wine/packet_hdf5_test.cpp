// corvane's HDF5 file from the Windows build under Wine against the Linux build's of the same
// command line: every dataset and every attribute alike, but the times of the runs and the
// program name each system passed as the first word. Read back by h5py.
#include <gtest/gtest.h>

#include "wine/wine_runner.h"

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// Every attribute and dataset with its type, shape and values in the shortest text that reads
// back to the same bits; the run's times and the program name left out.
constexpr const char* kDump = R"(import sys, h5py, numpy
def show(value):
    if isinstance(value, numpy.ndarray):
        return '[' + ', '.join(show(item) for item in value) + ']'
    if isinstance(value, numpy.generic):
        return value.dtype.name + ':' + repr(value.item())
    return type(value).__name__ + ':' + repr(value)
with h5py.File(sys.argv[1], 'r') as f:
    for name, value in sorted(f.attrs.items()):
        if name in ('start_time_utc', 'end_time_utc'):
            continue
        if name == 'command_line':
            value = value[1:]
        print('/', name, show(value))
    for name in sorted(f):
        dataset = f[name]
        text = h5py.check_string_dtype(dataset.dtype)
        values = dataset.asstr()[()] if text else dataset[()]
        print(name, dataset.dtype.str, dataset.shape, show(values))
        for attribute, value in sorted(dataset.attrs.items()):
            print(' ', name, attribute, show(value))
)";

ToolResult dump(const std::string& dir, const std::string& file) {
  ToolInvocation python;
  python.executable = kPython;
  python.args = {"-c", kDump, file};
  python.working_dir = dir;
  return runTool(python);
}

TEST(WindowsHdf5, TheFileHoldsWhatTheLinuxBuildsHolds) {
  if (dump(makeTempDir(), "-").err.find("No module named") != std::string::npos)
    GTEST_SKIP() << "python3-h5py is not installed for " << kPython;
  const BothBuilds runs = onBothBuilds(
      "corvane", {"packet_limit:3", "format:both", "di1:trace", "stats_period_ms:0", "live_update_period_ms:0"},
      "packet_defaults.txt");
  const ToolResult on_linux = runTool(runs.linux_run);
  const ToolResult on_windows = runTool(runs.windows_run);
  ASSERT_EQ(on_linux.exit_code, 0) << on_linux.err;
  ASSERT_EQ(on_windows.exit_code, 0) << on_windows.err;
  EXPECT_NE(withLineFeeds(on_windows.out).find("\nHDF5: capture.h5\n"), std::string::npos) << on_windows.out;
  const ToolResult linux_file = dump(on_linux.working_dir, "capture.h5");
  const ToolResult windows_file = dump(on_windows.working_dir, "capture.h5");
  ASSERT_EQ(linux_file.exit_code, 0) << linux_file.err;
  ASSERT_EQ(windows_file.exit_code, 0) << windows_file.err;
  EXPECT_NE(linux_file.out.find("\npacket_index <u8 (3,) [uint64:1, uint64:2, uint64:3]\n"), std::string::npos)
      << linux_file.out.substr(0, 2000);
  EXPECT_EQ(windows_file.out.size(), linux_file.out.size());
  EXPECT_TRUE(windows_file.out == linux_file.out) << "the two files differ";
  EXPECT_FALSE(fileExists(on_windows.working_dir + "/capture.h5.part"));
}

}  // namespace

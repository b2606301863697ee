// The HDF5 writer of the Windows build, under Wine, leaves the very bytes that the Linux build
// leaves for the same input: one library source, one file driver, one file.
#include <gtest/gtest.h>

#include "wine/wine_runner.h"

namespace {

TEST(WineHdf5, TheWindowsFileIsTheLinuxFileByteForByte) {
  const std::string dir = makeTempDir();
  ToolInvocation linux_run;
  linux_run.executable = LINUX_HDF5_SAMPLE_WRITER;
  linux_run.args = {dir + "/linux.h5"};
  const ToolResult on_linux = runTool(linux_run);
  ASSERT_EQ(on_linux.exit_code, 0) << on_linux.err;
  const ToolResult on_windows =
      runTool(wineInvocation(windowsFixtureProgram("hdf5_sample_writer"), {windowsPath(dir + "/windows.h5")}, ""));
  ASSERT_EQ(on_windows.exit_code, 0) << on_windows.err;
  const std::string linux_file = readFile(dir + "/linux.h5");
  EXPECT_GT(linux_file.size(), 2400000u);
  EXPECT_TRUE(readFile(dir + "/windows.h5") == linux_file) << "the two files differ";
}

}  // namespace

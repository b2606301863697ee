// tessira's HDF5 file from the Windows build under Wine holds what the Linux build's holds for
// the same command line: every dataset, and every attribute but the times and the program name
// each system passed as the first word.
#include <gtest/gtest.h>

#include <string>

#include "support/hdf5_contents.h"
#include "wine/wine_runner.h"

namespace {

// The value as one text, members and items in their order.
std::string flat(const JsonValue& value) {
  std::string text = value.text;
  for (const JsonValue& item : value.items) text += "[" + flat(item) + "]";
  for (const auto& [name, member] : value.members) text += "{" + name + ":" + flat(member) + "}";
  return text;
}

TEST(WineGateHdf5, TheWindowsFileHoldsWhatTheLinuxFileHolds) {
  if (!h5pyAvailable()) GTEST_SKIP() << kNoH5py;
  const BothBuilds runs = onBothBuilds("tessira", {"windows:40", "format:both", "range:2"}, "gate_defaults.txt");
  const ToolResult on_linux = runTool(runs.linux_run);
  const ToolResult on_windows = runTool(runs.windows_run);
  ASSERT_EQ(on_linux.exit_code, 0) << on_linux.err;
  ASSERT_EQ(on_windows.exit_code, 0) << on_windows.err;
  EXPECT_FALSE(fileExists(on_windows.working_dir + "/tessira.h5.part"));
  const std::optional<JsonValue> linux_file = hdf5Contents(on_linux.working_dir + "/tessira.h5");
  const std::optional<JsonValue> windows_file = hdf5Contents(on_windows.working_dir + "/tessira.h5");
  ASSERT_TRUE(linux_file);
  ASSERT_TRUE(windows_file) << "h5py cannot read the Windows build's file";

  const JsonValue& linux_datasets = (*linux_file)["datasets"];
  const JsonValue& windows_datasets = (*windows_file)["datasets"];
  ASSERT_EQ(windows_datasets.keys(), linux_datasets.keys());
  EXPECT_EQ(linux_datasets["window_length"]["values"].items.size(), 40u);
  for (const std::string& name : linux_datasets.keys())
    EXPECT_TRUE(flat(windows_datasets[name]) == flat(linux_datasets[name])) << name << " differs";

  const JsonValue& linux_attrs = (*linux_file)["attrs"];
  const JsonValue& windows_attrs = (*windows_file)["attrs"];
  ASSERT_EQ(windows_attrs.keys(), linux_attrs.keys());
  for (const std::string& name : linux_attrs.keys()) {
    if (name == "start_time_utc" || name == "end_time_utc") continue;
    std::vector<std::string> linux_words = linux_attrs[name].strings();
    std::vector<std::string> windows_words = windows_attrs[name].strings();
    if (name == "command_line") {
      ASSERT_EQ(linux_words.size(), 4u);
      ASSERT_EQ(windows_words.size(), 4u);
      EXPECT_TRUE(windows_words[0].ends_with("tessira.exe")) << windows_words[0];
      linux_words.erase(linux_words.begin());
      windows_words.erase(windows_words.begin());
      EXPECT_EQ(windows_words, linux_words);
      continue;
    }
    EXPECT_EQ(flat(windows_attrs[name]), flat(linux_attrs[name])) << name;
  }
}

}  // namespace

// Library binding failures of the Windows builds, with the DLL names a Windows user sees.
#include <gtest/gtest.h>

#include <filesystem>

#include "wine/wine_runner.h"

namespace {

struct BindingCase {
  const char* tool;
  const char* library_set;  // fixture DLL set added to PATH; empty: none
  const char* expected_error;
};

void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.tool << " with " << (*c.library_set ? c.library_set : "no DLLs"); }

class WindowsBindingFailure : public testing::TestWithParam<BindingCase> {};

// The tool copied alone into a folder of its own, which is also the working folder, so only
// PATH can supply a DLL.
TEST_P(WindowsBindingFailure, EndsWithOneErrorLine) {
  const BindingCase& c = GetParam();
  std::string dir = makeTempDir();
  std::string exe = dir + "/" + c.tool + ".exe";
  std::filesystem::copy_file(windowsToolPath(c.tool), exe);
  ToolInvocation invocation = wineInvocation(exe, {}, *c.library_set ? fixtureLibDir(c.library_set) : "");
  invocation.working_dir = dir;
  ToolResult result = runTool(invocation);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(withLineFeeds(result.err), std::string("Error: ") + c.expected_error + "\n");
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    AllTools, WindowsBindingFailure,
    testing::Values(
        BindingCase{"corvane", "", "Cannot load x502api.dll"},
        BindingCase{"tessira-basic", "", "Cannot load x502api.dll"},
        BindingCase{"corvane-basic", "only_x502", "Cannot load e502api.dll"},
        BindingCase{"tessira", "only_x502", "Cannot load e502api.dll"},
        BindingCase{"corvane", "no_ready_count", "GetProcAddress failed for symbol: X502_GetRecvReadyCount"},
        // The gate tool does not use it, so it binds and fails only at the stub's refused open.
        BindingCase{"tessira", "no_ready_count", "Open device over USB: err=-7 (stub library)"},
        BindingCase{"corvane-basic", "no_adc_divider", "GetProcAddress failed for symbol: X502_SetAdcFreqDivider"},
        BindingCase{"tessira", "no_adc_divider", "GetProcAddress failed for symbol: X502_SetAdcFreqDivider"}),
    [](const testing::TestParamInfo<BindingCase>& case_info) {
      std::string name = std::string(case_info.param.tool) + "_" + (*case_info.param.library_set ? case_info.param.library_set : "none");
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace

// Library binding failures, seen as a user sees them: one error line and exit status 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/tool_runner.h"

namespace {

// The tool alone in a folder of its own, so only LD_LIBRARY_PATH can supply libraries.
ToolResult runIsolated(const std::string& tool, const std::string& library_dir) {
  std::string dir = makeTempDir();
  std::filesystem::copy_file(toolPath(tool), dir + "/" + tool);
  ToolInvocation invocation;
  invocation.executable = dir + "/" + tool;
  invocation.env["LD_LIBRARY_PATH"] = library_dir;
  invocation.env["E502_SIM_SCENARIO"] = "";
  return runTool(invocation);
}

struct BindingCase {
  const char* tool;
  const char* library_set;  // empty: no library at all
  const char* expected_error;
};

class BindingFailure : public testing::TestWithParam<BindingCase> {};

TEST_P(BindingFailure, EndsWithOneErrorLine) {
  const BindingCase& c = GetParam();
  ToolResult result = runIsolated(c.tool, *c.library_set ? fixtureLibDir(c.library_set) : "");
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, std::string("Error: ") + c.expected_error + "\n");
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(
    AllTools, BindingFailure,
    testing::Values(
        BindingCase{"corvane", "", "Cannot load libx502api.so"},
        BindingCase{"tessira", "", "Cannot load libx502api.so"},
        BindingCase{"corvane-basic", "only_x502", "Cannot load libe502api.so"},
        BindingCase{"tessira-basic", "only_x502", "Cannot load libe502api.so"},
        BindingCase{"corvane", "no_ready_count", "GetProcAddress failed for symbol: X502_GetRecvReadyCount"},
        BindingCase{"corvane-basic", "no_ready_count", "GetProcAddress failed for symbol: X502_GetRecvReadyCount"},
        // The gate tool does not use it, so it binds and fails only at the stub's refused open.
        BindingCase{"tessira", "no_ready_count", "Open device over USB: err=-7 (stub library)"},
        BindingCase{"corvane", "no_adc_divider", "GetProcAddress failed for symbol: X502_SetAdcFreqDivider"},
        BindingCase{"tessira", "no_adc_divider", "GetProcAddress failed for symbol: X502_SetAdcFreqDivider"},
        BindingCase{"tessira-basic", "no_adc_divider", "GetProcAddress failed for symbol: X502_SetAdcFreqDivider"},
        BindingCase{"corvane", "complete", "Open device: err=-7 (stub library)"}),
    [](const testing::TestParamInfo<BindingCase>& case_info) {
      std::string name = std::string(case_info.param.tool) + "_" + (*case_info.param.library_set ? case_info.param.library_set : "none");
      for (char& c : name)
        if (c == '-') c = '_';
      return name;
    });

}  // namespace

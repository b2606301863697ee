// Library binding failures, seen as a user sees them: one error line and exit status 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected_texts.h"
#include "support/tool_runner.h"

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

class BindingFailure : public testing::TestWithParam<BindingCase> {};

TEST_P(BindingFailure, EndsWithOneErrorLine) {
  const BindingCase& c = GetParam();
  ToolResult result = runIsolated(c.tool, c.library_set.empty() ? "" : fixtureLibDir(c.library_set));
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "Error: " + c.expected_error + "\n");
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(AllTools, BindingFailure,
                         testing::ValuesIn(bindingFailures("libx502api.so", "libe502api.so")),
                         [](const testing::TestParamInfo<BindingCase>& case_info) { return case_info.param.name(); });

}  // namespace

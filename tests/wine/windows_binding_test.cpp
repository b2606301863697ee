// Library binding failures of the Windows builds, with the DLL names a Windows user sees.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/expected_texts.h"
#include "wine/wine_runner.h"

namespace {

class WindowsBindingFailure : public testing::TestWithParam<BindingCase> {};

// The tool copied alone into a folder of its own, which is also the working folder, so only
// PATH can supply a DLL.
TEST_P(WindowsBindingFailure, EndsWithOneErrorLine) {
  const BindingCase& c = GetParam();
  std::string dir = makeTempDir();
  std::string exe = dir + "/" + c.tool + ".exe";
  std::filesystem::copy_file(windowsToolPath(c.tool), exe);
  ToolInvocation invocation = wineInvocation(exe, {}, c.library_set.empty() ? "" : fixtureLibDir(c.library_set));
  invocation.working_dir = dir;
  ToolResult result = runTool(invocation);
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(withLineFeeds(result.err), "Error: " + c.expected_error + "\n");
  EXPECT_EQ(result.out, "");
}

INSTANTIATE_TEST_SUITE_P(AllTools, WindowsBindingFailure,
                         testing::ValuesIn(bindingFailures("x502api.dll", "e502api.dll")),
                         [](const testing::TestParamInfo<BindingCase>& case_info) { return case_info.param.name(); });

}  // namespace

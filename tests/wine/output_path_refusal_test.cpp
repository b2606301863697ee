// Output paths the Windows builds refuse: a folder or a device where a file should be, and
// paths the system cannot open, whose line ends with the system's own words. Each run stops
// with one line, before it opens the module, and leaves the folder as it found it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/spool_bytes.h"
#include "wine/wine_runner.h"

namespace {

struct RefusalCase {
  const char* name;
  std::vector<std::string> tools;  // builds that share the code
  std::vector<std::string> args;
  std::string error_line;
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A folder as an earlier run and its user left it: earlier outputs, a spool to recover, a
// sub-folder, and nothing named "missing".
void prepareFolder(const std::string& dir) {
  for (const char* file : {"capture.csv", "capture.svg", "live_plot.html", "live_plot.json", "live_plot.js",
                           "tessira.csv", "tessira.svg"})
    std::ofstream(dir + "/" + file) << "left by an earlier run of " << file << "\n";
  std::ofstream(dir + "/run.capture_spool.bin", std::ios::binary)
      << spool_bytes::fileHeader(1, 0) + spool_bytes::record(1, {0.25, -0.5});
  std::filesystem::create_directory(dir + "/folder");
}

class WindowsOutputPathRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(WindowsOutputPathRefusal, EndsWithOneLineTouchingNothing) {
  const RefusalCase& c = GetParam();
  for (const std::string& tool : c.tools) {
    SCOPED_TRACE(tool);
    ToolInvocation invocation = wineInvocation(windowsToolPath(tool), boundedRun(tool, c.args), WINDOWS_SIM_DIR);
    invocation.working_dir = makeTempDir();
    prepareFolder(invocation.working_dir);
    const std::string trace = makeTempDir() + "/sim-trace.txt";
    invocation.env["E502_SIM_TRACE"] = windowsPath(trace);
    const std::map<std::string, std::string> before = folderContents(invocation.working_dir);
    const ToolResult result = runTool(invocation);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(withLineFeeds(result.err), "Error: " + c.error_line + "\n");
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(fileExists(trace)) << "the module was opened";
    EXPECT_TRUE(folderContents(invocation.working_dir) == before) << "the folder changed";
  }
}

const std::vector<std::string> corvanes = {"corvane", "corvane-basic"};
const std::vector<std::string> tessiras = {"tessira", "tessira-basic"};
const std::vector<std::string> recover = {"corvane-recover"};

std::vector<std::string> recoverArgs(const std::string& spool, const std::string& csv) {
  return {"spool:" + spool, "csv:" + csv, "frame_rate:62500"};
}

// A CSV name of as many characters as a name may have, and the spool's name made from it, well
// past that (Wine tells a name a few characters too long as a missing file).
const std::string kLongName(255, 'x');

INSTANTIATE_TEST_SUITE_P(
    WindowsBuilds, WindowsOutputPathRefusal,
    testing::Values(
        RefusalCase{"corvane_csv_folder", corvanes, {"csv:folder"}, "Not a regular file: folder"},
        RefusalCase{"corvane_svg_folder", corvanes, {"svg:folder"}, "Not a regular file: folder"},
        RefusalCase{"corvane_live_html_folder", corvanes, {"live_html:folder"}, "Not a regular file: folder"},
        RefusalCase{"corvane_live_json_folder", corvanes, {"live_json:folder"}, "Not a regular file: folder"},
        RefusalCase{"tessira_csv_folder", tessiras, {"csv:folder"}, "Not a regular file: folder"},
        RefusalCase{"tessira_svg_folder", tessiras, {"svg:folder"}, "Not a regular file: folder"},
        RefusalCase{"recover_spool_folder", recover, recoverArgs("folder", "run.csv"), "Not a regular file: folder"},
        RefusalCase{"recover_csv_folder", recover, recoverArgs("run.capture_spool.bin", "folder"), "Not a regular file: folder"},
        RefusalCase{"corvane_svg_device", corvanes, {"svg:NUL"}, "Not a regular file: NUL"},
        RefusalCase{"corvane_live_html_device", corvanes, {"live_html:NUL"}, "Not a regular file: NUL"},
        // A device name takes any extension, so the spool, the data script and the run record
        // made from these names lead to the same device, which the check of distinct outputs
        // finds first.
        RefusalCase{"corvane_csv_device", corvanes, {"csv:NUL"},
                    "Output paths must differ: csv: and spool name the same file NUL.capture_spool.bin"},
        RefusalCase{"corvane_live_json_device", corvanes, {"live_json:NUL"},
                    "Output paths must differ: live_json: and data script name the same file NUL.js"},
        RefusalCase{"tessira_csv_device", tessiras, {"csv:NUL"},
                    "Output paths must differ: csv: and run record name the same file NUL.run.json"},
        RefusalCase{"tessira_svg_device", tessiras, {"svg:NUL"}, "Not a regular file: NUL"},
        RefusalCase{"recover_spool_device", recover, recoverArgs("NUL", "run.csv"), "Not a regular file: NUL"},
        RefusalCase{"recover_csv_device", recover, recoverArgs("run.capture_spool.bin", "NUL"), "Not a regular file: NUL"},
        // Wine's words for ERROR_PATH_NOT_FOUND, ERROR_FILE_NOT_FOUND and a name too long.
        RefusalCase{"corvane_csv_in_missing_folder", corvanes, {"csv:missing\\a.csv"},
                    "Cannot prepare CSV output file: missing\\a.csv (Path not found)"},
        RefusalCase{"corvane_spool_name_too_long", corvanes, {"csv:" + kLongName},
                    "Cannot open CSV spool for writing: " + kLongName + ".capture_spool.bin (File name is too long)"},
        RefusalCase{"corvane_svg_in_missing_folder", corvanes, {"svg:missing\\a.svg"},
                    "Cannot open SVG for writing: missing\\a.svg (Path not found)"},
        RefusalCase{"corvane_live_html_in_missing_folder", corvanes, {"live_html:missing\\a.html"},
                    "Cannot open live HTML for writing: missing\\a.html (Path not found)"},
        RefusalCase{"corvane_live_json_in_missing_folder", corvanes, {"live_json:missing\\a.json"},
                    "Cannot open file for writing: missing\\a.json (Path not found)"},
        RefusalCase{"tessira_csv_in_missing_folder", tessiras, {"csv:missing\\a.csv"},
                    "Cannot open CSV for writing: missing\\a.csv (Path not found)"},
        RefusalCase{"tessira_svg_in_missing_folder", tessiras, {"svg:missing\\a.svg"},
                    "Cannot open SVG for writing: missing\\a.svg (Path not found)"},
        RefusalCase{"recover_spool_in_missing_folder", recover, recoverArgs("missing\\a.bin", "run.csv"),
                    "Cannot open CSV spool for reading: missing\\a.bin (Path not found)"},
        RefusalCase{"recover_missing_spool", recover, recoverArgs("absent.bin", "run.csv"),
                    "Cannot open CSV spool for reading: absent.bin (File not found)"},
        RefusalCase{"recover_csv_in_missing_folder", recover, recoverArgs("run.capture_spool.bin", "missing\\a.csv"),
                    "Cannot open CSV for final writing: missing\\a.csv (Path not found)"}),
    [](const testing::TestParamInfo<RefusalCase>& case_info) { return std::string(case_info.param.name); });

}  // namespace

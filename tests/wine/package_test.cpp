// The Windows archive as a user receives it: unpacked into an empty folder, it must hold the
// tools and the simulator and nothing else, need no MinGW runtime, and its README's examples
// must be the usage texts' examples and must run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/spool_bytes.h"
#include "wine/wine_runner.h"

namespace {

namespace fs = std::filesystem;

// Runs the command through the shell and gathers its standard output alone. A pipe that cannot be
// opened gives an empty string and the exit status is dropped, so a caller has to check the text
// itself.
std::string commandOutput(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  std::array<char, 4096> chunk{};
  // fread may return fewer bytes than the buffer holds, so exactly n bytes are appended; a count
  // of zero ends the loop.
  for (std::size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), pipe)) > 0;) text.append(chunk.data(), n);
  pclose(pipe);
  return text;
}

class WindowsPackage : public testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a folder that
    // was never unpacked.
    ASSERT_TRUE(fileExists(WINDOWS_PACKAGE)) << WINDOWS_PACKAGE << " is missing; make it with scripts/package-windows";
    std::string dir = makeTempDir();
    // The path is joined to the command as a string literal, so the macro must expand to one. The
    // shell has already changed folder when tar reads it, so a relative path would be looked up in
    // the new folder.
    ASSERT_EQ(std::system(("cd " + dir + " && cmake -E tar xf " WINDOWS_PACKAGE).c_str()), 0);
    root_ = dir + "/corvane-tessira-windows";
  }
  std::string root_;
};

TEST_F(WindowsPackage, HoldsTheToolsAndASeparateSimulator) {
  std::set<std::string> files;
  // Paths are taken relative to the root with forward slashes, to match the literals below.
  // Folders are skipped, so an empty one in the archive goes unnoticed.
  for (const auto& entry : fs::recursive_directory_iterator(root_))
    if (entry.is_regular_file()) files.insert(fs::relative(entry.path(), root_).generic_string());

  std::set<std::string> expected = {"README.txt",        "corvane.exe",           "corvane-basic.exe",
                                    "tessira.exe",       "tessira-basic.exe",     "corvane-recover.exe",
                                    "simulator/x502api.dll", "simulator/e502api.dll", "simulator/README.md"};
  // The scenarios come from the source folder, so a new .txt file there is expected in the archive
  // without a change here.
  for (const auto& entry : fs::directory_iterator(SCENARIO_DIR))
    if (entry.path().extension() == ".txt") expected.insert("simulator/scenarios/" + entry.path().filename().string());
  EXPECT_EQ(files, expected);
}

// Every DLL a file imports is part of Windows itself, or the simulator's own x502api.dll.
TEST_F(WindowsPackage, NeedsNoMinGWRuntime) {
  // Kept in lower case, because the imported names are lowered before the lookup.
  const std::set<std::string> system_dlls = {"kernel32.dll", "msvcrt.dll", "advapi32.dll", "user32.dll", "ws2_32.dll"};
  for (const char* file : {"corvane.exe", "corvane-basic.exe", "tessira.exe", "tessira-basic.exe",
                           "corvane-recover.exe", "simulator/x502api.dll", "simulator/e502api.dll"}) {
    std::string dump = commandOutput(std::string(MINGW_OBJDUMP) + " -p " + root_ + "/" + file);
    // Without this check a failed objdump would give no lines, and the loop below would pass
    // having compared nothing.
    ASSERT_NE(dump.find("DLL Name:"), std::string::npos) << file;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
      std::size_t at = line.find("DLL Name: ");
      if (at == std::string::npos) continue;
      // "DLL Name: " is 10 characters long, so the name starts 10 past the match.
      std::string dll = line.substr(at + 10);
      std::transform(dll.begin(), dll.end(), dll.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      bool own = std::string(file) == "simulator/e502api.dll" && dll == "x502api.dll";
      EXPECT_TRUE(system_dlls.count(dll) || own) << file << " imports " << dll;
    }
  }
}

// The line after `heading` in a tool's usage text, for the program name typed as "tool".
std::string exampleLine(const std::string& tool, const std::string& heading) {
  ToolInvocation invocation;
  invocation.executable = toolPath(tool);
  invocation.program_name = tool;
  invocation.args = {"help"};
  std::string usage = runTool(invocation).out;
  // The newline in the search makes the heading end its line, so the example starts right after
  // it.
  std::size_t at = usage.find(heading + "\n");
  // This text stands in for the example, so the caller's search of the README fails and prints the
  // reason.
  if (at == std::string::npos) return "(no " + heading + " in the usage text of " + tool + ")";
  std::size_t start = at + heading.size() + 1;
  // If no newline follows, the huge count is cut by substr to the end of the text.
  return usage.substr(start, usage.find('\n', start) - start);
}

// Splits at whitespace with no regard for quotes, so an example with a quoted space would break
// apart. The program name is dropped because the caller passes the executable's path separately; a
// blank line gives no words.
std::vector<std::string> wordsAfterProgram(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  if (!words.empty()) words.erase(words.begin());
  return words;
}

TEST_F(WindowsPackage, ReadmeExamplesAreTheUsageExamplesAndRun) {
  std::string readme = readFile(root_ + "/README.txt");
  struct Example {
    const char* tool;
    const char* heading;
    const char* output;
  };
  for (const Example& example : {Example{"corvane", "Recommended working example:", "chirp.csv"},
                                 Example{"tessira", "Recommended example:", "tessira.csv"}}) {
    SCOPED_TRACE(example.tool);
    std::string line = exampleLine(example.tool, example.heading);
    // The README has CRLF line ends while the usage line was cut before its LF, so "\r\n" is
    // added. It also makes the example run to the end of its README line.
    ASSERT_NE(readme.find(line + "\r\n"), std::string::npos) << line;

    // As the README says: the simulator folder in PATH, the built-in scenario.
    ToolInvocation invocation = wineInvocation(root_ + "/" + example.tool + ".exe", wordsAfterProgram(line), root_ + "/simulator");
    ToolResult result = runTool(invocation);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_GT(readFile(result.working_dir + "/" + example.output).size(), 1000u);
  }
}

// The recovery example needs a spool, which a finished run deletes: one is made for it.
TEST_F(WindowsPackage, ReadmeRecoveryExampleIsTheUsageExampleAndRuns) {
  const std::string line = exampleLine("corvane-recover", "Example:");
  ASSERT_NE(readFile(root_ + "/README.txt").find(line + "\r\n"), std::string::npos) << line;

  const std::vector<std::string> words = wordsAfterProgram(line);
  // The count is asserted before words[0] is read, and the spool name is asserted because the file
  // made below bears it.
  ASSERT_EQ(words.size(), 3u) << line;
  ASSERT_EQ(words[0], "spool:chirp.capture_spool.bin");
  ToolInvocation invocation = wineInvocation(root_ + "/corvane-recover.exe", words, "");
  invocation.working_dir = makeTempDir();
  {
    // The inner block closes the stream, so the spool is written out before the tool starts.
    std::ofstream spool(invocation.working_dir + "/chirp.capture_spool.bin", std::ios::binary);
    spool << spool_bytes::fileHeader(2, 0) << spool_bytes::record(1, {0.5, 0.25}, {-0.5, -0.25});
  }
  const ToolResult result = runTool(invocation);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(withLineFeeds(result.out), "Recovered 1 packet(s), 2 frames per channel\nCSV: chirp.csv\n");
  // The last row carries the second sample of each channel, 0.25 and -0.25. Its time of 0.000016 s
  // is one frame at 62500 frames per second.
  EXPECT_TRUE(readFile(invocation.working_dir + "/chirp.csv").ends_with("\n1,1,1,"
                                                                        "0.000016000,0.000016000,0.250000000,-0.250000000\n"));
}

}  // namespace

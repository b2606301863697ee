/*
 * Builds the invocations that run a tool under Wine or as its Linux build, and normalizes console
 * text and folder contents so that tests can compare them. The invocations are only descriptions,
 * which the caller hands to runTool. onBothBuilds starts from wineInvocation and then changes its
 * environment.
 */
#include "wine/wine_runner.h"

#include <algorithm>
#include <filesystem>

std::string windowsToolPath(const std::string& tool) { return std::string(WINDOWS_TOOL_DIR) + "/" + tool + ".exe"; }

std::string windowsFixtureProgram(const std::string& name) {
  return std::string(WINDOWS_FIXTURE_BIN_DIR) + "/" + name + ".exe";
}

std::string windowsPath(const std::string& unix_path) {
  std::string path = "Z:" + unix_path;
  // "/tmp/a b" becomes "Z:\tmp\a b"; the input must be absolute, as "Z:" without a following
  // backslash means a path relative to that drive's current folder.
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

ToolInvocation wineInvocation(const std::string& exe_path, const std::vector<std::string>& args,
                              const std::string& dll_dir) {
  ToolInvocation invocation;
  invocation.executable = WINE_PROGRAM;
  invocation.args.push_back(exe_path);
  invocation.args.insert(invocation.args.end(), args.begin(), args.end());
  // WINEDEBUG=-all silences Wine's own debug messages, which would otherwise mix with the
  // program's stderr.
  invocation.env = {{"WINEPREFIX", WINE_PREFIX},
                    {"WINEDEBUG", "-all"},
                    {"WINEPATH", dll_dir.empty() ? "" : windowsPath(dll_dir)},
                    {"E502_SIM_SCENARIO", ""},
                    {"E502_SIM_TRACE", ""}};
  return invocation;
}

BothBuilds onBothBuilds(const std::string& tool, const std::vector<std::string>& args, const std::string& scenario) {
  BothBuilds runs;
  runs.linux_run.executable = toolPath(tool);
  runs.linux_run.args = args;
  runs.linux_run.env = {{"E502_SIM_SCENARIO", scenarioPath(scenario)}, {"E502_SIM_TRACE", ""}, {"LD_LIBRARY_PATH", ""}};
  runs.windows_run = wineInvocation(windowsToolPath(tool), args, WINDOWS_SIM_DIR);
  // Must follow wineInvocation, which sets this variable to an empty string.
  runs.windows_run.env["E502_SIM_SCENARIO"] = windowsPath(scenarioPath(scenario));
  return runs;
}

std::vector<std::string> boundedRun(const std::string& tool, std::vector<std::string> args) {
  if (tool.starts_with("tessira")) args.push_back("windows:1");
  else if (tool == "corvane" || tool == "corvane-basic") args.push_back("packet_limit:1");
  return args;
}

std::string withLineFeeds(std::string console_text) {
  std::string text;
  text.reserve(console_text.size());
  // Only a CR directly before LF is dropped: "a\r\r\n" becomes "a\r\n", and a CR at the end stays.
  for (std::size_t i = 0; i < console_text.size(); ++i)
    if (!(console_text[i] == '\r' && i + 1 < console_text.size() && console_text[i + 1] == '\n')) text += console_text[i];
  return text;
}

std::map<std::string, std::string> folderContents(const std::string& dir) {
  std::map<std::string, std::string> contents;
  // The map sorts by name, so the unspecified iteration order cannot affect a comparison.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
    contents[std::filesystem::relative(entry.path(), dir).string()] =
        entry.is_directory() ? "<folder>" : readFile(entry.path().string());
  return contents;
}

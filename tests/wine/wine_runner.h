#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/tool_runner.h"

// The Windows build of a tool (name without ".exe"), as a user's copy of it.
std::string windowsToolPath(const std::string& tool);

// One of the suite's own Windows programs (tests/wine/windows), name without ".exe".
std::string windowsFixtureProgram(const std::string& name);

// The name a Windows program sees for a Unix path: Wine's drive Z: is the Unix root.
std::string windowsPath(const std::string& unix_path);

// Runs a Windows program under the suite's Wine prefix. `dll_dir` is added to the Windows
// PATH, as a user would add the simulator folder; empty: the program finds only what lies
// beside it. The simulated module starts from its built-in scenario.
ToolInvocation wineInvocation(const std::string& exe_path, const std::vector<std::string>& args,
                              const std::string& dll_dir);

// One command line of a tool for the Linux build and for the Windows build under Wine, both
// against the scenario file `scenario` of sim/scenarios and without a trace.
struct BothBuilds {
  ToolInvocation linux_run, windows_run;
};
BothBuilds onBothBuilds(const std::string& tool, const std::vector<std::string>& args, const std::string& scenario);

// A run's words with a bound on its capture added (one packet, one window), so that a run let
// through by mistake ends on its own instead of capturing until the suite's time-out.
std::vector<std::string> boundedRun(const std::string& tool, std::vector<std::string> args);

// Console output of a Windows program in text mode ends its lines in CR LF.
std::string withLineFeeds(std::string console_text);

// Every file and folder under `dir` by its relative name, with a file's bytes ("<folder>" for a
// folder): what a run that must touch nothing has to leave as it was.
std::map<std::string, std::string> folderContents(const std::string& dir);

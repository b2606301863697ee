#pragma once

// What a disturbed tessira run is held against: the same stream read undisturbed up to the
// windows the disturbed run stored.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fault/fault_run.h"

// The count on the summary's first line; 0 without a summary.
inline std::size_t capturedWindows(const std::string& out) {
  const std::size_t at = out.find("Captured windows: ");
  return at == std::string::npos ? 0 : std::stoul(out.substr(at + 18));
}

// The scenario read as fast as the tool reads, which changes nothing in the stream, and the
// run ended normally at `windows`.
inline FaultRun undisturbedGateRun(const std::string& tool, const std::string& scenario_text,
                                   std::vector<std::string> args, std::size_t windows) {
  args.push_back("windows:" + std::to_string(windows));
  const FaultRun run = runFault(faultInvocation(tool, args, scenario_text + "\npacing as_fast_as_read\n"));
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  return run;
}

// The CSV, the SVG and the summary that a normal end of that many windows gives.
inline void expectOutputsOfTheStoredWindows(const FaultRun& run, const FaultRun& undisturbed) {
  const std::string& out = undisturbed.result.out;
  const std::size_t summary = out.find("Captured windows: ");
  ASSERT_NE(summary, std::string::npos) << out;
  EXPECT_TRUE(run.result.out.ends_with(out.substr(summary))) << run.result.out;
  const std::string csv = readFile(run.path("tessira.csv"));
  EXPECT_TRUE(csv == readFile(undisturbed.path("tessira.csv"))) << "CSV of " << csv.size() << " bytes differs";
  EXPECT_TRUE(readFile(run.path("tessira.svg")) == readFile(undisturbed.path("tessira.svg")));
}

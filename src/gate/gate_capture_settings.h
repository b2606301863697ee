#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "gate/gate_tool_config.h"

// Two logical channels share the external clock, so each gets half of it.
inline double gateFrameRate(const GateToolConfig& config) { return config.clock_hz / 2; }

// A square gate is high for half of its period.
inline double expectedFramesPerWindow(const GateToolConfig& config) {
  return gateFrameRate(config) / (2 * config.gate_hz);
}

// The line "Warning: windows hold " + N + " samples, expected " + M + " from clock_hz and gate_hz;
// time_us follows clock_hz" when a window of samples frames is more than 20 % away from
// expectedFramesPerWindow (a clock_hz or gate_hz that is not the wired one), else empty.
std::string windowLengthWarning(const GateToolConfig& config, std::size_t samples);

// The "Capture settings:" block, with the rates and window length the gate should give.
void printGateCaptureSettings(std::ostream& out, const GateToolConfig& config);

#pragma once

#include <ostream>

#include "gate/gate_tool_config.h"

// Two logical channels share the external clock, so each gets half of it.
inline double gateFrameRate(const GateToolConfig& config) { return config.clock_hz / 2; }

// The "Capture settings:" block, with the rates and window length the gate should give.
void printGateCaptureSettings(std::ostream& out, const GateToolConfig& config);

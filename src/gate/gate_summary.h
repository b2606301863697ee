#pragma once

#include <vector>

#include "gate/gate_tool_config.h"
#include "gate/gate_window.h"

// The window count, the min/avg/max window length and both output paths, on standard output.
void printGateSummary(const GateToolConfig& config, const std::vector<GateWindow>& windows);

#pragma once

#include "gate/gate_tool_config.h"
#include "gate/gate_window_tally.h"

// The window count, the min/avg/max window length and the paths of the files written, on standard
// output.
void printGateSummary(const GateToolConfig& config, const GateWindowTally& windows);

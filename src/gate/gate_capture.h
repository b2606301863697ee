#pragma once

#include <string>
#include <vector>

#include "gate/gate_tool_config.h"
#include "shared/build_variant.h"

// The whole capture run; returns 0 after the outputs and the summary, or after a user stop
// before any window; throws on any failure, after writing the windows stored by then.
// command_line: the program name as invoked and every argument, for the run's record.
int runGateCapture(const GateToolConfig& config, BuildVariant variant, std::vector<std::string> command_line);

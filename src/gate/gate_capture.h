#pragma once

#include "gate/gate_tool_config.h"
#include "shared/build_variant.h"

// The whole capture run; returns 0 after the outputs and the summary, or after a user stop
// before any window; throws on any failure, after writing the windows stored by then.
int runGateCapture(const GateToolConfig& config, BuildVariant variant);

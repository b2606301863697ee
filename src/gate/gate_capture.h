#pragma once

#include "gate/gate_tool_config.h"
#include "shared/build_variant.h"

// The whole capture run; returns 0 after the outputs and the summary, throws on any failure.
int runGateCapture(const GateToolConfig& config, BuildVariant variant);

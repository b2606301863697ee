#include "gate/gate_tool_config.h"

// Placeholder: the parser lands with the command-line work.
GateToolConfig parseGateToolConfig(int, const char* const*) { return GateToolConfig{}; }

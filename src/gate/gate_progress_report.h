#pragma once

#include <cstdint>

#include "gate/gate_tool_config.h"
#include "gate/gate_window_assembler.h"
#include "shared/build_variant.h"

// Ends the run with what the gate did while no window completed; now is the tick of the
// loop step that ran out of time.
[[noreturn]] void gateProgressReport(const GateToolConfig& config, const GateWindowAssembler& assembler,
                                     std::uint64_t now, BuildVariant variant);

#pragma once

#include "gate/gate_tool_config.h"
#include "shared/device_connection.h"

// The fixed scheme on an opened module: ADC clocked by DI_SYN1, streams started at once,
// START_IN read as a bit of the synchronous DIN words. Ends with ADC and DIN enabled.
void configureGateDevice(DeviceConnection& device, const GateToolConfig& config);

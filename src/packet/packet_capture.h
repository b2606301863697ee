#pragma once

#include "packet/packet_tool_config.h"
#include "shared/build_variant.h"

// The whole capture run; returns 0 after a normal end, throws on any failure.
int runPacketCapture(const PacketToolConfig& config, BuildVariant variant);

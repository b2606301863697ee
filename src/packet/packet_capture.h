#pragma once

#include <string>
#include <vector>

#include "packet/packet_tool_config.h"
#include "shared/build_variant.h"

// The whole capture run; returns 0 after a normal end, throws on any failure. command_line: the
// program name as invoked and every argument, for the run's record.
int runPacketCapture(const PacketToolConfig& config, BuildVariant variant, std::vector<std::string> command_line);

// What the error line says when the run runs out of memory.
const char* packetOutOfMemoryText();

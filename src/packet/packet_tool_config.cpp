#include "packet/packet_tool_config.h"

// Placeholder: the parser lands with the command-line work.
PacketToolConfig parsePacketToolConfig(int, const char* const*) { return PacketToolConfig{}; }

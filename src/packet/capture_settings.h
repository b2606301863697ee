#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "packet/packet_device_setup.h"
#include "packet/packet_tool_config.h"

// The "Capture settings:" block, in two parts: the output files are prepared in between. A
// start the module waits for (start_in, di_syn1_*) gets a line after the block that the run
// takes one packet. Doubles in the stream's default format (2000000 prints as 2e+06).
void printCaptureSettingsHead(std::ostream& out, const PacketToolConfig& config, const DeviceRates& rates,
                              uint64_t max_frames);
void printCaptureSettingsTail(std::ostream& out, const PacketToolConfig& config);

// "X3-Y3" for differential channel 2; "X1".."X16" and "Y1".."Y16" for common-ground 0..31.
std::string physicalChannelName(InputMode mode, uint32_t channel);

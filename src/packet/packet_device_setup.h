#pragma once

#include <cstdint>

#include "packet/packet_tool_config.h"
#include "shared/device_connection.h"

// The rates in effect after the setup, as the module returned them.
struct DeviceRates {
  double adc_rate = 0;    // all logical channels together, Hz
  double frame_rate = 0;  // per logical channel, Hz
  double din_rate = 0;    // synchronous DIN, Hz
  bool maximum_speed = false;
};

// Configures the open module for one ADC+DIN input stream and enables it (not started).
// Throws on any refused step and when the returned rates fail the pairing or Ethernet check.
DeviceRates configurePacketDevice(const DeviceConnection& device, const PacketToolConfig& config);

// Per-channel frame limit of one packet: duration_ms at frame_rate, rounded, at least 1.
uint64_t maxFramesFor(double duration_ms, double frame_rate);

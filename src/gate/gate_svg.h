#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gate/gate_tool_config.h"
#include "gate/gate_window.h"

// Overlay of the first plot_windows windows above the average of all windows; throws
// "Cannot open SVG for writing: " + path.
void writeGateSvg(const std::string& path, const std::vector<GateWindow>& windows, double frame_rate,
                  double range_volts, std::uint32_t plot_windows, const GateToolConfig& config);

// The points attribute of one sequence: sample i at the x of its time since the rising edge,
// so the longest window reaches the right edge; every point is followed by one blank.
std::string polylinePoints(std::span<const double> values, double frame_rate, std::size_t max_len, double y_min,
                           double y_max, double left, double top, double width, double height);

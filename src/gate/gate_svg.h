#pragma once

#include <span>
#include <string>

#include "gate/gate_tool_config.h"
#include "gate/gate_window_tally.h"
#include "platform/output_file.h"

// Overlay of the first windows the tally kept above the average of all windows, over the whole
// text of the held file, sent to stable storage; throws "Cannot write SVG: " + path + the reason.
void writeGateSvg(platform::OutputFile& file, const std::string& path, const GateWindowTally& windows,
                  double frame_rate, double range_volts, const GateToolConfig& config);
// The same into a file it holds while it writes; throws "Cannot open SVG for writing: " + path.
void writeGateSvg(const std::string& path, const GateWindowTally& windows, double frame_rate, double range_volts,
                  const GateToolConfig& config);

// The points attribute of one sequence: sample i at the x of its time since the rising edge,
// so the longest window reaches the right edge; every point is followed by one blank. A sequence
// of more samples than width has pixel columns is cut into half as many buckets, each drawn as
// its first minimum and maximum (reduceMinMax), so that it keeps at most one point a column.
std::string polylinePoints(std::span<const double> values, double frame_rate, std::size_t max_len, double y_min,
                           double y_max, double left, double top, double width, double height);

#pragma once

#include <vector>

#include "packet/packet.h"
#include "packet_output/output_files.h"
#include "shared/build_variant.h"

// Draws the retained packets, oldest first; throws "Cannot open SVG for writing: " + path.
void writeFinalSvg(const OutputFiles& files, const std::vector<Packet>& packets, double frame_rate,
                   double range_volts, BuildVariant variant);

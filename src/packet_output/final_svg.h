#pragma once

#include <vector>

#include "record/output_files.h"
#include "record/packet.h"
#include "shared/build_variant.h"

// Draws the retained packets, oldest first; throws "Cannot open SVG for writing: " + path.
void writeFinalSvg(const OutputFiles& files, const std::vector<Packet>& packets, double frame_rate,
                   double range_volts, BuildVariant variant);

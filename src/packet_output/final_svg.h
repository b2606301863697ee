#pragma once

#include <vector>

#include "platform/output_file.h"
#include "record/output_files.h"
#include "record/packet.h"
#include "shared/build_variant.h"

// Draws the retained packets, oldest first, over the whole text of the held file, and sends it to
// stable storage; throws "Cannot write SVG: " + path + the system's reason.
void writeFinalSvg(platform::OutputFile& file, const std::string& path, const std::vector<Packet>& packets,
                   double frame_rate, double range_volts, BuildVariant variant);
// The same into a file it holds while it writes; throws "Cannot open SVG for writing: " + path
// (or a refusal of requireOpen) when it cannot be opened.
void writeFinalSvg(const OutputFiles& files, const std::vector<Packet>& packets, double frame_rate,
                   double range_volts, BuildVariant variant);

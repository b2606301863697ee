#pragma once

#include <cstdint>
#include <string>

#include "packet/packet.h"
#include "packet_output/output_files.h"
#include "shared/build_variant.h"

// Writes the waiting snapshot (JSON and data script) and the live page.
void initLiveFiles(const OutputFiles& files, BuildVariant variant);

void writeLiveSnapshot(const OutputFiles& files, const Packet& packet, uint64_t packets_seen,
                       double packets_per_second, double frame_rate, const std::string& close_reason,
                       uint64_t zeroed_samples, uint64_t stored_samples, BuildVariant variant);

// Binary mode, truncating; throws "Cannot open file for writing: " + path.
void writeWholeFile(const std::string& path, const std::string& text);
void writeDataScript(const std::string& script_path, const std::string& json_text);

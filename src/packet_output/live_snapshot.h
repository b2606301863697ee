#pragma once

#include <cstdint>
#include <string>

#include "packet_output/live_files.h"
#include "record/output_files.h"
#include "record/packet.h"
#include "shared/build_variant.h"

// The data script beside the JSON snapshot, which sets e502LiveData for a page opened from disk;
// a live_json: path ending in .js is its own script.
std::string dataScriptPath(const OutputFiles& files);

// The data script's text: the JSON text as the value of e502LiveData.
std::string dataScriptText(const std::string& json_text);

// Writes the waiting snapshot (JSON and data script) and the live page.
void initLiveFiles(LiveFiles& live, BuildVariant variant);

// Both snapshot files for a packet; "updatedAt" reads "packet " and its index.
void writeLiveSnapshot(LiveFiles& live, const Packet& packet, uint64_t packets_seen, double packets_per_second,
                       double frame_rate, const std::string& close_reason, uint64_t zeroed_samples,
                       uint64_t stored_samples, BuildVariant variant);
// The same for the run's last word on its newest packet: "updatedAt" reads "run ended after
// packet " and its index, which the page shows as the snapshot's time. Sent to stable storage.
void writeRunEndSnapshot(LiveFiles& live, const Packet& packet, uint64_t packets_seen, double packets_per_second,
                         double frame_rate, const std::string& close_reason, uint64_t zeroed_samples,
                         uint64_t stored_samples, BuildVariant variant);

// The same three, each on files held for the call alone.
void initLiveFiles(const OutputFiles& files, BuildVariant variant);
void writeLiveSnapshot(const OutputFiles& files, const Packet& packet, uint64_t packets_seen,
                       double packets_per_second, double frame_rate, const std::string& close_reason,
                       uint64_t zeroed_samples, uint64_t stored_samples, BuildVariant variant);
void writeRunEndSnapshot(const OutputFiles& files, const Packet& packet, uint64_t packets_seen,
                         double packets_per_second, double frame_rate, const std::string& close_reason,
                         uint64_t zeroed_samples, uint64_t stored_samples, BuildVariant variant);

// Replaces the file's text, in binary mode; throws "Cannot open file for writing: " + path.
void writeWholeFile(const std::string& path, const std::string& text);
void writeDataScript(const std::string& script_path, const std::string& json_text);

#pragma once

#include <cstdint>
#include <string>

#include "packet_output/live_files.h"
#include "record/output_files.h"
#include "record/packet.h"
#include "record/packet_facts.h"
#include "shared/build_variant.h"

// The data script beside the JSON snapshot, which sets e502LiveData for a page opened from disk;
// a live_json: path ending in .js is its own script.
std::string dataScriptPath(const OutputFiles& files);

// The data script's text: the JSON text as the value of e502LiveData.
std::string dataScriptText(const std::string& json_text);

// Writes the waiting snapshot (JSON and data script) and the live page.
void initLiveFiles(LiveFiles& live, BuildVariant variant);

// What every snapshot of a run repeats.
struct LiveSnapshotSettings {
  double frame_rate = 1.0;
  // live_update_period_ms, 0 for a snapshot after every packet: the page learns from it how long
  // a silence means that the run no longer writes.
  uint32_t update_period_ms = 0;
  BuildVariant variant = BuildVariant::full;
};

// Both snapshot files for a packet; "updatedAt" reads "packet " and its index.
void writeLiveSnapshot(LiveFiles& live, const LiveSnapshotSettings& settings, const Packet& packet,
                       const PacketFacts& facts);
// The same for the run's last word on its newest packet, with "runEnded" true: "updatedAt" reads
// "run ended after packet " and its index, which the page shows as the snapshot's time, or, when
// `error` is not null, "run ended with an error after packet " and its index, the error's line in
// "error". Both run ends send the files to stable storage.
void writeRunEndSnapshot(LiveFiles& live, const LiveSnapshotSettings& settings, const Packet& packet,
                         const PacketFacts& facts, const char* error);
// The run's last word when it ended before any packet: status "ended", message "run ended before
// any packet", and the error's line in "error" when `error` is not null.
void writeRunEndBeforeAnyPacket(LiveFiles& live, const char* error);

// The same four on files held for the call alone, for a caller that holds none.
void initLiveFiles(const OutputFiles& files, BuildVariant variant);
void writeLiveSnapshot(const OutputFiles& files, const LiveSnapshotSettings& settings, const Packet& packet,
                       const PacketFacts& facts);
void writeRunEndSnapshot(const OutputFiles& files, const LiveSnapshotSettings& settings, const Packet& packet,
                         const PacketFacts& facts, const char* error);
void writeRunEndBeforeAnyPacket(const OutputFiles& files, const char* error);

// Replaces the file's text, in binary mode; throws "Cannot open file for writing: " + path.
void writeWholeFile(const std::string& path, const std::string& text);
void writeDataScript(const std::string& script_path, const std::string& json_text);

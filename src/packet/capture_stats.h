#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "packet/packet_tool_config.h"
#include "record/output_files.h"
#include "record/packet.h"
#include "shared/tick_source.h"

struct StatCounters {
  uint64_t raw_words = 0;
  uint64_t adc_samples = 0;
  uint64_t din_samples = 0;
  uint64_t kept_samples = 0;
  uint64_t frames = 0;
  uint64_t zeroed_samples = 0;
  uint64_t packets = 0;
};

// Every counter twice: for the window since the last "Online stats:" line and for the run.
struct CaptureStats {
  StatCounters window;
  StatCounters total;
  uint64_t capture_start = 0;
  uint64_t window_start = 0;
  uint64_t last_line = 0;

  // Clears every counter; the receive loop begins at `now`.
  void start(uint64_t now);

  void addRawWords(uint64_t count);
  void addDecoded(uint64_t adc_count, uint64_t din_count);
  void addKeptSample();
  void addFrame();
  void addZeroedSample();
  void addPacket();

  // Anything but packets counted since the last line, which is what the closing line needs.
  bool windowHasData() const;

  // One "Online stats:" line over the window, then a new window from `now`.
  void printOnlineStats(std::ostream& out, Di1Mode di1_mode, uint64_t now);
};

// The end-of-run summary; `retained` is what the final SVG drew. It names the final files the
// format wrote: the CSV, the HDF5 file, or both.
void printCaptureSummary(std::ostream& out, const CaptureStats& stats, Di1Mode di1_mode,
                         const std::vector<Packet>& retained, const OutputFiles& files, const TickSource& now);

#pragma once

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "packet/capture_stats.h"
#include "packet/packet_buffer.h"
#include "packet/packet_tool_config.h"
#include "packet_output/packet_sink.h"
#include "record/packet.h"
#include "shared/sync_modes.h"
#include "shared/tick_source.h"

struct AssemblerSettings {
  SyncMode start = SyncMode::internal;
  StopMode stop = StopMode::frames;
  uint32_t channel_count = 1;
  Di1Mode di1 = Di1Mode::ignore;
  uint32_t packet_limit = 0;
  uint64_t max_frames = 1;
  double frame_rate = 1.0;
};

AssemblerSettings assemblerSettingsFor(const PacketToolConfig& config, uint64_t max_frames, double frame_rate);

// Cuts the stream of (ADC sample, DIN word) pairs into packets: opens on the start condition,
// stores each sample at its frame position, applies the DI1 policy, and closes on a DI_SYN2
// stop edge, at max_frames, or on a user stop. Emitted packets go to the sink.
//
// The per-pair steps read the settings as `s`, processPairs' local copy, which no byte store of
// the DI1 trace can alias (processPair hands on settings_ itself); the others read settings_.
class PacketAssembler {
 public:
  PacketAssembler(const AssemblerSettings& settings, PacketBuffer& buffer, CaptureStats& stats, PacketSink& sink,
                  std::ostream& out, TickSource now);

  // One pair through the general step alone: the reference that blocks of pairs must match.
  void processPair(double sample, uint32_t word);
  // Takes pairs (samples[i], words[i]) in order until count are taken or the run is done;
  // returns how many were taken.
  std::size_t processPairs(const double* samples, const uint32_t* words, std::size_t count);
  void openPacket();
  // Emits the open packet unless it holds no complete frame: hands it to the sink, then prints
  // its lines.
  void finishPacket(CloseReason reason);

  // A packet still open when the stream fails is never emitted: its samples leave the run's
  // totals too, so that the summary reads as after a stop that came before it.
  void dropOpenPacket();

  bool packetOpen() const { return open_; }
  // Packet limit reached or user stop: no further pair is processed.
  bool done() const { return done_; }
  void markDone() { done_ = true; }

 private:
  void step(const AssemblerSettings& s, double sample, uint32_t word);
  bool steadyRunMayStart(const AssemblerSettings& s) const;
  // Runs of pairs that step would only store or only skip, taken without it; each returns how
  // many pairs it took (none when the next pair may change the state).
  std::size_t appendSteadyFrames(const AssemblerSettings& s, const double* samples, const uint32_t* words,
                                 std::size_t count);
  std::size_t skipIdlePairs(const AssemblerSettings& s, const uint32_t* words, std::size_t count);
  void append(const AssemblerSettings& s, double sample, uint32_t di1, bool di1_changed);
  // The per-sample counters gather here during a run of pairs and reach the statistics
  // when it ends or a packet is finished.
  void flushCounters();
  uint64_t completeFrames() const;
  void finishAndCheckLimit(CloseReason reason);
  // The steps of finishPacket: the packet out of the buffer, its facts, the lists it hands
  // back, its lines on the console.
  Packet cutPacket(uint64_t frames);
  PacketFacts factsOf(const Packet& packet, CloseReason reason) const;
  void reuseLists(Packet&& spare);
  void printPacketLines(uint64_t index, uint64_t frames, std::size_t di1_frames, const PacketFacts& facts);

  AssemblerSettings settings_;
  PacketBuffer& buffer_;
  CaptureStats& stats_;
  PacketSink& sink_;
  std::ostream& out_;
  TickSource now_;

  bool open_ = false;
  bool done_ = false;
  uint32_t frame_position_ = 0;
  bool di1_initialised_ = false;
  uint32_t previous_di1_ = 0;  // not a byte: a byte store could alias every field, and the loop would reload them
  bool line_initialised_ = false;
  bool previous_level_ = false;
  uint64_t kept_ = 0;
  uint64_t frames_ = 0;
  uint64_t zeroed_ = 0;
  // The stream's ADC sample number of the next pair, counted from the run's first, and of the
  // open packet's first stored sample: where the packet starts in time at the ADC rate.
  uint64_t next_sample_ = 0;
  uint64_t first_sample_ = 0;
};

#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "gate/gate_window.h"
#include "shared/build_variant.h"
#include "shared/pairing_queue.h"
#include "shared/tick_source.h"

// Rebuilds two-channel frames from decoded ADC values, pairs each with the START_IN level
// of the DIN word taken with it, and hands every complete low-to-high-to-low window to its
// sink as it closes; it keeps none of them, so a run of any length holds one window's samples,
// and a window that grows past maxWindowFrames ends the run.
class GateWindowAssembler {
 public:
  // The stored window's samples, both of one length; valid only during the call. It may throw
  // to end the run.
  using WindowSink = std::function<void(std::span<const double> ch1, std::span<const double> ch2)>;

  // tick gives the fresh reading taken when a window is stored; without a sink the windows
  // are only counted. expected_frames is what a window should hold, which sets the bound.
  GateWindowAssembler(std::uint32_t target, std::uint64_t start_tick, BuildVariant variant, TickSource tick,
                      WindowSink sink = {}, double expected_frames = 0);

  // The most frames an open window may hold: 64 times the expected frames, and at least a
  // million. A gate that rises and never falls would otherwise take all memory; the window that
  // grows past it throws "START_IN stayed high for more than " + N + " frames (expected " + M +
  // " per window)".
  static std::size_t maxWindowFrames(double expected_frames);

  // Every sample of the block is stamped with now, the tick read right after the receive.
  void addBlock(std::span<const double> adc_values, std::span<const std::uint32_t> din_words, std::uint64_t now);

  std::size_t windowCount() const { return window_count_; }
  // 0 until a window is stored.
  std::size_t firstWindowLength() const { return first_window_length_; }
  // Where the window being stored (during the sink's call; after it, the last one stored) began
  // in the stream: its first frame's index, the run's first frame being 0.
  std::uint64_t windowStartFrame() const { return window_start_frame_; }
  bool isComplete() const { return window_count_ >= target_; }

  // The progress of the gate, read by the time-outs and their report; the basic build
  // keeps none of the counters and ticks except last_progress.
  std::uint64_t processedFrames() const { return processed_frames_; }
  std::uint64_t dinSamples() const { return din_samples_; }
  std::uint64_t gateEdges() const { return gate_edges_; }
  bool initialized() const { return initialized_; }
  bool previousLevel() const { return previous_level_; }
  bool inWindow() const { return in_window_; }
  std::uint64_t lastDinActivity() const { return last_din_activity_; }
  std::uint64_t lastGateEdge() const { return last_gate_edge_; }
  std::uint64_t lastProgress() const { return last_progress_; }

 private:
  void gateStep(double ch1, double ch2, bool level, std::uint64_t now, std::uint64_t frame);
  // Takes count frames (CH1 and CH2 values) with their DIN words, in order, until the target
  // is reached; returns how many it took.
  std::size_t takeFrames(const double* adc_values, const std::uint32_t* din_words, std::size_t count,
                         std::uint64_t now);
  // The run of frames, from a frame boundary of adc_values, that the gate step would only
  // skip or append; returns its length (0 when the first frame may change the state).
  std::size_t takeSteadyFrames(const double* adc_values, const std::uint32_t* din_words, std::size_t limit);
  // Room for count more samples at the end of the open window; returns where they start.
  std::size_t extendWindow(std::size_t count);
  void storeWindow();

  std::uint32_t target_;
  bool full_;
  double expected_frames_;
  std::size_t max_window_frames_;
  TickSource tick_;
  WindowSink sink_;

  // A DIN word with each frame's two values.
  PairingQueue<2> queue_{0};
  bool initialized_ = false;
  bool previous_level_ = false;
  bool seen_low_ = false;
  bool in_window_ = false;
  // The open window's first current_length_ samples, in buffers that keep their size so that
  // appending neither allocates nor clears; the sink sees exactly the window's length. They
  // never grow past max_window_frames_.
  GateWindow current_;
  std::size_t current_length_ = 0;
  std::size_t window_count_ = 0;
  std::size_t first_window_length_ = 0;
  // Frames taken from the stream before the block being taken, and where the open window began.
  std::uint64_t frames_taken_ = 0;
  std::uint64_t window_start_frame_ = 0;

  std::uint64_t processed_frames_ = 0;
  std::uint64_t din_samples_ = 0;
  std::uint64_t gate_edges_ = 0;
  std::uint64_t last_din_activity_;
  std::uint64_t last_gate_edge_;
  std::uint64_t last_progress_;
};

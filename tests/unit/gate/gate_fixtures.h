#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gate/gate_window.h"
#include "gate/gate_window_assembler.h"
#include "gate/gate_window_tally.h"

// A decoded block as the vendor library hands it over: interleaved CH1/CH2 volts and DIN words.
struct DecodedBlock {
  std::vector<double> adc;
  std::vector<uint32_t> din;
};

// Frame i of the pattern carries CH1 = first + i and CH2 = -(first + i), so every stored
// sample names the frame it came from; '1' is START_IN high. The other DIN bits are set
// in a changing mix so that only bit 15 can decide the level.
inline DecodedBlock gateBlock(const std::string& levels, int first = 0) {
  DecodedBlock block;
  for (std::size_t i = 0; i < levels.size(); ++i) {
    const double value = first + static_cast<int>(i);
    block.adc.push_back(value);
    block.adc.push_back(-value);
    const uint32_t other_bits = (i % 2 == 0) ? 0x7FFFu : 0xFFFF0000u;
    block.din.push_back(levels[i] == '1' ? (other_bits | 0x8000u) : (other_bits & ~0x8000u));
  }
  return block;
}

// The window holds frames first .. first + count - 1 of the pattern, CH2 mirroring CH1.
inline bool holdsFrames(const GateWindow& window, int first, int count) {
  if (window.ch1.size() != static_cast<std::size_t>(count) || window.ch2.size() != window.ch1.size()) return false;
  for (int k = 0; k < count; ++k)
    if (window.ch1[k] != first + k || window.ch2[k] != -(first + k)) return false;
  return true;
}

// The windows a sink is handed, each copied as it comes.
struct CollectedWindows {
  void operator()(std::span<const double> ch1, std::span<const double> ch2) {
    windows.push_back(GateWindow{{ch1.begin(), ch1.end()}, {ch2.begin(), ch2.end()}});
  }
  std::vector<GateWindow> windows;
};

// An assembler whose store-time tick the test sets, keeping what it stores; start tick 1000.
struct AssemblerFixture {
  explicit AssemblerFixture(uint32_t target, BuildVariant variant = BuildVariant::full, double expected_frames = 0)
      : assembler(
            target, 1000, variant, [this] { return store_tick; },
            [this](std::span<const double> ch1, std::span<const double> ch2) {
              stored(ch1, ch2);
              starts.push_back(assembler.windowStartFrame());
            },
            expected_frames) {}
  AssemblerFixture(const AssemblerFixture&) = delete;
  AssemblerFixture& operator=(const AssemblerFixture&) = delete;
  void add(const DecodedBlock& block, uint64_t now) { assembler.addBlock(block.adc, block.din, now); }
  const std::vector<GateWindow>& windows() const { return stored.windows; }

  uint64_t store_tick = 1000;
  CollectedWindows stored;
  std::vector<uint64_t> starts;  // each stored window's first frame in the stream
  GateWindowAssembler assembler;
};

// A window of n frames with CH1 = base + k and CH2 = -(base + k).
inline GateWindow rampWindow(std::size_t n, double base = 0) {
  GateWindow window;
  for (std::size_t k = 0; k < n; ++k) {
    window.ch1.push_back(base + static_cast<double>(k));
    window.ch2.push_back(-(base + static_cast<double>(k)));
  }
  return window;
}

// The windows added one by one, in order, as a run adds them when they close.
inline GateWindowTally tallyOf(const std::vector<GateWindow>& windows, uint32_t plot_windows = 50) {
  GateWindowTally tally(plot_windows);
  for (const GateWindow& window : windows) tally.add(window.ch1, window.ch2);
  return tally;
}

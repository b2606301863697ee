#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// One complete high stretch of the gate: sample k of both channels is the k-th frame after
// the rising edge, the edge's own frame being 0.
struct GateWindow {
  std::vector<double> ch1;
  std::vector<double> ch2;
};

// The writers trust only the shorter channel, although a stored window keeps them equal.
inline std::size_t windowLength(const GateWindow& window) { return std::min(window.ch1.size(), window.ch2.size()); }

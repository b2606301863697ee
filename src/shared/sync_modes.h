#pragma once

#include <cstdint>
#include <string>

// The module's synchronisation codes, used for both the clock and the start source.
enum class SyncMode : uint32_t {
  internal = 0,  // as a start source: immediate
  conv_in = 1,   // as a start source: start_in
  di_syn1_rise = 2,
  di_syn1_fall = 3,
  di_syn2_rise = 6,
  di_syn2_fall = 7,
};

enum class InputMode : uint32_t { common_ground = 0, differential = 1 };

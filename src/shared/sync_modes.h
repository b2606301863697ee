#pragma once

#include <cstdint>
#include <string>

#include "shared/vendor_arguments.h"

// The module's synchronisation codes, used for both the clock and the start source.
enum class SyncMode : uint32_t {
  internal = kSyncInternal,  // as a start source: immediate
  conv_in = kSyncConvIn,     // as a start source: start_in
  di_syn1_rise = kSyncDiSyn1Rise,
  di_syn1_fall = kSyncDiSyn1Fall,
  di_syn2_rise = kSyncDiSyn2Rise,
  di_syn2_fall = kSyncDiSyn2Fall,
};

enum class InputMode : uint32_t { common_ground = 0, differential = 1 };

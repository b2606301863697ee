#pragma once

#include <cstdint>

#include "shared/vendor_status.h"

namespace sim {

// Two codes the module never returns of itself, only when a scenario forces them: -20 has an
// empty text and -21 none at all, so that callers can be tried against both.
constexpr int32_t kStatusSilent = -20;
constexpr int32_t kStatusNoText = -21;

// Null only for kStatusNoText; "Unknown error code" for codes the module never defines.
const char* statusText(int32_t status);

}  // namespace sim

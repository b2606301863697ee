#pragma once

#include <cstdint>

#include "shared/vendor_functions.h"

namespace sim {

// The simulated module's status codes; 0 is success. -20 has an empty text and -21 none
// at all, so that callers can be tried against both; the module returns them only when a
// scenario forces them.
enum Status : int32_t {
  status_ok = 0,
  status_invalid_handle = -1,
  status_invalid_argument = -2,
  status_not_opened = -3,
  status_device_not_found = -4,
  status_already_opened = -5,
  status_streams_running = -6,
  status_streams_not_running = -7,
  status_ext_ref_out_of_range = -8,
  status_insufficient_buffer = -9,
  status_invalid_data = -10,
  status_stream_overflow = -11,
  status_receive_failed = -12,
  status_internal_error = -13,
  status_out_of_memory = -14,
  status_silent = -20,
  status_no_text = -21,
};
static_assert(status_stream_overflow == kStatusBufferOverflow);

// Null only for status_no_text; "Unknown error code" for codes the module never defines.
const char* statusText(int32_t status);

}  // namespace sim

/*
 * Maps each status code to a message, keeping apart three outcomes a caller has to handle: a text,
 * an empty text and a null pointer.
 */
#include "status_codes.h"

namespace sim {

// The texts are string literals, so they stay valid for the whole run and must not be freed.
// Taking a plain integer lets codes outside the enum reach the default branch.
const char* statusText(int32_t status) {
  switch (status) {
    case status_ok:
      return "No error";
    case status_invalid_handle:
      return "Invalid module handle";
    case status_invalid_argument:
      return "Invalid argument";
    case status_not_opened:
      return "Module is not open";
    case status_device_not_found:
      return "Module not found";
    case status_already_opened:
      return "Module is already open";
    case status_streams_running:
      return "Not allowed while the streams run";
    case status_streams_not_running:
      return "Streams are not running";
    case status_ext_ref_out_of_range:
      return "External reference frequency out of range";
    case status_insufficient_buffer:
      return "Output buffer too small for the decoded data";
    case status_invalid_data:
      return "Invalid word in the raw data";
    case status_stream_overflow:
      return "Input stream buffer overflow";
    case status_receive_failed:
      return "Data transfer failed";
    case status_internal_error:
      return "Internal error of the simulated module";
    case status_out_of_memory:
      return "Out of memory";
    case status_silent:
      return "";
    // Needs its own case, as the default would hand out a text.
    case status_no_text:
      return nullptr;
    default:
      return "Unknown error code";
  }
}

}  // namespace sim

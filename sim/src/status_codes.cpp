/*
 * Maps a status number to a string literal through one switch, with no state and no allocation, so
 * the returned pointer stays valid for the whole run and must not be freed.
 */
#include "status_codes.h"

namespace sim {

const char* statusText(int32_t status) {
  switch (status) {
    case kStatusOk:
      return "No error";
    case kStatusInvalidHandle:
      return "Invalid module handle";
    case kStatusInvalidArgument:
      return "Invalid argument";
    case kStatusNotOpened:
      return "Module is not open";
    case kStatusDeviceNotFound:
      return "Module not found";
    case kStatusAlreadyOpened:
      return "Module is already open";
    case kStatusStreamsRunning:
      return "Not allowed while the streams run";
    case kStatusStreamsNotRunning:
      return "Streams are not running";
    case kStatusExtRefOutOfRange:
      return "External reference frequency out of range";
    case kStatusInsufficientBuffer:
      return "Output buffer too small for the decoded data";
    case kStatusInvalidData:
      return "Invalid word in the raw data";
    case kStatusBufferOverflow:
      return "Input stream buffer overflow";
    case kStatusReceiveFailed:
      return "Data transfer failed";
    case kStatusInternalError:
      return "Internal error of the simulated module";
    case kStatusOutOfMemory:
      return "Out of memory";
    case kStatusSilent:
      return "";
    // Code that prints the result or builds a std::string from it has to test for null first.
    case kStatusNoText:
      return nullptr;
    // A code added to the shared header without a case here also lands in this branch.
    default:
      return "Unknown error code";
  }
}

}  // namespace sim

/*
 * Reads a 64-bit count of milliseconds since the system started.
 */
#include "platform/monotonic_clock.h"

#include <windows.h>

namespace platform {

std::uint64_t monotonicMilliseconds() { return GetTickCount64(); }

}  // namespace platform

/*
 * Reads CLOCK_MONOTONIC, which setting the wall clock does not move.
 */
#include "platform/monotonic_clock.h"

#include <time.h>

namespace platform {

std::uint64_t monotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Part milliseconds are dropped: 2 s and 1999999 ns give 2001.
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

}  // namespace platform

/*
 * Counts the set bits of the process affinity mask, so 0b1011 gives 3; a failed call or an empty
 * mask falls back to the hardware count, at least 1.
 */
#include "platform/processors.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace platform {

unsigned usableProcessors() {
  DWORD_PTR process_mask = 0;
  DWORD_PTR system_mask = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0)
    return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process_mask)));
  return std::max(std::thread::hardware_concurrency(), 1u);
}

}  // namespace platform
